// The open end's capacitance as a design asks for it (the table), and the
// field solves the table is made of: the base mesh alone and the two
// meshes extrapolated, for the quarter-wave rod's box (B = 1 in,
// T = 0.25 in, a half-inch gap).
#include <benchmark/benchmark.h>

#include "housing/open_end.h"
#include "housing/open_end_field.h"

namespace {

void OpenEndCapacitanceFromTheTable(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(open_end_capacitance_pf(1, 0.25, 0.5));
}
BENCHMARK(OpenEndCapacitanceFromTheTable);

void OpenEndFieldOnTheBaseMesh(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(open_end_field(0.25, 0.5, 0).excess);
}
BENCHMARK(OpenEndFieldOnTheBaseMesh)->Unit(benchmark::kMillisecond);

void OpenEndFieldExtrapolated(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(open_end_excess_extrapolated(0.25, 0.5));
}
BENCHMARK(OpenEndFieldExtrapolated)->Unit(benchmark::kMillisecond);

} // namespace
