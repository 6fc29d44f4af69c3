#include "tolerance/trial_errors.h"

#include <cstddef>

namespace {

// The SplitMix64 generator: its k-th output is the mix of key + k gamma,
// so that any draw of a stream is computed directly.
constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15;

std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

std::uint64_t stream_key(std::uint64_t seed, std::uint64_t trial)
{
    return mix(mix(seed) ^ mix(trial + gamma));
}

// Draw k of a stream, uniform on (-1, 1) and symmetric about 0: the top 53
// bits as the midpoint of one of 2^53 equal cells of (0, 1).
double unit_draw(std::uint64_t key, std::uint64_t k)
{
    const std::uint64_t bits = mix(key + (k + 1) * gamma) >> 11;
    const double u = (static_cast<double>(bits) + 0.5) * 0x1p-53;
    return 2 * u - 1;
}

struct DrawPlaces {
    std::uint64_t spacing = 0;
    std::uint64_t diameter = 0;
    std::uint64_t length = 0;
    std::uint64_t tap_input = 0;
    std::uint64_t tap_output = 0;
};

DrawPlaces draw_places(int resonators)
{
    const auto n = static_cast<std::uint64_t>(resonators);
    DrawPlaces p;
    p.diameter = p.spacing + (n - 1);
    p.length = p.diameter + n;
    p.tap_input = p.length + n;
    p.tap_output = p.tap_input + 1;
    return p;
}

void draw_all(std::vector<double>& errors, double tolerance, std::uint64_t key, std::uint64_t first)
{
    for (std::size_t i = 0; i < errors.size(); ++i)
        errors[i] = tolerance * unit_draw(key, first + i);
}

} // namespace

DimensionErrors trial_errors(int resonators, const Tolerances& t, std::uint64_t seed,
                             std::uint64_t trial)
{
    const std::uint64_t key = stream_key(seed, trial);
    const DrawPlaces p = draw_places(resonators);
    DimensionErrors e = no_errors(resonators);
    draw_all(e.spacing, t.spacing, key, p.spacing);
    draw_all(e.diameter, t.diameter, key, p.diameter);
    draw_all(e.length, t.length, key, p.length);
    e.tap_input = t.tap * unit_draw(key, p.tap_input);
    e.tap_output = t.tap * unit_draw(key, p.tap_output);
    return e;
}

RodErrors trial_rod_errors(int resonators, const Tolerances& t, std::uint64_t seed,
                           std::uint64_t trial, int rod)
{
    const std::uint64_t key = stream_key(seed, trial);
    const DrawPlaces p = draw_places(resonators);
    const auto at = static_cast<std::uint64_t>(rod - 1);
    return {t.length * unit_draw(key, p.length + at), t.diameter * unit_draw(key, p.diameter + at)};
}
