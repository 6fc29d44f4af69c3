// What the open end's and the disc end's tables share: nodes in equal steps
// of a variable, and the cubic through the four nodes around a point.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace table_interpolation {

// The logarithm through the C library's extended one, which the program
// links already, rounded once to double.
inline double log_of(double x)
{
    return static_cast<double>(std::log(static_cast<long double>(x)));
}

// The exponential the same way.
inline double exp_of(double x)
{
    return static_cast<double>(std::exp(static_cast<long double>(x)));
}

// The rods' variable, ln(T / (B - T)): as fine for the thickest rods,
// whose field changes fast as they near the planes, as for the thinnest.
inline double rod_variable(double t_over_b) { return log_of(t_over_b / (1 - t_over_b)); }
inline double rod_from_variable(double v) { return 1 / (1 + exp_of(-v)); }

// Where v lies among the nodes' equal steps from `low` to `high`, in steps
// from the first.
inline double position(double low, double high, std::size_t nodes, double v)
{
    return (v - low) / (high - low) * static_cast<double>(nodes - 1);
}

inline double node(double low, double high, std::size_t nodes, std::size_t k)
{
    return low + (high - low) * static_cast<double>(k) / static_cast<double>(nodes - 1);
}

// The four nodes of the cubic around the position and their Lagrange
// weights.
struct Stencil {
    std::size_t first = 0;
    std::array<double, 4> weights{};
};

inline Stencil cubic_stencil(double at, std::size_t nodes)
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

// A parallel plate of the diameter across the gap, in units of epsilon0 B.
inline double plates(double diameter_over_b, double gap_over_b)
{
    return std::numbers::pi * diameter_over_b * diameter_over_b / 4 / gap_over_b;
}

} // namespace table_interpolation
