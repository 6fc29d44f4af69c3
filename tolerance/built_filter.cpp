#include "tolerance/built_filter.h"

#include <cmath>
#include <cstddef>

#include "housing/housing.h"
#include "housing/open_end.h"

namespace {

using Index = std::size_t;

// The coupling the spacing formula gives two rods of the mean diameter T
// at the centre-line spacing C, both in inches.
double rod_coupling(const FilterDimensions& d, double c, double t)
{
    const double b = d.ground_spacing;
    return coupling_for_potential_ratio(d.line, potential_ratio(c / b, t / b));
}

double coupling_ratio(const FilterDimensions& d, const DimensionErrors& e, Index pair)
{
    const double built_diameter = d.rod_diameter + (e.diameter[pair] + e.diameter[pair + 1]) / 2;
    const double built_spacing = d.centre_spacing[pair] + e.spacing[pair];
    return rod_coupling(d, built_spacing, built_diameter) /
           rod_coupling(d, d.centre_spacing[pair], d.rod_diameter);
}

// The impedance of an end rod of the diameter: with its wall's image where
// the end wall is given (a wall on each side of the one rod of a single
// section), the rod's alone otherwise.
double end_rod_impedance(const FilterDimensions& d, double diameter)
{
    const double z0 = rod_impedance_ohms(d.ground_spacing / diameter);
    if (!d.end_wall) return z0;
    const int walls = d.centre_spacing.empty() ? 2 : 1;
    return z0 * wall_impedance_ratio(*d.end_wall, d.ground_spacing, diameter, walls);
}

double tap_q(const FilterDimensions& d, double diameter, double tap_height, double length)
{
    return tap_external_q(d.line, end_rod_impedance(d, diameter), tap_height / length);
}

// Qe(built) / Qe(designed) of the tap at tap_height on rod `rod`.
double external_q_ratio(const FilterDimensions& d, const DimensionErrors& e, Index rod,
                        double tap_height, double tap_error)
{
    const double built = tap_q(d, d.rod_diameter + e.diameter[rod], tap_height + tap_error,
                               d.rod_length + e.length[rod]);
    return built / tap_q(d, d.rod_diameter, tap_height, d.rod_length);
}

// The normalized diagonal term of a resonator tuned to f: where
// (f/f0 - f0/f) / FBW is 0 at the designed centre, it is this at f.
double detuning_term(const Network& n, double f)
{
    const double f0 = n.f_center_mhz;
    return (f / f0 - f0 / f) / (n.bandwidth_mhz / f0);
}

// What a rod resonates as: its own line, or a quarter-wave rod cut short
// for its open end, a line of the electrical length it is cut to, loaded.
struct Resonator {
    RodLine line;
    double length = 0;
};

Resonator resonator_of(const FilterDimensions& d)
{
    if (!d.corrected_length || d.line.topology != Topology::interdigital)
        return {d.line, d.rod_length};
    return {combline_line(90 * *d.corrected_length / d.rod_length), *d.corrected_length};
}

// The open end's capacitance of a rod of the built diameter at the gap its
// built length leaves, pF; NaN outside the open end's table.
double open_end_pf(const FilterDimensions& d, double length_error, double diameter_error)
{
    return open_end_capacitance_pf(d.ground_spacing, d.rod_diameter + diameter_error,
                                   *d.open_gap - length_error);
}

// The built rod's loading capacitance over the designed one: its open end
// at its own diameter and gap, whatever the housing adds held (a combline
// rod's capacitance still to add, which the design's loading less the
// open end's is). 1, the loading held, without the housing's gap or
// outside the open end's table.
double loading_ratio(const TolerancePlan& plan, double length_error, double diameter_error)
{
    const FilterDimensions& d = plan.dimensions;
    if (!d.open_gap) return 1;
    if (d.disc_diameter) {
        const auto disc_end_pf = [&](double length_error, double diameter_error) {
            return disc_end_capacitance_pf(d.ground_spacing, d.rod_diameter + diameter_error,
                                           *d.disc_diameter, *d.open_gap - length_error);
        };
        const double designed = disc_end_pf(0, 0);
        const double built = disc_end_pf(length_error, diameter_error);
        if (!std::isfinite(designed) || !std::isfinite(built)) return 1;
        return built / designed;
    }
    const double designed = open_end_pf(d, 0, 0);
    const double built = open_end_pf(d, length_error, diameter_error);
    if (!std::isfinite(designed) || !std::isfinite(built)) return 1;
    if (d.line.topology == Topology::interdigital) return built / designed;
    const double loading = loading_capacitance_pf(
        d.line, rod_impedance_ohms(d.ground_spacing / d.rod_diameter), plan.designed.f_center_mhz);
    return 1 + (built - designed) / loading;
}

} // namespace

std::optional<ToleranceKind> unbuildable_tolerance(const FilterDimensions& d, const Tolerances& t)
{
    const double thickest = d.rod_diameter + t.diameter;
    if (!(d.rod_diameter - t.diameter > 0)) return ToleranceKind::diameter;
    for (double c : d.centre_spacing)
        if (!(c - t.spacing - thickest > 0)) return ToleranceKind::spacing;
    const double shortest = d.corrected_length.value_or(d.rod_length) - t.length;
    if (!(shortest > 0)) return ToleranceKind::length;
    for (double h : {d.tap_height_input, d.tap_height_output})
        if (!(h - t.tap > 0) || !(h + t.tap < shortest)) return ToleranceKind::tap;
    if (d.open_gap && !(*d.open_gap - t.length > 0)) return ToleranceKind::open_gap;
    return std::nullopt;
}

DimensionErrors no_errors(int resonators)
{
    const auto n = static_cast<Index>(resonators);
    DimensionErrors e;
    e.spacing.assign(n - 1, 0.0);
    e.diameter.assign(n, 0.0);
    e.length.assign(n, 0.0);
    return e;
}

double built_resonance_mhz(const TolerancePlan& plan, double length_error, double diameter_error)
{
    const FilterDimensions& d = plan.dimensions;
    const double f0 = plan.designed.f_center_mhz;
    // A rod made as designed resonates where it was designed to, whatever
    // the last bit of the root of the resonance condition.
    if (length_error == 0 && diameter_error == 0) return f0;
    const double z0_ratio =
        rod_impedance_ohms(d.ground_spacing / (d.rod_diameter + diameter_error)) /
        rod_impedance_ohms(d.ground_spacing / d.rod_diameter);
    const Resonator r = resonator_of(d);
    // The line of a loaded rod resonates where x cot(theta0) Z0' C' / (Z0 C)
    // = cot(x theta0 l' / l): the impedance and the capacitance enter as
    // their product. A quarter-wave rod's resonance is its length's alone.
    const double loading = r.line.topology == Topology::combline
                               ? loading_ratio(plan, length_error, diameter_error)
                               : 1;
    return detuned_frequency_mhz(r.line, f0, (r.length + length_error) / r.length,
                                 z0_ratio * loading);
}

Network built_network(const TolerancePlan& plan, const DimensionErrors& e)
{
    const FilterDimensions& d = plan.dimensions;
    Network n = plan.designed;
    const auto rods = static_cast<Index>(resonators(n));
    n.coupling_ratio.resize(rods - 1);
    for (Index pair = 0; pair + 1 < rods; ++pair)
        n.coupling_ratio[pair] = coupling_ratio(d, e, pair);
    n.detuning.resize(rods);
    for (Index rod = 0; rod < rods; ++rod)
        n.detuning[rod] =
            detuning_term(n, built_resonance_mhz(plan, e.length[rod], e.diameter[rod]));
    n.qe1 *= external_q_ratio(d, e, 0, d.tap_height_input, e.tap_input);
    n.qen *= external_q_ratio(d, e, rods - 1, d.tap_height_output, e.tap_output);
    return n;
}
