#include "cli/response_run.h"

#include <cmath>

#include "cli/tolerance_run.h"
#include "design_state.h"
#include "response/caption.h"
#include "response/network.h"
#include "response/plot.h"
#include "response/shortest_number.h"
#include "response/sweep.h"
#include "response/touchstone.h"
#include "rods/rod_physics.h"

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

std::string sweep_for(const DesignOptions& o, std::vector<double>& frequencies)
{
    if (!o.sweep) {
        frequencies = default_sweep();
        return {};
    }
    std::optional<std::vector<double>> f =
        sweep_between(o.sweep->f_first_mhz, o.sweep->f_last_mhz, o.sweep->points);
    if (!f) return "--sweep: its points are too close together to tell apart";
    frequencies = std::move(*f);
    return {};
}

// The trials of the filter built within the tolerances, tapped at the
// prototype's taps.
std::string run_tolerance_trials(const DesignOptions& o, ResponseRecord& r, const Network& designed)
{
    if (std::string refusal = taps_refusal(r.taps); !refusal.empty()) return refusal;
    const RodLine line = interdigital_line();
    const TolerancePlan plan =
        tolerance_plan(line, rod_length_in(line, design.f_center), *r.taps, designed);
    if (std::string refusal = buildability_refusal(o.tolerances, plan); !refusal.empty())
        return refusal;
    r.tolerance = tolerance_results(plan, o.tolerances, trial_settings(o));
    return {};
}

} // namespace

std::string run_response_steps(const DesignOptions& o, ResponseRecord& r)
{
    if (o.dimensions && design.sections > 0) r.taps = prototype_taps();
    if (!wants_response(o) && !o.tuning) return {};
    if (!band_is_sound())
        return "a response needs band edges above 0 with the lower below the upper";
    if (o.tuning) r.tuning = tuning_table();
    if (!wants_response(o)) return {};
    if (std::string refusal = choose_qu_for(o, r.qu); !refusal.empty()) return refusal;
    const Network designed = designed_network(r.qu.qu);
    const Network built = o.as_built ? as_built_network(r.qu.qu) : Network{};
    if (o.response) {
        r.designed = response_summary(designed, r.qu.estimated, design.f_lower, design.f_upper,
                                      o.reject_mhz);
        if (o.as_built)
            r.as_built = response_summary(built, r.qu.estimated, design.f_lower, design.f_upper,
                                          o.reject_mhz);
    }
    if (o.tolerance)
        if (std::string refusal = run_tolerance_trials(o, r, designed); !refusal.empty())
            return refusal;
    if (o.touchstone_path.empty() && o.plot_path.empty()) return {};
    std::vector<double> frequencies;
    if (std::string refusal = sweep_for(o, frequencies); !refusal.empty()) return refusal;
    // The file shows the filter as built where it is asked for; the plot
    // shows it beside the designed one.
    if (!o.touchstone_path.empty())
        r.touchstone = touchstone_text(o.as_built ? built : designed, frequencies,
                                       design_caption(r.qu, o.dimensions, o.as_built));
    if (!o.plot_path.empty()) {
        PlotData plot;
        plot.caption = design_caption(r.qu, o.dimensions, false);
        plot.solid = responses_at(designed, frequencies);
        if (o.as_built) plot.dashed = responses_at(built, frequencies);
        plot.f_lower_mhz = design.f_lower;
        plot.f_upper_mhz = design.f_upper;
        r.plot = plot_svg(plot);
    }
    return {};
}
