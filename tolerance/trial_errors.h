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

// The length error of rod i (1 to N) in that trial, the same draw.
double trial_length_error(int resonators, const Tolerances& tolerances, std::uint64_t seed,
                          std::uint64_t trial, int rod);
