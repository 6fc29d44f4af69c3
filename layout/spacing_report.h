// The end of a design: the tapping point on the two end rods as a fraction
// of rod length, and the report of every pair's scaled coupling, centre-line
// and edge-to-edge spacing.
#pragma once

#include <string_view>

inline constexpr std::string_view spacing_report_columns =
    "  j,j+1      kBW(j,j+1)         C-L Spacing      E-E Spacing  ";

// Computed before the report screen is cleared, so that a fault leaves the
// physical-input screen in view. Prints nothing.
void tap_point();

// The report below the banner, ending with two empty lines.
void spacing_report();
