/*
 * Turns a completed design into the inputs of the housing calculation, runs it, and later renders
 * the result as SVG and DXF text. run_housing_steps gathers those inputs from the options, the
 * record and the global design, and keeps the housing in the record beside the external Q values
 * it was built for. draw_housing reads that stored housing back, so it has to run afterwards.
 * Typed lengths become inches on the way in, but their typed values travel along for display.
 */
#include "cli/housing_run.h"

#include "cli/design_run.h"
#include "cli/dxf_program.h"
#include "design_state.h"
#include "housing/drawing.h"

namespace {

// A length that was not typed stays absent instead of becoming zero, so the housing's design can
// still tell the two apart.
std::optional<double> in_inches(const std::optional<double>& typed, LengthUnit unit)
{
    if (!typed) return std::nullopt;
    return inches_from(*typed, unit);
}

// The external Q each end's tap gives: the prototype's, or the report's
// one tapping point on a rod without the wall, which the wall then moves.
void set_external_q(const DesignRecord& r, HousingInputs& in)
{
    // No test before the dereference: run_housing_steps returns early when the record has no taps.
    const PrototypeTaps& taps = *r.response.taps;
    in.qe_input = taps.qe_input;
    in.qe_output = taps.qe_output;
    if (r.options.tap != TapChoice::report) return;
    // The rod's impedance comes from the ratio of ground spacing to diameter, so in must already
    // hold both, and the line. Spacing 1.0 and diameter 0.4 give the ratio 2.5.
    const double z0 = rod_impedance_ohms(in.ground_spacing_in / in.rod_diameter_in);
    in.qe_input = tap_external_q(in.line, z0, static_cast<double>(design.tap_fraction));
    in.qe_output = in.qe_input;
}

// Needs a record with taps, for set_external_q. The centre spacings are pushed in pair order, so
// pair (1, 2) lands at index 0 of the inputs though it is entry 1 of combline.pairs.
HousingInputs housing_inputs(const DesignRecord& r)
{
    const DesignOptions& o = r.options;
    HousingInputs in;
    in.line = r.line;
    in.ground_spacing_in = static_cast<double>(design.ground_spacing);
    in.rod_diameter_in = static_cast<double>(design.rod_diameter);
    in.f_center_mhz = static_cast<double>(design.f_center);
    // Combline spacings are the layout's doubles; interdigital ones the
    // report's singles.
    for (int j = 1; j <= design.sections - 1; ++j)
        in.centre_spacings_in.push_back(
            r.line.topology == Topology::combline
                ? r.combline.pairs.at(static_cast<std::size_t>(j)).centre_spacing_in
                : static_cast<double>(pair_cell(design.spacing, j, j + 1)));
    in.end_wall_in = in_inches(o.end_wall, o.units);
    in.open_gap_in = in_inches(o.open_gap, o.units);
    in.disc_diameter_in = in_inches(o.disc, o.units);
    in.min_gap_in = in_inches(o.min_gap, o.units);
    in.end_correction = o.end_correction;
    // The default lead where it fits: thinner than the rod it ends on and
    // than half the planes' spacing; rods thinner still are tapped at a point.
    if (o.tap_lead)
        in.tap_lead_diameter_in = inches_from(*o.tap_lead, o.units);
    else if (default_tap_lead_in < in.rod_diameter_in &&
             default_tap_lead_in < in.ground_spacing_in / 2)
        in.tap_lead_diameter_in = default_tap_lead_in;
    // Has to follow the assignments above: it reads the line, the ground spacing and the rod
    // diameter from in.
    set_external_q(r, in);
    in.shown.unit = o.units;
    // Each typed length is registered with its inches, so that 10 mm can be shown as 10 and not as
    // a value converted there and back.
    add_typed_length(in.shown, in.ground_spacing_in, o.ground_typed);
    add_typed_length(in.shown, in.rod_diameter_in, o.diameter_typed);
    for (const auto& [inches, typed] :
         {std::pair{in.end_wall_in, o.end_wall}, std::pair{in.open_gap_in, o.open_gap},
          std::pair{in.disc_diameter_in, o.disc}})
        if (typed) add_typed_length(in.shown, *inches, *typed);
    // The default lead is not registered, as nobody typed it. With o.tap_lead set, the branch
    // above has filled the diameter dereferenced here.
    if (o.tap_lead) add_typed_length(in.shown, *in.tap_lead_diameter_in, *o.tap_lead);
    return in;
}

} // namespace

void run_housing_steps(DesignRecord& record)
{
    const DesignOptions& o = record.options;
    // Without dimensions or taps the record's housing stays empty, which is what draw_housing and
    // the JSON results test for.
    if (!o.dimensions || !record.response.taps) return;
    const HousingInputs in = housing_inputs(record);
    record.housing.housing.emplace(design_housing(in));
    // Copied from the inputs, so they are the values the housing was designed for, with the
    // report's tap already applied.
    record.housing.qe_input = in.qe_input;
    record.housing.qe_output = in.qe_output;
}

void draw_housing(DesignRecord& record)
{
    const DesignOptions& o = record.options;
    // Both texts stay empty when there is no housing, even if a path for them was given.
    if (!record.housing.housing) return;
    const Housing& h = *record.housing.housing;
    DrawingTitle title{o.ripple_db, o.sections, o.f_lower, o.f_upper, record.line, ZOBRAN_VERSION};
    title.tuned_run = record.housing.tuned_run;
    if (!o.drawing_path.empty()) record.housing.drawing = housing_svg(h, title, o.units);
    if (!o.dxf_path.empty()) record.housing.dxf = dxf_text(h, title, o.units);
}
