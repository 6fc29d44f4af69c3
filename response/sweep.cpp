#include "response/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "design_state.h"
#include "response/network.h"

namespace {

// The closest two adjacent reflection zeros of the design state's lossless
// equal-ripple response, in MHz: the zeros lie at the normalized lowpass
// frequencies cos((2k - 1) pi / 2N), k = 1 .. N. A maximally flat design
// has all of them at the centre, so none apart.
double closest_zeros_mhz()
{
    const int n = design.sections;
    if (design.ripple_db == 0 || n < 2) return 0;
    double closest = design.bandwidth;
    double before = 0;
    for (int k = 1; k <= n; ++k) {
        const double omega = std::cos((2 * k - 1) * std::numbers::pi / (2 * n));
        const double f = frequency_at_omega(design.f_center, design.bandwidth, omega);
        if (k > 1) closest = std::min(closest, before - f);
        before = f;
    }
    return closest;
}

// Keeps a sweep's largest count: what a user may ask for.
constexpr double most_default_points = 1'000'000;

int default_points(double span_mhz)
{
    const double closest = closest_zeros_mhz();
    if (!(closest > 0)) return default_sweep_points;
    const double wanted = std::ceil(span_mhz / (closest / points_between_zeros)) + 1;
    return static_cast<int>(std::clamp(wanted, double{default_sweep_points}, most_default_points));
}

} // namespace

double frequency_of(const SweepGrid& grid, int i)
{
    if (i == grid.points - 1) return grid.f2;
    return grid.f1 + i * ((grid.f2 - grid.f1) / (grid.points - 1));
}

std::vector<double> frequencies_of(const SweepGrid& grid)
{
    std::vector<double> f(static_cast<std::size_t>(grid.points));
    for (int i = 0; i < grid.points; ++i)
        f[static_cast<std::size_t>(i)] = frequency_of(grid, i);
    return f;
}

SweepGrid default_sweep_grid()
{
    const double bandwidth = design.bandwidth;
    const double f2 = design.f_upper + 2 * bandwidth;
    double f1 = design.f_lower - 2 * bandwidth;
    const int points = default_points(f2 - std::max(f1, 0.0));
    if (!(f1 > 0)) f1 = f2 / points;
    return {f1, f2, points};
}

std::vector<double> default_sweep() { return frequencies_of(default_sweep_grid()); }

std::optional<SweepGrid> sweep_grid_between(double f1, double f2, int points)
{
    if (!(f1 > 0) || !(f2 > f1) || !std::isfinite(f2) || points < 2) return std::nullopt;
    const SweepGrid grid{f1, f2, points};
    double before = frequency_of(grid, 0);
    for (int i = 1; i < points; ++i) {
        const double f = frequency_of(grid, i);
        if (!(before < f)) return std::nullopt;
        before = f;
    }
    return grid;
}

std::optional<std::vector<double>> sweep_between(double f1, double f2, int points)
{
    const std::optional<SweepGrid> grid = sweep_grid_between(f1, f2, points);
    if (!grid) return std::nullopt;
    return frequencies_of(*grid);
}
