// The end of a design: the tapping point on the two end rods as a fraction
// of rod length, and the report of every pair's scaled coupling, centre-line
// and edge-to-edge spacing.
#pragma once

#include <string_view>

inline constexpr std::string_view spacing_report_columns =
    "  j,j+1      kBW(j,j+1)         C-L Spacing      E-E Spacing  ";
// A row: j and j + 1, then the scaled coupling, C and C - T in one call.
inline constexpr std::string_view pair_first_column = " ##";
inline constexpr std::string_view pair_second_column = "##        ";
inline constexpr std::string_view spacing_columns = "##.####           ";
inline constexpr std::string_view tapping_text = "Tapping point on rods 1 and ";

// Computed before the report screen is cleared, so that a fault leaves the
// physical-input screen in view. Prints nothing.
void tap_point();

// The edge-to-edge spacing of a pair whose centre-line spacing is C.
float edge_spacing(float centre_line);

// A row of the report in two pieces, printed as they are formed: the pair
// (k, k + 1), returning k + 1; then its scaled coupling, C and C - T,
// ending the line.
float print_pair_columns(float k);
struct SpacingRow {
    float scaled = 0;
    float centre_line = 0;
    float edge_to_edge = 0;
};
void print_spacing_values(const SpacingRow& row);

// The report from its heading to the tapping line.
void spacing_report_lines();

// The report's last line: the tapping point.
void tapping_line();

// The report below the banner, ending with two empty lines.
void spacing_report();
