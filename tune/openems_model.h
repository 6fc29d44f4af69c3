// openEMS as the tuning loop's fine model: each run's geometry checked by
// the full-wave check in a folder of its own, its result kept, and its
// response handed to the fit as S11 and S21 (the model is fed at port 1
// alone).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "em/em_check.h"
#include "extract/measured.h"
#include "tune/tune.h"

struct OpenemsRuns {
    EmRequest request;          // the analytic housing's check: its sweep, folder, mesh, threads
    std::vector<EmResult> runs; // each run's, in order; the last may be incomplete
};

// The folder of run (from 1) in dir: dir/run-1, dir/run-2, ...
std::string tune_run_dir(const std::string& dir, int run);

// The response of a complete check as a measurement of S11 and S21.
MeasuredResponse measured_response(const EmResult& result);

// Runs a geometry through run_em_check in tune_run_dir(request.dir, run),
// keeps its result in runs and gives its response; none for a check that
// did not complete (a failure or a signal: the result says which).
FineModel openems_fine_model(OpenemsRuns& runs,
                             std::function<void(int, EmStage, const OpenemsProgress&)> progress);
