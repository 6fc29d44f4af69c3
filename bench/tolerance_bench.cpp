// The tolerance trials of the 29-section design with its spacings within
// 0.002 and its lengths within 0.005 inches: 10 000 trials on all the CPUs
// the process may use, and one trial on one core.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "bench/chebyshev_29.h"
#include "cli/tolerance_run.h"
#include "response/summary.h"
#include "response/unloaded_q.h"
#include "tolerance/parallel.h"

namespace {

const Tolerances spacing_and_length{0.002, 0, 0.005, 0};

TolerancePlan plan_of_29_sections()
{
    design = DesignState{};
    prepare_design_state();
    compute_chebyshev_29();
    const QuChoice qu = choose_qu(std::nullopt, true);
    const RodLine line = interdigital_line();
    std::vector<double> spacings;
    for (int j = 1; j < design.sections; ++j)
        spacings.push_back(pair_cell(design.spacing, j, j + 1));
    return tolerance_plan(line, rod_length_in(line, design.f_center), spacings,
                          prototype_taps(line, design.z0_rod), designed_network(qu.qu));
}

void TenThousandTrialsOf29SectionsOnAllCpus(benchmark::State& state)
{
    const TolerancePlan plan = plan_of_29_sections();
    TrialSettings settings;
    settings.trials = 10'000;
    settings.threads = cpus_of_affinity_mask();
    for (auto _ : state) {
        ToleranceResults r = tolerance_results(plan, spacing_and_length, settings);
        benchmark::DoNotOptimize(r.ripple_db);
    }
    state.counters["threads"] = settings.threads;
}
BENCHMARK(TenThousandTrialsOf29SectionsOnAllCpus)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// What each trial does: its draws, its network and its summary.
void OneTrialOf29SectionsOnOneCore(benchmark::State& state)
{
    const TolerancePlan plan = plan_of_29_sections();
    std::uint64_t trial = 0;
    for (auto _ : state) {
        const Network built = built_network(plan, trial_errors(29, spacing_and_length, 1, trial++));
        ResponseSummary s = response_summary(built, false, plan.f_lower_mhz, plan.f_upper_mhz, {});
        benchmark::DoNotOptimize(s.ripple_db);
    }
}
BENCHMARK(OneTrialOf29SectionsOnOneCore)->Unit(benchmark::kMicrosecond);

} // namespace
