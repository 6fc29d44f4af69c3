// The taps the lowpass prototype asks for at each end, and the filter as
// given taps load it. The external Q of a tap is the rods' own
// (rods/rod_physics.h), for either topology.
#pragma once

#include <optional>

#include "response/network.h"
#include "rods/rod_physics.h"

struct PrototypeTaps {
    double qe_input = 0;  // g(0) g(1) / FBW
    double qe_output = 0; // g(N) g(N+1) / FBW
    std::optional<double> input;
    std::optional<double> output;
};

// The taps of the first and the last rod that give the prototype's external
// Q, for end rods of impedance z0_rod on the given line; FBW = bandwidth /
// f_center. Needs at least one resonator.
PrototypeTaps prototype_taps(const RodLine& line, double z0_rod);

// The designed couplings with the first rod tapped at tap_input and the
// last at tap_output, fractions of the length from the grounded end:
// qe1 = Qe(tap_input) x FBW, qen = Qe(tap_output) x FBW.
Network tapped_network(double qu, const RodLine& line, double z0_rod, double tap_input,
                       double tap_output);
