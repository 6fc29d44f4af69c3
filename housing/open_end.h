// The open end of a rod: the excess capacitance of its end face and rim,
// facing the opposite wall across the open-end gap with the two ground
// planes beside it, over what the rod's per-unit-length capacitance gives
// for the same length. It is what makes a quarter-wave rod resonate low,
// and it depends on B, T and the gap alone.
#pragma once

// The permittivity of free space in pF per inch.
inline constexpr double epsilon0_pf_per_in = 8.8541878128 * 0.0254;

// In pF, for planes b_in apart, a rod of diameter t_in and a gap of gap_in
// between its open end and the wall, all in inches: the 3-D field solve of
// housing/open_end_field.h, extrapolated in its mesh, as the table of
// housing/open_end_table.h holds it: the table within 0.05 % of the
// solve, the solve within 0.3 % of the field (its mesh and the truncation
// of its box together). NaN unless 0.005 <= T / B <= 0.95 and gap_in > 0:
// rods thinner or thicker than that are not built.
double open_end_capacitance_pf(double b_in, double t_in, double gap_in);

// The length of a rod grounded at one end that resonates at f_center_mhz
// with c_end_pf across its open end: the l with
//     tan(beta l) = 1 / (omega0 c_end Z0),
// beta the phase constant that makes quarter_wave_in a quarter wave at
// f_center_mhz, and Z0 = z0 ohms. The quarter wave itself for no
// capacitance.
double rod_length_corrected_in(double quarter_wave_in, double f_center_mhz, double z0,
                               double c_end_pf);
