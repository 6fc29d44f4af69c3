/*
 * Interpolates a precomputed grid of open-end capacitances at a given rod and gap. The limits and
 * the two variables below fix where the nodes lie, and both the node functions and the look-up are
 * built on them, so the two sides agree on what each entry stands for. An entry is an excess with
 * its parallel-plate part removed and the rest divided by T / B; the look-up blends sixteen
 * entries and then undoes those two steps.
 */
#include "housing/open_end_table.h"
#include "housing/open_end_table_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "housing/table_interpolation.h"

namespace {

using table_interpolation::cubic_stencil;
using table_interpolation::log_of;
using table_interpolation::node;
using table_interpolation::plates;
using table_interpolation::position;
using table_interpolation::rod_from_variable;
using table_interpolation::rod_variable;
using table_interpolation::Stencil;

// The stored entries belong to nodes placed by these limits and the node counts, so a change to
// either needs the table made again.
constexpr double rod_low = 0.005;
constexpr double rod_high = 0.95;
constexpr double gap_low = 0.005;
constexpr double gap_high = 1.5;

double gap_variable(double gap_over_b) { return log_of(gap_over_b); }

} // namespace

double open_end_table_rod(std::size_t k)
{
    return rod_from_variable(
        node(rod_variable(rod_low), rod_variable(rod_high), open_end_table_rods, k));
}

double open_end_table_gap(std::size_t k)
{
    // Equal steps of the logarithm make the gaps a geometric series: ln(1.5 / 0.005) / 17 is about
    // 0.336, so each gap is about 1.4 times the one before.
    return static_cast<double>(std::exp(static_cast<long double>(
        node(gap_variable(gap_low), gap_variable(gap_high), open_end_table_gaps, k))));
}

double open_end_table_entry(double excess, double t_over_b, double gap_over_b)
{
    return (excess - plates(t_over_b, gap_over_b)) / t_over_b;
}

double open_end_excess_interpolated(const OpenEndTable& table, double t_over_b, double gap_over_b)
{
    // Written as a negated conjunction so that a NaN argument fails it too and comes back as NaN.
    if (!(t_over_b >= rod_low && t_over_b <= rod_high && gap_over_b > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // A gap of 3 is looked up as 1.5, and one of 0.001 as 0.005 with the remainder added at the
    // end.
    const double gap = std::clamp(gap_over_b, gap_low, gap_high);
    // Near a border the stencil shifts inward instead of reading outside the table: position 18.4
    // of 20 rods would start at 17 but starts at 16, using nodes 16 to 19.
    const Stencil rod = cubic_stencil(position(rod_variable(rod_low), rod_variable(rod_high),
                                               open_end_table_rods, rod_variable(t_over_b)),
                                      open_end_table_rods);
    const Stencil across = cubic_stencil(position(gap_variable(gap_low), gap_variable(gap_high),
                                                  open_end_table_gaps, gap_variable(gap)),
                                         open_end_table_gaps);
    double entry = 0;
    // The rod is the slow index, as in the table maker: rod 2, gap 3 is entry 2 * 18 + 3 = 39.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            entry += rod.weights[i] * across.weights[j] *
                     table[(rod.first + i) * open_end_table_gaps + across.first + j];
    // The plates are taken at the clamped gap, the one the entry was interpolated for; the
    // correction below vanishes at gap_low, so the result is continuous there.
    const double excess = entry * t_over_b + plates(t_over_b, gap);
    if (gap_over_b >= gap_low) return excess;
    // Closer than the table reaches, the plates are exact and the rim's
    // wedge field grows as ln(1 / gap).
    return excess + plates(t_over_b, gap_over_b) - plates(t_over_b, gap_low) +
           2 * t_over_b * log_of(gap_low / gap_over_b);
}

const OpenEndTable& open_end_table() { return open_end_table_values; }
