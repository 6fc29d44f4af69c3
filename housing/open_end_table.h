// The open end's capacitance over the rods and gaps that designs meet,
// solved once and extrapolated in the mesh (open_end_excess_extrapolated),
// which takes longer than a design could wait for, and interpolated:
// C_end / (epsilon0 B) in T / B and gap / B.
//
// What is tabulated is smooth in the variables the nodes are equally
// spaced in, ln(T / (B - T)) and ln(gap / B): the excess over the end
// face's parallel plate, pi (T/B)^2 / 4 / (gap/B), divided by T / B. Below
// the table's smallest gap it grows as the rim's wedge field does,
// 2 ln(1 / gap) (that is 4 a ln(1 / gap) of C_end, a the rod's radius);
// beyond its largest the wall is too far to matter.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t open_end_table_rods = 20;
inline constexpr std::size_t open_end_table_gaps = 18;

// The nodes: T / B from 0.005 to 0.95 and gap / B from 0.005 to 1.5.
double open_end_table_rod(std::size_t k);
double open_end_table_gap(std::size_t k);

// The tabulated quantity of a solve's C_end / (epsilon0 B).
double open_end_table_entry(double excess, double t_over_b, double gap_over_b);

using OpenEndTable = std::array<double, open_end_table_rods * open_end_table_gaps>;

// C_end / (epsilon0 B) from `table` (rod by rod, each row gap by gap),
// cubic in both variables; NaN for a rod outside the table's range.
double open_end_excess_interpolated(const OpenEndTable& table, double t_over_b, double gap_over_b);

// The table as made by the field solve (housing/open_end_table_maker.cpp).
const OpenEndTable& open_end_table();
