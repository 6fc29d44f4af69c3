/*
 * Computes the reflected-delay table from the designed element values, and cuts a network down to
 * its first k resonators.
 */
#include "response/tuning.h"

#include <cstddef>
#include <limits>
#include <numbers>

#include "design_state.h"

namespace {

constexpr double s_to_ns = 1e9;

double ness_delay_ns(const std::vector<double>& g, int k, double bandwidth_mhz)
{
    double sum = 0;
    // Steps by two, so k = 4 sums g(4) + g(2) and k = 3 sums g(3) + g(1); g(0) enters only as the
    // factor below.
    for (int j = k; j >= 1; j -= 2)
        sum += g[static_cast<std::size_t>(j)];
    const double end = k % 2 == 1 ? g[0] : 1 / g[0];
    const double dw = 2 * std::numbers::pi * bandwidth_mhz * 1e6;
    return 4 / dw * sum * end * s_to_ns;
}

} // namespace

std::vector<TuningStep> tuning_table()
{
    const Network designed = designed_network(0);
    std::vector<TuningStep> table;
    for (int k = 1; k <= resonators(designed); ++k)
        table.push_back({k, ness_delay_ns(designed.g, k, designed.bandwidth_mhz)});
    return table;
}

Network truncated_network(const Network& network, int k)
{
    Network truncated = network;
    // g(0) .. g(k) set the input load and the couplings; g(k + 1) is not read.
    truncated.g.resize(static_cast<std::size_t>(k) + 2);
    truncated.qu = 0;
    // An infinite external Q puts no load on the far end.
    truncated.qen = std::numeric_limits<double>::infinity();
    return truncated;
}
