#include "cli/design_run.h"

#include <cstdint>
#include <string>

#include "app/program.h"
#include "cli/file_output.h"
#include "cli/json_results.h"
#include "cli/text_results.h"
#include "console/faults.h"
#include "console/output.h"
#include "design_state.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

namespace {

// A file that cannot be written ends the design like a fault: status 1,
// nothing on the standard output.
bool write_file(const std::string& path, const std::string& text)
{
    if (path.empty()) return true;
    const std::string reason = write_file_whole(path, text);
    if (reason.empty()) return true;
    std::string line = "cannot write ";
    line += path;
    line += ": ";
    line += reason;
    write_error_line(line);
    return false;
}

bool write_files(const DesignOptions& o, const ResponseRecord& r)
{
    return write_file(o.touchstone_path, r.touchstone) && write_file(o.plot_path, r.plot);
}

int usage_error(const std::string& text)
{
    write_error_line(text, "Try 'zobran --help' for more information.\n");
    return 2;
}

int write_stdout(std::string_view text)
{
    use_plain_text_output();
    write_text(text);
    show_output();
    return 0;
}

void check_accuracy(DesignRecord& r, const std::vector<double>* combline_c_over_b)
{
    set_fault_step("the accuracy check");
    end_line();
    r.findings = combline_c_over_b != nullptr ? check_accuracy_conditions(*combline_c_over_b)
                                              : check_accuracy_conditions();
    if (design.accuracy_warning != 0) end_line();
}

void lay_out_interdigital_rods(DesignRecord& r)
{
    const DesignOptions& o = r.options;
    set_fault_step("the rod spacing");
    space_rods();
    check_accuracy(r, nullptr);
    // A failed condition does not stop the design: it goes on with the
    // dimensions given, as the answer CR does in the dialogue.
    r.c_over_b.assign(static_cast<std::size_t>(design.sections) + 1, 0.0f);
    for (int j = 1; j <= design.sections - 1; ++j)
        r.c_over_b.at(static_cast<std::size_t>(j)) = pair_cell(design.spacing, j, j + 1);
    set_fault_step("the centre-line spacing");
    centre_line_conversion();
    set_fault_step("the tapping point");
    tap_point();
    set_fault_step("the spacing report");
    if (o.format == ResultFormat::text) {
        spacing_report_lines();
    } else {
        r.edge_spacings.assign(r.c_over_b.size(), 0.0f);
        for (int j = 1; j <= design.sections - 1; ++j)
            r.edge_spacings.at(static_cast<std::size_t>(j)) =
                edge_spacing(pair_cell(design.spacing, j, j + 1));
    }
    r.rod_length_in = rod_length_in(r.line, design.f_center);
    r.tap_height_in = static_cast<double>(design.tap_fraction) * r.rod_length_in;
}

// The scaled couplings and B/T by the dialogue's steps, with their faults;
// the spacings in double by the combline rule. The report itself is
// written with the results, after the warnings it follows.
void lay_out_combline_rods(DesignRecord& r)
{
    set_fault_step("the rod spacing");
    scale_couplings();
    r.combline = combline_layout(r.line);
    if (!r.combline.refusal.empty()) {
        r.refusal = r.combline.refusal;
        return;
    }
    const std::vector<double> c_over_b = c_over_b_of(r.combline);
    check_accuracy(r, &c_over_b);
    r.rod_length_in = rod_length_in(r.line, design.f_center);
}

void lay_out_rods(DesignRecord& r)
{
    design.ground_spacing = r.options.ground_spacing;
    design.rod_diameter = r.options.rod_diameter;
    if (r.line.topology == Topology::combline)
        lay_out_combline_rods(r);
    else
        lay_out_interdigital_rods(r);
}

// The impedance of the end rods that the taps use and the spacings: the
// report's singles for interdigital rods, the combline layout's doubles
// otherwise.
RodsOfDesign rods_of(const DesignRecord& r)
{
    RodsOfDesign rods{r.line, design.z0_rod, r.rod_length_in, {}};
    const bool combline = r.line.topology == Topology::combline;
    if (combline) rods.z0_rod = r.combline.rod_impedance_ohms;
    for (int j = 1; j < design.sections && r.options.dimensions; ++j)
        rods.centre_spacing_in.push_back(
            combline ? r.combline.pairs.at(static_cast<std::size_t>(j)).centre_spacing_in
                     : pair_cell(design.spacing, j, j + 1));
    return rods;
}

int refuse(const std::string& text)
{
    discard_output();
    write_error_line(text);
    return 2;
}

} // namespace

DesignRecord run_design_steps(const DesignOptions& options)
{
    DesignRecord r;
    r.options = options;
    r.line = rod_line(options);
    prepare_design_state();
    design.ripple_db = options.ripple_db;
    design.sections = options.sections;
    design.f_lower = options.f_lower;
    design.f_upper = options.f_upper;
    set_fault_step("the prototype");
    lowpass_prototype();
    set_fault_step("the couplings");
    compute_couplings();
    set_fault_step("the element table");
    if (options.format == ResultFormat::text) {
        show_element_table();
    } else {
        for (std::int16_t j = 0; j <= design.sections; ++j)
            r.row_edges.push_back(band_edges(row_value(j).value));
    }
    if (options.dimensions) lay_out_rods(r);
    return r;
}

int run_command_line(int argc, char** argv)
{
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.action) {
    case Action::help: return write_stdout(usage_text);
    case Action::version: return write_stdout("zobran " ZOBRAN_VERSION "\n");
    case Action::usage_error: return usage_error(line.error);
    case Action::dialogue:
    case Action::design: break;
    }
    set_fault_report(FaultReport::error_line);
    use_plain_text_output();
    DesignRecord record = run_design_steps(line.design);
    if (!record.refusal.empty()) return refuse(record.refusal);
    std::string refusal = run_response_steps(line.design, rods_of(record), record.response);
    if (!refusal.empty()) return refuse(refusal);
    if (!write_files(line.design, record.response)) {
        discard_output();
        return 1;
    }
    if (line.design.format == ResultFormat::json) {
        discard_output();
        write_text(json_results(record));
    } else {
        print_results_after_report(record);
    }
    show_output();
    return 0;
}
