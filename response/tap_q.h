// The external Q of an end resonator tapped along its length, and the taps
// the lowpass prototype asks for at each end; the filter as the spacing
// report's one tap point loads it.
#pragma once

#include <optional>

#include "response/network.h"

// For an end rod of impedance z0_rod tapped at the fraction t of its length
// from the grounded end, with a 50 ohm source or load:
// Qe = (pi / 4) (50 / Z0) / sin^2(t pi / 2).
double tap_external_q(double z0_rod, double tap_fraction);

// The tap for a wanted Qe, t = (2 / pi) asin(sqrt((pi / 4) (50 / Z0) / Qe)).
// None where the root exceeds 1 (Qe too small for the rod: no tap reaches
// it) or is not real (Z0 or Qe not positive).
std::optional<double> tap_for_external_q(double z0_rod, double external_q);

struct PrototypeTaps {
    double qe_input = 0;  // g(0) g(1) / FBW
    double qe_output = 0; // g(N) g(N+1) / FBW
    std::optional<double> input;
    std::optional<double> output;
};

// The taps of the first and the last rod that give the prototype's external
// Q, for the design state's z0_rod; FBW = bandwidth / f_center. Needs at
// least one resonator.
PrototypeTaps prototype_taps();

// The designed couplings with both ends loaded through the report's tap
// point: qe1 = qen = Qe(tap_fraction) x FBW, with the report's z0_rod.
Network as_built_network(double qu);
