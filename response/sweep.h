// The frequencies of a Touchstone file and of a plot: evenly spaced, in
// MHz, strictly ascending, all above 0. A sweep is its two ends and its
// number of points, each point formed when it is needed, so that a long
// sweep takes no memory.
#pragma once

#include <optional>
#include <vector>

inline constexpr int default_sweep_points = 1001;
// The points between two adjacent reflection zeros of the default sweep.
inline constexpr int points_between_zeros = 10;

struct SweepGrid {
    double f1 = 0;
    double f2 = 0;
    int points = 0;
};

// The point i of 0 .. points - 1; the last one is f2 itself.
double frequency_of(const SweepGrid& grid, int i);
std::vector<double> frequencies_of(const SweepGrid& grid);

// From f_lower - 2 bandwidth to f_upper + 2 bandwidth of the design state,
// at least 1001 points and enough for 10 between every two adjacent
// reflection zeros of an equal-ripple design, which crowd towards the band
// edges. Where the lower end would not lie above 0 the points are those of
// the grid from 0 to the upper end without its 0.
SweepGrid default_sweep_grid();
std::vector<double> default_sweep();

// From f1 to f2 (both included) in the given number of points. None unless
// 0 < f1 < f2, both finite, at least 2 points, and the points, as doubles,
// strictly ascending.
std::optional<SweepGrid> sweep_grid_between(double f1, double f2, int points);
std::optional<std::vector<double>> sweep_between(double f1, double f2, int points);
