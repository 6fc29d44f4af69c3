// The housing the program designs, in the full-wave model's frame: its
// inside length along the rods' array is the model's x, its height between
// the planes y, its width along the rods z; each rod where the housing
// puts it, at its (corrected) length, a combline rod with its disc across
// its gap to the wall, and the taps at the end rods' tap heights.
#pragma once

#include <optional>

#include "em/geometry.h"
#include "housing/housing.h"

// None when an end rod has no tap (the tap for its external Q lies beyond
// the open end).
std::optional<EmGeometry> housing_geometry(const Housing& h, double port_ohms);
