/*
 * Turns the design state's scaled couplings into the rod spacings, rod impedance and loading
 * capacitance of a combline design. For each pair the coupling gives P12 / P11, that with T/B
 * gives C/B, and multiplying by B gives inches. The ground spacing, the rod diameter, the section
 * count, the centre frequency and the scaled couplings must be in the shared design state
 * beforehand. The first problem met fills the refusal and ends the work, so a caller has to look
 * at it before using the numbers.
 */
#include "cli/combline_layout.h"

#include <cmath>
#include <cstddef>

#include "cli/options.h"
#include "design_state.h"
#include "response/shortest_number.h"

namespace {

double centre_spacing_over_b_for(const RodLine& line, double k_bw, double t_over_b)
{
    return centre_spacing_over_b(potential_ratio_for_coupling(line, k_bw), t_over_b);
}

std::string pair_name(int j) { return "pair " + std::to_string(j) + ", " + std::to_string(j + 1); }

// What parts a pair's rods: thinner rods, or a wider plane spacing, as soon
// as P12 / P11 is below 1 (C/B then falls far more slowly than T/B as T/B
// does); shorter rods where the shortest the options allow part them
// alone, or together with thinner rods where they bring P12 / P11 below 1.
std::string remedies(const RodLine& line, double k_bw, double t_over_b)
{
    const std::string thinner = "thinner rods (--diameter) or a wider plane spacing (--ground)";
    const RodLine shortest = combline_line(shortest_theta_deg);
    const bool can_shorten = line.theta0 > shortest.theta0;
    // The shortest rods are tried at the same coupling and T/B as the refused ones. Equality does
    // not count as parted, in step with the test in combline_layout.
    const bool shortest_parts =
        can_shorten && centre_spacing_over_b_for(shortest, k_bw, t_over_b) > t_over_b;
    if (potential_ratio_for_coupling(line, k_bw) < 1)
        return shortest_parts ? thinner + " or a shorter --theta" : thinner;
    if (shortest_parts) return "a shorter --theta";
    if (can_shorten && potential_ratio_for_coupling(shortest, k_bw) < 1)
        return "a shorter --theta with " + thinner;
    return "a narrower band";
}

std::string touching_refusal(const RodLine& line, int j, double k_bw, double t_over_b,
                             double centre_in)
{
    return "the combline rods of " + pair_name(j) +
           " would touch: C = " + fixed_text(centre_in, 4) +
           " in is not above T = " + shortest_text(design.rod_diameter) + " in; " +
           remedies(line, k_bw, t_over_b) + " would part them";
}

// B and T as a combline design in double takes them: rods that fit between
// the planes.
std::string dimensions_refusal()
{
    const double b = design.ground_spacing;
    const double t = design.rod_diameter;
    // Written as what must hold, so a NaN in either dimension is refused too, before T/B is
    // formed.
    if (t > 0 && b > t) return {};
    return "combline rods need a diameter above 0 and below the ground-plane spacing (--ground=" +
           shortest_text(design.ground_spacing) +
           ", --diameter=" + shortest_text(design.rod_diameter) + ")";
}

} // namespace

ComblineLayout combline_layout(const RodLine& line)
{
    ComblineLayout layout;
    layout.refusal = dimensions_refusal();
    if (!layout.refusal.empty()) return layout;
    const double b = design.ground_spacing;
    const double t = design.rod_diameter;
    const double t_over_b = t / b;
    // One slot more than the sections lets j index its pair directly. With 5 sections the pairs
    // fill slots 1 to 4, while 0 and 5 keep their zeros.
    layout.pairs.assign(static_cast<std::size_t>(design.sections) + 1, ComblinePair{});
    for (int j = 1; j <= design.sections - 1; ++j) {
        const double k_bw = element(design.scaled_k, j);
        // The negated comparison catches NaN as well as zero and negative couplings; the second
        // test catches infinity.
        if (!(k_bw > 0) || !std::isfinite(k_bw)) {
            layout.refusal = "the coupling of " + pair_name(j) +
                             ", kBW = " + shortest_text(element(design.scaled_k, j)) +
                             ", has no combline spacing: it needs a lower band edge below the "
                             "upper";
            return layout;
        }
        ComblinePair& pair = layout.pairs.at(static_cast<std::size_t>(j));
        pair.potential_ratio = potential_ratio_for_coupling(line, k_bw);
        pair.c_over_b = centre_spacing_over_b(pair.potential_ratio, t_over_b);
        pair.centre_spacing_in = pair.c_over_b * b;
        pair.edge_spacing_in = pair.centre_spacing_in - t;
        // Rods that just meet, or a spacing that is NaN, are refused too. With B = 0.625 and T =
        // 0.25, T/B is 0.4: a C/B of 0.5 passes, with C = 0.3125 and 0.0625 in between the rods.
        if (!(pair.c_over_b > t_over_b)) {
            layout.refusal = touching_refusal(line, j, k_bw, t_over_b, pair.centre_spacing_in);
            return layout;
        }
    }
    // Reached only once every pair has passed, so after a refusal the impedance and capacitance
    // are still 0. The capacitance needs the impedance first.
    layout.rod_impedance_ohms = rod_impedance_ohms(b / t);
    layout.loading_capacitance_pf =
        loading_capacitance_pf(line, layout.rod_impedance_ohms, design.f_center);
    return layout;
}

std::vector<double> c_over_b_of(const ComblineLayout& layout)
{
    // Copies the unused zero slots as well, so the result keeps the pair numbering.
    std::vector<double> c_over_b;
    c_over_b.reserve(layout.pairs.size());
    for (const ComblinePair& pair : layout.pairs)
        c_over_b.push_back(pair.c_over_b);
    return c_over_b;
}
