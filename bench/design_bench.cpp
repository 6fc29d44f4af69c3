// One whole design's computation, without its screens: the 29-section
// Chebyshev prototype, the couplings, the rod spacings and the tap point.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "bench/chebyshev_29.h"

namespace {

void ChebyshevDesignOf29Sections(benchmark::State& state)
{
    design = DesignState{};
    prepare_design_state();
    for (auto _ : state) {
        compute_chebyshev_29();
        benchmark::DoNotOptimize(design.tap_fraction);
    }
}
BENCHMARK(ChebyshevDesignOf29Sections);

} // namespace
