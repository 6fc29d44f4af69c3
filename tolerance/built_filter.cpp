#include "tolerance/built_filter.h"

#include <cstddef>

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

double tap_q(const FilterDimensions& d, double diameter, double tap_height, double length)
{
    const double z0 = rod_impedance_ohms(d.ground_spacing / diameter);
    return tap_external_q(d.line, z0, tap_height / length);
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
    return detuned_frequency_mhz(r.line, f0, (r.length + length_error) / r.length, z0_ratio);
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
