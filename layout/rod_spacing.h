// Rod geometry from the couplings: the physical-input screen, where the
// ground-plane spacing B and the rod diameter T are entered, and for every
// pair of adjacent rods the scaled coupling and the ratio C/B of the
// centre-line spacing to the ground-plane spacing.
#pragma once

#include <string_view>

inline constexpr std::string_view ground_spacing_prompt = "Enter ground plane spacing ( Ins.): ";
inline constexpr std::string_view rod_diameter_text = "Enter diameter of rod ( > ";
inline constexpr std::string_view rod_diameter_prompt = " ): ";

// Reads both dimensions below the banner and leaves b_over_t, the scaled
// coupling of every pair in scaled_k and C/B in spacing. The normalized
// couplings stay as they are, so a repeated pass gives the same numbers.
void physical_input_pass();

// The computing half of the pass: B/T, and the scaled coupling and C/B of
// every pair from the dimensions as entered.
void space_rods();

// B/T and the scaled coupling of every pair alone, with the same stores and
// faults, for spacings that another rule forms from them.
void scale_couplings();

// Turns C/B of every pair into C in inches, once, after the last pass.
void centre_line_conversion();
