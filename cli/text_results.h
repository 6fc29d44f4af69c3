// What the text results add after the screens' tables: the rod length and
// the tap heights, the response summaries and the tuning table.
#pragma once

#include "cli/design_run.h"

void print_results_after_report(const DesignRecord& record);

// The spacing report from its heading to the tapping line, its spacings in
// millimetres.
void print_spacing_report_in_mm();
