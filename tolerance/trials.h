// What machining errors do to a filter, by Monte Carlo trials on its
// coupling-matrix model: the spread of its figures before tuning, the
// yield against a required return loss, which dimension hurts most,
// and how far each resonator's tuning must reach.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tolerance/built_filter.h"
#include "tolerance/trial_errors.h"

struct TrialSettings {
    int trials = 1000;
    std::uint64_t seed = 1;
    int threads = 1;
    std::optional<double> spec_return_loss_db; // for the yield
};

// The 5th, 50th and 95th percentiles by nearest rank: the value at rank
// ceil(p n) of the n values sorted ascending.
struct Percentiles {
    double p5 = 0;
    double p50 = 0;
    double p95 = 0;
};

enum class DimensionKind { spacing, diameter, length, tap_input, tap_output };

struct Dimension {
    DimensionKind kind = DimensionKind::spacing;
    int index = 0; // the pair (index, index + 1) of a spacing, the rod of a diameter or length
};

struct Sensitivity {
    Dimension dimension;
    // The lower of the smallest passband return losses with this dimension
    // alone off by plus and by minus its whole tolerance, less the
    // designed one: negative where worse.
    double min_return_loss_change_db = 0;
};

struct ToleranceResults {
    // Of the built filters before tuning. The centre shift is the mean of
    // the two 3 dB points less the network's centre frequency.
    Percentiles ripple_db;
    Percentiles min_return_loss_db;
    Percentiles centre_shift_mhz;
    Percentiles bandwidth_3db_mhz;
    std::optional<double> yield;          // the fraction reaching the required RL
    std::vector<Sensitivity> sensitivity; // worst first; ties in the order of the dimensions
    std::vector<double> tuning_range_mhz; // rod i at i - 1: the 95th percentile of |detuning|
};

// Percentiles of values (at least one), by nearest rank.
Percentiles nearest_rank_percentiles(std::vector<double> values);

// Needs a plan of at least one resonator and settings of at least one
// trial and one thread.
ToleranceResults tolerance_results(const TolerancePlan& plan, const Tolerances& tolerances,
                                   const TrialSettings& settings);

// The 5th and 95th percentiles of |S21| and |S11| in dB at each frequency,
// over the first band_trials trials (all of them where there are fewer).
struct ResponseBand {
    std::vector<double> s21_low_db;
    std::vector<double> s21_high_db;
    std::vector<double> s11_low_db;
    std::vector<double> s11_high_db;
};

inline constexpr int band_trials = 1000;

ResponseBand response_band(const TolerancePlan& plan, const Tolerances& tolerances,
                           const TrialSettings& settings, std::span<const double> frequencies_mhz);
