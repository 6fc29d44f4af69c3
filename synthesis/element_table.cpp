/*
 * Turns the band limits and prototype values into couplings, and prints them as a table. The two
 * halves meet only in the design state: compute_couplings needs g and bw_ratio to be set already,
 * and the table reads what it stored. Each stored result is rounded to single, and later steps use
 * the rounded value.
 */
#include "synthesis/element_table.h"

#include <cstdint>

#include "console/arithmetic.h"
#include "console/output.h"
#include "design_state.h"

namespace {

void print_row(std::int16_t j)
{
    print_template(index_column, {j}, Eol::no);
    print_template(g_column, {element(design.g, j)}, Eol::no);
    const RowValue row = row_value(j);
    // Row N + 1 has no value to show, so the line ends before any band edges are formed.
    if (row.kind == RowKind::last) {
        end_line();
        return;
    }
    print_template(row.kind == RowKind::end ? end_value_column : coupling_column, {row.value},
                   Eol::no);
    const BandEdges edges = band_edges(row.value);
    print_template(band_edge_columns, {edges.lower, edges.upper}, Eol::yes);
}

} // namespace

RowValue row_value(std::int16_t j)
{
    const std::int16_t n = design.sections;
    // Row 0 takes the first end value even when N is 0.
    if (j == 0) return {RowKind::end, element(design.end_k, 1)};
    if (j == n) return {RowKind::end, element(design.end_k, n)};
    if (j == n + 1) return {RowKind::last, 0};
    return {RowKind::coupling, pair_cell(design.k_coupling, j, j + 1)};
}

BandEdges band_edges(float v)
{
    BandEdges edges;
    // Centre 1000, bandwidth 100 and v = 0.8 give the edges 960 and 1040.
    edges.lower = to_single(ext_sub(design.f_center, ext_div(ext_mul(v, design.bandwidth), 2)));
    edges.upper = to_single(ext_add(ext_div(ext_mul(v, design.bandwidth), 2), design.f_center));
    return edges;
}

void compute_couplings()
{
    const std::int16_t n = design.sections;
    const float c = design.bw_ratio;
    // The centre is the geometric mean: 900 and 1600 give 1200, not 1250.
    design.f_center = to_single(ext_sqrt(ext_mul(design.f_lower, design.f_upper)));
    design.bandwidth = to_single(ext_sub(design.f_upper, design.f_lower));
    design.frac_bw = to_single(ext_div(design.bandwidth, design.f_center));
    // Works on the quotient already rounded to single; merging the two steps could change the last
    // bit.
    design.frac_bw = to_single(ext_mul(design.frac_bw, c));
    element(design.end_k, 1) = to_single(ext_div(1, ext_mul(element(design.g, 1), c)));
    element(design.end_k, n) = to_single(ext_div(1, ext_mul(element(design.g, n), c)));
    // With a single resonator there is no pair, and k_coupling keeps its former contents.
    for (std::int16_t j = 1; j <= n - 1; ++j) {
        Ext product =
            ext_mul(ext_mul(ext_mul(element(design.g, j), element(design.g, j + 1)), c), c);
        pair_cell(design.k_coupling, j, j + 1) = to_single(ext_div(1, ext_sqrt(product)));
    }
}

void show_element_table()
{
    print_text(element_table_heading, Eol::yes);
    end_line();
    print_text(element_table_columns, Eol::yes);
    end_line();
    const auto last = static_cast<std::int16_t>(design.sections + 1);
    for (std::int16_t j = 0; j <= last; ++j)
        print_row(j);
}
