/*
 * Prepares and runs the tolerance trials of a finished design, or returns the sentence that says
 * why they can't run. A plan is first filled from the prototype's rods, taps and network, with
 * some values read from the shared design state. When there is a housing, its dimensions then
 * replace or extend the prototype's, and the external Qs are rescaled to match. The finished plan
 * is checked against the tolerances before the trials start. Refusals travel as strings, and an
 * empty one means carry on.
 */
#include "cli/tolerance_run.h"

#include "design_state.h"
#include "response/shortest_number.h"
#include "tolerance/parallel.h"

namespace {

std::string spec(std::string_view name, double value)
{
    return std::string(name) + "=" + shortest_text(value);
}

// The tap case leaves the switch for the final return, so a value outside the enumeration also
// gets the tap text.
std::string unbuildable_text(ToleranceKind kind, const Tolerances& t)
{
    switch (kind) {
    case ToleranceKind::diameter:
        return "--tolerance=" + spec("diameter", t.diameter) + ": not below the rod diameter";
    case ToleranceKind::spacing:
        return "--tolerance=" + spec("spacing", t.spacing) + ": with " +
               spec("diameter", t.diameter) + " two rods could touch";
    case ToleranceKind::length:
        return "--tolerance=" + spec("length", t.length) + ": not below the rod length";
    case ToleranceKind::open_gap:
        // The open gap has no tolerance of its own here: the length tolerance is the one reported
        // as too large for it.
        return "--tolerance=" + spec("length", t.length) +
               ": not below the open end's gap from the wall";
    case ToleranceKind::tap: break;
    }
    return "--tolerance=" + spec("tap", t.tap) + ": with " + spec("length", t.length) +
           " a tap could lie off its rod";
}

} // namespace

TolerancePlan tolerance_plan(const RodLine& line, double rod_length_in,
                             const std::vector<double>& centre_spacing_in,
                             const PrototypeTaps& taps, const Network& designed)
{
    TolerancePlan plan;
    plan.designed = designed;
    FilterDimensions& d = plan.dimensions;
    d.line = line;
    d.ground_spacing = design.ground_spacing;
    d.rod_diameter = design.rod_diameter;
    d.centre_spacing = centre_spacing_in;
    d.rod_length = rod_length_in;
    // Taps arrive as fractions of the rod length, so 0.25 on a 2 inch rod is stored as 0.5 inch. A
    // missing tap would become 0, which is why run_tolerance_trials calls taps_refusal first.
    d.tap_height_input = taps.input.value_or(0) * rod_length_in;
    d.tap_height_output = taps.output.value_or(0) * rod_length_in;
    plan.f_lower_mhz = design.f_lower;
    plan.f_upper_mhz = design.f_upper;
    return plan;
}

std::string taps_refusal(const std::optional<PrototypeTaps>& taps)
{
    // When both taps are missing, or there is no taps record at all, the message names the input
    // rod.
    if (taps && taps->input && taps->output) return {};
    return "--tolerance needs both of the prototype's taps, and no tap of the " +
           std::string(taps && taps->input ? "output" : "input") + " rod reaches its external Q";
}

// Without a housing the plan stays as it is. Both refusals come before the first write, so a
// refused plan still holds the prototype's values. The rod list must not be empty, since its first
// and last entries are read unconditionally.
std::string housing_plan(const HousingRecord& housing, const PrototypeTaps& taps,
                         TolerancePlan& plan)
{
    if (!housing.housing) return {};
    const Housing& h = *housing.housing;
    const std::optional<double> input = h.rods.front().tap_height_in;
    const std::optional<double> output = h.rods.back().tap_height_in;
    if (!input || !output)
        return "--tolerance needs both of the housing's taps; the " +
               std::string(input ? "output" : "input") + " rod has none";
    FilterDimensions& d = plan.dimensions;
    d.rod_length = h.rod_length_in;
    d.tap_height_input = *input;
    d.tap_height_output = *output;
    d.corrected_length = h.rod_length_corrected_in;
    d.open_gap = h.open_gap_in;
    d.end_wall = h.end_wall_in;
    // The first rod decides for the whole filter: without a disc gap there, the plan's disc
    // diameter is left untouched.
    if (h.rods.front().disc_gap_in) d.disc_diameter = h.disc_diameter_in;
    // The ratio is 1 exactly where the housing's taps give the prototype's Q.
    plan.designed.qe1 *= housing.qe_input / taps.qe_input;
    // The Qs are scaled in place, so a second call on the same plan would apply the ratio twice.
    // With 22 for the housing against 20 for the prototype, a qen of 20 becomes 22.
    plan.designed.qen *= housing.qe_output / taps.qe_output;
    return {};
}

std::string buildability_refusal(const DesignOptions& o, const TolerancePlan& plan)
{
    if (std::optional<ToleranceKind> kind = unbuildable_tolerance(plan.dimensions, o.tolerances))
        return unbuildable_text(*kind, o.tolerances_typed);
    return {};
}

TrialSettings trial_settings(const DesignOptions& o)
{
    TrialSettings s;
    s.trials = o.trials;
    s.seed = o.seed;
    s.threads = o.threads.value_or(cpus_of_affinity_mask());
    s.spec_return_loss_db = o.spec_return_loss_db;
    return s;
}

std::string dimension_name(const Dimension& d)
{
    // A spacing is named by the two rods it separates, so index 2 gives "spacing 2,3".
    const std::string i = std::to_string(d.index);
    switch (d.kind) {
    case DimensionKind::spacing: return "spacing " + i + "," + std::to_string(d.index + 1);
    case DimensionKind::diameter: return "diameter " + i;
    case DimensionKind::length: return "length " + i;
    case DimensionKind::tap_input: return "tap input";
    case DimensionKind::tap_output: break;
    }
    return "tap output";
}

std::string run_tolerance_trials(const DesignOptions& o, const RodsOfDesign& rods,
                                 const HousingRecord& housing, ResponseRecord& r)
{
    if (!o.tolerance) return {};
    if (std::string refusal = taps_refusal(r.taps); !refusal.empty()) return refusal;
    r.tolerance_plan = tolerance_plan(rods.line, rods.rod_length_in, rods.centre_spacing_in,
                                      *r.taps, r.designed_network);
    if (std::string refusal = housing_plan(housing, *r.taps, r.tolerance_plan); !refusal.empty())
        return refusal;
    if (std::string refusal = buildability_refusal(o, r.tolerance_plan); !refusal.empty())
        return refusal;
    r.tolerance = tolerance_results(r.tolerance_plan, o.tolerances, trial_settings(o));
    return {};
}
