#include "cli/response_run.h"

#include <cmath>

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
    return design.f_lower > 0 && design.f_upper > design.f_lower && std::isfinite(design.f_upper);
}

std::string choose_qu_for(const DesignOptions& o, QuChoice& qu)
{
    qu = choose_qu(o.qu, o.dimensions);
    if (qu.estimated && !(std::isfinite(qu.qu) && qu.qu > 0))
        return "no estimate of Qu for B = " + shortest_text(design.ground_spacing) +
               " and T = " + shortest_text(design.rod_diameter) +
               " (it needs 0 < T < 4B/pi); "
               "give --qu";
    return {};
}

std::string sweep_for(const DesignOptions& o, SweepGrid& grid)
{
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

std::string plot_text(const DesignOptions& o, const ResponseRecord& r)
{
    PlotData plot;
    plot.caption = design_caption(r.qu, o.dimensions, false);
    plot.solid = plotted_responses(r.designed_network, r.sweep, design.f_lower, design.f_upper);
    if (o.as_built)
        plot.dashed = plotted_responses(r.built_network, r.sweep, design.f_lower, design.f_upper);
    plot.f_lower_mhz = design.f_lower;
    plot.f_upper_mhz = design.f_upper;
    return plot_svg(plot);
}

} // namespace

std::string run_response_steps(const DesignOptions& o, ResponseRecord& r)
{
    if (o.dimensions && design.sections > 0) {
        r.taps = prototype_taps();
        r.report_tap_ripple_db =
            lossless_ripple_db(as_built_network(0), design.f_lower, design.f_upper);
    }
    if (!wants_response(o) && !o.tuning) return {};
    if (!band_is_sound())
        return "a response needs band edges above 0 with the lower below the upper";
    if (o.tuning) r.tuning = tuning_table();
    if (!wants_response(o)) return {};
    if (std::string refusal = choose_qu_for(o, r.qu); !refusal.empty()) return refusal;
    r.designed_network = designed_network(r.qu.qu);
    if (o.as_built) r.built_network = as_built_network(r.qu.qu);
    if (o.response) {
        r.designed = response_summary(r.designed_network, r.qu.estimated, design.f_lower,
                                      design.f_upper, o.reject_mhz);
        if (o.as_built)
            r.as_built = response_summary(r.built_network, r.qu.estimated, design.f_lower,
                                          design.f_upper, o.reject_mhz);
    }
    if (o.touchstone_path.empty() && o.plot_path.empty()) return {};
    return sweep_for(o, r.sweep);
}

std::vector<OutputFile> response_outputs(const DesignOptions& o, const ResponseRecord& r)
{
    std::vector<OutputFile> outputs;
    // The file shows the filter as built where it is asked for; the plot
    // shows it beside the designed one.
    if (!o.touchstone_path.empty())
        outputs.push_back({o.touchstone_path, [&o, &r](const TextSink& sink) {
                               write_touchstone(
                                   o.as_built ? r.built_network : r.designed_network, r.sweep,
                                   design_caption(r.qu, o.dimensions, o.as_built), sink);
                           }});
    if (!o.plot_path.empty())
        outputs.push_back({o.plot_path, [&o, &r](const TextSink& sink) { sink(plot_text(o, r)); }});
    return outputs;
}
