// The response of a 29-section design written as a Touchstone file: the
// network at every point of a 100 001-point sweep, and the text of the file.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "bench/chebyshev_29.h"
#include "response/caption.h"
#include "response/sweep.h"
#include "response/touchstone.h"

namespace {

void design_of_29_sections()
{
    // Drops whatever an earlier benchmark left in the global design. The prepared arrays go with
    // it, so prepare_design_state has to follow before anything is computed.
    design = DesignState{};
    prepare_design_state();
    compute_chebyshev_29();
}

void TouchstoneOf29SectionsAt100001Points(benchmark::State& state)
{
    design_of_29_sections();
    const QuChoice qu = choose_qu(std::nullopt, true);
    const Network network = designed_network(qu.qu);
    const Caption caption = design_caption(qu, true, false);
    const SweepGrid sweep = *sweep_grid_between(100, 190, 100001);
    for (auto _ : state) {
        std::string text = touchstone_text(network, sweep, caption);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{sweep.points});
    // The rate flag multiplies the points by the iterations and divides by the time; kInvert turns
    // that into seconds per point, so an iteration of 100 ms shows as about 1 µs.
    state.counters["per_point"] = benchmark::Counter(static_cast<double>(sweep.points),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(TouchstoneOf29SectionsAt100001Points)->Unit(benchmark::kMillisecond);

void ResponseOf29SectionsAtOnePoint(benchmark::State& state)
{
    design_of_29_sections();
    const Network network = designed_network(1500);
    double f = 140;
    for (auto _ : state) {
        ResponsePoint r = response_at(network, f);
        benchmark::DoNotOptimize(r);
        // Steps through the band 0.001 MHz at a time, about 10 000 frequencies, then starts again
        // at 140, so the calls do not all compute the same point.
        f = f < 150 ? f + 0.001 : 140;
    }
}
BENCHMARK(ResponseOf29SectionsAtOnePoint);

} // namespace
