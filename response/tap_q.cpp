/*
 * Converts between the prototype's normalized end Qs and the external Qs of real tapped rods,
 * dividing by the fractional bandwidth one way and multiplying by it the other.
 */
#include "response/tap_q.h"

#include "design_state.h"

namespace {

double fractional_bandwidth() { return static_cast<double>(design.bandwidth) / design.f_center; }

} // namespace

PrototypeTaps prototype_taps(const RodLine& line, double z0_rod)
{
    const Network designed = designed_network(0);
    const double fbw = fractional_bandwidth();
    PrototypeTaps taps;
    // With bandwidth 100 at centre 1000, FBW is 0.1 and a qe1 of 0.8 asks the rod for 8.
    taps.qe_input = designed.qe1 / fbw;
    taps.qe_output = designed.qen / fbw;
    // Stays empty where no tap on the rod gives that Q.
    taps.input = tap_for_external_q(line, z0_rod, taps.qe_input);
    taps.output = tap_for_external_q(line, z0_rod, taps.qe_output);
    return taps;
}

Network tapped_network(double qu, const RodLine& line, double z0_rod, double tap_input,
                       double tap_output)
{
    Network network = designed_network(qu);
    const double fbw = fractional_bandwidth();
    network.qe1 = tap_external_q(line, z0_rod, tap_input) * fbw;
    network.qen = tap_external_q(line, z0_rod, tap_output) * fbw;
    return network;
}
