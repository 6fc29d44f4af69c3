/*
 * Turns a finished design and its housing into the inputs of an extraction, and runs that
 * extraction on a measured Touchstone file. run_measured_steps reads the file first, then calls
 * change_inputs and extraction_of, and stores the outcome in the record. The band edges, ground
 * spacing and rod diameter come from `design` rather than from the record passed in, so the two
 * must describe the same filter when these functions run.
 */
#include "cli/measured_run.h"

#include "cli/design_run.h"
#include "design_state.h"
#include "extract/touchstone_read.h"

std::optional<ChangeInputs> change_inputs(const DesignRecord& r)
{
    const std::optional<Housing>& housing = r.housing.housing;
    if (!housing || housing->rods.empty()) return std::nullopt;
    const Housing& h = *housing;
    const RodPlace& first = h.rods.front();
    const RodPlace& last = h.rods.back();
    // Both heights are dereferenced further down, directly and in feed_of, so a missing one has to
    // end the function here.
    if (!first.tap_height_in || !last.tap_height_in) return std::nullopt;
    ChangeInputs in;
    TolerancePlan& plan = in.plan;
    plan.designed = designed_network(0);
    plan.f_lower_mhz = design.f_lower;
    plan.f_upper_mhz = design.f_upper;
    FilterDimensions& d = plan.dimensions;
    d.line = r.line;
    d.ground_spacing = design.ground_spacing;
    d.rod_diameter = design.rod_diameter;
    // Starts at 1 because n rods have n - 1 spacings: rods at 0.5, 1.2 and 2.0 give 0.7 and 0.8.
    for (std::size_t i = 1; i < h.rods.size(); ++i)
        d.centre_spacing.push_back(h.rods[i].x_in - h.rods[i - 1].x_in);
    d.rod_length = r.rod_length_in;
    d.corrected_length = h.rod_length_corrected_in;
    d.tap_height_input = *first.tap_height_in;
    d.tap_height_output = *last.tap_height_in;
    auto feed_of = [&](const RodPlace& rod) {
        FitRequest::Feed feed;
        feed.tap_height_in = *rod.tap_height_in;
        feed.rod_length_in = rod.length_in;
        if (h.tap_lead_diameter_in && rod.tap_lead_ohms) {
            feed.lead_ohms = *rod.tap_lead_ohms;
            feed.lead_length_in = h.tap_lead_length_in;
        }
        return feed;
    };
    in.feeds = std::array<FitRequest::Feed, 2>{feed_of(first), feed_of(last)};
    if (r.line.topology == Topology::combline) {
        for (std::size_t i = 0; i < h.rods.size(); ++i) {
            const bool end = i == 0 || i + 1 == h.rods.size();
            in.rod_impedance_ohms.push_back(end ? h.end_rod_impedance_ohms : h.rod_impedance_ohms);
            // A rod without a disc gap still gets an entry, an empty one, so that index i means
            // the same rod in both lists.
            in.loading_pf.push_back(h.rods[i].disc_gap_in ? h.rods[i].loading_capacitance_pf
                                                          : std::nullopt);
        }
        in.disc_diameter_in = h.disc_diameter_in;
    }
    return in;
}

MeasuredCheck extraction_of(const MeasuredResponse& response, const ChangeInputs& inputs,
                            const RodLine& line)
{
    MeasuredCheck check = check_measured(response, inputs, design.f_lower, design.f_upper);
    if (check.after)
        check.after->spurious_passband_mhz = spurious_passband_mhz(line, design.f_center);
    return check;
}

std::string run_measured_steps(DesignRecord& r)
{
    const std::string& path = r.options.measured_path;
    if (path.empty()) return {};
    TouchstoneReading reading = read_touchstone_file(path);
    if (!reading.read) return "--measured: " + reading.refusal;
    const std::optional<ChangeInputs> inputs = change_inputs(r);
    if (!inputs)
        return "--measured needs a tap on each end rod, and the external Q puts one beyond the "
               "open end";
    // Created only past the refusals, so a refused run adds no record.
    MeasuredRecord& m = r.measured.emplace();
    m.file = path;
    m.response = std::move(reading.response);
    m.check = extraction_of(m.response, *inputs, r.line);
    return {};
}
