// --em-tune from the command line: the tuning loop of tune/ on openEMS,
// its progress on the terminal, the last completed run's dimensions kept
// in the --em folder, and the runs' table in the text and the JSON.
#pragma once

#include <string>

#include "cli/em_run.h"
#include "cli/json_writer.h"
#include "em/em_check.h"

struct DesignRecord;

// The loop from request's housing, at most the options' runs. em.tune
// holds the runs; em.result becomes the last completed run's check. The
// result returned is the check that ended the loop: incomplete where a run
// failed or was interrupted, else the last run's.
EmResult run_em_tune(const DesignRecord& record, const EmRequest& request, EmRecord& em);

// With --em-tune and a fitted run, the record's housing becomes the best
// run's (tune/tuned_housing.h), the analytic one kept beside it; else it
// stays the analytic one.
void use_tuned_housing(DesignRecord& record);

// After a run that did not complete: the lines on the standard error that
// say which run's dimensions are kept, and the dimensions. Nothing when no
// run completed.
void report_kept_dimensions(const DesignRecord& record, const EmRecord& em);

// The text block of the runs and the final dimensions beside the analytic
// ones, and the JSON member tune of em.
void print_em_tune(const DesignRecord& record);
void write_em_tune(JsonWriter& w, const DesignRecord& record);
