#include "cli/design_run.h"

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <string>

#include "app/program.h"
#include "cli/design_checks.h"
#include "cli/dxf_program.h"
#include "cli/em_tune_run.h"
#include "cli/file_output.h"
#include "cli/json_results.h"
#include "cli/text_results.h"
#include "cli/tolerance_run.h"
#include "console/faults.h"
#include "console/output.h"
#include "design_state.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "response/shortest_number.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

namespace {

// Every output of the design, each a path and what streams its text; a
// further file is one more line here.
std::vector<OutputFile> design_outputs(const DesignOptions& o, const DesignRecord& r)
{
    std::vector<OutputFile> outputs = response_outputs(o, r.response);
    if (!o.drawing_path.empty())
        outputs.push_back(
            {o.drawing_path, [&r](const TextSink& sink) { sink(r.housing.drawing); }});
    if (!o.dxf_path.empty())
        outputs.push_back({o.dxf_path, [&r](const TextSink& sink) { sink(r.housing.dxf); }});
    if (r.em && !o.em_touchstone_path.empty())
        outputs.push_back({o.em_touchstone_path, [&r](const TextSink& sink) {
                               write_em_touchstone(*r.em, r.response.full_wave, sink);
                           }});
    return outputs;
}

bool uses_standard_output(const std::vector<OutputFile>& outputs)
{
    return std::ranges::any_of(outputs, [](const OutputFile& f) { return f.path == "-"; });
}

// A file that cannot be written ends the design like a fault: status 1,
// nothing of it left behind.
int file_failure(const std::string& line)
{
    discard_output();
    write_error_line(line);
    return 1;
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

// The narrow-band formulas of the couplings and the rods hold for a band
// of a few percent; beyond a fifth of the centre they lose accuracy.
constexpr double widest_narrow_band = 0.2;

std::optional<double> wide_band_fraction()
{
    const double fraction = static_cast<double>(design.bandwidth) / design.f_center;
    if (fraction > widest_narrow_band) return fraction;
    return std::nullopt;
}

void print_wide_band_warning(double fraction)
{
    print_text("Warning: the ripple bandwidth is " + fixed_text(100 * fraction, 1) +
                   " % of the centre; beyond 20 % the narrow-band formulas lose accuracy",
               Eol::yes);
}

void check_accuracy(DesignRecord& r, const std::vector<double>* combline_c_over_b)
{
    set_fault_step("the accuracy check");
    end_line();
    r.findings = combline_c_over_b != nullptr ? check_accuracy_conditions(*combline_c_over_b)
                                              : check_accuracy_conditions();
    if (design.accuracy_warning != 0) end_line();
}

void space_rods_in_inches()
{
    space_rods();
    centre_line_conversion();
}

bool rod_spacing_faults(float rod_diameter)
{
    design.rod_diameter = rod_diameter;
    return step_faults(space_rods_in_inches);
}

// The rod spacing takes B / T only as far as the dialogue's arithmetic
// keeps the rod's term coth(pi / (4 B/T)), and a pair's coupling only
// where its power of that term stays apart from 1 and within the singles.
// When the design's rods fault and rods of B / T = 4 between the same
// planes do not, the rods are what is out of reach: the diameter nearest
// the design's that the spacing takes, by bisection over the singles
// between the two (a positive single's bits order as its value does).
std::optional<RodReach> rod_reach(const DesignOptions& o)
{
    std::optional<RodReach> reach;
    const float reference = o.ground_spacing / 4;
    if (rod_spacing_faults(o.rod_diameter) && !rod_spacing_faults(reference)) {
        auto faulting = std::bit_cast<std::uint32_t>(o.rod_diameter);
        auto taken = std::bit_cast<std::uint32_t>(reference);
        while (faulting + 1 != taken && taken + 1 != faulting) {
            const std::uint32_t middle = faulting / 2 + taken / 2 + (faulting & taken & 1U);
            (rod_spacing_faults(std::bit_cast<float>(middle)) ? faulting : taken) = middle;
        }
        rod_spacing_faults(std::bit_cast<float>(taken));
        reach = RodReach{o.rod_diameter < reference, std::bit_cast<float>(taken), design.b_over_t};
    }
    design.rod_diameter = o.rod_diameter;
    return reach;
}

void lay_out_interdigital_rods(DesignRecord& r)
{
    const DesignOptions& o = r.options;
    const std::optional<RodReach> reach = rod_reach(o);
    const std::string too_wide = reach ? rod_reach_refusal(o, *reach) : rod_spacing_refusal(o);
    set_fault_step("the rod spacing", too_wide);
    space_rods();
    check_accuracy(r, nullptr);
    // A failed condition does not stop the design: it goes on with the
    // dimensions given, as the answer CR does in the dialogue.
    r.c_over_b.assign(static_cast<std::size_t>(design.sections) + 1, 0.0f);
    for (int j = 1; j <= design.sections - 1; ++j)
        r.c_over_b.at(static_cast<std::size_t>(j)) = pair_cell(design.spacing, j, j + 1);
    set_fault_step("the centre-line spacing", too_wide);
    centre_line_conversion();
    set_fault_step("the tapping point", tapping_point_refusal(o));
    tap_point();
    set_fault_step("the spacing report");
    if (o.format == ResultFormat::text && o.units == LengthUnit::mm) {
        print_spacing_report_in_mm();
    } else if (o.format == ResultFormat::text) {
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

// A design the options cannot make is a usage error like any other.
// A check that did not end: its line and status, or the signal that ended
// it raised again, now that nothing is half-written.
int end_of_em(const EmOutcome& em)
{
    discard_output();
    if (em.end == EmEnd::interrupted) {
        std::signal(em.signal, SIG_DFL);
        std::raise(em.signal);
        return 128 + em.signal;
    }
    if (em.end == EmEnd::refused) return usage_error(em.message);
    write_error_line(em.message);
    return em.end == EmEnd::not_installed ? 2 : 1;
}

// The file's traces and the filter after the changes, in the plot and the
// Touchstone file, over their sweep.
void show_measured(DesignRecord& r)
{
    const MeasuredRecord& m = *r.measured;
    ResponseRecord& response = r.response;
    if (response.sweep.points < 2) return;
    const SweepGrid& sweep = response.sweep;
    response.measured = measured_response_points(m.response, m.check.fit, sweep.f1, sweep.f2);
    if (m.check.fit.fits) response.after = m.check.changes.after;
    response.measured_file = m.file;
}

int refuse(const std::string& text)
{
    discard_output();
    return usage_error(text);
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
    r.wide_band = wide_band_fraction();
    if (options.format == ResultFormat::text) {
        show_element_table();
        if (r.wide_band) print_wide_band_warning(*r.wide_band);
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
    if (!line.design.dxf_path.empty()) {
        // Returns only when the program with the DXF writer cannot be run.
        // The arguments are as given: getopt_long moves only operands,
        // and a design has none.
        if (std::string failure = hand_over_dxf(argv); !failure.empty()) {
            write_error_line(failure);
            return 2;
        }
    }
    set_fault_report(FaultReport::error_line);
    use_plain_text_output();
    DesignRecord record = run_design_steps(line.design);
    if (!record.refusal.empty()) return refuse(record.refusal);
    std::string refusal = run_response_steps(line.design, rods_of(record), record.response);
    if (!refusal.empty()) return refuse(refusal);
    run_housing_steps(record);
    // A file that cannot be read ends the design before anything is written.
    if (std::string failure = run_measured_steps(record); !failure.empty()) {
        discard_output();
        write_error_line(failure);
        return 2;
    }
    if (record.measured) show_measured(record);
    refusal = run_tolerance_trials(line.design, rods_of(record), record.housing, record.response);
    if (!refusal.empty()) return refuse(refusal);
    if (!line.design.em_dir.empty()) {
        const EmOutcome em = run_em_steps(record, record.em.emplace());
        if (em.end != EmEnd::done) return end_of_em(em);
        // The housing is the best tuned run's from here on: the check's
        // changes are advised on it, and it is drawn.
        use_tuned_housing(record);
        // The check's response, dotted in the plot.
        record.response.full_wave = em_response_points(record.em->result);
        extract_em_response(record, record.response.full_wave);
    }
    draw_housing(record);
    const std::vector<OutputFile> outputs = design_outputs(line.design, record);
    // Where a file goes to the standard output, the results do not.
    const bool results = !uses_standard_output(outputs);
    if (line.design.format == ResultFormat::json) {
        discard_output();
        if (results) write_text(json_results(record));
    } else if (results) {
        print_results_after_report(record);
    }
    if (!results) discard_output();
    std::vector<PendingOutput> pending;
    if (std::string failure = write_outputs(outputs, pending); !failure.empty())
        return file_failure(failure);
    show_output();
    if (std::string failure = commit_outputs(pending); !failure.empty())
        return file_failure(failure);
    // A file that no chain of the design's resonators fits: its results
    // say so and advise nothing.
    if (record.measured && !record.measured->check.fit.fits) return 1;
    return 0;
}
