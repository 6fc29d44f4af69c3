#include "housing/open_end_table.h"
#include "housing/open_end_table_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double rod_low = 0.02;
constexpr double rod_high = 0.6;
constexpr double gap_low = 0.005;
constexpr double gap_high = 1.5;

double log_node(double low, double high, int nodes, int k)
{
    return low * std::pow(high / low, static_cast<double>(k) / (nodes - 1));
}

// Where x lies among `nodes` equal steps from log(low) to log(high), in
// steps from the first.
double log_position(double low, double high, int nodes, double x)
{
    return std::log(x / low) / std::log(high / low) * (nodes - 1);
}

// The four nodes of the cubic around the position and their Lagrange
// weights.
struct Stencil {
    int first = 0;
    std::array<double, 4> weights{};
};

Stencil cubic_stencil(double position, int nodes)
{
    Stencil s;
    s.first = std::clamp(static_cast<int>(std::floor(position)) - 1, 0, nodes - 4);
    for (int i = 0; i < 4; ++i) {
        double w = 1;
        for (int j = 0; j < 4; ++j)
            if (j != i) w *= (position - (s.first + j)) / static_cast<double>(i - j);
        s.weights[i] = w;
    }
    return s;
}

double plates(double t_over_b, double gap_over_b)
{
    return std::numbers::pi * t_over_b * t_over_b / 4 / gap_over_b;
}

} // namespace

double open_end_table_rod(int k) { return log_node(rod_low, rod_high, open_end_table_rods, k); }

double open_end_table_gap(int k) { return log_node(gap_low, gap_high, open_end_table_gaps, k); }

double open_end_table_entry(double excess, double t_over_b, double gap_over_b)
{
    return (excess - plates(t_over_b, gap_over_b)) / t_over_b;
}

double open_end_excess_interpolated(const OpenEndTable& table, double t_over_b, double gap_over_b)
{
    if (!(t_over_b >= rod_low && t_over_b <= rod_high))
        return std::numeric_limits<double>::quiet_NaN();
    const double gap = std::clamp(gap_over_b, gap_low, gap_high);
    const Stencil rod = cubic_stencil(
        log_position(rod_low, rod_high, open_end_table_rods, t_over_b), open_end_table_rods);
    const Stencil across = cubic_stencil(log_position(gap_low, gap_high, open_end_table_gaps, gap),
                                         open_end_table_gaps);
    double entry = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            entry += rod.weights[i] * across.weights[j] *
                     table[static_cast<std::size_t>((rod.first + i) * open_end_table_gaps +
                                                    across.first + j)];
    const double excess = entry * t_over_b + plates(t_over_b, gap);
    if (gap_over_b >= gap_low) return excess;
    // Closer than the table reaches, the plates are exact and the rim's
    // wedge field grows as ln(1 / gap).
    return excess + plates(t_over_b, gap_over_b) - plates(t_over_b, gap_low) +
           2 * t_over_b * std::log(gap_low / gap_over_b);
}

const OpenEndTable& open_end_table() { return open_end_table_values; }
