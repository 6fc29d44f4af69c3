#include "response/sweep.h"

#include <cmath>
#include <cstddef>

#include "design_state.h"

namespace {

std::vector<double> evenly_spaced(double f1, double f2, int points)
{
    std::vector<double> f(static_cast<std::size_t>(points));
    const double step = (f2 - f1) / (points - 1);
    for (int i = 0; i < points - 1; ++i)
        f[static_cast<std::size_t>(i)] = f1 + i * step;
    f.back() = f2;
    return f;
}

bool strictly_ascending(const std::vector<double>& f)
{
    for (std::size_t i = 1; i < f.size(); ++i)
        if (!(f[i - 1] < f[i])) return false;
    return true;
}

} // namespace

std::vector<double> default_sweep()
{
    const double bandwidth = design.bandwidth;
    const double f2 = design.f_upper + 2 * bandwidth;
    double f1 = design.f_lower - 2 * bandwidth;
    if (!(f1 > 0)) f1 = f2 / default_sweep_points;
    return evenly_spaced(f1, f2, default_sweep_points);
}

std::optional<std::vector<double>> sweep_between(double f1, double f2, int points)
{
    if (!(f1 > 0) || !(f2 > f1) || !std::isfinite(f2) || points < 2) return std::nullopt;
    std::vector<double> f = evenly_spaced(f1, f2, points);
    if (!strictly_ascending(f)) return std::nullopt;
    return f;
}
