// The errors of each trial, drawn independently and uniformly within plus
// or minus each tolerance. Every trial has a stream of its own, a function
// of the seed and the trial's number alone, and every draw of it is
// addressed by its place: trial t is the same filter whichever thread
// builds it and whatever was drawn before.
#pragma once

#include <cstdint>

#include "tolerance/built_filter.h"

// The draws of a trial, in this order: every spacing, every diameter,
// every length, the input tap, the output tap.
DimensionErrors trial_errors(int resonators, const Tolerances& tolerances, std::uint64_t seed,
                             std::uint64_t trial);

// The errors of rod i (1 to N) alone in that trial, the same draws.
struct RodErrors {
    double length = 0;
    double diameter = 0;
};
RodErrors trial_rod_errors(int resonators, const Tolerances& tolerances, std::uint64_t seed,
                           std::uint64_t trial, int rod);
