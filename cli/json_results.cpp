/*
 * Builds the JSON text of one design. json_results opens the root object and calls one writer
 * after another; all append to the same JsonWriter, so the order of calls is the order of members,
 * and each begin needs its matching end. The values come from the DesignRecord and also from the
 * global design, which must still hold the same design when the text is made. Sections of the root
 * whose step gave no result are left out.
 */
#include "cli/json_results.h"

#include <cmath>

#include <cstdint>
#include <optional>

#include "cli/em_tune_run.h"
#include "cli/json_writer.h"
#include "cli/tolerance_run.h"
#include "design_state.h"
#include "housing/units.h"
#include "synthesis/element_table.h"

namespace {

// Kept apart from key_double because widening changes the decimal: 0.1 held as a single becomes
// about 0.10000000149 as a double. Choose the helper by the type the design stores.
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

// Writes the two neighbouring rods by number, so j = 2 gives [2, 3]. Callers pass the lower rod of
// the pair.
void key_pair(JsonWriter& w, std::string_view key, int j)
{
    json_key(w, key);
    json_begin_array(w, Layout::inline_);
    json_integer(w, j);
    json_integer(w, j + 1);
    json_end_array(w);
}

void key_string(JsonWriter& w, std::string_view key, std::string_view value)
{
    json_key(w, key);
    json_string(w, value);
}

// A value that a topology does not have is null.
void key_optional(JsonWriter& w, std::string_view key, const std::optional<double>& value)
{
    json_key(w, key);
    if (value)
        json_double(w, *value);
    else
        json_null(w);
}

// A length: the key ends in the unit. In inches a single is written as the
// design keeps it; in millimetres every length is converted in double.
std::string length_key(std::string_view base, LengthUnit unit)
{
    // The key differs with the unit, so a reader has to form it from the units member, which is
    // written with the same unit_key.
    std::string key(base);
    key += '_';
    key += unit_key(unit);
    return key;
}

void key_length(JsonWriter& w, std::string_view base, double inches, LengthUnit unit)
{
    key_double(w, length_key(base, unit), in_unit(inches, unit));
}

// Chosen by overload when the argument is a float. In inches it returns before any conversion,
// which keeps the single a single; in millimetres it widens first, so 0.375 in becomes 9.525 mm in
// double arithmetic. Casting an argument to double at a call would change the digits written in
// inches.
void key_length(JsonWriter& w, std::string_view base, float inches, LengthUnit unit)
{
    if (unit == LengthUnit::inch) return key_single(w, length_key(base, unit), inches);
    key_length(w, base, static_cast<double>(inches), unit);
}

void key_optional_length(JsonWriter& w, std::string_view base, const std::optional<double>& inches,
                         LengthUnit unit)
{
    // Only a present value is converted, but the key is written either way, so an absent length
    // appears as null and the member does not vanish.
    std::optional<double> value;
    if (inches) value = in_unit(*inches, unit);
    key_optional(w, length_key(base, unit), value);
}

// A length of the housing: a typed one as typed.
void key_length(JsonWriter& w, std::string_view base, double inches, const ShownLengths& lengths)
{
    // The key's unit is read from lengths, the same object the value is shown by, so the two stay
    // in step.
    key_double(w, length_key(base, lengths.unit), shown_length(inches, lengths));
}

void key_optional_length(JsonWriter& w, std::string_view base, const std::optional<double>& inches,
                         const ShownLengths& lengths)
{
    std::optional<double> value;
    if (inches) value = shown_length(*inches, lengths);
    key_optional(w, length_key(base, lengths.unit), value);
}

std::string_view topology_name(Topology topology)
{
    return topology == Topology::combline ? "combline" : "interdigital";
}

// Also tells which data of the record to read for a pair: combline.pairs for combline, otherwise
// c_over_b and edge_spacings with the global design's spacing.
bool is_combline(const DesignRecord& r) { return r.line.topology == Topology::combline; }

// Repeats what was asked for, before any calculation. The ground spacing and rod diameter appear
// only when dimensions were asked for: in inches as the options' singles, in millimetres as the
// typed doubles, so that a typed 10 is written as 10 and not as a value that went through inches.
void write_inputs(JsonWriter& w, const DesignOptions& o)
{
    json_key(w, "inputs");
    json_begin_object(w);
    key_single(w, "ripple_db", o.ripple_db);
    key_integer(w, "sections", o.sections);
    key_single(w, "f_lower_mhz", o.f_lower);
    key_single(w, "f_upper_mhz", o.f_upper);
    if (o.dimensions && o.units == LengthUnit::inch) {
        key_single(w, "ground_spacing_in", o.ground_spacing);
        key_single(w, "rod_diameter_in", o.rod_diameter);
    } else if (o.dimensions) {
        key_double(w, "ground_spacing_mm", o.ground_typed);
        key_double(w, "rod_diameter_mm", o.diameter_typed);
    }
    // The rods.
    key_string(w, "topology", topology_name(o.topology));
    // The member is there for both topologies, null for interdigital, so the object keeps the same
    // shape.
    key_optional(w, "theta_deg",
                 o.topology == Topology::combline ? std::optional<double>(o.theta_deg)
                                                  : std::nullopt);
    key_string(w, "units", unit_key(o.units));
    json_end_object(w);
}

void write_prototype(JsonWriter& w)
{
    json_key(w, "prototype");
    json_begin_object(w);
    key_single(w, "bw_ratio", design.bw_ratio);
    // The elements run from g0 to g(n + 1), both ends included: 3 sections give five values, and a
    // value's position in the array is its index.
    json_key(w, "g");
    json_begin_array(w, Layout::inline_);
    for (int j = 0; j <= design.sections + 1; ++j)
        json_single(w, element(design.g, j));
    json_end_array(w);
    json_end_object(w);
}

// wide_band holds the bandwidth fraction when there is something to warn of. Otherwise the array
// is written empty, so a reader can loop over it without testing for the key. The condition member
// tells the kinds of entry apart.
void write_band_warnings(JsonWriter& w, const std::optional<double>& wide_band)
{
    json_key(w, "warnings");
    json_begin_array(w);
    if (wide_band) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "condition");
        json_string(w, "ripple_bandwidth");
        key_double(w, "ripple_bandwidth_fraction", *wide_band);
        json_end_object(w);
    }
    json_end_array(w);
}

// The element table's rows, with the band edges its screen forms.
void write_couplings(JsonWriter& w, const std::vector<BandEdges>& row_edges,
                     const std::optional<double>& wide_band)
{
    json_key(w, "couplings");
    json_begin_object(w);
    key_single(w, "f_center_mhz", design.f_center);
    key_single(w, "bandwidth_mhz", design.bandwidth);
    key_single(w, "frac_bw", design.frac_bw);
    write_band_warnings(w, wide_band);
    // One row for each element, so 3 sections give rows 0 to 4.
    json_key(w, "rows");
    json_begin_array(w);
    for (std::int16_t j = 0; j <= design.sections + 1; ++j) {
        json_begin_object(w, Layout::inline_);
        key_integer(w, "j", j);
        key_single(w, "g", element(design.g, j));
        const RowValue row = row_value(j);
        // A row of kind last has no coupling after it and carries only j and g. Its band edges are
        // not looked up either, so row_edges needs no entry for it; for the other rows at() throws
        // if the entry is lacking.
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

// C/B of pair (j, j + 1): the stored single, or the combline layout's double.
void key_c_over_b(JsonWriter& w, const DesignRecord& r, int j)
{
    if (is_combline(r))
        key_double(w, "c_over_b", r.combline.pairs.at(static_cast<std::size_t>(j)).c_over_b);
    else
        key_single(w, "c_over_b", r.c_over_b.at(static_cast<std::size_t>(j)));
}

// Lists the rod thickness finding first, then one entry for each failed pair. With no findings the
// array is still written, empty. Each entry names its condition and carries the value that went
// with it.
void write_warnings(JsonWriter& w, const DesignRecord& r)
{
    const AccuracyFindings& found = r.findings;
    json_key(w, "warnings");
    json_begin_array(w);
    if (found.thickness_failed) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "condition");
        json_string(w, "t_over_b");
        key_single(w, "t_over_b", found.t_over_b);
        json_end_object(w);
    }
    // A failed pair is stored as the number of its lower rod, the same number that indexes the C/B
    // values.
    for (std::int16_t j : found.failed_pairs) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "condition");
        json_string(w, "c_over_b");
        key_pair(w, "pair", j);
        key_c_over_b(w, r, j);
        json_end_object(w);
    }
    json_end_array(w);
}

// A tap that no fraction of the rod reaches is null, as are all four for a
// design without a resonator.
void write_prototype_taps(JsonWriter& w, const DesignRecord& r)
{
    // Both stay empty when the design has no taps, and everything derived from them below then
    // becomes null without further tests.
    std::optional<double> input;
    std::optional<double> output;
    if (r.response.taps) {
        input = r.response.taps->input;
        output = r.response.taps->output;
    }
    // A height is the fraction times the rod length: 0.25 of a 2 in rod is 0.5 in. It is formed in
    // inches and converted only when written.
    auto height = [&](const std::optional<double>& t) {
        return t ? std::optional<double>(*t * r.rod_length_in) : std::nullopt;
    };
    key_optional(w, "tap_fraction_input", input);
    key_optional(w, "tap_fraction_output", output);
    const LengthUnit unit = r.options.units;
    key_optional_length(w, "tap_height_input", height(input), unit);
    key_optional_length(w, "tap_height_output", height(output), unit);
    key_optional(w, "report_tap_ripple_db", r.response.report_tap_ripple_db);
}

// The two topologies keep their spacings in different places and types. Combline values are
// doubles; the others go through the overload for their own type, so singles among them keep their
// digits in inches. Both branches must write the same keys.
void write_pair(JsonWriter& w, const DesignRecord& r, int j)
{
    const LengthUnit unit = r.options.units;
    json_begin_object(w, Layout::inline_);
    key_pair(w, "pair", j);
    key_single(w, "kbw", element(design.scaled_k, j));
    key_c_over_b(w, r, j);
    if (is_combline(r)) {
        const ComblinePair& pair = r.combline.pairs.at(static_cast<std::size_t>(j));
        key_length(w, "centre_spacing", pair.centre_spacing_in, unit);
        key_length(w, "edge_spacing", pair.edge_spacing_in, unit);
    } else {
        key_length(w, "centre_spacing", pair_cell(design.spacing, j, j + 1), unit);
        key_length(w, "edge_spacing", r.edge_spacings.at(static_cast<std::size_t>(j)), unit);
    }
    json_end_object(w);
}

// The report's one tapping point is interdigital; combline rods have a
// loading capacitance instead.
void write_layout(JsonWriter& w, const DesignRecord& r)
{
    const bool combline = is_combline(r);
    json_key(w, "layout");
    json_begin_object(w);
    key_string(w, "topology", topology_name(r.line.topology));
    key_single(w, "b_over_t", design.b_over_t);
    write_warnings(w, r);
    // n sections have n - 1 pairs: 4 give [1, 2], [2, 3] and [3, 4], and a single section leaves
    // the array empty.
    json_key(w, "pairs");
    json_begin_array(w);
    for (int j = 1; j <= design.sections - 1; ++j)
        write_pair(w, r, j);
    json_end_array(w);
    if (combline)
        key_optional(w, "tap_fraction", std::nullopt);
    else
        key_single(w, "tap_fraction", design.tap_fraction);
    const LengthUnit unit = r.options.units;
    key_length(w, "rod_length", r.rod_length_in, unit);
    key_optional(w, "loading_capacitance_pf",
                 combline ? std::optional<double>(r.combline.loading_capacitance_pf)
                          : std::nullopt);
    key_optional_length(w, "tap_height",
                        combline ? std::nullopt : std::optional<double>(r.tap_height_in), unit);
    // Written for both topologies, unlike the report's tap above, and with a value for each end,
    // since the two may differ.
    write_prototype_taps(w, r);
    json_end_object(w);
}

// A tuned housing's rod has the analytic housing's value of each member
// that tuning changes beside it, as analytic_ and the member's name.
void write_housing_rod(JsonWriter& w, const RodPlace& rod, const ShownLengths& lengths,
                       const RodPlace* analytic)
{
    // The pointer to member lets one call read the same member from both rods. The prefix goes on
    // before the unit is added, so the second key is analytic_length followed by the unit, and it
    // stands directly after the tuned value.
    const auto length = [&](std::string_view key, double RodPlace::*member) {
        key_length(w, key, rod.*member, lengths);
        if (analytic != nullptr)
            key_length(w, "analytic_" + std::string(key), analytic->*member, lengths);
    };
    const auto optional_length = [&](std::string_view key,
                                     std::optional<double> RodPlace::*member) {
        key_optional_length(w, key, rod.*member, lengths);
        if (analytic != nullptr)
            key_optional_length(w, "analytic_" + std::string(key), analytic->*member, lengths);
    };
    // For values that are not lengths: nothing is converted, and the key given already names the
    // unit.
    const auto optional = [&](std::string_view key, std::optional<double> RodPlace::*member) {
        key_optional(w, key, rod.*member);
        if (analytic != nullptr) key_optional(w, "analytic_" + std::string(key), analytic->*member);
    };
    json_begin_object(w, Layout::inline_);
    // The rod's number and its grounded wall are written once, with no analytic value beside them.
    key_integer(w, "rod", rod.rod);
    length("x", &RodPlace::x_in);
    key_string(w, "grounded", rod.grounded == Wall::near ? "near" : "far");
    length("length", &RodPlace::length_in);
    optional_length("tap_height", &RodPlace::tap_height_in);
    optional("loading_capacitance_pf", &RodPlace::loading_capacitance_pf);
    optional("capacitance_to_add_pf", &RodPlace::capacitance_to_add_pf);
    optional_length("disc_gap", &RodPlace::disc_gap_in);
    optional("tap_lead_ohms", &RodPlace::tap_lead_ohms);
    optional("tap_susceptance_s", &RodPlace::tap_susceptance_s);
    optional_length("tap_lengthening", &RodPlace::tap_lengthening_in);
    json_end_object(w);
}

// The combline rods' disc: its size, how it was chosen and its bounds.
void write_disc(JsonWriter& w, const Housing& h, const ShownLengths& lengths)
{
    key_length(w, "disc_diameter", h.disc_diameter_in, lengths);
    key_length(w, "disc_thickness", h.disc_thickness_in, lengths);
    // Any choice not named here is written as largest, so a new DiscChoice needs its own branch or
    // it will be reported under the wrong word.
    key_string(w, "disc_choice",
               h.disc_choice == DiscChoice::given      ? "given"
               : h.disc_choice == DiscChoice::rod      ? "rod"
               : h.disc_choice == DiscChoice::enlarged ? "enlarged"
                                                       : "largest");
    key_length(w, "largest_disc", h.largest_disc_in, lengths);
    key_length(w, "min_gap", h.min_gap_in, lengths);
}

// The caller has checked that the housing exists; it is dereferenced here without a test.
void write_housing(JsonWriter& w, const DesignRecord& r)
{
    const Housing& h = *r.housing.housing;
    // Null means the housing is not a tuned one. This one pointer decides whether any analytic_
    // member is written, and whether tuned_by_run holds a number or null.
    const Housing* analytic = r.housing.analytic ? &*r.housing.analytic : nullptr;
    const LengthUnit units = r.options.units;
    const ShownLengths lengths = shown_in(h.shown, units);
    json_key(w, "housing");
    json_begin_object(w);
    key_string(w, "units", unit_key(units));
    // With --em-tune: the run whose dimensions the housing has, or null
    // where no run was fitted and the housing is the analytic one.
    if (r.em && r.em->tune) {
        json_key(w, "tuned_by_run");
        if (analytic != nullptr)
            json_integer(w, r.housing.tuned_run);
        else
            json_null(w);
    }
    key_length(w, "end_wall", h.end_wall_in, lengths);
    key_length(w, "open_gap", h.open_gap_in, lengths);
    key_length(w, "inside_length", h.inside_length_in, lengths);
    if (analytic != nullptr)
        key_length(w, "analytic_inside_length", analytic->inside_length_in, lengths);
    key_length(w, "inside_width", h.inside_width_in, lengths);
    key_length(w, "inside_height", h.inside_height_in, lengths);
    key_length(w, "rod_length", h.rod_length_in, lengths);
    key_optional_length(w, "rod_length_corrected", h.rod_length_corrected_in, lengths);
    key_optional(w, "open_end_capacitance_pf", h.open_end_capacitance_pf);
    const bool lead = h.tap_lead_diameter_in.has_value();
    key_optional_length(w, "tap_lead_diameter", h.tap_lead_diameter_in, lengths);
    // The housing keeps the lead's length and the connector hole as plain numbers, which say
    // nothing when there is no lead. They are wrapped here so that they become null together with
    // the lead's diameter.
    key_optional_length(w, "tap_lead_length",
                        lead ? std::optional<double>(h.tap_lead_length_in) : std::nullopt, lengths);
    key_optional_length(w, "connector_hole_diameter",
                        lead ? std::optional<double>(h.connector_hole_diameter_in) : std::nullopt,
                        lengths);
    // The first rod speaks for all of them: a loading capacitance or a disc gap on it brings in
    // the disc members. front() needs at least one rod in the housing.
    if (h.rods.front().loading_capacitance_pf || h.rods.front().disc_gap_in)
        write_disc(w, h, lengths);
    // Tuned and analytic rods are matched by position, not by their rod number, so both housings
    // must list them in the same order. at() throws if the analytic one has fewer.
    json_key(w, "rods");
    json_begin_array(w);
    for (std::size_t i = 0; i < h.rods.size(); ++i)
        write_housing_rod(w, h.rods[i], lengths,
                          analytic != nullptr ? &analytic->rods.at(i) : nullptr);
    json_end_array(w);
    json_end_object(w);
}

// Shared by the response, as_built and after objects, so a member added or renamed here changes
// all three.
void key_summary(JsonWriter& w, std::string_view key, const ResponseSummary& s)
{
    json_key(w, key);
    json_begin_object(w);
    key_double(w, "qu", s.qu);
    json_key(w, "qu_estimated");
    json_bool(w, s.qu_estimated);
    key_double(w, "loss_at_center_db", s.loss_at_center_db);
    key_double(w, "ripple_db", s.ripple_db);
    key_double(w, "min_return_loss_db", s.min_return_loss_db);
    key_double(w, "f_3db_lower_mhz", s.f_3db_lower_mhz);
    key_double(w, "f_3db_upper_mhz", s.f_3db_upper_mhz);
    key_double(w, "group_delay_center_ns", s.group_delay_center_ns);
    key_double(w, "spurious_passband_mhz", s.spurious_passband_mhz);
    json_key(w, "rejection");
    json_begin_array(w);
    for (const Rejection& reject : s.rejection) {
        json_begin_object(w, Layout::inline_);
        key_double(w, "f_mhz", reject.f_mhz);
        key_double(w, "attenuation_db", reject.attenuation_db);
        json_end_object(w);
    }
    json_end_array(w);
    json_end_object(w);
}

void write_tuning(JsonWriter& w, const std::vector<TuningStep>& table)
{
    json_key(w, "tuning");
    json_begin_array(w);
    for (const TuningStep& step : table) {
        json_begin_object(w, Layout::inline_);
        key_integer(w, "resonators", step.resonators);
        key_double(w, "s11_group_delay_ns", step.s11_group_delay_ns);
        json_end_object(w);
    }
    json_end_array(w);
}

// The three values have no names in the text; their order, 5th, 50th and 95th percentile, is part
// of the format.
void key_percentiles(JsonWriter& w, std::string_view key, const Percentiles& p)
{
    json_key(w, key);
    json_begin_array(w, Layout::inline_);
    json_double(w, p.p5);
    json_double(w, p.p50);
    json_double(w, p.p95);
    json_end_array(w);
}

void write_tolerance(JsonWriter& w, const DesignOptions& o, const ToleranceResults& r)
{
    json_key(w, "tolerance");
    json_begin_object(w);
    key_integer(w, "trials", o.trials);
    key_integer(w, "seed", static_cast<long>(o.seed));
    json_key(w, "tolerances");
    json_begin_object(w, Layout::inline_);
    // As typed, in the unit of the dimensions.
    const Tolerances& typed = o.tolerances_typed;
    key_double(w, length_key("spacing", o.units), typed.spacing);
    key_double(w, length_key("diameter", o.units), typed.diameter);
    key_double(w, length_key("length", o.units), typed.length);
    key_double(w, length_key("tap", o.units), typed.tap);
    json_end_object(w);
    json_key(w, "percentiles");
    json_begin_object(w);
    key_percentiles(w, "ripple_db", r.ripple_db);
    key_percentiles(w, "min_return_loss_db", r.min_return_loss_db);
    key_percentiles(w, "centre_shift_mhz", r.centre_shift_mhz);
    key_percentiles(w, "bandwidth_3db_mhz", r.bandwidth_3db_mhz);
    json_end_object(w);
    key_optional(w, "yield", r.yield);
    json_key(w, "sensitivity");
    json_begin_array(w);
    for (const Sensitivity& row : r.sensitivity) {
        json_begin_object(w, Layout::inline_);
        json_key(w, "dimension");
        json_string(w, dimension_name(row.dimension));
        key_double(w, "min_return_loss_change_db", row.min_return_loss_change_db);
        json_end_object(w);
    }
    json_end_array(w);
    json_key(w, "tuning_range_mhz");
    json_begin_array(w, Layout::inline_);
    for (double range : r.tuning_range_mhz)
        json_double(w, range);
    json_end_array(w);
    json_end_object(w);
}

// A response without a passband in the sweep has no 3 dB points, centre
// or bandwidth: those are null and no_passband says why.
void key_em_summary(JsonWriter& w, std::string_view key, double f_3db_lower, double f_3db_upper,
                    double ripple_db, double min_return_loss_db,
                    const std::string* no_passband = nullptr)
{
    json_key(w, key);
    json_begin_object(w, Layout::inline_);
    // Three cases: no pointer leaves the no_passband member out, an empty string writes it as
    // null, and a reason writes the reason and turns the four frequency values into null. The
    // ripple and return loss are written in each case.
    const bool none = no_passband != nullptr && !no_passband->empty();
    auto unless_none = [&](double v) { return none ? std::nullopt : std::optional<double>(v); };
    // The centre is the geometric mean of the 3 dB points: 900 and 1600 MHz give 1200, not 1250,
    // with a bandwidth of 700. The formula is worked out even without a passband, but its result
    // is then dropped.
    key_optional(w, "centre_mhz", unless_none(std::sqrt(f_3db_lower * f_3db_upper)));
    key_optional(w, "bandwidth_3db_mhz", unless_none(f_3db_upper - f_3db_lower));
    key_optional(w, "f_3db_lower_mhz", unless_none(f_3db_lower));
    key_optional(w, "f_3db_upper_mhz", unless_none(f_3db_upper));
    key_double(w, "ripple_db", ripple_db);
    key_double(w, "min_return_loss_db", min_return_loss_db);
    if (no_passband != nullptr) {
        json_key(w, "no_passband");
        if (none)
            json_string(w, *no_passband);
        else
            json_null(w);
    }
    json_end_object(w);
}

// Declared ahead because write_em calls it before the helpers it is built from are defined.
void write_extraction_members(JsonWriter& w, const MeasuredCheck& m, LengthUnit unit,
                              bool combline);

// How the housing's run ended: its energy's full fall, the step limit, or
// early and carried on by the fit of its ring-down.
const char* run_end_word(const EmResult& e)
{
    // Tested first, so that a run that was carried on reads as extended whatever its own end was;
    // early is left for a run without an extension.
    if (e.extension) return "extended";
    if (e.run.end == RunEnd::early) return "early";
    return e.run.end == RunEnd::energy ? "energy" : "step limit";
}

void write_em(JsonWriter& w, const DesignRecord& r)
{
    const EmRecord& em = *r.em;
    const EmResult& e = em.result;
    json_key(w, "em");
    json_begin_object(w);
    json_key(w, "dir");
    json_string(w, r.options.em_dir);
    key_integer(w, "cells_across_rod", em.cells_across_rod);
    key_integer(w, "threads", em.threads);
    // Fixed to inches, whatever unit the design uses, which is why the key is spelled out and not
    // formed by length_key.
    key_double(w, "rod_length_in", em.rod_length_in);
    json_key(w, "end_corrected");
    json_bool(w, r.options.end_correction);
    key_double(w, "slow_wave_factor", e.slow_wave);
    key_integer(w, "cells", e.cells);
    key_integer(w, "time_steps", e.run.steps);
    key_integer(w, "calibration_time_steps", e.calibration.steps);
    json_key(w, "end");
    json_string(w, run_end_word(e));
    key_double(w, "energy_db", e.run.energy_db);
    if (e.extension) {
        // The extension keeps its times in seconds and the text gives nanoseconds, so 2.5e-8 is
        // written as 25.
        const EmExtension& x = *e.extension;
        json_key(w, "extension");
        json_begin_object(w, Layout::inline_);
        key_integer(w, "terms", x.terms);
        key_double(w, "held_out_error", x.held_out_error);
        key_double(w, "fitted_from_ns", x.fitted_from_s * 1e9);
        key_double(w, "fitted_to_ns", x.fitted_to_s * 1e9);
        key_double(w, "fall_db", x.fall_db);
        key_double(w, "run_end_ns", x.run_end_s * 1e9);
        key_double(w, "extended_to_ns", x.extended_to_s * 1e9);
        json_end_object(w);
    } else if (!e.early_end_refusal.empty()) {
        // Written only when there is no extension and a refusal was recorded. Otherwise neither
        // this member nor extension appears, not even as null.
        json_key(w, "early_end_refused");
        json_string(w, e.early_end_refusal);
    }
    // The time of both runs together, the calibration's and the housing's.
    key_double(w, "wall_time_s", e.calibration.wall_s + e.run.wall_s);
    const EmSummary& s = e.summary;
    // Handing over the address of the reason makes the no_passband member appear here; the
    // circuit's summary below passes none and so does not have it.
    key_em_summary(w, "full_wave", s.f_3db_lower_mhz, s.f_3db_upper_mhz, s.ripple_db,
                   s.min_return_loss_db, &s.no_passband);
    const ResponseSummary& c = em.circuit;
    key_em_summary(w, "circuit", c.f_3db_lower_mhz, c.f_3db_upper_mhz, c.ripple_db,
                   c.min_return_loss_db);
    // Called while the em object is still open, so what it writes becomes part of that object.
    if (em.tune) write_em_tune(w, r);
    if (em.extraction) {
        json_key(w, "extraction");
        // write_extraction_members writes bare members without braces, so the object around them
        // has to be opened and closed here.
        json_begin_object(w);
        write_extraction_members(w, *em.extraction, r.options.units, is_combline(r));
        json_end_object(w);
    }
    json_end_object(w);
}

// A change advised only where the chain fits: otherwise null.
void key_change(JsonWriter& w, std::string_view base, const std::optional<double>& inches,
                LengthUnit unit, bool advised)
{
    // The key stays even when the advice is withheld, so null covers both a chain that does not
    // fit and a change that was not found.
    key_optional_length(w, base, advised ? inches : std::nullopt, unit);
}

void key_pair_of(JsonWriter& w, std::string_view key, double first, double second)
{
    json_key(w, key);
    json_begin_array(w, Layout::inline_);
    json_double(w, first);
    json_double(w, second);
    json_end_array(w);
}

void write_resonator_changes(JsonWriter& w, const MeasuredCheck& m, LengthUnit unit, bool combline)
{
    // Only the advice depends on the fit. The frequencies and their offsets are written even when
    // the chain does not fit, so they should be read together with the fits member.
    const bool advised = m.fit.fits;
    json_key(w, "resonators");
    json_begin_array(w);
    for (const ResonatorChange& c : m.changes.resonators) {
        json_begin_object(w, Layout::inline_);
        key_integer(w, "rod", c.rod);
        key_double(w, "f_mhz", c.f_mhz);
        key_double(w, "design_f_mhz", c.design_f_mhz);
        key_double(w, "offset_mhz", c.offset_mhz);
        key_change(w, "length_change", c.length_change_in, unit, advised);
        // For interdigital rods these two members are left out altogether and not set to null.
        if (combline) {
            key_optional(w, "capacitance_change_pf",
                         advised ? c.capacitance_change_pf : std::nullopt);
            key_change(w, "disc_gap", c.disc_gap_in, unit, advised);
        }
        json_end_object(w);
    }
    json_end_array(w);
}

void write_coupling_changes(JsonWriter& w, const MeasuredCheck& m, LengthUnit unit)
{
    json_key(w, "couplings");
    json_begin_array(w);
    for (const CouplingChange& c : m.changes.couplings) {
        json_begin_object(w, Layout::inline_);
        // c.pair is the lower rod's number, so 1 stands for the coupling of rods 1 and 2.
        key_pair(w, "pair", c.pair);
        key_double(w, "k", c.k);
        key_double(w, "design_k", c.design_k);
        key_double(w, "ratio", c.ratio);
        key_change(w, "spacing_change", c.spacing_change_in, unit, m.fit.fits);
        json_end_object(w);
    }
    json_end_array(w);
}

void write_external_q(JsonWriter& w, const MeasuredCheck& m, LengthUnit unit)
{
    // The Q found at each end and the design's are written in any case; the tap changes are
    // subject to the fit, like the other advice.
    const DimensionChanges& c = m.changes;
    json_key(w, "external_q");
    json_begin_object(w);
    key_double(w, "input", c.qe_input);
    key_double(w, "output", c.qe_output);
    key_double(w, "design_input", c.design_qe_input);
    key_double(w, "design_output", c.design_qe_output);
    key_change(w, "tap_change_input", c.tap_change_input_in, unit, m.fit.fits);
    key_change(w, "tap_change_output", c.tap_change_output_in, unit, m.fit.fits);
    json_end_object(w);
}

// The chain fitted to a response and what it asks to change, the members
// of --measured's and of the full-wave check's extraction alike.
void write_extraction_members(JsonWriter& w, const MeasuredCheck& m, LengthUnit unit, bool combline)
{
    // The caller must have an object open: these members go straight into it, which lets
    // write_measured place them beside its file name.
    const CouplingFit& fit = m.fit;
    key_integer(w, "points_used", fit.points_used);
    key_pair_of(w, "window_mhz", fit.window_lower_mhz, fit.window_upper_mhz);
    json_key(w, "s22_used");
    json_bool(w, fit.s22_used);
    write_resonator_changes(w, m, unit, combline);
    write_coupling_changes(w, m, unit);
    write_external_q(w, m, unit);
    // null: no loss found.
    json_key(w, "qu");
    // Zero or less stands for no loss found and must not be written as a Q.
    if (fit.qu > 0)
        json_double(w, fit.qu);
    else
        json_null(w);
    // Index 0 comes first in both pairs, so the delay and the phase at the same position belong to
    // the same port.
    key_pair_of(w, "port_delay_ns", fit.port_delay_ns[0], fit.port_delay_ns[1]);
    key_pair_of(w, "port_phase_deg", fit.port_phase_deg[0], fit.port_phase_deg[1]);
    json_key(w, "fit");
    json_begin_object(w, Layout::inline_);
    key_double(w, "max_db", fit.max_db);
    key_double(w, "rms_db", fit.rms_db);
    json_key(w, "fits");
    json_bool(w, fit.fits);
    // A reason is given only for a chain that does not fit; otherwise it is null, whatever
    // fit.reason holds.
    json_key(w, "reason");
    if (fit.fits)
        json_null(w);
    else
        json_string(w, fit.reason);
    json_key(w, "model");
    // Any model other than as_built and lines is written as lumped, so a new FitModel needs its
    // own branch.
    json_string(w, fit.model == FitModel::as_built ? "as_built"
                   : fit.model == FitModel::lines  ? "lines"
                                                   : "lumped");
    json_end_object(w);
    // Written as null when there is no response after the changes, so the member is there in both
    // cases.
    if (m.after) {
        key_summary(w, "after", *m.after);
    } else {
        json_key(w, "after");
        json_null(w);
    }
}

void write_measured(JsonWriter& w, const DesignRecord& r)
{
    const MeasuredRecord& m = *r.measured;
    json_key(w, "measured");
    json_begin_object(w);
    key_string(w, "file", m.file);
    write_extraction_members(w, m.check, r.options.units, is_combline(r));
    json_end_object(w);
}

} // namespace

std::string json_results(const DesignRecord& record)
{
    // Holds the whole text until it is returned. With 3 sections 4096 + 256 * 3 = 4864 characters
    // are reserved; a longer text still works, at the price of another allocation.
    JsonWriter w;
    // About 200 characters a section: one allocation for the whole text.
    w.text.reserve(4096 + 256 * static_cast<std::size_t>(design.sections));
    json_begin_object(w);
    json_key(w, "program");
    json_string(w, "zobran");
    json_key(w, "version");
    json_string(w, ZOBRAN_VERSION);
    key_integer(w, "format_version", json_format_version);
    // These three are written for every design. The sections after them each depend on a step
    // having been asked for or having given a result, so a reader must expect their keys to be
    // absent.
    write_inputs(w, record.options);
    write_prototype(w);
    write_couplings(w, record.row_edges, record.wide_band);
    if (record.options.dimensions) write_layout(w, record);
    // Reads the housing as it stands at this moment, so any tuning that replaces it has to be
    // finished before the text is made.
    if (record.housing.housing) write_housing(w, record);
    const ResponseRecord& response = record.response;
    if (response.designed) key_summary(w, "response", *response.designed);
    if (response.as_built) key_summary(w, "as_built", *response.as_built);
    if (record.measured) write_measured(w, record);
    if (!response.tuning.empty()) write_tuning(w, response.tuning);
    if (response.tolerance) write_tolerance(w, record.options, *response.tolerance);
    if (record.em) write_em(w, record);
    json_end_object(w);
    return w.text;
}
