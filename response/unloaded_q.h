// The unloaded Q of the resonators: entered, estimated from the rod and
// ground-plane dimensions, or none (lossless).
#pragma once

#include <optional>

// The theoretical Q of a copper round rod of diameter T between two ground
// planes B apart, from Wheeler's incremental-inductance rule on
// Z0 = 60 ln(4B / (pi T)): (B / delta) ln(4B / (pi T)) / (1 + B/T), with the
// skin depth delta = 0.0026018 / sqrt(f in MHz) inches. It leaves out the
// end walls, the joints and the surface finish, all of which lower it. Not
// positive where T is 4B / pi or more.
double estimated_qu(double ground_spacing_in, double rod_diameter_in, double f_center_mhz);

struct QuChoice {
    double qu = 0; // 0 is lossless
    bool estimated = false;
};

// The Qu a response uses: the entered one (0 for lossless); without one,
// the estimate from the design state's dimensions when they were given;
// otherwise lossless.
QuChoice choose_qu(std::optional<double> entered_qu, bool dimensions_given);
