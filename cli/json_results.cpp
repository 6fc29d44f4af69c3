#include "cli/json_results.h"

#include <cstdint>

#include "cli/json_writer.h"
#include "design_state.h"
#include "synthesis/element_table.h"

namespace {

void key_single(JsonWriter& w, std::string_view key, float value)
{
    json_key(w, key);
    json_single(w, value);
}

void key_double(JsonWriter& w, std::string_view key, double value)
{
    json_key(w, key);
    json_double(w, value);
}

void key_integer(JsonWriter& w, std::string_view key, long value)
{
    json_key(w, key);
    json_integer(w, value);
}

void key_pair(JsonWriter& w, std::string_view key, int j)
{
    json_key(w, key);
    json_begin_array(w, Layout::inline_);
    json_integer(w, j);
    json_integer(w, j + 1);
    json_end_array(w);
}

void write_inputs(JsonWriter& w, const DesignOptions& o)
{
    json_key(w, "inputs");
    json_begin_object(w);
    key_single(w, "ripple_db", o.ripple_db);
    key_integer(w, "sections", o.sections);
    key_single(w, "f_lower_mhz", o.f_lower);
    key_single(w, "f_upper_mhz", o.f_upper);
    if (o.dimensions) {
        key_single(w, "ground_spacing_in", o.ground_spacing);
        key_single(w, "rod_diameter_in", o.rod_diameter);
    }
    json_end_object(w);
}

void write_prototype(JsonWriter& w)
{
    json_key(w, "prototype");
    json_begin_object(w);
    key_single(w, "bw_ratio", design.bw_ratio);
    json_key(w, "g");
    json_begin_array(w, Layout::inline_);
    for (int j = 0; j <= design.sections + 1; ++j)
        json_single(w, element(design.g, j));
    json_end_array(w);
    json_end_object(w);
}

// The element table's rows, with the band edges its screen forms.
void write_couplings(JsonWriter& w, const std::vector<BandEdges>& row_edges)
{
    json_key(w, "couplings");
    json_begin_object(w);
    key_single(w, "f_center_mhz", design.f_center);
    key_single(w, "bandwidth_mhz", design.bandwidth);
    key_single(w, "frac_bw", design.frac_bw);
    json_key(w, "rows");
    json_begin_array(w);
    for (std::int16_t j = 0; j <= design.sections + 1; ++j) {
        json_begin_object(w, Layout::inline_);
        key_integer(w, "j", j);
        key_single(w, "g", element(design.g, j));
        const RowValue row = row_value(j);
        if (row.kind != RowKind::last) {
            key_single(w, "value", row.value);
            const BandEdges& edges = row_edges.at(static_cast<std::size_t>(j));
            key_single(w, "kbw_f1_mhz", edges.lower);
            key_single(w, "kbw_f2_mhz", edges.upper);
        }
        json_end_object(w);
    }
    json_end_array(w);
    json_end_object(w);
}

void write_warnings(JsonWriter& w, const AccuracyFindings& found,
                    const std::vector<float>& c_over_b)
{
    json_key(w, "warnings");
    json_begin_array(w);
    if (found.thickness_failed) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "condition");
        json_string(w, "t_over_b");
        key_single(w, "t_over_b", found.t_over_b);
        json_end_object(w);
    }
    for (std::int16_t j : found.failed_pairs) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "condition");
        json_string(w, "c_over_b");
        key_pair(w, "pair", j);
        key_single(w, "c_over_b", c_over_b.at(static_cast<std::size_t>(j)));
        json_end_object(w);
    }
    json_end_array(w);
}

void write_layout(JsonWriter& w, const DesignRecord& r)
{
    json_key(w, "layout");
    json_begin_object(w);
    key_single(w, "b_over_t", design.b_over_t);
    write_warnings(w, r.findings, r.c_over_b);
    json_key(w, "pairs");
    json_begin_array(w);
    for (int j = 1; j <= design.sections - 1; ++j) {
        const float centre_line = pair_cell(design.spacing, j, j + 1);
        json_begin_object(w, Layout::inline_);
        key_pair(w, "pair", j);
        key_single(w, "kbw", element(design.scaled_k, j));
        key_single(w, "c_over_b", r.c_over_b.at(static_cast<std::size_t>(j)));
        key_single(w, "centre_spacing_in", centre_line);
        key_single(w, "edge_spacing_in", r.edge_spacings.at(static_cast<std::size_t>(j)));
        json_end_object(w);
    }
    json_end_array(w);
    key_single(w, "tap_fraction", design.tap_fraction);
    key_double(w, "rod_length_in", r.rod_length_in);
    key_double(w, "tap_height_in", r.tap_height_in);
    json_end_object(w);
}

} // namespace

std::string json_results(const DesignRecord& record)
{
    JsonWriter w;
    json_begin_object(w);
    json_key(w, "program");
    json_string(w, "zobran");
    json_key(w, "version");
    json_string(w, ZOBRAN_VERSION);
    key_integer(w, "format_version", json_format_version);
    write_inputs(w, record.options);
    write_prototype(w);
    write_couplings(w, record.row_edges);
    if (record.options.dimensions) write_layout(w, record);
    json_end_object(w);
    return w.text;
}
