/*
 * Drives the tuning loop on openEMS and reports it as progress lines, a text table, JSON and a
 * file of dimensions. run_em_tune builds the TuneDesign from the record, hands tune_geometry a
 * fine model and a callback, and collects the runs in em.tune. That EmTuneRecord is what the other
 * functions read, so the loop must come before them. Its wall_s and summaries run parallel to
 * result.runs, one entry for each completed run. A run's number counts from 1, while result.best
 * is an index from 0, negative when no run was fitted.
 */
#include "cli/em_tune_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/design_run.h"
#include "console/faults.h"
#include "console/output.h"
#include "design_state.h"
#include "extract/coupling_fit.h"
#include "housing/units.h"
#include "response/network.h"
#include "response/shortest_number.h"
#include "tune/openems_model.h"
#include "tune/tuned_housing.h"

namespace {

constexpr const char* dimensions_file = "dimensions.txt";

std::string cut_to_line(std::string text)
{
    // 79 characters keep the text within one row of an 80-column terminal.
    if (text.size() > 79) text.resize(79);
    return text;
}

std::string seconds_text(double s)
{
    // An estimate below zero shows as 0 s. Minutes begin at 120 s: 119 gives "119 s", 300 gives "5
    // min".
    s = std::max(s, 0.0);
    if (s < 120) return fixed_text(s, 0) + " s";
    return fixed_text(s / 60, 0) + " min";
}

std::string signed_fixed(double v, int decimals)
{
    // Only the plus is added here, as a negative number brings its own sign; zero shows with a
    // plus.
    return (v >= 0 ? "+" : "") + fixed_text(v, decimals);
}

// Takes a fraction: 0.0123 becomes "+1.23 %".
std::string percent(double relative) { return signed_fixed(100 * relative, 2) + " %"; }

std::string unit_words(LengthUnit unit) { return unit == LengthUnit::mm ? "mm" : "inches"; }

std::string padded(std::string text, std::size_t width)
{
    // Text already wider than the column is left whole, so a long name pushes the row out rather
    // than losing letters.
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string right(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The run's figures, as the progress line and the table's row show them.
std::string differences_words(const TuneRun& run)
{
    // An unusable fit has no differences worth showing, so its reason takes their place. The
    // figures below drop their signs, which the table of runs keeps.
    if (!usable_fit(run.fit)) return "the fit: " + run.fit.reason;
    const TuneDifferences& d = run.differences;
    return "f " + fixed_text(std::fabs(d.largest_offset_bw), 3) + " BW, k " +
           fixed_text(100 * std::fabs(d.largest_coupling_error), 1) + " %, Qe " +
           fixed_text(100 * std::fabs(d.largest_external_q_error), 1) + " % off";
}

// The run whose dimensions the loop gives: the best fitted one, else the
// last. Needs a run.
const TuneRun& best_run(const TuneResult& r)
{
    // A negative best means no fitted run. back() on an empty list is undefined, so callers make
    // sure of a run first.
    return r.best >= 0 ? r.runs.at(static_cast<std::size_t>(r.best)) : r.runs.back();
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    // With no values the mean is 0, so during the first run the time left counts that run alone.
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The dimensions of a run beside the analytic ones, one line each.
std::vector<std::string> dimension_lines(const EmTuneRecord& t, const TuneRun& run, LengthUnit unit)
{
    const TuneDimensions d = dimensions_of(run.geometry);
    const TuneDimensions& a = t.analytic;
    std::vector<std::string> lines;
    lines.push_back(
        padded("Dimensions of run " + std::to_string(run.run) + " ( " + unit_words(unit) + " )",
               40) +
        right("run " + std::to_string(run.run), 12) + right("analytic", 12) + right("change", 12));
    auto row = [&](const std::string& name, double tuned, double analytic) {
        // The sign of the change is tuned less analytic: a rod grown from 2.88 to 2.90 inches
        // shows +0.02 inches, in the unit chosen.
        lines.push_back(
            padded("  " + name, 40) + right(length_digits(tuned, unit), 12) +
            right(length_digits(analytic, unit), 12) +
            right((tuned >= analytic ? "+" : "") + length_digits(tuned - analytic, unit), 12));
    };
    for (std::size_t i = 0; i < d.rod_length_in.size(); ++i)
        row("Rod " + std::to_string(i + 1) + " length", d.rod_length_in[i], a.rod_length_in.at(i));
    // The box's width along the rods stays: a gap is that width less the
    // rod.
    const double width = run.geometry.length_in;
    // A gap changes by as much as its rod, the other way. With a width of 3.00, a rod going from
    // 2.88 to 2.90 takes the gap from 0.12 to 0.10.
    for (std::size_t i = 0; i < d.rod_length_in.size() && t.disc_gaps; ++i)
        row("Rod " + std::to_string(i + 1) + " disc gap", width - d.rod_length_in[i],
            width - a.rod_length_in.at(i));
    // Spacing j lies between rods j and j + 1 counted from 0, hence the names j + 1 and j + 2.
    for (std::size_t j = 0; j < d.spacing_in.size(); ++j)
        row("Rods " + std::to_string(j + 1) + ", " + std::to_string(j + 2) + " centre spacing",
            d.spacing_in[j], a.spacing_in.at(j));
    row("Input tap height", d.tap_input_in, a.tap_input_in);
    row("Output tap height", d.tap_output_in, a.tap_output_in);
    return lines;
}

// The kept dimensions are written whole or not at all: a temporary file
// renamed over the last one.
void keep_dimensions(const EmTuneRecord& t, const TuneRun& run, LengthUnit unit)
{
    std::string text;
    for (const std::string& line : dimension_lines(t, run, unit))
        text += line + "\n";
    // The temporary file lies in the same folder as the final one, so the rename stays within one
    // file system and replaces the old file in one step.
    const std::string temporary = t.dimensions_path + ".new";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(temporary.c_str(), "wb"),
                                                        &std::fclose);
    // A file that could not be opened leaves out null, and the test stops before fwrite is given
    // it.
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    // Buffered text may reach the disk only at the close, so the close must succeed before the
    // rename. release() gives up ownership first, else the file would be closed twice. After a
    // short write the pointer still owns the file and closes it on return.
    if (written && std::fclose(out.release()) == 0)
        std::rename(temporary.c_str(), t.dimensions_path.c_str());
    else
        std::remove(temporary.c_str());
}

const char* step_key(TuneStep step)
{
    switch (step) {
    case TuneStep::rods_physics: return "rods_physics";
    case TuneStep::broyden: return "broyden";
    case TuneStep::none: break;
    }
    // Null stands for no step, which write_em_tune turns into a JSON null.
    return nullptr;
}

const char* stop_key(TuneStop stop)
{
    switch (stop) {
    case TuneStop::converged: return "converged";
    case TuneStop::runs_used: return "runs_used";
    case TuneStop::fine_stopped: return "run_stopped";
    case TuneStop::no_fit: return "no_fit";
    case TuneStop::no_step: return "no_step";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new stop is not handled.
    return "runs_used";
}

std::string stop_words(const EmTuneRecord& t)
{
    const TuneResult& r = t.result;
    // The count reads as part of each phrase: 4 runs of at most 6 give "converged in run 4 of 6"
    // or "stopped after run 4 of 6".
    std::string runs = std::to_string(r.runs.size()) + " of " + std::to_string(t.most_runs);
    switch (r.stop) {
    case TuneStop::converged: return "converged in run " + runs;
    case TuneStop::runs_used: return "not converged in " + runs + " runs";
    case TuneStop::fine_stopped: return "stopped after run " + runs;
    case TuneStop::no_fit: return "stopped in run " + runs + ": no fit";
    case TuneStop::no_step: return "stopped in run " + runs + ": no correction";
    }
    return runs;
}

void key_number(JsonWriter& w, std::string_view key, double value)
{
    json_key(w, key);
    json_double(w, value);
}

void key_numbers(JsonWriter& w, std::string_view key, const std::vector<double>& values)
{
    json_key(w, key);
    json_begin_array(w, Layout::inline_);
    for (double v : values)
        json_double(w, v);
    json_end_array(w);
}

std::string length_key(std::string_view base, LengthUnit unit)
{
    // The unit is part of the key, so a reader of the JSON cannot take a length in one unit for
    // the other.
    return std::string(base) + "_" + std::string(unit_key(unit));
}

void key_length(JsonWriter& w, std::string_view base, double inches, LengthUnit unit)
{
    // Lengths are held in inches throughout and converted only here, on the way out, with the same
    // unit that names the key.
    key_number(w, length_key(base, unit), in_unit(inches, unit));
}

} // namespace

EmResult run_em_tune(const DesignRecord& record, const EmRequest& request, EmRecord& em)
{
    const DesignOptions& o = record.options;
    const Housing& h = *record.housing.housing;
    // This local design hides the global one of the same name for the rest of the function;
    // use_tuned_housing reads the global.
    TuneDesign design;
    design.line = record.line;
    design.ground_spacing_in = h.inside_height_in;
    design.rod_diameter_in = h.rod_diameter_in;
    design.end_rod_impedance_ohms = h.end_rod_impedance_ohms;
    design.rod_impedance_ohms = h.rod_impedance_ohms;
    design.design = designed_network(0);
    // The loop starts from the geometry in the request, so the caller must have laid out the
    // housing there before.
    design.start = request.housing;
    // End rods fed through leads: the line model of the tapped rod that the
    // housing designed them by (a combline rod's open end loaded by its
    // disc across its gap).
    if (h.tap_lead_diameter_in) {
        for (int end = 0; end < 2; ++end) {
            const RodPlace& place = end == 0 ? h.rods.front() : h.rods.back();
            // An end without a tap height or a lead impedance gets no rod model, and the other end
            // is still looked at.
            if (!place.tap_height_in || !place.tap_lead_ohms) continue;
            TappedRod rod;
            rod.z0 = h.end_rod_impedance_ohms;
            rod.length_in = place.length_in;
            rod.tap_height_in = *place.tap_height_in;
            // The open end's own capacitance counts only with the end correction on. For a
            // combline the disc's loading capacitance replaces it below, whatever that option
            // says.
            rod.open_end_pf = o.end_correction ? h.open_end_capacitance_pf.value_or(0) : 0;
            if (record.line.topology == Topology::combline)
                rod.open_end_pf = place.loading_capacitance_pf.value_or(0);
            rod.lead_ohms = *place.tap_lead_ohms;
            rod.lead_length_in = h.tap_lead_length_in;
            (end == 0 ? design.input_rod : design.output_rod) = rod;
        }
    }
    // The record is made before the loop because both callbacks write or read it through t;
    // em.tune must not be reset or replaced while they run.
    EmTuneRecord& t = em.tune.emplace();
    t.most_runs = o.em_tune_runs;
    t.analytic = dimensions_of(design.start);
    t.disc_gaps = record.line.topology == Topology::combline;
    t.dimensions_path = o.em_dir + "/" + dimensions_file;

    // Gathers the check of each run, including one that did not complete, so it can hold one entry
    // more than the loop's own list. It must outlive the fine model that uses it.
    OpenemsRuns runs{request, {}};
    const FineModel fine =
        openems_fine_model(runs, [&](int run, EmStage stage, const OpenemsProgress& p) {
            // The runs still to come are taken to last as long as the mean of those completed.
            // After runs of 600 and 660 s, run 3 of 5 adds 630 * 2 = 1260 s; with 300 s of its own
            // left the line says 26 min. It is an upper figure, as the loop may converge sooner.
            const double later = mean(t.wall_s) * (t.most_runs - run);
            char text[160];
            std::snprintf(
                text, sizeof text, "zobran: run %d of %d, %s: step %ld, %.1f dB, about %s left",
                run, t.most_runs, stage == EmStage::calibration ? "calibration" : "the housing",
                p.step, p.energy_db, seconds_text(p.seconds_left + later).c_str());
            write_progress_line(cut_to_line(text));
        });
    t.result = tune_geometry(
        design, t.most_runs, fine, fit_coupled_resonators, [&](const TuneResult& so_far) {
            const TuneRun& run = so_far.runs.back();
            // Run numbers count from 1 and the checks from 0, so run 3 is found at index 2; at()
            // throws should the two lists fall out of step.
            const EmResult& check = runs.runs.at(static_cast<std::size_t>(run.run - 1));
            // The times and the summaries grow together, once for each completed run, which lets
            // the table and the JSON look them up by the run's index. The calibration's time
            // counts too, as it is part of what a run costs.
            t.wall_s.push_back(check.calibration.wall_s + check.run.wall_s);
            t.summaries.push_back(check.summary);
            // Written after each completed run, not at the end, so that a later failure or signal
            // still leaves the best dimensions so far on the disk.
            keep_dimensions(t, best_run(so_far), o.units);
            std::string line = "zobran: run " + std::to_string(run.run) + " of " +
                               std::to_string(t.most_runs) + ": " + differences_words(run);
            // No next step means the loop is ending, so no time left is given.
            if (run.next != TuneStep::none)
                line +=
                    "; about " + seconds_text(mean(t.wall_s) * (t.most_runs - run.run)) + " left";
            write_progress_line(cut_to_line(line));
            write_progress_line("\n");
        });
    if (!t.result.runs.empty()) {
        const TuneRun& best = best_run(t.result);
        // The best run's check, not the last one's, becomes the result, and the rod lengths beside
        // it come from the same run, so that figures and dimensions belong together.
        em.result = runs.runs.at(static_cast<std::size_t>(best.run - 1));
        for (const EmRod& rod : best.geometry.rods)
            em.run_rod_lengths_in.push_back(rod.length_in);
    }
    // With no check made, em.result is returned as it stands. Otherwise the last check is
    // returned, complete or not, since the caller judges from it how the loop ended.
    if (runs.runs.empty()) return em.result;
    return runs.runs.back();
}

void use_tuned_housing(DesignRecord& record)
{
    if (!record.em || !record.em->tune || !record.housing.housing) return;
    const TuneResult& r = record.em->tune->result;
    // Without a fitted run the analytic housing stays, although best_run would offer the last
    // run's geometry.
    if (r.best < 0) return;
    const TuneRun& best = r.runs.at(static_cast<std::size_t>(r.best));
    // Built in full before the record changes: it reads the present housing, which is moved away
    // below, and if it yields none the record stays as it was.
    std::optional<Housing> tuned =
        tuned_housing(*record.housing.housing, best.geometry, static_cast<double>(design.f_center));
    if (!tuned) return;
    record.housing.analytic = std::move(record.housing.housing);
    record.housing.housing = std::move(tuned);
    // Holds the run's number, counted from 1, not its index.
    record.housing.tuned_run = best.run;
}

void report_kept_dimensions(const DesignRecord& record, const EmRecord& em)
{
    // Without a completed run there is nothing to report, and back() below needs one.
    if (!em.tune || em.tune->result.runs.empty()) return;
    const EmTuneRecord& t = *em.tune;
    const TuneRun& best = best_run(t.result);
    std::string more;
    for (const std::string& line : dimension_lines(t, best, record.options.units))
        more += line + "\n";
    // The list holds completed runs only, so the one that stopped is the next number: after runs 1
    // to 3 it is run 4. Call this only when the loop ended in an incomplete check.
    write_error_line("--em-tune: run " + std::to_string(t.result.runs.back().run + 1) +
                         " did not complete; the dimensions of run " + std::to_string(best.run) +
                         ", the best, are kept in " + t.dimensions_path,
                     more);
}

void print_em_tune(const DesignRecord& record)
{
    // Needs a record with both em and tune set; neither is checked here.
    const EmTuneRecord& t = *record.em->tune;
    end_line();
    std::string heading = "Full-wave tuning ( --em-tune: " + stop_words(t);
    // A converged loop's heading already names its run, so the best run is added only when the
    // loop did not converge and some run was fitted.
    if (!t.result.converged && t.result.best >= 0)
        heading += "; best: run " + std::to_string(best_run(t.result).run);
    print_text(heading + " )", Eol::yes);
    if (!t.result.reason.empty()) print_text(cut_to_line("  " + t.result.reason), Eol::yes);
    // The columns' right edges; the next step's words start at 62.
    auto columns = [](const std::vector<std::pair<std::string, std::size_t>>& cells) {
        std::string row;
        for (const auto& [text, edge] : cells) {
            // Pads so that the text ends at its edge: "Couplings", 9 letters with its edge at 28,
            // starts after 19 characters. The min keeps the unsigned difference from wrapping when
            // a text is longer than its edge.
            row = padded(row, edge - std::min(edge, text.size()));
            row += text;
        }
        return row;
    };
    print_text(columns({{"Run", 5},
                        {"Resonators", 17},
                        {"Couplings", 28},
                        {"External", 39},
                        {"Ripple", 47},
                        {"Return", 59}}) +
                   "   Next step",
               Eol::yes);
    print_text(
        columns(
            {{"off ( BW )", 17}, {"off", 28}, {"Qs off", 39}, {"( dB )", 47}, {"loss ( dB )", 59}}),
        Eol::yes);
    for (std::size_t i = 0; i < t.result.runs.size(); ++i) {
        const TuneRun& run = t.result.runs[i];
        const TuneDifferences& d = run.differences;
        std::string row;
        // The errors keep their signs here, so a reader sees which way a run is off. A run without
        // a usable fit keeps its number, and its full-wave figures still follow.
        if (usable_fit(run.fit)) {
            row = columns({{std::to_string(run.run), 5},
                           {signed_fixed(d.largest_offset_bw, 4), 17},
                           {percent(d.largest_coupling_error), 28},
                           {percent(d.largest_external_q_error), 39}});
        } else {
            row = columns({{std::to_string(run.run), 5}, {"no fit", 17}});
        }
        if (i < t.summaries.size())
            row = columns({{row, row.size()},
                           {fixed_text(t.summaries[i].ripple_db, 2), 47},
                           {fixed_text(t.summaries[i].min_return_loss_db, 2), 59}});
        if (run.next != TuneStep::none) {
            row = padded(row, 62) + (run.next == TuneStep::broyden ? "Broyden" : "rods' physics");
            // The run stepped from is named only when it is another one than this row's.
            if (run.step_from != run.run) row += ", run " + std::to_string(run.step_from);
        }
        print_text(cut_to_line(row), Eol::yes);
    }
    // The dimensions below need a run; a loop without one ends with the table's headings.
    if (t.result.runs.empty()) return;
    end_line();
    for (const std::string& line : dimension_lines(t, best_run(t.result), record.options.units))
        print_text(line, Eol::yes);
    print_text("  Kept in " + t.dimensions_path, Eol::yes);
    print_text("  Each run in " + record.options.em_dir + "/run-K", Eol::yes);
}

void write_em_tune(JsonWriter& w, const DesignRecord& record)
{
    // Needs em and tune set, as print_em_tune does, and an object already open in the writer, to
    // which the member tune is added.
    const EmTuneRecord& t = *record.em->tune;
    const LengthUnit unit = record.options.units;
    json_key(w, "tune");
    json_begin_object(w);
    json_key(w, "runs");
    json_integer(w, static_cast<long>(t.result.runs.size()));
    json_key(w, "most_runs");
    json_integer(w, t.most_runs);
    json_key(w, "converged");
    json_bool(w, t.result.converged);
    json_key(w, "stop");
    json_string(w, stop_key(t.result.stop));
    json_key(w, "best_run");
    // Written as the run's number from 1, so it matches "run" in the history; null when no run was
    // fitted.
    if (t.result.best >= 0)
        json_integer(w, best_run(t.result).run);
    else
        json_null(w);
    json_key(w, "reason");
    if (t.result.reason.empty())
        json_null(w);
    else
        json_string(w, t.result.reason);
    json_key(w, "history");
    json_begin_array(w);
    for (std::size_t i = 0; i < t.result.runs.size(); ++i) {
        const TuneRun& run = t.result.runs[i];
        const TuneDifferences& d = run.differences;
        json_begin_object(w, Layout::inline_);
        json_key(w, "run");
        json_integer(w, run.run);
        json_key(w, "fits");
        // This is the fit's own verdict, while the errors below depend on usable_fit; the two are
        // separate tests.
        json_bool(w, run.fit.fits);
        key_number(w, "fit_max_db", run.fit.max_db);
        key_number(w, "fit_rms_db", run.fit.rms_db);
        if (usable_fit(run.fit)) {
            key_number(w, "resonator_offset_bw", d.largest_offset_bw);
            key_number(w, "coupling_error", d.largest_coupling_error);
            key_number(w, "external_q_error", d.largest_external_q_error);
            key_numbers(w, "resonator_offsets_bw", d.resonator_offset_bw);
            key_numbers(w, "coupling_errors", d.coupling_error);
            key_numbers(w, "external_q_errors", {d.external_q_error[0], d.external_q_error[1]});
        } else {
            // The same six keys are written as null, so a reader finds them in each history entry
            // whether or not the fit was usable.
            for (const char* key :
                 {"resonator_offset_bw", "coupling_error", "external_q_error",
                  "resonator_offsets_bw", "coupling_errors", "external_q_errors"}) {
                json_key(w, key);
                json_null(w);
            }
        }
        json_key(w, "correction");
        if (const char* key = step_key(run.next))
            json_string(w, key);
        else
            json_null(w);
        json_key(w, "step_from");
        // Without a next step there is no run it starts from, so the number is left out rather
        // than shown as a stale value.
        if (run.next != TuneStep::none)
            json_integer(w, run.step_from);
        else
            json_null(w);
        key_number(w, "wall_time_s", i < t.wall_s.size() ? t.wall_s[i] : 0);
        // The member full_wave is left out, not null, when the run has no summary.
        if (i < t.summaries.size()) {
            const EmSummary& f = t.summaries[i];
            json_key(w, "full_wave");
            json_begin_object(w, Layout::inline_);
            key_number(w, "centre_mhz", f.centre_mhz);
            key_number(w, "bandwidth_3db_mhz", f.bandwidth_mhz);
            key_number(w, "ripple_db", f.ripple_db);
            key_number(w, "min_return_loss_db", f.min_return_loss_db);
            json_end_object(w);
        }
        json_end_object(w);
    }
    json_end_array(w);
    // Without a completed run the whole member dimensions is left out.
    if (!t.result.runs.empty()) {
        const TuneDimensions d = dimensions_of(best_run(t.result).geometry);
        const TuneDimensions& a = t.analytic;
        json_key(w, "dimensions");
        json_begin_object(w);
        json_key(w, "units");
        json_string(w, unit_key(unit));
        json_key(w, "rods");
        json_begin_array(w);
        for (std::size_t i = 0; i < d.rod_length_in.size(); ++i) {
            json_begin_object(w, Layout::inline_);
            json_key(w, "rod");
            json_integer(w, static_cast<long>(i + 1));
            key_length(w, "length", d.rod_length_in[i], unit);
            key_length(w, "analytic_length", a.rod_length_in.at(i), unit);
            if (t.disc_gaps) {
                // The width along the rods does not change with tuning, so the same width serves
                // for the tuned and the analytic gap.
                const double width = best_run(t.result).geometry.length_in;
                key_length(w, "disc_gap", width - d.rod_length_in[i], unit);
                key_length(w, "analytic_disc_gap", width - a.rod_length_in.at(i), unit);
            }
            json_end_object(w);
        }
        json_end_array(w);
        json_key(w, "pairs");
        json_begin_array(w);
        for (std::size_t j = 0; j < d.spacing_in.size(); ++j) {
            json_begin_object(w, Layout::inline_);
            json_key(w, "pair");
            json_begin_array(w, Layout::inline_);
            // Rods are numbered from 1, as in "rods" above: the first pair is [1, 2].
            json_integer(w, static_cast<long>(j + 1));
            json_integer(w, static_cast<long>(j + 2));
            json_end_array(w);
            key_length(w, "centre_spacing", d.spacing_in[j], unit);
            key_length(w, "analytic_centre_spacing", a.spacing_in.at(j), unit);
            json_end_object(w);
        }
        json_end_array(w);
        json_key(w, "taps");
        json_begin_object(w, Layout::inline_);
        key_length(w, "input_height", d.tap_input_in, unit);
        key_length(w, "analytic_input_height", a.tap_input_in, unit);
        key_length(w, "output_height", d.tap_output_in, unit);
        key_length(w, "analytic_output_height", a.tap_output_in, unit);
        json_end_object(w);
        json_end_object(w);
    }
    json_key(w, "dimensions_file");
    json_string(w, t.dimensions_path);
    json_end_object(w);
}
