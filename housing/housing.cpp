#include "housing/housing.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "housing/disc_end_table.h"
#include "housing/open_end.h"

namespace {

// Far more images than a wall beyond half the rod diameter needs: each is
// weaker than the one before by e^(-2 pi h / B) or more.
constexpr int most_images = 100000;

// How much the walls change the impedance, 1 - the ratio.
double wall_change(double end_wall_in, double b_in, double t_in, int walls)
{
    return 1 - wall_impedance_ratio(end_wall_in, b_in, t_in, walls);
}

Wall grounded_wall(const RodLine& line, int rod)
{
    if (line.topology == Topology::combline) return Wall::near;
    return rod % 2 == 1 ? Wall::near : Wall::far;
}

std::optional<double> tap_height(const HousingInputs& in, const Housing& h, double qe)
{
    const std::optional<double> fraction =
        tap_for_external_q(in.line, h.end_rod_impedance_ohms, qe);
    if (!fraction) return std::nullopt;
    return *fraction * h.rod_length_in;
}

// The tangent through the C library's extended one, which the program
// links already, rounded once to double.
double tan_of(double x) { return static_cast<double>(std::tan(static_cast<long double>(x))); }

// The largest gap the disc's field solve holds: beyond it the wall no
// longer matters.
constexpr double largest_gap_per_b = 1.5;

// The gap at which a combline rod of impedance z0 resonates at the centre
// with its disc: omega0 z0 C(gap) = cot(beta l), l the inside width less
// the gap, or the rod's designed length where inside_width_in is 0. The left side falls as the gap
// widens and the right one rises, so the root is one and found by bisection in ln(gap); none where
// even the largest gap loads the rod more than it needs, or the disc lies outside the field solve's
// range.
std::optional<double> resonating_gap(const HousingInputs& in, double d_in, double z0,
                                     double designed_length_in, double inside_width_in)
{
    const double b = in.ground_spacing_in;
    const double omega0 = 2 * std::numbers::pi * in.f_center_mhz * 1e6;
    const double beta = in.line.theta0 / designed_length_in;
    const auto excess = [&](double gap) {
        const double c = disc_end_capacitance_pf(b, in.rod_diameter_in, d_in, gap);
        const double l = inside_width_in > 0 ? inside_width_in - gap : designed_length_in;
        return omega0 * z0 * c * 1e-12 - 1 / tan_of(beta * l);
    };
    double hi = largest_gap_per_b * b;
    if (inside_width_in > 0) hi = std::min(hi, inside_width_in / 2);
    double lo = 1e-6 * b;
    if (!(excess(hi) < 0) || !(excess(lo) > 0)) return std::nullopt;
    for (int i = 0; i < 200; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (!(mid > lo && mid < hi)) break;
        (excess(mid) > 0 ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

// The combline rods with a disc of d_in: the inside width from the rod
// without the wall at its designed length, then every rod's gap and length
// in that width. Returns the smallest gap, or none where a rod has none.
std::optional<double> load_combline_rods(const HousingInputs& in, Housing& h, double d_in)
{
    h.disc_diameter_in = d_in;
    const double designed = h.rod_length_in;
    const std::optional<double> reference =
        resonating_gap(in, d_in, h.rod_impedance_ohms, designed, 0);
    h.open_gap_in = reference.value_or(in.ground_spacing_in / 2);
    h.inside_width_in = designed + h.open_gap_in;
    std::optional<double> smallest;
    const std::size_t sections = h.rods.size();
    for (std::size_t i = 0; i < sections; ++i) {
        RodPlace& rod = h.rods[i];
        const bool end_rod = i == 0 || i + 1 == sections;
        const double z0 = end_rod ? h.end_rod_impedance_ohms : h.rod_impedance_ohms;
        rod.disc_gap_in.reset();
        rod.capacitance_to_add_pf.reset();
        rod.loading_capacitance_pf = loading_capacitance_pf(in.line, z0, in.f_center_mhz);
        rod.length_in = designed;
        if (!reference) continue;
        rod.disc_gap_in = resonating_gap(in, d_in, z0, designed, h.inside_width_in);
        if (!rod.disc_gap_in) return std::nullopt;
        rod.length_in = h.inside_width_in - *rod.disc_gap_in;
        const double b = in.ground_spacing_in;
        const double t = in.rod_diameter_in;
        rod.loading_capacitance_pf = disc_end_capacitance_pf(b, t, d_in, *rod.disc_gap_in);
        rod.capacitance_to_add_pf =
            *rod.loading_capacitance_pf - disc_end_capacitance_pf(b, t, t, *rod.disc_gap_in);
        smallest = std::min(smallest.value_or(*rod.disc_gap_in), *rod.disc_gap_in);
    }
    return smallest;
}

// The disc: the one given, else the rod's own diameter if every gap is at
// least the least, else the smallest larger one whose smallest gap is the
// least (the gaps widen as the disc grows), at most the largest that
// clears everything.
void choose_disc(const HousingInputs& in, Housing& h)
{
    const double t = in.rod_diameter_in;
    h.disc_thickness_in = disc_thickness_per_rod * t;
    h.min_gap_in = in.min_gap_in.value_or(default_min_gap_in);
    h.largest_disc_in =
        largest_disc_in(in.ground_spacing_in, t, h.end_wall_in, in.centre_spacings_in);
    if (in.disc_diameter_in) {
        h.disc_choice = DiscChoice::given;
        load_combline_rods(in, h, *in.disc_diameter_in);
        return;
    }
    const auto wide_enough = [&](double d) {
        const std::optional<double> smallest = load_combline_rods(in, h, d);
        return !smallest || *smallest >= h.min_gap_in;
    };
    h.disc_choice = DiscChoice::rod;
    if (wide_enough(t)) return;
    if (!(h.largest_disc_in > t) || !wide_enough(h.largest_disc_in)) {
        h.disc_choice = DiscChoice::largest;
        load_combline_rods(in, h, std::max(t, h.largest_disc_in));
        return;
    }
    double lo = t;
    double hi = h.largest_disc_in;
    for (int i = 0; i < 60; ++i)
        (wide_enough(0.5 * (lo + hi)) ? hi : lo) = 0.5 * (lo + hi);
    h.disc_choice = DiscChoice::enlarged;
    load_combline_rods(in, h, hi);
}

// Only an interdigital rod is shortened: a combline rod's open end is
// part of the loading capacitance instead.
std::optional<double> corrected_length(const HousingInputs& in, const Housing& h)
{
    if (in.line.topology != Topology::interdigital || !in.end_correction) return std::nullopt;
    if (!h.open_end_capacitance_pf) return std::nullopt;
    return rod_length_corrected_in(h.rod_length_in, in.f_center_mhz, h.rod_impedance_ohms,
                                   *h.open_end_capacitance_pf);
}

} // namespace

double wall_impedance_ratio(double end_wall_in, double b_in, double t_in, int walls)
{
    // Each wall is an image rod of opposite charge at twice the distance;
    // between two walls the images repeat every 2h with alternating sign.
    const double t_over_b = t_in / b_in;
    if (walls == 1) return 1 - potential_ratio(2 * end_wall_in / b_in, t_over_b);
    double ratio = 1;
    double sign = -1;
    for (int m = 1;; ++m, sign = -sign) {
        const double term = 2 * potential_ratio(2 * m * end_wall_in / b_in, t_over_b);
        ratio += sign * term;
        if (!(term > std::numeric_limits<double>::epsilon() * std::abs(ratio)) || m == most_images)
            return ratio;
    }
}

double default_end_wall_in(double b_in, double t_in, int walls)
{
    // The change falls as the wall moves away: bisection between a distance
    // that changes too much and one that does not, to adjacent doubles.
    double lo = t_in / 2;
    double hi = b_in;
    while (wall_change(hi, b_in, t_in, walls) > end_wall_change) {
        lo = hi;
        hi *= 2;
    }
    for (;;) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) return hi;
        (wall_change(mid, b_in, t_in, walls) > end_wall_change ? lo : hi) = mid;
    }
}

double largest_disc_in(double b_in, double t_in, double end_wall_in,
                       const std::vector<double>& centre_spacings_in)
{
    const double clearance = (b_in - t_in) / 4;
    double d = std::min(t_in + 2 * clearance, 2 * (end_wall_in - clearance));
    for (const double c : centre_spacings_in)
        d = std::min(d, c - 2 * clearance);
    return d;
}

double disc_end_capacitance_pf(double b_in, double t_in, double d_in, double gap_in)
{
    if (!(b_in > t_in && t_in > 0 && gap_in > 0)) return std::numeric_limits<double>::quiet_NaN();
    // A disc typed as the rod's diameter, or as the largest, in millimetres
    // may come back a rounding beyond it.
    const double t = t_in / b_in;
    const double largest = largest_disc_over_b(t);
    double d = d_in / b_in;
    if (d < t && d > t * (1 - 1e-12)) d = t;
    if (d > largest && d < largest * (1 + 1e-12)) d = largest;
    return disc_end_excess_interpolated(disc_end_table(), t, d, gap_in / b_in) *
           epsilon0_pf_per_in * b_in;
}

Housing design_housing(const HousingInputs& in)
{
    Housing h;
    const int sections = static_cast<int>(in.centre_spacings_in.size()) + 1;
    const int walls = sections == 1 ? 2 : 1;
    const double b = in.ground_spacing_in;
    const double t = in.rod_diameter_in;
    h.end_wall_in = in.end_wall_in.value_or(default_end_wall_in(b, t, walls));
    h.open_gap_in = in.open_gap_in.value_or(b / 2);
    h.inside_height_in = b;
    h.rod_diameter_in = t;
    h.rod_impedance_ohms = rod_impedance_ohms(b / t);
    h.end_rod_impedance_ohms =
        h.rod_impedance_ohms * wall_impedance_ratio(h.end_wall_in, b, t, walls);
    h.rod_length_in = rod_length_in(in.line, in.f_center_mhz);
    const double c_end = open_end_capacitance_pf(b, t, h.open_gap_in);
    if (std::isfinite(c_end)) h.open_end_capacitance_pf = c_end;
    h.rod_length_corrected_in = corrected_length(in, h);
    const double length = h.rod_length_corrected_in.value_or(h.rod_length_in);
    h.inside_width_in = length + h.open_gap_in;

    double x = h.end_wall_in;
    for (int rod = 1; rod <= sections; ++rod) {
        if (rod > 1) x += in.centre_spacings_in.at(static_cast<std::size_t>(rod - 2));
        RodPlace& place = h.rods.emplace_back();
        place.rod = rod;
        place.x_in = x;
        place.grounded = grounded_wall(in.line, rod);
        place.length_in = length;
        if (rod == 1)
            place.tap_height_in = tap_height(in, h, in.qe_input);
        else if (rod == sections)
            place.tap_height_in = tap_height(in, h, in.qe_output);
    }
    h.inside_length_in = x + h.end_wall_in;
    if (in.line.topology == Topology::combline) {
        // The open end is the disc's: its capacitance is the loading.
        h.open_end_capacitance_pf.reset();
        choose_disc(in, h);
    }
    return h;
}
