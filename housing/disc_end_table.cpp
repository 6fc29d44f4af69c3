/*
 * Maps node numbers to rod, disc and gap sizes, and reads a table of rod-end capacitance between
 * those nodes. The node functions and disc_end_table_entry serve to fill the table;
 * disc_end_excess_interpolated goes the other way, from sizes to positions, blends the
 * neighbouring entries and undoes what disc_end_table_entry did. Both directions share the four
 * limits below, so stored values fit only the limits they were solved with.
 */
#include "housing/disc_end_table.h"
#include "housing/disc_end_table_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "housing/table_interpolation.h"

namespace {

using table_interpolation::cubic_stencil;
using table_interpolation::exp_of;
using table_interpolation::log_of;
using table_interpolation::node;
using table_interpolation::plates;
using table_interpolation::position;
using table_interpolation::rod_from_variable;
using table_interpolation::rod_variable;
using table_interpolation::Stencil;

constexpr double rod_low = 0.02;
constexpr double rod_high = 0.8;
constexpr double gap_low = 0.002;
constexpr double gap_high = 1.5;

} // namespace

double disc_end_table_rod(std::size_t k)
{
    return rod_from_variable(
        node(rod_variable(rod_low), rod_variable(rod_high), disc_end_table_rods, k));
}

double disc_end_table_disc(std::size_t k) { return node(0, 1, disc_end_table_discs, k); }

double disc_end_table_gap(std::size_t k)
{
    return exp_of(node(log_of(gap_low), log_of(gap_high), disc_end_table_gaps, k));
}

// For T / B = 0.2 this is 0.2 + 0.8 / 2 = 0.6.
double largest_disc_over_b(double t_over_b) { return t_over_b + (1 - t_over_b) / 2; }

double disc_over_b(double t_over_b, double w)
{
    // The bound itself is returned, since a rounded exponential could land just above it and
    // disc_end_excess_interpolated would then answer NaN.
    if (w >= 1) return largest_disc_over_b(t_over_b);
    return t_over_b * exp_of(w * log_of(largest_disc_over_b(t_over_b) / t_over_b));
}

double disc_end_table_entry(double excess, double d_over_b, double gap_over_b)
{
    return (excess - plates(d_over_b, gap_over_b)) / d_over_b;
}

double disc_end_excess_interpolated(const DiscEndTable& table, double t_over_b, double d_over_b,
                                    double gap_over_b)
{
    // Written as a negated conjunction so that a NaN argument, which fails its comparison, also
    // ends in NaN.
    if (!(t_over_b >= rod_low && t_over_b <= rod_high && d_over_b >= t_over_b &&
          d_over_b <= largest_disc_over_b(t_over_b) && gap_over_b > 0))
        return std::numeric_limits<double>::quiet_NaN();
    const double w = log_of(d_over_b / t_over_b) / log_of(largest_disc_over_b(t_over_b) / t_over_b);
    const double gap = std::clamp(gap_over_b, gap_low, gap_high);
    const Stencil rod = cubic_stencil(position(rod_variable(rod_low), rod_variable(rod_high),
                                               disc_end_table_rods, rod_variable(t_over_b)),
                                      disc_end_table_rods);
    const Stencil disc =
        cubic_stencil(position(0, 1, disc_end_table_discs, w), disc_end_table_discs);
    const Stencil across =
        cubic_stencil(position(log_of(gap_low), log_of(gap_high), disc_end_table_gaps, log_of(gap)),
                      disc_end_table_gaps);
    // The sum runs over the 4 x 4 x 4 block of neighbouring nodes, weighted by the product of the
    // three stencils.
    double entry = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t k = 0; k < 4; ++k)
                entry +=
                    rod.weights[i] * disc.weights[j] * across.weights[k] *
                    table[disc_end_table_index(rod.first + i, disc.first + j, across.first + k)];
    const double d = d_over_b;
    // The plate term takes the clamped gap, so a gap above gap_high gets the value at gap_high.
    const double excess = entry * d + plates(d, gap);
    // The terms added below vanish at gap_low, which keeps the result continuous there. At a gap
    // of 0.001 the logarithm is ln 2.
    if (gap_over_b >= gap_low) return excess;
    // Closer than the table reaches, the plates are exact and the rim's
    // wedge field grows as ln(1 / gap).
    return excess + plates(d, gap_over_b) - plates(d, gap_low) +
           2 * d * log_of(gap_low / gap_over_b);
}

const DiscEndTable& disc_end_table() { return disc_end_table_values; }
