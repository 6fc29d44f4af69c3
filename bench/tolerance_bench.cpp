// The tolerance trials of the 29-section design with its spacings within
// 0.002 and its lengths within 0.005 inches: 10 000 trials on all the CPUs
// the process may use, one trial on one core, and a trial's figures by the
// sampled search and by the guided one, each in the time of the response
// at one frequency.
#include <benchmark/benchmark.h>

#include <chrono>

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

// What each trial does: its draws, its network and its figures, by the
// guided search the trials use.
void OneTrialOf29SectionsOnOneCore(benchmark::State& state)
{
    const TolerancePlan plan = plan_of_29_sections();
    const BandGuide guide = band_guide(plan.designed, plan.f_lower_mhz, plan.f_upper_mhz);
    std::uint64_t trial = 0;
    for (auto _ : state) {
        const Network built = built_network(plan, trial_errors(29, spacing_and_length, 1, trial++));
        BandFigures f = guided_band_figures(built, guide);
        benchmark::DoNotOptimize(f.ripple_db);
    }
}
BENCHMARK(OneTrialOf29SectionsOnOneCore)->Unit(benchmark::kMicrosecond);

// A trial's figures (ripple, smallest return loss, 3 dB points) by the
// sampled search and by the guided one the trials use, timed in turn in
// the same run and told as a number of evaluations of the response at one
// frequency (response_at, S11, S21, S22 and the group delay) in the same
// time: old_evaluations and new_evaluations.
void TrialFiguresOf29SectionsInEvaluations(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const TolerancePlan plan = plan_of_29_sections();
    const BandGuide guide = band_guide(plan.designed, plan.f_lower_mhz, plan.f_upper_mhz);
    std::vector<Network> built;
    for (std::uint64_t trial = 0; trial < 64; ++trial)
        built.push_back(built_network(plan, trial_errors(29, spacing_and_length, 1, trial)));
    double evaluation_s = 0;
    double old_s = 0;
    double new_s = 0;
    long evaluations = 0;
    long old_trials = 0;
    long new_trials = 0;
    auto seconds_since = [](Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::size_t next = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double f = 140;
        for (int i = 0; i < 2000; ++i) {
            ResponsePoint r = response_at(plan.designed, f);
            benchmark::DoNotOptimize(r);
            f = f < 150 ? f + 0.005 : 140;
        }
        evaluation_s += seconds_since(start);
        evaluations += 2000;
        start = Clock::now();
        BandFigures sampled = sampled_band_figures(built[next], plan.f_lower_mhz, plan.f_upper_mhz);
        benchmark::DoNotOptimize(sampled);
        old_s += seconds_since(start);
        ++old_trials;
        start = Clock::now();
        for (int i = 0; i < 10; ++i) {
            BandFigures guided = guided_band_figures(built[(next + i) % built.size()], guide);
            benchmark::DoNotOptimize(guided);
        }
        new_s += seconds_since(start);
        new_trials += 10;
        next = (next + 1) % built.size();
    }
    const double evaluation = evaluation_s / static_cast<double>(evaluations);
    state.counters["evaluation_ns"] = evaluation * 1e9;
    state.counters["old_evaluations"] = old_s / static_cast<double>(old_trials) / evaluation;
    state.counters["new_evaluations"] = new_s / static_cast<double>(new_trials) / evaluation;
}
BENCHMARK(TrialFiguresOf29SectionsInEvaluations)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
