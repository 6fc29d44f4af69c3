#include "housing/disc_end_table.h"
#include "housing/disc_end_table_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double rod_low = 0.02;
constexpr double rod_high = 0.8;
constexpr double gap_low = 0.002;
constexpr double gap_high = 1.5;

// The logarithm and the exponential through the C library's extended
// ones, which the program links already, rounded once to double.
double log_of(double x) { return static_cast<double>(std::log(static_cast<long double>(x))); }
double exp_of(double x) { return static_cast<double>(std::exp(static_cast<long double>(x))); }

double rod_variable(double t_over_b) { return log_of(t_over_b / (1 - t_over_b)); }
double rod_from_variable(double v) { return 1 / (1 + exp_of(-v)); }

// Where v lies among the nodes' equal steps from `low` to `high`, in steps
// from the first.
double position(double low, double high, std::size_t nodes, double v)
{
    return (v - low) / (high - low) * static_cast<double>(nodes - 1);
}

double node(double low, double high, std::size_t nodes, std::size_t k)
{
    return low + (high - low) * static_cast<double>(k) / static_cast<double>(nodes - 1);
}

// The four nodes of the cubic around the position and their Lagrange
// weights.
struct Stencil {
    std::size_t first = 0;
    std::array<double, 4> weights{};
};

Stencil cubic_stencil(double at, std::size_t nodes)
{
    Stencil s;
    s.first = static_cast<std::size_t>(
        std::clamp(std::floor(at) - 1, 0.0, static_cast<double>(nodes - 4)));
    for (std::size_t i = 0; i < 4; ++i) {
        double w = 1;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != i)
                w *= (at - static_cast<double>(s.first + j)) /
                     (static_cast<double>(i) - static_cast<double>(j));
        s.weights[i] = w;
    }
    return s;
}

double plates(double d_over_b, double gap_over_b)
{
    return std::numbers::pi * d_over_b * d_over_b / 4 / gap_over_b;
}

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

double largest_disc_over_b(double t_over_b) { return t_over_b + (1 - t_over_b) / 2; }

double disc_over_b(double t_over_b, double w)
{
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
    double entry = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t k = 0; k < 4; ++k)
                entry +=
                    rod.weights[i] * disc.weights[j] * across.weights[k] *
                    table[disc_end_table_index(rod.first + i, disc.first + j, across.first + k)];
    const double d = d_over_b;
    const double excess = entry * d + plates(d, gap);
    if (gap_over_b >= gap_low) return excess;
    // Closer than the table reaches, the plates are exact and the rim's
    // wedge field grows as ln(1 / gap).
    return excess + plates(d, gap_over_b) - plates(d, gap_low) +
           2 * d * log_of(gap_low / gap_over_b);
}

const DiscEndTable& disc_end_table() { return disc_end_table_values; }
