// The full-wave check of a design from the command line: the housing of
// the completed design state as the em/ library's geometry, openEMS run on
// it in the folder given, and its response beside the circuit model's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "em/em_check.h"
#include "extract/measured_check.h"
#include "response/network.h"
#include "response/summary.h"
#include "response/text_sink.h"
#include "tune/tune.h"

// --em-tune: the loop's runs, the analytic dimensions they started from,
// and each completed run's wall time.
struct EmTuneRecord {
    int most_runs = 0;
    TuneResult result;
    TuneDimensions analytic;
    // Combline: each rod's length is its disc gap too, given beside it.
    bool disc_gaps = false;
    std::vector<double> wall_s;       // each completed run's
    std::vector<EmSummary> summaries; // each completed run's full-wave figures
    std::string dimensions_path;      // the best completed run's dimensions, in the --em folder
};

struct EmRecord {
    EmResult result;          // with --em-tune, the best run's
    ResponseSummary circuit;  // the lossless circuit model over the same band
    double rod_length_in = 0; // as modelled
    // With --em-tune: each rod's length in the run whose check result is.
    std::vector<double> run_rod_lengths_in;
    int cells_across_rod = 0;
    int threads = 0;
    std::optional<EmTuneRecord> tune;
    // The full-wave response fitted by the design's chain, and what to
    // change; none where the housing has no tap on an end rod.
    std::optional<MeasuredCheck> extraction;
};

// How a check ended, for the exit status and the line on the standard
// error: done; refused, as a usage error (2); openEMS not installed (2); a
// failure (1); a signal, which the caller raises again once nothing is
// left half-written.
enum class EmEnd { done, refused, not_installed, failed, interrupted };

struct EmOutcome {
    EmEnd end = EmEnd::done;
    std::string message; // of not_installed and failed
    int signal = 0;
};

struct DesignRecord;

// The check of the completed design's housing.
EmOutcome run_em_steps(const DesignRecord& record, EmRecord& em);

// The check's sweep as the response's points: S12 = S21 and, the model
// being lossless, S22 = -conj(S11) S21 / conj(S21); the group delay of S21
// from the slope of its phase between neighbouring points.
std::vector<ResponsePoint> em_response_points(const EmResult& result);

// The check's response, its points given, fitted by the design's chain.
void extract_em_response(DesignRecord& record, const std::vector<ResponsePoint>& points);

void write_em_touchstone(const EmRecord& record, const std::vector<ResponsePoint>& points,
                         const TextSink& sink);
