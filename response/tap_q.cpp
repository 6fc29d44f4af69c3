#include "response/tap_q.h"

#include <cmath>
#include <numbers>

#include "design_state.h"
#include "response/extended_math.h"

namespace {

constexpr double source_ohms = 50;
constexpr double pi = std::numbers::pi;

// (pi / 4) (50 / Z0): the external Q of a tap at the open end.
double open_end_q(double z0_rod) { return pi / 4 * (source_ohms / z0_rod); }

double fractional_bandwidth() { return static_cast<double>(design.bandwidth) / design.f_center; }

} // namespace

double tap_external_q(double z0_rod, double tap_fraction)
{
    const double s = sine(tap_fraction * pi / 2);
    return open_end_q(z0_rod) / (s * s);
}

std::optional<double> tap_for_external_q(double z0_rod, double external_q)
{
    const double ratio = open_end_q(z0_rod) / external_q;
    if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
    const double root = std::sqrt(ratio);
    if (root > 1) return std::nullopt;
    return 2 / pi * arcsine(root);
}

PrototypeTaps prototype_taps()
{
    const Network designed = designed_network(0);
    const double fbw = fractional_bandwidth();
    PrototypeTaps taps;
    taps.qe_input = designed.qe1 / fbw;
    taps.qe_output = designed.qen / fbw;
    taps.input = tap_for_external_q(design.z0_rod, taps.qe_input);
    taps.output = tap_for_external_q(design.z0_rod, taps.qe_output);
    return taps;
}

Network as_built_network(double qu)
{
    Network network = designed_network(qu);
    network.qe1 = tap_external_q(design.z0_rod, design.tap_fraction) * fractional_bandwidth();
    network.qen = network.qe1;
    return network;
}
