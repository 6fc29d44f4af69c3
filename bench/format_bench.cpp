// The number formats on their own: the free format of a single and of an
// integer, and a row of the element-value table through its templates.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "console/number_format.h"

namespace {

void FreeFormatSingle(benchmark::State& state)
{
    float value = 0.7071068f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(free_format(value));
    }
}
BENCHMARK(FreeFormatSingle);

void FreeFormatInteger(benchmark::State& state)
{
    std::int16_t value = -32768;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(free_format(value));
    }
}
BENCHMARK(FreeFormatInteger);

// The widest digit string a single has: the smallest subnormal.
void FreeFormatSmallestSingle(benchmark::State& state)
{
    float value = 1.4e-45f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(free_format(value));
    }
}
BENCHMARK(FreeFormatSmallestSingle);

void ElementTableRow(benchmark::State& state)
{
    std::int16_t j = 1;
    float g = 1.0f;
    float k = 0.7071068f;
    float f1 = 141.37823f;
    float f2 = 148.44931f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(template_format("##   ", {j}));
        benchmark::DoNotOptimize(template_format("#.####        ", {g}));
        benchmark::DoNotOptimize(template_format("#.#####          ", {k}));
        benchmark::DoNotOptimize(template_format("#####.####       ", {f1, f2}));
    }
}
BENCHMARK(ElementTableRow);

} // namespace
