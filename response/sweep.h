// The frequencies of a Touchstone file and of a plot: evenly spaced, in
// MHz, strictly ascending, all above 0.
#pragma once

#include <optional>
#include <vector>

inline constexpr int default_sweep_points = 1001;

// From f_lower - 2 bandwidth to f_upper + 2 bandwidth of the design state,
// 1001 points. Where the lower end would not lie above 0 the points are
// those of the grid from 0 to the upper end without its 0.
std::vector<double> default_sweep();

// From f1 to f2 (both included) in the given number of points. None unless
// 0 < f1 < f2, both finite, at least 2 points, and the points, as doubles,
// strictly ascending.
std::optional<std::vector<double>> sweep_between(double f1, double f2, int points);
