/*
 * Scales the open end's tabulated excess to picofarads, and finds the rod length that resonates
 * with such a capacitance.
 */
#include "housing/open_end.h"

#include "housing/open_end_table.h"

#include <cmath>
#include <limits>
#include <numbers>

double open_end_capacitance_pf(double b_in, double t_in, double gap_in)
{
    // Negated so that a NaN spacing or gap fails too.
    if (!(b_in > 0 && gap_in > 0)) return std::numeric_limits<double>::quiet_NaN();
    return open_end_excess_interpolated(open_end_table(), t_in / b_in, gap_in / b_in) *
           epsilon0_pf_per_in * b_in;
}

double rod_length_corrected_in(double quarter_wave_in, double f_center_mhz, double z0,
                               double c_end_pf)
{
    const double omega0 = 2 * std::numbers::pi * f_center_mhz * 1e6;
    // Relative to the line's admittance, so dimensionless: 0 keeps the quarter wave, 0.1 leaves
    // about 0.94 of it.
    const double end_susceptance = omega0 * c_end_pf * 1e-12 * z0;
    const double beta = std::numbers::pi / 2 / quarter_wave_in;
    // The arc tangent through the C library's extended one, which the
    // program links already.
    return static_cast<double>(std::atan2(1.0L, static_cast<long double>(end_susceptance))) / beta;
}
