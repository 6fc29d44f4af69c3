#include "extract/dimension_changes.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "housing/housing.h"
#include "rods/rod_physics.h"

namespace {

using Index = std::size_t;

double fractional_bandwidth(const Network& n) { return n.bandwidth_mhz / n.f_center_mhz; }

// The normalized diagonal term of a resonator that resonates at f.
double detuning_term(const Network& n, double f)
{
    const double f0 = n.f_center_mhz;
    return (f / f0 - f0 / f) / fractional_bandwidth(n);
}

// The length error at which a rod of the drawn diameter resonates at f:
// the root of the tolerance trials' own resonance of a rod cut long or
// short, which falls as the rod grows. None where no length between a
// tenth and ten times the rod's resonates there.
std::optional<double> length_error_for(const TolerancePlan& plan, double f_mhz)
{
    const FilterDimensions& d = plan.dimensions;
    if (!(f_mhz > 0) || !std::isfinite(f_mhz)) return std::nullopt;
    const double length = d.corrected_length.value_or(d.rod_length);
    double lo = -0.9 * length; // resonating above f
    double hi = 9 * length;    // and below it
    if (!(built_resonance_mhz(plan, lo, 0) > f_mhz) || !(built_resonance_mhz(plan, hi, 0) < f_mhz))
        return std::nullopt;
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        (built_resonance_mhz(plan, mid, 0) > f_mhz ? lo : hi) = mid;
    }
    return lo + (hi - lo) / 2;
}

// The coupling the spacing formula gives two rods of the drawn diameter at
// the centre-line spacing c, in inches.
double rod_coupling(const FilterDimensions& d, double c)
{
    const double b = d.ground_spacing;
    return coupling_for_potential_ratio(d.line, potential_ratio(c / b, d.rod_diameter / b));
}

// The spacing of the pair as built that the fitted coupling ratio means,
// by the inverse of the spacing formula; none where the rods would touch.
std::optional<double> built_spacing(const FilterDimensions& d, Index pair, double ratio)
{
    const double b = d.ground_spacing;
    const double k = ratio * rod_coupling(d, d.centre_spacing[pair]);
    const double c =
        b * centre_spacing_over_b(potential_ratio_for_coupling(d.line, k), d.rod_diameter / b);
    if (!std::isfinite(c) || !(c > d.rod_diameter)) return std::nullopt;
    return c;
}

// The tap height as built that the fitted external Q means, on an end rod
// of the length its resonance says it has: the ratio on the designed Qe
// through the tap formula, whose fraction is of the rod's length as built
// (as the tolerance trials take it); none beyond the open end.
std::optional<double> built_tap(const FilterDimensions& d, double tap_height, double q_ratio,
                                double built_length)
{
    const double z0 = rod_impedance_ohms(d.ground_spacing / d.rod_diameter);
    const double designed = tap_external_q(d.line, z0, tap_height / d.rod_length);
    if (!(q_ratio > 0) || !std::isfinite(q_ratio)) return std::nullopt;
    const std::optional<double> t = tap_for_external_q(d.line, z0, q_ratio * designed);
    if (!t) return std::nullopt;
    return *t * built_length;
}

// A combline rod of the drawn length and impedance z0 that resonates at
// f_mhz is loaded as the rods' formula loads it for a centre at f_mhz,
// where its electrical length is theta0 f / f0.
double capacitance_at(const RodLine& line, double z0, double f0_mhz, double f_mhz)
{
    const RodLine at_f = combline_line(line.theta0 * (f_mhz / f0_mhz) * 180 / std::numbers::pi);
    return loading_capacitance_pf(at_f, z0, f_mhz);
}

void combline_change(const ChangeInputs& in, Index rod, ResonatorChange& c)
{
    const FilterDimensions& d = in.plan.dimensions;
    if (d.line.topology != Topology::combline || rod >= in.rod_impedance_ohms.size()) return;
    const double z0 = in.rod_impedance_ohms[rod];
    const double f0 = c.design_f_mhz;
    // Where the rod's electrical length at f passes a quarter wave, no
    // capacitance resonates it.
    if (!(c.f_mhz > 0) || !(d.line.theta0 * c.f_mhz / f0 < std::numbers::pi / 2)) return;
    const double change =
        loading_capacitance_pf(d.line, z0, f0) - capacitance_at(d.line, z0, f0, c.f_mhz);
    if (!std::isfinite(change)) return;
    c.capacitance_change_pf = change;
    if (rod < in.loading_pf.size() && in.loading_pf[rod] && in.disc_diameter_in)
        c.disc_gap_in = disc_gap_for_capacitance_in(
            d.ground_spacing, d.rod_diameter, *in.disc_diameter_in, *in.loading_pf[rod] + change);
}

} // namespace

DimensionChanges dimension_changes(const ChangeInputs& in, const CouplingFit& fit)
{
    const TolerancePlan& plan = in.plan;
    const FilterDimensions& d = plan.dimensions;
    const Network& designed = plan.designed;
    const double fbw = fractional_bandwidth(designed);
    const auto rods = static_cast<Index>(resonators(designed));
    DimensionChanges changes;
    // The fitted chain on the design's element values; each value a change
    // corrects is then set back to the design's.
    Network& after = changes.after;
    after = designed;
    after.qu = fit.qu;
    after.detuning.assign(rods, 0.0);
    after.coupling_ratio.assign(rods - 1, 1.0);

    for (Index i = 0; i < rods && i < fit.resonator_mhz.size(); ++i) {
        ResonatorChange c;
        c.rod = static_cast<int>(i) + 1;
        c.f_mhz = fit.resonator_mhz[i];
        c.design_f_mhz = designed.f_center_mhz;
        c.offset_mhz = c.f_mhz - c.design_f_mhz;
        if (const std::optional<double> error = length_error_for(plan, c.f_mhz))
            c.length_change_in = -*error;
        combline_change(in, i, c);
        if (!c.length_change_in && !c.capacitance_change_pf)
            after.detuning[i] = detuning_term(designed, c.f_mhz);
        changes.resonators.push_back(c);
    }
    for (Index pair = 0; pair + 1 < rods && pair < fit.k.size(); ++pair) {
        CouplingChange c;
        c.pair = static_cast<int>(pair) + 1;
        c.k = std::abs(fit.k[pair]);
        c.design_k = fbw * coupling(designed, c.pair);
        c.ratio = c.k / c.design_k;
        if (pair < d.centre_spacing.size())
            if (const std::optional<double> built = built_spacing(d, pair, c.ratio))
                c.spacing_change_in = d.centre_spacing[pair] - *built;
        if (!c.spacing_change_in) after.coupling_ratio[pair] = c.ratio;
        changes.couplings.push_back(c);
    }
    changes.qe_input = fit.qe_input;
    changes.qe_output = fit.qe_output;
    changes.design_qe_input = designed.qe1 / fbw;
    changes.design_qe_output = designed.qen / fbw;
    // An end rod's length as built, where its resonance gives one.
    const auto built_length = [&](Index rod) {
        const bool known =
            rod < changes.resonators.size() && changes.resonators[rod].length_change_in;
        return d.rod_length - (known ? *changes.resonators[rod].length_change_in : 0.0);
    };
    if (const std::optional<double> built = built_tap(
            d, d.tap_height_input, fit.qe_input / changes.design_qe_input, built_length(0)))
        changes.tap_change_input_in = d.tap_height_input - *built;
    else
        after.qe1 = fit.qe_input * fbw;
    if (const std::optional<double> built =
            built_tap(d, d.tap_height_output, fit.qe_output / changes.design_qe_output,
                      built_length(rods - 1)))
        changes.tap_change_output_in = d.tap_height_output - *built;
    else
        after.qen = fit.qe_output * fbw;
    return changes;
}
