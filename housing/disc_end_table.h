// The capacitance of a combline rod's end with its loading disc over the
// rods, discs and gaps that designs meet: the field solve of
// housing/open_end_field.h (EndShape, extrapolated in its mesh), which
// takes longer than a design could wait for, solved once at the nodes and
// interpolated, cubic in all three variables: C_end / (epsilon0 B) in
// T / B, the disc's diameter D and gap / B.
//
// The disc is a quarter of the rod's diameter thick (disc_thickness_per_rod)
// and its face is the rod's end face. What is tabulated is smooth in the
// variables the nodes are equally spaced in, ln(T / (B - T)),
// w = ln(D / T) / ln(D_max / T) (D_max = T + (B - T) / 2, the largest disc;
// the capacitance changes fastest as the disc first grows beyond a thin
// rod) and ln(gap / B): the excess over the disc's parallel plate,
// pi (D/B)^2 / 4 / (gap/B), divided by D / B. Below the table's smallest
// gap it grows as the rim's wedge field does, 2 ln(1 / gap) (that is
// 4 R ln(1 / gap) of C_end, R the disc's radius); beyond its largest the
// wall is too far to matter.
#pragma once

#include <array>
#include <cstddef>

// The disc's thickness over the rod's diameter.
inline constexpr double disc_thickness_per_rod = 0.25;

// The largest disc the table holds reaches half way from the rod's surface
// to the planes: D = T + (B - T) / 2, its rim as far from each plane as a
// quarter of the rod's own clearance B - T.
double largest_disc_over_b(double t_over_b);

inline constexpr std::size_t disc_end_table_rods = 12;
inline constexpr std::size_t disc_end_table_discs = 8;
inline constexpr std::size_t disc_end_table_gaps = 18;

// The nodes: T / B from 0.02 to 0.8, w from 0 to 1, gap / B from 0.002 to
// 1.5.
double disc_end_table_rod(std::size_t k);
double disc_end_table_disc(std::size_t k);
double disc_end_table_gap(std::size_t k);

// The disc's diameter over B for a rod and its w.
double disc_over_b(double t_over_b, double w);

// The tabulated quantity of a solve's C_end / (epsilon0 B).
double disc_end_table_entry(double excess, double d_over_b, double gap_over_b);

using DiscEndTable =
    std::array<double, disc_end_table_rods * disc_end_table_discs * disc_end_table_gaps>;

// The index of a node: rod by rod, in each rod disc by disc, in each disc
// gap by gap.
constexpr std::size_t disc_end_table_index(std::size_t rod, std::size_t disc, std::size_t gap)
{
    return (rod * disc_end_table_discs + disc) * disc_end_table_gaps + gap;
}

// C_end / (epsilon0 B) from `table`; NaN for a rod or a disc outside the
// table's range.
double disc_end_excess_interpolated(const DiscEndTable& table, double t_over_b, double d_over_b,
                                    double gap_over_b);

// The table as made by the field solve (housing/disc_end_table_maker.cpp).
const DiscEndTable& disc_end_table();
