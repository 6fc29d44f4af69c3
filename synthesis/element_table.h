// The band-pass normalization: centre frequency, bandwidth, fractional
// bandwidth, the two end values and the normalized coupling of every pair
// of adjacent resonators; and the element-value table that shows them.
#pragma once

#include <string_view>

inline constexpr std::string_view element_table_heading =
    " Normalized Lowpass Element Values:   ( K - Bandwidths are in MHz.)";
inline constexpr std::string_view element_table_columns =
    " j    G(j)         K(j,j+1)           kBW(F1)          kBW(F2)";

// Reads f_lower, f_upper, sections, g and bw_ratio; writes f_center,
// bandwidth, frac_bw, end_k(1), end_k(N) and k_coupling of pairs 1 to N - 1.
void compute_couplings();

// The table below the banner: one row for each j = 0 to N + 1.
void show_element_table();
