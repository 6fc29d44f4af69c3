// The open end of a rod: the excess capacitance of its end face and rim,
// facing the opposite wall across the open-end gap with the two ground
// planes beside it, over what the rod's per-unit-length capacitance gives
// for the same length. It is what makes a quarter-wave rod resonate low,
// and it depends on B, T and the gap alone.
#pragma once

// In pF, for planes b_in apart, a rod of diameter t_in and a gap of gap_in
// between its open end and the wall, all in inches.
double open_end_capacitance_pf(double b_in, double t_in, double gap_in);
