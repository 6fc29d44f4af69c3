// The band-pass normalization: centre frequency, bandwidth, fractional
// bandwidth, the two end values and the normalized coupling of every pair
// of adjacent resonators; and the element-value table that shows them.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::string_view element_table_heading =
    " Normalized Lowpass Element Values:   ( K - Bandwidths are in MHz.)";
inline constexpr std::string_view element_table_columns =
    " j    G(j)         K(j,j+1)           kBW(F1)          kBW(F2)";

// Reads f_lower, f_upper, sections, g and bw_ratio; writes f_center,
// bandwidth, frac_bw, end_k(1), end_k(N) and k_coupling of pairs 1 to N - 1.
void compute_couplings();

// The templates of a row: j, g(j), the end value or the coupling, and the
// two band edges in one call.
inline constexpr std::string_view index_column = "##   ";
inline constexpr std::string_view g_column = "#.####        ";
inline constexpr std::string_view end_value_column = "#.####           ";
inline constexpr std::string_view coupling_column = "#.#####          ";
inline constexpr std::string_view band_edge_columns = "#####.####       ";

enum class RowKind { end, coupling, last };

// What row j of the table shows after g(j): an end value, the coupling of
// pair (j, j + 1), or nothing on row N + 1.
struct RowValue {
    RowKind kind;
    float value;
};
RowValue row_value(std::int16_t j);

// The two frequencies half the coupling bandwidth v below and above the
// centre, each rounded to single before the one call that prints both.
struct BandEdges {
    float lower = 0;
    float upper = 0;
};
BandEdges band_edges(float v);

// The table below the banner: one row for each j = 0 to N + 1.
void show_element_table();
