#include "housing/housing.h"

#include <array>
#include <cmath>
#include <complex>
#include <functional>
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

// A tap fed through its lead: the source reaches the rod as the admittance
// the lead transforms it to. Its conductance and its susceptance (which
// lowers the voltage at the tap) set the external Q, so the tap moves to
// where the rod gives the designed Qe with both; the lead's impedance
// depends on its height above the grounded wall, so the height is found
// again until it stays.
void tap_through_lead(const HousingInputs& in, const Housing& h, RodPlace& rod, double qe)
{
    if (!rod.tap_height_in || !h.tap_lead_diameter_in) return;
    const double b = in.ground_spacing_in;
    const double d = *h.tap_lead_diameter_in;
    double height = *rod.tap_height_in;
    std::complex<double> y;
    double lead = 0;
    for (int pass = 0; pass < 100; ++pass) {
        if (!(height > d / 2)) {
            rod.tap_height_in.reset();
            return;
        }
        lead = lead_impedance_ohms(b, d, height);
        y = lead_source_admittance(tap_source_ohms, lead, h.tap_lead_length_in, in.f_center_mhz);
        const std::optional<double> fraction =
            tap_for_external_q(in.line, h.end_rod_impedance_ohms, qe, 1 / y.real(), y.imag());
        if (!fraction) {
            rod.tap_height_in.reset();
            return;
        }
        const double next = *fraction * h.rod_length_in;
        const bool settled = std::fabs(next - height) <= 1e-13 * height;
        height = next;
        if (settled) break;
    }
    rod.tap_height_in = height;
    rod.tap_lead_ohms = lead;
    rod.tap_susceptance_s = y.imag();
}

// The end rod's tap height and length refined from the first order on the
// line model of the rod loaded by its source through the lead: Newton's
// method on the two conditions that the loaded rod rings where a filter's
// resonator tuned to the centre with the designed external Q rings, |f| =
// f_center and |f| / (2 Im f) = Qe, the lead's impedance and the open
// end's capacitance (end_pf of the rod's length: an interdigital rod's
// open end, a combline rod's disc across the rest of the inside width)
// found again at each height and length. None where the root is not found.
std::optional<std::array<double, 2>> tapped_end_rod(const HousingInputs& in, const Housing& h,
                                                    double qe, double height, double length,
                                                    const std::function<double(double)>& end_pf)
{
    const double b = in.ground_spacing_in;
    const double d = *h.tap_lead_diameter_in;
    const double f0 = in.f_center_mhz;
    auto residual = [&](double height, double length) -> std::optional<std::array<double, 2>> {
        if (!(height > d / 2 && height < length && length < h.inside_width_in)) return std::nullopt;
        const double c_end = end_pf(length);
        if (!std::isfinite(c_end)) return std::nullopt;
        TappedRod r;
        r.z0 = h.end_rod_impedance_ohms;
        r.length_in = length;
        r.tap_height_in = height;
        r.open_end_pf = c_end;
        r.source_ohms = tap_source_ohms;
        r.lead_ohms = lead_impedance_ohms(b, d, height);
        r.lead_length_in = h.tap_lead_length_in;
        const std::optional<std::complex<double>> f = tapped_rod_resonance_mhz(r, f0);
        if (!f) return std::nullopt;
        const double magnitude = std::abs(*f);
        return std::array<double, 2>{magnitude / f0 - 1,
                                     std::log(magnitude / (2 * f->imag()) / qe)};
    };
    for (int step = 0; step < 30; ++step) {
        const std::optional<std::array<double, 2>> r = residual(height, length);
        if (!r) return std::nullopt;
        if (std::fabs((*r)[0]) < 1e-13 && std::fabs((*r)[1]) < 1e-12) break;
        const double dh = 1e-6 * height;
        const double dl = 1e-6 * length;
        const std::optional<std::array<double, 2>> rh = residual(height + dh, length);
        const std::optional<std::array<double, 2>> rl = residual(height, length + dl);
        if (!rh || !rl) return std::nullopt;
        const double a = ((*rh)[0] - (*r)[0]) / dh;
        const double c = ((*rl)[0] - (*r)[0]) / dl;
        const double e = ((*rh)[1] - (*r)[1]) / dh;
        const double g = ((*rl)[1] - (*r)[1]) / dl;
        const double det = a * g - c * e;
        if (!(std::fabs(det) > 0)) return std::nullopt;
        height -= (g * (*r)[0] - c * (*r)[1]) / det;
        length -= (a * (*r)[1] - e * (*r)[0]) / det;
    }
    if (!residual(height, length)) return std::nullopt;
    return std::array<double, 2>{height, length};
}

// The lead as the refined tap height sees it.
void set_tap_lead(const HousingInputs& in, const Housing& h, RodPlace& rod, double height)
{
    const double b = in.ground_spacing_in;
    const double d = *h.tap_lead_diameter_in;
    const std::complex<double> y = lead_source_admittance(
        tap_source_ohms, lead_impedance_ohms(b, d, height), h.tap_lead_length_in, in.f_center_mhz);
    rod.tap_height_in = height;
    rod.tap_lead_ohms = lead_impedance_ohms(b, d, height);
    rod.tap_susceptance_s = y.imag();
}

// An interdigital end rod: left at the first order where the root is not
// found.
void refine_end_rod(const HousingInputs& in, const Housing& h, RodPlace& rod, double qe)
{
    if (in.line.topology != Topology::interdigital || !rod.tap_lengthening_in) return;
    const auto end_pf = [&](double length) {
        const double c_end = open_end_capacitance_pf(in.ground_spacing_in, in.rod_diameter_in,
                                                     h.inside_width_in - length);
        // Without the open end's correction the design leaves its capacitance out.
        return in.end_correction && std::isfinite(c_end) ? c_end : 0.0;
    };
    const std::optional<std::array<double, 2>> refined =
        tapped_end_rod(in, h, qe, *rod.tap_height_in, rod.length_in, end_pf);
    if (!refined) return;
    set_tap_lead(in, h, rod, (*refined)[0]);
    rod.tap_lengthening_in = (*refined)[1] - rod.length_in + *rod.tap_lengthening_in;
    rod.length_in = (*refined)[1];
}

// An interdigital end rod fed through a lead is longer by what the lead's
// susceptance asks, and its open end is that much closer to the wall: its
// open-end correction is found again for its own gap.
void lengthen_end_rod(const HousingInputs& in, const Housing& h, RodPlace& rod)
{
    if (in.line.topology != Topology::interdigital || !rod.tap_susceptance_s) return;
    const double extra = tap_lengthening_in(h.end_rod_impedance_ohms, in.f_center_mhz,
                                            *rod.tap_height_in, *rod.tap_susceptance_s);
    rod.tap_lengthening_in = extra;
    double length = rod.length_in + extra;
    if (h.rod_length_corrected_in) {
        for (int pass = 0; pass < 100; ++pass) {
            const double gap = h.inside_width_in - length;
            const double c_end =
                open_end_capacitance_pf(in.ground_spacing_in, in.rod_diameter_in, gap);
            if (!std::isfinite(c_end)) break;
            const double next = rod_length_corrected_in(h.rod_length_in, in.f_center_mhz,
                                                        h.rod_impedance_ohms, c_end) +
                                extra;
            const bool settled = std::fabs(next - length) <= 1e-13 * length;
            length = next;
            if (settled) break;
        }
    }
    rod.length_in = length;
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

// A combline end rod fed through a lead: the lead's susceptance, which
// would raise the rod's resonance, is taken up by a smaller gap (more of
// the disc's capacitance), its tap height and gap from the same line model
// as an interdigital rod's length. Left at the first order where the root
// is not found.
void refine_combline_end_rod(const HousingInputs& in, const Housing& h, RodPlace& rod, double qe)
{
    if (!rod.tap_height_in || !h.tap_lead_diameter_in) return;
    const auto end_pf = [&](double length) {
        return disc_end_capacitance_pf(in.ground_spacing_in, in.rod_diameter_in, h.disc_diameter_in,
                                       h.inside_width_in - length);
    };
    const std::optional<std::array<double, 2>> refined =
        tapped_end_rod(in, h, qe, *rod.tap_height_in, rod.length_in, end_pf);
    if (!refined) return;
    set_tap_lead(in, h, rod, (*refined)[0]);
    rod.length_in = (*refined)[1];
    rod.disc_gap_in = h.inside_width_in - rod.length_in;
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
        if (end_rod) refine_combline_end_rod(in, h, rod, i == 0 ? in.qe_input : in.qe_output);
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

double lead_impedance_ohms(double b_in, double d_in, double height_in)
{
    // The lead lies along the grounded wall as an end rod along its end
    // wall: its height is the image's distance.
    const double wall_distance_in = height_in;
    const double lead_diameter_in = d_in;
    return rod_impedance_ohms(b_in / d_in) *
           wall_impedance_ratio(wall_distance_in, b_in, lead_diameter_in, 1);
}

double connector_hole_diameter_in(double lead_diameter_in)
{
    // Z0 = (60 / sqrt(er)) ln(D / d).
    const long double log_ratio = tap_source_ohms * std::sqrt(connector_permittivity) / 60;
    return lead_diameter_in * static_cast<double>(std::exp(log_ratio));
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

std::optional<double> disc_gap_for_capacitance_in(double b_in, double t_in, double d_in,
                                                  double c_pf)
{
    double lo = 1e-6 * b_in;
    double hi = largest_gap_per_b * b_in;
    const auto above = [&](double gap) {
        return disc_end_capacitance_pf(b_in, t_in, d_in, gap) > c_pf;
    };
    if (!(c_pf > 0) || !above(lo) || above(hi)) return std::nullopt;
    for (int i = 0; i < 200; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (!(mid > lo && mid < hi)) break;
        (above(mid) ? lo : hi) = mid;
    }
    return std::sqrt(lo * hi);
}

Housing design_housing(const HousingInputs& in)
{
    Housing h;
    h.shown = in.shown;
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
    if (in.tap_lead_diameter_in) {
        h.tap_lead_diameter_in = *in.tap_lead_diameter_in;
        h.tap_lead_length_in = h.end_wall_in - t / 2;
        h.connector_hole_diameter_in = connector_hole_diameter_in(*in.tap_lead_diameter_in);
    }

    double x = h.end_wall_in;
    for (int rod = 1; rod <= sections; ++rod) {
        if (rod > 1) x += in.centre_spacings_in.at(static_cast<std::size_t>(rod - 2));
        RodPlace& place = h.rods.emplace_back();
        place.rod = rod;
        place.x_in = x;
        place.grounded = grounded_wall(in.line, rod);
        place.length_in = length;
        const double qe = rod == 1 ? in.qe_input : in.qe_output;
        if (rod == 1 || rod == sections) {
            place.tap_height_in = tap_height(in, h, qe);
            tap_through_lead(in, h, place, qe);
            lengthen_end_rod(in, h, place);
            refine_end_rod(in, h, place, qe);
        }
    }
    h.inside_length_in = x + h.end_wall_in;
    if (in.line.topology == Topology::combline) {
        // The open end is the disc's: its capacitance is the loading.
        h.open_end_capacitance_pf.reset();
        choose_disc(in, h);
    }
    return h;
}
