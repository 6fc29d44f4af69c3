// The design values checked before anything is computed: each refusal
// names the option, the value as typed and what is accepted.
#pragma once

#include <string>

#include "cli/options.h"

// The lowest ripple of an equal-ripple prototype other than 0, in dB: below
// it the ripple's hyperbolic cotangent has no finite value.
inline constexpr float least_ripple_db = 1e-15f;
// Beyond 3 dB the prototype's 3 dB point lies inside its ripple band.
inline constexpr float most_ripple_db = 3;
inline constexpr float least_edge_mhz = 0.001f;
inline constexpr float most_edge_mhz = 1e6f;
inline constexpr float most_ground_spacing_in = 1000;

// The usage error of the first value that cannot make a design, or empty.
std::string design_value_refusal(const DesignOptions& options);

// The refusals the computing steps give for a fault that a checked value
// still provokes: a band whose couplings the rods cannot make, a band
// that no tap on these rods reaches.
std::string rod_spacing_refusal(const DesignOptions& options);

// Rods whose B / T the rod spacing cannot take, where rods of another
// diameter between the same planes it can: the diameter nearest the
// options' that it takes, as the design keeps it (inches), and its B / T.
struct RodReach {
    bool too_thin = false; // else too thick
    float rod_diameter = 0;
    float b_over_t = 0;
};
std::string rod_reach_refusal(const DesignOptions& options, const RodReach& reach);
std::string tapping_point_refusal(const DesignOptions& options);
