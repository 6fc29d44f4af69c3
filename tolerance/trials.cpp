/*
 * Rebuilds the designed filter with its dimensions in error and reduces the outcomes to
 * percentiles, a yield, a ranking of the dimensions and a tuning range for each rod. Both public
 * analyses, tolerance_results and response_band, get trial t from trial_network, so with one seed
 * they see the same filters. Parallel tasks write only the slot of their own index in a vector
 * sized beforehand, which keeps the results independent of thread order. The sensitivity table
 * draws nothing at random: it moves one dimension at a time by its whole tolerance.
 */
#include "tolerance/trials.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "response/summary.h"
#include "tolerance/parallel.h"

namespace {

using Index = std::size_t;

// The figures of one built filter, before tuning.
struct TrialFigures {
    double ripple_db = 0;
    double min_return_loss_db = 0;
    double centre_shift_mhz = 0;
    double bandwidth_3db_mhz = 0;
};

// By the guided search: the summary's own figures, found from where the
// designed filter has them.
TrialFigures figures_of(const BandGuide& guide, const Network& built)
{
    const BandFigures s = guided_band_figures(built, guide);
    TrialFigures f;
    f.ripple_db = s.ripple_db;
    f.min_return_loss_db = s.min_return_loss_db;
    // With 3 dB points at 990 and 1012 MHz and a centre of 1000, the shift is 1001 - 1000 = +1 MHz
    // and the bandwidth 22 MHz.
    f.centre_shift_mhz = (s.f_3db_lower_mhz + s.f_3db_upper_mhz) / 2 - built.f_center_mhz;
    f.bandwidth_3db_mhz = s.f_3db_upper_mhz - s.f_3db_lower_mhz;
    return f;
}

// The place of rank ceil(percent n / 100) among n sorted values, in whole
// numbers so that no product is rounded.
Index nearest_rank_place(int percent, Index n)
{
    // Adding 99 makes the truncating division round up: 95 percent of 1000 values gives 95099 /
    // 100 = 950, place 949; 5 percent of 10 gives 149 / 100 = 1, place 0.
    const Index rank = (static_cast<Index>(percent) * n + 99) / 100;
    // A rank of 0 would wrap round in the unsigned subtraction, so it is raised to 1 first.
    return std::max<Index>(rank, 1) - 1;
}

// Needs at least one value. It reorders the caller's vector but keeps its contents, so further
// percentiles can be taken from the same vector.
double percentile_of(std::vector<double>& values, int percent)
{
    const auto place = static_cast<std::ptrdiff_t>(nearest_rank_place(percent, values.size()));
    std::nth_element(values.begin(), values.begin() + place, values.end());
    return values[static_cast<Index>(place)];
}

// Every dimension with a tolerance, in the order spacings, diameters,
// lengths, the input tap, the output tap.
std::vector<Dimension> toleranced_dimensions(int rods, const Tolerances& t)
{
    std::vector<Dimension> dimensions;
    // N rods have N - 1 spacings, hence the stricter bound here than for diameters and lengths. A
    // zero tolerance leaves its dimensions out of the table altogether.
    if (t.spacing > 0)
        for (int j = 1; j < rods; ++j)
            dimensions.push_back({DimensionKind::spacing, j});
    if (t.diameter > 0)
        for (int i = 1; i <= rods; ++i)
            dimensions.push_back({DimensionKind::diameter, i});
    if (t.length > 0)
        for (int i = 1; i <= rods; ++i)
            dimensions.push_back({DimensionKind::length, i});
    if (t.tap > 0) {
        dimensions.push_back({DimensionKind::tap_input, 0});
        dimensions.push_back({DimensionKind::tap_output, 0});
    }
    return dimensions;
}

double tolerance_of(const Tolerances& t, DimensionKind kind)
{
    switch (kind) {
    case DimensionKind::spacing: return t.spacing;
    case DimensionKind::diameter: return t.diameter;
    case DimensionKind::length: return t.length;
    case DimensionKind::tap_input:
    case DimensionKind::tap_output: return t.tap;
    }
    return 0;
}

DimensionErrors one_error(int rods, Dimension d, double error)
{
    DimensionErrors e = no_errors(rods);
    // Rods and pairs count from 1, the vectors from 0. A tap's index of 0 wraps to a huge value
    // here, which its cases below do not use.
    const auto at = static_cast<Index>(d.index) - 1;
    switch (d.kind) {
    case DimensionKind::spacing: e.spacing[at] = error; break;
    case DimensionKind::diameter: e.diameter[at] = error; break;
    case DimensionKind::length: e.length[at] = error; break;
    case DimensionKind::tap_input: e.tap_input = error; break;
    case DimensionKind::tap_output: e.tap_output = error; break;
    }
    return e;
}

std::vector<Sensitivity> sensitivity_table(const TolerancePlan& plan, const Tolerances& t,
                                           int threads)
{
    const int rods = resonators(plan.designed);
    const std::vector<Dimension> dimensions = toleranced_dimensions(rods, t);
    const double designed =
        passband_return_loss_db(plan.designed, plan.f_lower_mhz, plan.f_upper_mhz);
    // Each dimension off by plus its tolerance at 2k, by minus at 2k + 1.
    std::vector<double> return_loss(2 * dimensions.size());
    // Two tasks share each dimension: i = 6 and i = 7 both take dimension 3, first at plus and
    // then at minus its tolerance.
    for_each_index(static_cast<int>(return_loss.size()), threads, [&](int i) {
        const Dimension d = dimensions[static_cast<Index>(i / 2)];
        const double error = (i % 2 == 0 ? 1 : -1) * tolerance_of(t, d.kind);
        const Network built = built_network(plan, one_error(rods, d, error));
        return_loss[static_cast<Index>(i)] =
            passband_return_loss_db(built, plan.f_lower_mhz, plan.f_upper_mhz);
    });
    std::vector<Index> order(dimensions.size());
    std::vector<double> change(dimensions.size());
    for (Index k = 0; k < dimensions.size(); ++k) {
        order[k] = k;
        // The worse side counts: a design of 20 dB that falls to 18.5 one way and rises to 20.4
        // the other gives -1.5. The change is positive only where both sides improve.
        change[k] = std::min(return_loss[2 * k], return_loss[2 * k + 1]) - designed;
    }
    // Ties keep the order of the dimensions.
    std::sort(order.begin(), order.end(), [&](Index a, Index b) {
        // std::sort is not stable, so equal changes are settled by index.
        return change[a] < change[b] || (change[a] == change[b] && a < b);
    });
    std::vector<Sensitivity> rows;
    rows.reserve(order.size());
    for (Index k : order)
        rows.push_back({dimensions[k], change[k]});
    return rows;
}

// Works rod by rod instead of trial by trial: each task redraws just its rod's errors, which match
// those trial_errors gives the whole filter, and finds the resonance they lead to. No network is
// built.
std::vector<double> tuning_ranges(const TolerancePlan& plan, const Tolerances& t,
                                  const TrialSettings& s)
{
    const int rods = resonators(plan.designed);
    const double f0 = plan.designed.f_center_mhz;
    std::vector<double> ranges(static_cast<Index>(rods), 0.0);
    // Only length and diameter errors enter the detuning, so without either tolerance the ranges
    // stay zero.
    if (!(t.length > 0) && !(t.diameter > 0)) return ranges;
    for_each_index(rods, s.threads, [&](int at) {
        std::vector<double> detuning(static_cast<Index>(s.trials));
        for (int trial = 0; trial < s.trials; ++trial) {
            const RodErrors e =
                trial_rod_errors(rods, t, s.seed, static_cast<std::uint64_t>(trial), at + 1);
            detuning[static_cast<Index>(trial)] =
                std::abs(built_resonance_mhz(plan, e.length, e.diameter) - f0);
        }
        // The sign was dropped above, so the range covers detuning either way: of 1000 trials, at
        // least 950 lie within it.
        ranges[static_cast<Index>(at)] = percentile_of(detuning, 95);
    });
    return ranges;
}

Network trial_network(const TolerancePlan& plan, const Tolerances& t, const TrialSettings& s,
                      int trial)
{
    return built_network(plan, trial_errors(resonators(plan.designed), t, s.seed,
                                            static_cast<std::uint64_t>(trial)));
}

} // namespace

// Takes a copy because percentile_of reorders its input.
Percentiles nearest_rank_percentiles(std::vector<double> values)
{
    Percentiles p;
    p.p5 = percentile_of(values, 5);
    p.p50 = percentile_of(values, 50);
    p.p95 = percentile_of(values, 95);
    return p;
}

ToleranceResults tolerance_results(const TolerancePlan& plan, const Tolerances& t,
                                   const TrialSettings& s)
{
    // Found once from the designed filter and then shared by all the trials, which only read it.
    const BandGuide guide = band_guide(plan.designed, plan.f_lower_mhz, plan.f_upper_mhz);
    std::vector<TrialFigures> trials(static_cast<Index>(s.trials));
    for_each_index(s.trials, s.threads, [&](int trial) {
        trials[static_cast<Index>(trial)] = figures_of(guide, trial_network(plan, t, s, trial));
    });
    // Copies one figure out of every trial, leaving trials itself in order for the next figure and
    // the yield.
    auto percentiles_of = [&](double TrialFigures::*figure) {
        std::vector<double> values;
        values.reserve(trials.size());
        for (const TrialFigures& f : trials)
            values.push_back(f.*figure);
        return nearest_rank_percentiles(std::move(values));
    };
    ToleranceResults r;
    r.ripple_db = percentiles_of(&TrialFigures::ripple_db);
    r.min_return_loss_db = percentiles_of(&TrialFigures::min_return_loss_db);
    r.centre_shift_mhz = percentiles_of(&TrialFigures::centre_shift_mhz);
    r.bandwidth_3db_mhz = percentiles_of(&TrialFigures::bandwidth_3db_mhz);
    // Without a required return loss the yield stays empty, which differs from a yield of 0. A
    // trial exactly at the requirement counts as reaching it.
    if (s.spec_return_loss_db) {
        const auto reaching =
            std::count_if(trials.begin(), trials.end(), [&](const TrialFigures& f) {
                return f.min_return_loss_db >= *s.spec_return_loss_db;
            });
        r.yield = static_cast<double>(reaching) / static_cast<double>(trials.size());
    }
    r.sensitivity = sensitivity_table(plan, t, s.threads);
    r.tuning_range_mhz = tuning_ranges(plan, t, s);
    return r;
}

ResponseBand response_band(const TolerancePlan& plan, const Tolerances& t, const TrialSettings& s,
                           std::span<const double> frequencies_mhz)
{
    // Caps the networks held in memory; they are built once here and then evaluated at every
    // frequency.
    const int count = std::min(s.trials, band_trials);
    std::vector<Network> built(static_cast<Index>(count));
    for_each_index(count, s.threads, [&](int trial) {
        built[static_cast<Index>(trial)] = trial_network(plan, t, s, trial);
    });
    const Index points = frequencies_mhz.size();
    ResponseBand band;
    band.s21_low_db.resize(points);
    band.s21_high_db.resize(points);
    band.s11_low_db.resize(points);
    band.s11_high_db.resize(points);
    for_each_index(static_cast<int>(points), s.threads, [&](int at) {
        const auto i = static_cast<Index>(at);
        const double f = frequencies_mhz[i];
        // Local to the task, since percentile_of reorders them.
        std::vector<double> s21(built.size());
        std::vector<double> s11(built.size());
        for (Index k = 0; k < built.size(); ++k) {
            s21[k] = decibels(std::abs(transmission_at(built[k], f)));
            s11[k] = decibels(std::abs(reflection_at(built[k], f)));
        }
        // Ranked at each frequency separately, so an edge of the band may pass from one trial to
        // another and need not be the curve of a single filter.
        band.s21_low_db[i] = percentile_of(s21, 5);
        band.s21_high_db[i] = percentile_of(s21, 95);
        band.s11_low_db[i] = percentile_of(s11, 5);
        band.s11_high_db[i] = percentile_of(s11, 95);
    });
    return band;
}
