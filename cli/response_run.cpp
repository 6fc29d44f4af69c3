/*
 * Computes the response part of a design and prepares the files that show it. run_response_steps
 * fills the ResponseRecord in a fixed order: taps, tuning table, Qu, networks, summaries,
 * captions, sweep. It also reads the global `design`, and stops with a message at the first thing
 * the design cannot give. response_outputs then wraps the finished record in closures, so curves
 * and file texts are computed only when a sink is handed to them. The tolerance, full-wave and
 * measured fields are only read here.
 */
#include "cli/response_run.h"

#include <algorithm>
#include <cmath>

#include "cli/tolerance_run.h"
#include "design_state.h"
#include "response/caption.h"
#include "response/network.h"
#include "response/plot.h"
#include "response/shortest_number.h"
#include "response/sweep.h"
#include "response/touchstone.h"

namespace {

bool wants_response(const DesignOptions& o)
{
    return o.response || !o.touchstone_path.empty() || !o.plot_path.empty();
}

// The band a response is computed over: both edges above 0, the lower one
// below the upper one.
bool band_is_sound()
{
    // Comparisons with a NaN are false, so a NaN edge is refused too. An infinite lower edge fails
    // as well, since nothing exceeds it, which leaves only the upper edge to test for being
    // finite.
    return design.f_lower > 0 && design.f_upper > design.f_lower && std::isfinite(design.f_upper);
}

std::string choose_qu_for(const DesignOptions& o, QuChoice& qu)
{
    qu = choose_qu(o.qu, o.dimensions);
    // Only an estimate is checked. A Qu from --qu passes as it was given, 0 for lossless included.
    if (qu.estimated && !(std::isfinite(qu.qu) && qu.qu > 0))
        return "no estimate of Qu for B = " + shortest_text(design.ground_spacing) +
               " and T = " + shortest_text(design.rod_diameter) +
               " (it needs 0 < T < 4B/pi); "
               "give --qu";
    return {};
}

// The spread of the built filters at the frequencies the plot shows of
// the designed one.
PlotBand tolerance_band(const DesignOptions& o, const ResponseRecord& r,
                        const std::vector<ResponsePoint>& shown)
{
    // The spread is computed at the frequencies of the solid trace, so the band and that trace
    // match point for point.
    PlotBand band;
    for (const ResponsePoint& point : shown)
        band.f_mhz.push_back(point.f_mhz);
    const TrialSettings settings = trial_settings(o);
    ResponseBand spread = response_band(r.tolerance_plan, o.tolerances, settings, band.f_mhz);
    band.s21_low_db = std::move(spread.s21_low_db);
    band.s21_high_db = std::move(spread.s21_high_db);
    band.s11_low_db = std::move(spread.s11_low_db);
    band.s11_high_db = std::move(spread.s11_high_db);
    band.label =
        "5 to 95 % of " + std::to_string(std::min(settings.trials, band_trials)) + " built";
    return band;
}

std::string plot_text(const DesignOptions& o, const ResponseRecord& r)
{
    PlotData plot;
    plot.caption = r.plot_caption;
    plot.solid = plotted_responses(r.designed_network, r.sweep, design.f_lower, design.f_upper);
    if (o.as_built)
        plot.dashed = plotted_responses(r.built_network, r.sweep, design.f_lower, design.f_upper);
    if (r.tolerance) plot.band = tolerance_band(o, r, plot.solid);
    plot.dotted = r.full_wave;
    if (!o.measured_path.empty()) {
        // Each line style holds one trace: a measured file takes the dotted one from the full-wave
        // check, and the filter after the changes takes the dashed one from the filter as built.
        plot.dotted = r.measured;
        plot.dotted_label = "measured";
        if (r.after) {
            plot.dashed = plotted_responses(*r.after, r.sweep, design.f_lower, design.f_upper);
            plot.dashed_label = "after the changes";
        }
    }
    plot.f_lower_mhz = design.f_lower;
    plot.f_upper_mhz = design.f_upper;
    return plot_svg(plot);
}

// The filter as built: interdigital rods tapped at the report's tapping
// point, combline rods at the prototype's taps, the only ones their
// report gives; none where a prototype's tap is beyond the rod.
std::string built_network(const RodsOfDesign& rods, const ResponseRecord& r, Network& built)
{
    if (rods.line.topology == Topology::interdigital) {
        built = tapped_network(r.qu.qu, rods.line, rods.z0_rod, design.tap_fraction,
                               design.tap_fraction);
        return {};
    }
    // Combline rods need r.taps filled before this call; run_response_steps does so when the
    // dimensions are given and there is a resonator. The input is tried first, so when neither end
    // has a tap the message names rod 1.
    const PrototypeTaps& taps = *r.taps;
    for (int end = 0; end < 2; ++end) {
        const bool input = end == 0;
        if (input ? taps.input : taps.output) continue;
        return "--as-built: no tap of rod " +
               (input ? std::string("1") : std::to_string(design.sections)) +
               " reaches the prototype's Qe " +
               fixed_text(input ? taps.qe_input : taps.qe_output, 2) + "; its open end gives " +
               fixed_text(tap_external_q(rods.line, rods.z0_rod, 1), 2);
    }
    built = tapped_network(r.qu.qu, rods.line, rods.z0_rod, *taps.input, *taps.output);
    return {};
}

// The summary of a network and the rods' next resonance, which the
// network's narrow-band model leaves out.
ResponseSummary summary_of(const Network& network, const DesignOptions& o, const ResponseRecord& r,
                           const RodsOfDesign& rods)
{
    ResponseSummary summary =
        response_summary(network, r.qu.estimated, design.f_lower, design.f_upper, o.reject_mhz);
    summary.spurious_passband_mhz = spurious_passband_mhz(rods.line, design.f_center);
    return summary;
}

Caption caption_of(const DesignOptions& o, const RodsOfDesign& rods, const ResponseRecord& r,
                   bool as_built)
{
    Caption c = design_caption(r.qu, o.dimensions, as_built);
    c.millimetres = o.units == LengthUnit::mm;
    // These two are millimetres only when c.millimetres is true; otherwise they carry the inches
    // that were typed.
    c.ground_spacing_mm = o.ground_typed;
    c.rod_diameter_mm = o.diameter_typed;
    c.topology = rods.line.topology;
    c.theta_deg = o.theta_deg;
    c.spurious_passband_mhz = spurious_passband_mhz(rods.line, design.f_center);
    if (rods.line.topology == Topology::combline && r.taps && r.taps->input && r.taps->output) {
        c.tap_input = *r.taps->input;
        c.tap_output = *r.taps->output;
    }
    return c;
}

// A file's name in a comment line: its control characters as '?'.
std::string comment_text(const std::string& text)
{
    std::string shown = text;
    // A line break in the name would end the comment and leave the rest to be read as data. The
    // cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where char is
    // signed.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

// The filter after the changes the measured file asks for, over the sweep.
void write_after_touchstone(const ResponseRecord& r, const TextSink& sink)
{
    const Network& after = *r.after;
    std::vector<ResponsePoint> points;
    points.reserve(static_cast<std::size_t>(r.sweep.points));
    for (int i = 0; i < r.sweep.points; ++i)
        points.push_back(response_at(after, frequency_of(r.sweep, i)));
    std::string comments = "! zobran: response of the filter after the changes that " +
                           comment_text(r.measured_file) + " asks for\n";
    comments += "! the chain fitted to it, as designed wherever a change corrects it\n";
    comments += "! unloaded Q: " + fixed_text(after.qu, 1) + ", as fitted\n";
    write_touchstone_points(points, comments, sink);
}

} // namespace

std::string sweep_for(const DesignOptions& o, SweepGrid& grid)
{
    // On a refusal the caller's grid is left as it was.
    if (!o.sweep) {
        grid = default_sweep_grid();
        return {};
    }
    std::optional<SweepGrid> given =
        sweep_grid_between(o.sweep->f_first_mhz, o.sweep->f_last_mhz, o.sweep->points);
    if (!given) return "--sweep: its points are too close together to tell apart";
    grid = *given;
    return {};
}

std::string run_response_steps(const DesignOptions& o, const RodsOfDesign& rods, ResponseRecord& r)
{
    if (o.dimensions && design.sections > 0) {
        r.taps = prototype_taps(rods.line, rods.z0_rod);
        // The ripple of the filter tapped at the report's tapping point,
        // lossless, whether or not a response is asked for; combline rods
        // have no such tap.
        Network lossless_built;
        // This runs before choose_qu_for, with r.qu as the record came in; below that call the
        // network would take the chosen Qu.
        if (rods.line.topology == Topology::interdigital &&
            built_network(rods, r, lossless_built).empty())
            r.report_tap_ripple_db =
                lossless_ripple_db(lossless_built, design.f_lower, design.f_upper);
    }
    if (!wants_response(o) && !o.tuning) return {};
    if (!band_is_sound())
        return "a response needs band edges above 0 with the lower below the upper";
    if (o.tuning) r.tuning = tuning_table();
    // The tuning table needs a sound band but no Qu, so --tuning alone ends here and cannot be
    // refused for want of an estimate.
    if (!wants_response(o)) return {};
    if (std::string refusal = choose_qu_for(o, r.qu); !refusal.empty()) return refusal;
    r.designed_network = designed_network(r.qu.qu);
    if (o.as_built)
        if (std::string refusal = built_network(rods, r, r.built_network); !refusal.empty())
            return refusal;
    if (o.response) {
        r.designed = summary_of(r.designed_network, o, r, rods);
        if (o.as_built) r.as_built = summary_of(r.built_network, o, r, rods);
    }
    if (o.touchstone_path.empty() && o.plot_path.empty()) return {};
    // The Touchstone file holds the built network with --as-built, so its caption says so. The
    // plot's caption describes the solid trace, which stays the designed filter.
    r.file_caption = caption_of(o, rods, r, o.as_built);
    r.plot_caption = caption_of(o, rods, r, false);
    return sweep_for(o, r.sweep);
}

std::vector<OutputFile> response_outputs(const DesignOptions& o, const ResponseRecord& r)
{
    // The closures keep references to the options and the record, so both must outlive the
    // outputs. Whether r.after is set is decided now for the Touchstone file, but only at writing
    // time for the plot.
    std::vector<OutputFile> outputs;
    // The file shows the filter as built where it is asked for; the plot
    // shows it beside the designed one.
    if (!o.touchstone_path.empty() && r.after)
        outputs.push_back(
            {o.touchstone_path, [&r](const TextSink& sink) { write_after_touchstone(r, sink); }});
    else if (!o.touchstone_path.empty())
        outputs.push_back({o.touchstone_path, [&o, &r](const TextSink& sink) {
                               write_touchstone(o.as_built ? r.built_network : r.designed_network,
                                                r.sweep, r.file_caption, sink);
                           }});
    if (!o.plot_path.empty())
        outputs.push_back({o.plot_path, [&o, &r](const TextSink& sink) { sink(plot_text(o, r)); }});
    return outputs;
}
