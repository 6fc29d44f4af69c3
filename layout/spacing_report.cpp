/*
 * Computes where the end rods are tapped and prints the table of pair spacings that ends with that
 * tap. The tapping point is stored in the design state, so it must be computed before the tapping
 * line is printed. The rows take the spacings as inches, which means the ratios C/B must have been
 * multiplied by B before the report runs.
 */
#include "layout/spacing_report.h"

#include "console/arithmetic.h"
#include "console/output.h"
#include "design_state.h"
#include "synthesis/numeric_functions.h"

namespace {

// 2 / (sqrt(tap_q) pi): the one argument of both the arcsine and the sine.
Ext tap_argument() { return ext_div(2, ext_mul(ext_sqrt(design.tap_q), design.pi)); }

// The row number is a single because the print templates take it so; it is turned into an integer
// to index the couplings and spacings.
void print_pair_row(float k)
{
    const float next = print_pair_columns(k);
    int j = to_integer(k);
    float scaled = element(design.scaled_k, j);
    float centre_line = pair_cell(design.spacing, j, to_integer(next));
    float edge_to_edge = edge_spacing(centre_line);
    print_spacing_values({scaled, centre_line, edge_to_edge});
}

} // namespace

float print_pair_columns(float k)
{
    print_template(pair_first_column, {k}, Eol::no);
    print_text(",", Eol::no);
    float next = to_single(ext_add(k, 1));
    print_template(pair_second_column, {next}, Eol::no);
    return next;
}

void print_spacing_values(const SpacingRow& row)
{
    print_template(spacing_columns, {row.scaled, row.centre_line, row.edge_to_edge}, Eol::yes);
}

void tap_point()
{
    // For B = 1 and T = .25 this is 4 / (.25 pi) = 5.093, whose logarithm .707 gives a z0_rod of
    // about 97.6.
    float log_argument = to_single(
        ext_mul(ext_div(4, ext_mul(design.pi, design.rod_diameter)), design.ground_spacing));
    design.log_term = calc_log10(log_argument);
    design.z0_rod = to_single(ext_mul(138, design.log_term));
    Ext line_load = ext_mul(ext_mul(design.frac_bw, 50), design.pi);
    // Must be stored before tap_argument() is called, which reads it from the design state.
    // Continuing the example with frac_bw = .069, tap_q is about 36 and the argument 2 / (6 pi) =
    // .106; the arcsine is real only while tap_q is at least 4 / pi^2, about .405.
    design.tap_q = to_single(ext_mul(ext_mul(ext_div(1, line_load), design.z0_rod), 4));
    design.asin_term = calc_asin(to_single(tap_argument()));
    // The sine takes the argument formed again, never rounded to single.
    design.tap_fraction = to_single(ext_div(ext_add(ext_sin(tap_argument()), design.asin_term), 2));
}

float edge_spacing(float centre_line)
{
    // Not clamped: rods whose centre lines lie closer than one diameter give a negative spacing.
    return to_single(ext_sub(centre_line, design.rod_diameter));
}

void spacing_report_lines()
{
    print_text(spacing_report_columns, Eol::yes);
    end_line();
    const float last = static_cast<float>(design.sections - 1);
    // Counts in whole singles up to sections - 1; with one section the limit is 0 and no row is
    // printed.
    for (float k = 1; k <= last; k = to_single(ext_add(k, 1)))
        print_pair_row(k);
    end_line();
    tapping_line();
}

void tapping_line()
{
    print_text(tapping_text, Eol::no);
    print_int(design.sections, Eol::no);
    print_text(" is ", Eol::no);
    print_real(design.tap_fraction, Eol::no);
    print_text(" * length", Eol::yes);
}

void spacing_report()
{
    spacing_report_lines();
    end_line();
    end_line();
}
