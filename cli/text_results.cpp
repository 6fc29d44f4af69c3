/*
 * Prints a completed DesignRecord as rows of text. print_results_after_report goes through the
 * record in a fixed order, from the rods and housing over the responses, tuning and tolerances to
 * the measured filter and the full-wave check, and prints a section only where its part of the
 * record is filled. The section printers build rows as strings, pad them to fixed columns and pass
 * them to print_text. Section counts, scaled couplings and the tapping fraction come from the
 * global `design`, which must still hold the design the record was made from.
 * print_spacing_report_in_mm is a separate entry that reads only `design`.
 */
#include "cli/text_results.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cli/em_tune_run.h"
#include "cli/tolerance_run.h"
#include "console/number_format.h"
#include "console/output.h"
#include "design_state.h"
#include "housing/units.h"
#include "layout/spacing_report.h"
#include "response/shortest_number.h"

namespace {

// The tap as a fraction of the rod and as a height: a fraction of 0.25 on a rod 3 inches long
// gives 0.2500 and the text of 0.75 inch. The length comes in inches whatever the unit shown.
// Where no tap exists, the Qe that could not be reached is named instead.
std::string tap_text(const std::optional<double>& fraction, double external_q, double length,
                     LengthUnit unit)
{
    if (!fraction) return "none reaches Qe " + fixed_text(external_q, 2);
    return fixed_text(*fraction, 4) + " ( " + length_text(*fraction * length, unit) + " )";
}

void print_prototype_taps(const DesignRecord& r)
{
    // The taps are there only when the dimensions were given and the design has a resonator;
    // without them nothing is printed.
    if (!r.response.taps) return;
    // Which tap to build, in words: the report's single tap loads both
    // ends alike, the prototype's taps give the designed response.
    const PrototypeTaps& taps = *r.response.taps;
    const LengthUnit unit = r.options.units;
    print_text("Taps to build for the designed response:", Eol::yes);
    print_text("  input " + tap_text(taps.input, taps.qe_input, r.rod_length_in, unit) +
                   ", output " + tap_text(taps.output, taps.qe_output, r.rod_length_in, unit),
               Eol::yes);
}

void print_lengths(const DesignRecord& r)
{
    const LengthUnit unit = r.options.units;
    print_text("Rod length ( a quarter wave in air ) is " + length_text(r.rod_length_in, unit),
               Eol::yes);
    print_text("Tap height on rods 1 and " + free_format(design.sections) + " is " +
                   length_text(r.tap_height_in, unit) + " from the grounded end",
               Eol::yes);
    print_prototype_taps(r);
    // This ripple belongs to the single tap height printed first, not to the two prototype taps
    // just above it, hence the wording of the row.
    if (r.response.report_tap_ripple_db)
        print_text("At the tap height above, as built, the ripple over the band is " +
                       fixed_text(*r.response.report_tap_ripple_db, 4) + " dB",
                   Eol::yes);
}

std::string right_aligned(const std::string& text, std::size_t width)
{
    // The comparison comes before the subtraction because the sizes are unsigned: a text wider
    // than its column would otherwise ask for a huge number of blanks. Such a text is returned
    // whole and pushes the rest of the row to the right.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The report's heading, its spacings' columns saying mm where they are.
void print_spacing_heading(LengthUnit unit)
{
    // The millimetre heading is written out here, so it has to be kept in step with the columns
    // that print_spacing_row lays out.
    if (unit == LengthUnit::inch)
        print_text(spacing_report_columns, Eol::yes);
    else
        print_text("  j,j+1      kBW(j,j+1)         C-L Spacing mm   E-E Spacing mm", Eol::yes);
    end_line();
}

// A row of the report: in inches the screens' columns, in millimetres the
// scaled coupling in its column and the spacings converted.
void print_spacing_row(int j, float scaled, double centre_line_in, double edge_in, LengthUnit unit)
{
    print_pair_columns(static_cast<float>(j));
    if (unit == LengthUnit::inch)
        return print_spacing_values(
            {scaled, static_cast<float>(centre_line_in), static_cast<float>(edge_in)});
    // Only the coupling goes through the screens' template, and the line is left open. The two
    // spacings follow as text: 7 columns, 11 blanks and 7 columns.
    print_template(spacing_columns, {scaled}, Eol::no);
    print_text(right_aligned(length_digits(centre_line_in, unit), 7) + std::string(11, ' ') +
                   right_aligned(length_digits(edge_in, unit, true), 7),
               Eol::yes);
}

// The combline rods: the spacing report in the screens' columns below a
// heading of its own, then the rods' length and loading capacitance. The
// interdigital tapping point is not theirs; the prototype's taps are.
void print_combline_report(const DesignRecord& r)
{
    const std::string theta = shortest_text(r.options.theta_deg);
    const LengthUnit unit = r.options.units;
    print_text("Combline rods, theta0 = " + theta + " degrees at the centre frequency", Eol::yes);
    print_spacing_heading(unit);
    // A design of n sections has n - 1 pairs, so a single rod prints the heading and no row. The
    // pairs are indexed by j itself, counted from 1, unlike centre_spacing_in of RodsOfDesign,
    // which holds pair j at j - 1.
    for (int j = 1; j <= design.sections - 1; ++j) {
        const ComblinePair& pair = r.combline.pairs.at(static_cast<std::size_t>(j));
        print_spacing_row(j, element(design.scaled_k, j), pair.centre_spacing_in,
                          pair.edge_spacing_in, unit);
    }
    end_line();
    print_text("Rod length ( " + theta + " degrees in air ) is " +
                   length_text(r.rod_length_in, unit),
               Eol::yes);
    print_text("Loading capacitance on each rod " +
                   fixed_text(r.combline.loading_capacitance_pf, 4) +
                   " pF ( first order: tuning finishes it )",
               Eol::yes);
    print_prototype_taps(r);
}

// The value starts at column 36. resize pads a short name but also cuts a long one, so with the
// two leading blanks a name has room for 34 characters, and needs to be shorter still to keep a
// blank before the value. "Smallest return loss in the band" has 32 and leaves two blanks.
void print_row(const std::string& name, const std::string& value)
{
    std::string row = "  " + name;
    row.resize(36, ' ');
    print_text(row + value, Eol::yes);
}

// Pads like print_row but never cuts: at least one blank follows the text. A text of 14 characters
// in a column of 14 becomes 15 long. Where the whole row so far is passed in, the width is an
// absolute position, and a small overrun is taken up by the next padding.
std::string column(std::string text, std::size_t width)
{
    text.resize(std::max(width, text.size() + 1), ' ');
    return text;
}

// A dash stands for a length that could not be given, so a row keeps its columns.
std::string optional_length(const std::optional<double>& inches, const ShownLengths& lengths,
                            bool is_gap)
{
    return inches ? length_text(*inches, lengths, is_gap) : "-";
}

std::string optional_pf(const std::optional<double>& pf) { return pf ? fixed_text(*pf, 3) : "-"; }

// A rod's row. A tuned housing's rods have their length beside, and under
// each the analytic housing's row of the rod, marked so in the grounded
// column.
void print_rod_row(const RodPlace& rod, const ShownLengths& lengths, bool combline, bool tuned,
                   bool analytic_row)
{
    const std::string number = analytic_row ? "" : std::to_string(rod.rod);
    // The number is right-aligned in 5 columns and must not be longer, as the subtraction is
    // unsigned. With the widths of 14 and 10 below, the fields start at columns 7, 21 and 31,
    // where print_rod_rows puts their headings.
    std::string row = std::string(5 - number.size(), ' ') + number + "  ";
    row += column(length_text(rod.x_in, lengths), 14);
    row += column(analytic_row ? "analytic" : rod.grounded == Wall::near ? "near" : "far", 10);
    row += optional_length(rod.tap_height_in, lengths, false);
    // Combline rows carry the rod's length in any case, so only interdigital rods need this extra
    // column when tuned.
    if (tuned && !combline) row = column(row, 45) + length_text(rod.length_in, lengths);
    if (combline) {
        const std::string length = length_text(rod.length_in, lengths);
        const std::string pf = optional_pf(rod.loading_capacitance_pf);
        const std::string gap = optional_length(rod.disc_gap_in, lengths, true);
        // The length starts at column 45, the capacitance at 59 and the gap at 69, matching the
        // heading in print_rod_rows. Changing one of these widths means changing the heading with
        // it.
        std::string wide = column(row, 45);
        wide += length;
        wide = column(wide, 59);
        wide += pf;
        wide = column(wide, 69);
        wide += gap;
        // The rods of a design near 1 MHz run past the columns: then one
        // blank parts the values, so that the row keeps to 80.
        if (wide.size() > 80) {
            // Starts again from the row without its combline values, since the padding is already
            // inside `wide`. The fields up to the tap height keep their columns; only what follows
            // column 45 closes up.
            wide = column(row, 45);
            wide.append(length).append(" ").append(pf).append(" ").append(gap);
        }
        row = wide;
    }
    print_text(row, Eol::yes);
}

void print_rod_rows(const Housing& h, const ShownLengths& lengths, bool combline,
                    const Housing* analytic)
{
    std::string heading = "  rod  centre x      grounded  tap height";
    if (combline) heading = column(heading, 45) + "length        C load pF disc gap";
    if (analytic != nullptr && !combline) heading = column(heading, 45) + "length";
    print_text(heading, Eol::yes);
    // A housing to compare with is what marks this one as tuned. Its rods are taken by the same
    // index, and at() throws if it has fewer of them.
    const bool tuned = analytic != nullptr;
    for (std::size_t i = 0; i < h.rods.size(); ++i) {
        print_rod_row(h.rods[i], lengths, combline, tuned, false);
        if (tuned) print_rod_row(analytic->rods.at(i), lengths, combline, tuned, true);
    }
}

// What the combline rods' discs are and what they cannot do.
void print_disc_notes(const Housing& h, const ShownLengths& lengths)
{
    const std::string least = length_text(h.min_gap_in, lengths, true);
    const std::string largest = length_text(h.largest_disc_in, lengths);
    // A gap equal to the least one passes, and a rod without a gap is not counted as below it;
    // `none` finds those.
    const auto below = [&](const RodPlace& rod) {
        return rod.disc_gap_in && *rod.disc_gap_in < h.min_gap_in;
    };
    const auto none = [](const RodPlace& rod) { return !rod.disc_gap_in; };
    print_text("  Each gap is the 3-D field's of the rod's end with its disc, fringing", Eol::yes);
    print_text("  included; a screw in the wall on the rod's axis trims it.", Eol::yes);
    // One rod without a gap is enough to replace the remaining notes: advice about the disc's size
    // is of no use when the bare end already loads the rod too much.
    if (std::any_of(h.rods.begin(), h.rods.end(), none)) {
        print_text("  The open end alone loads the rods more than they need: theta0 must be "
                   "shorter.",
                   Eol::yes);
        return;
    }
    const bool too_small = std::any_of(h.rods.begin(), h.rods.end(), below);
    if (h.disc_choice == DiscChoice::enlarged)
        print_text("  A disc larger than the rod: its bare end would need gaps below " + least,
                   Eol::yes);
    // The advice depends on how the disc was chosen. A disc given by the user may still grow up to
    // the largest one; when the largest is already in use, only other dimensions or theta0 can
    // widen the gap.
    if (too_small && h.disc_choice == DiscChoice::given)
        print_text("  A gap below the least, " + least + " ( --min-gap ): a larger --disc, up to " +
                       largest,
                   Eol::yes);
    if (too_small && h.disc_choice == DiscChoice::largest) {
        print_text("  A gap below the least, " + least + ", even with the largest disc, " +
                       largest + ":",
                   Eol::yes);
        print_text("  a higher theta0, a larger T or a larger B widens the gaps.", Eol::yes);
    }
}

// The disc of the combline rods: its size and why.
void print_disc(const Housing& h, const ShownLengths& lengths)
{
    print_row("Disc on each rod's end", length_text(h.disc_diameter_in, lengths) + " across, " +
                                            length_text(h.disc_thickness_in, lengths) + " thick");
}

// The open end's capacitance and, for interdigital rods, the length it
// shortens them to.
void print_open_end(const Housing& h, const ShownLengths& lengths)
{
    // Without the capacitance the corrected length is not shown either, as the function ends here.
    if (!h.open_end_capacitance_pf)
        return print_row("Open end's capacitance", "not known for T / B outside 0.005 to 0.95");
    print_row("Open end's capacitance", fixed_text(*h.open_end_capacitance_pf, 3) + " pF");
    if (!h.rod_length_corrected_in) return;
    // The shortening is the difference of the two lengths: a rod of 3 inches corrected to 2.9 is
    // shown as 0.1 inch shorter.
    const double corrected = *h.rod_length_corrected_in;
    print_row("Rod length, open end corrected",
              length_text(corrected, lengths) + " ( " +
                  length_text(h.rod_length_in - corrected, lengths) + " shorter )");
}

// Each tap's lead from its connector in the end wall, what it is to the
// source, and what the end rod's length and tap height make of it.
void print_tap_leads(const Housing& h, const ShownLengths& lengths, const Housing* analytic)
{
    if (!h.tap_lead_diameter_in) return;
    print_row("Taps' leads", "diameter " + length_text(*h.tap_lead_diameter_in, lengths) + ", " +
                                 length_text(h.tap_lead_length_in, lengths) + " long");
    print_row("Connector holes", "diameter " + length_text(h.connector_hole_diameter_in, lengths) +
                                     ", at the tap height");
    for (const RodPlace& rod : h.rods) {
        // Only the rods with a lead have an impedance here; the others get no row.
        if (!rod.tap_lead_ohms) continue;
        std::string row = fixed_text(*rod.tap_lead_ohms, 1) + " ohms";
        if (rod.tap_lengthening_in) row += ", rod " + length_text(rod.length_in, lengths) + " long";
        // Rod numbers count from 1 and the vector from 0. The analytic housing's value is added in
        // brackets only where that housing has a lead on the same rod.
        const RodPlace* before = analytic != nullptr
                                     ? &analytic->rods.at(static_cast<std::size_t>(rod.rod - 1))
                                     : nullptr;
        if (before != nullptr && before->tap_lead_ohms)
            row += " ( analytic " + fixed_text(*before->tap_lead_ohms, 1) + " )";
        print_row("Lead to rod " + std::to_string(rod.rod), row);
    }
}

// With --em-tune: whose dimensions the housing has.
void print_tuned_by(const DesignRecord& r)
{
    if (!r.em || !r.em->tune) return;
    // The analytic housing is kept beside the shown one only when a full-wave run supplied the
    // dimensions, so its presence tells the two messages apart.
    if (r.housing.analytic)
        print_text("  Tuned: the dimensions of full-wave run " +
                       std::to_string(r.housing.tuned_run) + ", the analytic ones beside",
                   Eol::yes);
    else
        print_text("  Analytic: no full-wave run was fitted, so none tuned it", Eol::yes);
}

void print_housing(const DesignRecord& r, const Housing& h)
{
    const ShownLengths lengths = shown_in(h.shown, r.options.units);
    // Null unless the housing was tuned. The pointer is passed on to the printers that show
    // analytic values beside the tuned ones.
    const Housing* analytic = r.housing.analytic ? &*r.housing.analytic : nullptr;
    // The kind of rods is read from the first rod, which has a loading capacitance or a disc gap
    // only if it is combline. The housing must therefore hold at least one rod, as front() of an
    // empty vector is undefined.
    const bool combline =
        h.rods.front().loading_capacitance_pf.has_value() || h.rods.front().disc_gap_in.has_value();
    end_line();
    print_text("Housing ( inside faces; rod centres from the first end wall )", Eol::yes);
    print_tuned_by(r);
    print_row("End walls from the end rods", length_text(h.end_wall_in, lengths));
    print_row("Open-end gap", length_text(h.open_gap_in, lengths, true));
    std::string inside_length = length_text(h.inside_length_in, lengths);
    if (analytic != nullptr)
        inside_length += " ( analytic " + length_text(analytic->inside_length_in, lengths) + " )";
    print_row("Inside length", inside_length);
    print_row("Inside width", length_text(h.inside_width_in, lengths));
    print_row("Inside height", length_text(h.inside_height_in, lengths));
    print_row("Rod length", length_text(h.rod_length_in, lengths));
    if (combline)
        print_disc(h, lengths);
    else
        print_open_end(h, lengths);
    // How far the wall lowers the end rods' impedance, in percent: 48 ohms against 50 alone gives
    // 100 * (1 - 48 / 50) = 4.
    const double lower = 100 * (1 - h.end_rod_impedance_ohms / h.rod_impedance_ohms);
    print_row("End rods' Z0 with the wall", fixed_text(h.end_rod_impedance_ohms, 2) + " ohms ( " +
                                                fixed_text(lower, 2) + " % below " +
                                                fixed_text(h.rod_impedance_ohms, 2) + " alone )");
    print_row("Taps", r.options.tap == TapChoice::report ? "the report's tapping point"
                                                         : "the prototype's Qe");
    print_tap_leads(h, lengths, analytic);
    print_rod_rows(h, lengths, combline, analytic);
    if (combline) print_disc_notes(h, lengths);
}

// The heading in one or two lines, each within 80 columns.
void print_summary(const std::string& heading, const std::string& heading_end,
                   const ResponseSummary& s)
{
    // Serves the designed filter, the filter as built and the filter after the changes. An empty
    // second heading line is left out, not printed as a blank one.
    end_line();
    print_text(heading, Eol::yes);
    if (!heading_end.empty()) print_text(heading_end, Eol::yes);
    print_row("Loss at the centre", fixed_text(s.loss_at_center_db, 4) + " dB");
    print_row("Ripple over the band, lossless", fixed_text(s.ripple_db, 4) + " dB");
    print_row("Smallest return loss in the band", fixed_text(s.min_return_loss_db, 2) + " dB");
    print_row("3 dB points", fixed_text(s.f_3db_lower_mhz, 6) + " and " +
                                 fixed_text(s.f_3db_upper_mhz, 6) + " MHz");
    print_row("Group delay at the centre", fixed_text(s.group_delay_center_ns, 2) + " ns");
    print_row("Next passband of the rods", fixed_text(s.spurious_passband_mhz, 4) + " MHz");
    for (const Rejection& reject : s.rejection)
        print_row("Attenuation at " + shortest_text(reject.f_mhz) + " MHz",
                  fixed_text(reject.attenuation_db, 2) + " dB");
}

std::string qu_words(const QuChoice& qu)
{
    // A Qu of exactly 0 means no loss, not a bad value. The text for an estimate ends in a
    // semicolon because print_results_after_report goes on with the sentence, and closes the
    // bracket, on the heading's second line.
    if (qu.qu == 0) return "lossless";
    if (!qu.estimated) return "Qu " + fixed_text(qu.qu, 1);
    return "Qu " + fixed_text(qu.qu, 1) + ", estimated for copper rods;";
}

std::string built_taps_words(const DesignRecord& r)
{
    if (r.line.topology == Topology::interdigital)
        return "both ends tapped at " + fixed_text(design.tap_fraction, 4) + " of the length";
    // Both taps are read without a test. That holds because the as-built summary exists for
    // combline rods only after built_network has found a tap at each end.
    const PrototypeTaps& taps = *r.response.taps;
    return "at the prototype's taps, " + fixed_text(*taps.input, 4) + " and " +
           fixed_text(*taps.output, 4) + " of the length";
}

void print_tuning(const std::vector<TuningStep>& table)
{
    end_line();
    print_text("Tuning: group delay of S11 at " + fixed_text(design.f_center, 4) +
                   " MHz into resonators 1 to k,",
               Eol::yes);
    print_text("  the next one detuned", Eol::yes);
    print_text("   k      delay ( ns )", Eol::yes);
    for (const TuningStep& step : table) {
        std::string k = std::to_string(step.resonators);
        // The count is right-aligned in 4 columns below the heading's k: 12 gets two blanks before
        // it.
        print_text(std::string(4 - k.size(), ' ') + k + "      " +
                       fixed_text(step.s11_group_delay_ns, 4),
                   Eol::yes);
    }
}

// Right-aligned in a column of the width.
std::string right(const std::string& text, std::size_t width)
{
    // A text as wide as the column or wider comes back whole, with no blank before it, so a width
    // needs room for the widest value plus a blank.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string tolerance_words(const Tolerances& t, LengthUnit unit)
{
    std::string words;
    // Tolerances of 0 are passed over, and the comma goes before each one after the first: a
    // spacing of 0.005 and a tap of 0.01 in inches give "spacing +/- 0.005, tap +/- 0.01 Ins.".
    // With all four at 0 only the unit would be left, a case print_tolerance handles before it
    // calls this.
    for (const auto& [name, value] :
         {std::pair{"spacing", t.spacing}, std::pair{"diameter", t.diameter},
          std::pair{"length", t.length}, std::pair{"tap", t.tap}}) {
        if (value == 0) continue;
        words += words.empty() ? "" : ", ";
        words += std::string(name) + " +/- " + shortest_text(value);
    }
    return words + (unit == LengthUnit::mm ? " mm" : " Ins.");
}

void print_percentile_row(const std::string& name, const Percentiles& p, int decimals)
{
    // The name fills 41 columns and the three values 11 each, so they end at columns 52, 63 and
    // 74. The heading in print_tolerance is spaced to end its percentages there: 26 characters, 23
    // blanks and "5 %" make 52.
    std::string row = "  " + name;
    row.resize(41, ' ');
    for (double value : {p.p5, p.p50, p.p95})
        row += right(fixed_text(value, decimals), 11);
    print_text(row, Eol::yes);
}

void print_tolerance(const DesignOptions& o, const ToleranceResults& r)
{
    end_line();
    const std::string trials = "Tolerances: " + std::to_string(o.trials) + " trials ( seed " +
                               std::to_string(o.seed) + " ), ";
    // The tolerances as typed are quoted, not those in inches, so the text repeats the user's own
    // numbers in the user's unit.
    const Tolerances& t = o.tolerances_typed;
    if (t.spacing == 0 && t.diameter == 0 && t.length == 0 && t.tap == 0) {
        print_text(trials + "every dimension as designed", Eol::yes);
    } else {
        print_text(trials + "each dimension uniform within", Eol::yes);
        print_text("  " + tolerance_words(t, o.units), Eol::yes);
    }
    print_text("Built filter before tuning" + std::string(23, ' ') + "5 %       50 %       95 %",
               Eol::yes);
    print_percentile_row("Ripple over the band, lossless ( dB )", r.ripple_db, 4);
    print_percentile_row("Smallest return loss ( dB )", r.min_return_loss_db, 2);
    print_percentile_row("Centre shift ( MHz )", r.centre_shift_mhz, 4);
    print_percentile_row("3 dB bandwidth ( MHz )", r.bandwidth_3db_mhz, 4);
    // The yield is a fraction, so 0.873 prints as 87.3 %. Where it is set, the return loss asked
    // for must be set in the options too, as it is read here without a test.
    if (r.yield)
        print_text("Yield: " + fixed_text(*r.yield * 100, 1) + " % of the trials reach " +
                       shortest_text(*o.spec_return_loss_db) + " dB return loss in the band",
                   Eol::yes);
    // The rows are printed in the order they are held; "worst first" in the heading relies on the
    // list being sorted already.
    if (!r.sensitivity.empty()) {
        end_line();
        print_text("Sensitivity: the smallest return loss with one dimension off by its", Eol::yes);
        print_text("whole tolerance, less the designed one, worst first", Eol::yes);
        for (const Sensitivity& row : r.sensitivity)
            print_row(dimension_name(row.dimension),
                      right(fixed_text(row.min_return_loss_change_db, 2), 8) + " dB");
    }
    end_line();
    print_text("Tuning range: the 95th percentile of each resonator's detuning", Eol::yes);
    print_text("   resonator      MHz", Eol::yes);
    for (std::size_t i = 0; i < r.tuning_range_mhz.size(); ++i)
        print_text(right(std::to_string(i + 1), 12) +
                       right(fixed_text(r.tuning_range_mhz[i], 4), 11),
                   Eol::yes);
}

void print_beside(const std::string& name, const std::string& full_wave, const std::string& circuit)
{
    // The full-wave value starts at column 36 and the circuit's at 54. As in print_row, resize
    // cuts as well as pads, so a full-wave text has room for 18 characters.
    std::string row = "  " + name;
    row.resize(36, ' ');
    row += full_wave;
    row.resize(54, ' ');
    print_text(row + circuit, Eol::yes);
}

void print_em(const DesignRecord& r)
{
    // The caller must have checked that r.em is set.
    const EmRecord& em = *r.em;
    const EmResult& e = em.result;
    const EmSummary& s = e.summary;
    const ResponseSummary& c = em.circuit;
    end_line();
    std::string rods = length_text(em.rod_length_in, r.options.units);
    // A tuned run's rods, as that run built them.
    if (!em.run_rod_lengths_in.empty()) {
        const auto [shortest, longest] =
            std::minmax_element(em.run_rod_lengths_in.begin(), em.run_rod_lengths_in.end());
        const std::string low = length_text(*shortest, r.options.units);
        const std::string high = length_text(*longest, r.options.units);
        // The printed texts are compared, not the numbers, so lengths that differ by less than the
        // digits shown appear as one. In a range only the upper end carries the unit.
        rods = low == high ? low : length_digits(*shortest, r.options.units) + " to " + high;
    }
    const std::string heading = "Full-wave check by openEMS ( " +
                                std::to_string(em.cells_across_rod) + " cells across a rod, ";
    const std::string rods_long = "rods " + rods + " long )";
    // The heading ends in a blank so that the rods' text can follow on the same line. If both
    // together pass 80 columns, that blank is dropped and the rods go on a line of their own.
    if (heading.size() + rods_long.size() <= 80) {
        print_text(heading + rods_long, Eol::yes);
    } else {
        print_text(heading.substr(0, heading.size() - 1), Eol::yes);
        print_text("  " + rods_long, Eol::yes);
    }
    print_beside("", "full-wave", "circuit model");
    auto mhz = [](double f) { return fixed_text(f, 2) + " MHz"; };
    auto db = [](double v) { return fixed_text(v, 2) + " dB"; };
    // An empty text means that a passband was found; otherwise it holds the reason why not. The
    // centre and bandwidth then read "none", while ripple and return loss are still compared.
    const bool passband = s.no_passband.empty();
    // The circuit's centre is the geometric mean of its 3 dB points: 90 and 160 MHz give
    // sqrt(14400) = 120 MHz, where the arithmetic mean would be 125.
    print_beside("Centre ( of the 3 dB points )", passband ? mhz(s.centre_mhz) : "none",
                 mhz(std::sqrt(c.f_3db_lower_mhz * c.f_3db_upper_mhz)));
    print_beside("3 dB bandwidth", passband ? mhz(s.bandwidth_mhz) : "none",
                 mhz(c.f_3db_upper_mhz - c.f_3db_lower_mhz));
    print_beside("Ripple over the band", db(s.ripple_db), db(c.ripple_db));
    print_beside("Smallest return loss in the band", db(s.min_return_loss_db),
                 db(c.min_return_loss_db));
    if (!passband) {
        print_text("  No passband in the full-wave sweep:", Eol::yes);
        print_text("    " + s.no_passband, Eol::yes);
    }
    print_row("Slow wave of the mesh",
              "v/c " + fixed_text(e.slow_wave, 4) + ", taken out of every frequency");
    std::string end = e.run.end == RunEnd::energy
                          ? "the energy fell 50 dB"
                          : "the step limit, energy " + fixed_text(e.run.energy_db, 1) + " dB";
    // Has to follow the choice above, which gives an early end the step limit's words; they are
    // replaced here. Falls are held as negative dB and printed without the sign, so -42 reads
    // "fell 42.0 dB". The signals' fall is quoted where the ring-down was carried on by a fit, the
    // energy's where it was not.
    if (e.run.end == RunEnd::early)
        end = e.extension ? "the signals fell " + fixed_text(-e.extension->fall_db, 1) + " dB"
                          : "the energy fell " + fixed_text(-e.run.energy_db, 1) + " dB";
    print_row("Mesh cells, time steps",
              std::to_string(e.cells) + ", " + std::to_string(e.run.steps) + ": " + end);
    // Two terms of the fit count as one resonance, so 12 terms are reported as 6.
    if (e.extension)
        print_row("Ring-down carried on", "by " + std::to_string(e.extension->terms / 2) +
                                              " fitted resonances to " +
                                              fixed_text(-em_end_energy_db, 0) + " dB");
    // The time is the sum of the calibration run and the filter's run.
    print_row("Wall time", fixed_text(e.calibration.wall_s + e.run.wall_s, 1) + " s with " +
                               std::to_string(em.threads) + " threads, in " + r.options.em_dir);
    if (em.tune) print_em_tune(r);
}

// A change to make, signed; "-" where none can make it.
std::string change_text(const std::optional<double>& inches, LengthUnit unit)
{
    if (!inches) return "-";
    // The plus is added here for zero and above; a negative length brings its own minus.
    return (*inches >= 0 ? "+" : "") + length_text(*inches, unit, true);
}

// A value of the rows beginning at column 36, cut at its start to fit.
std::string fitted_in_row(const std::string& text)
{
    constexpr std::size_t room = 80 - 36;
    // The end of the text is kept, because in a path that is where the file's name stands: three
    // dots and the last 41 characters fill the 44 columns left after column 36.
    if (text.size() <= room) return text;
    return "..." + text.substr(text.size() - (room - 3));
}

// Words over as many lines as they need, each indented and within 80
// columns.
void print_wrapped(const std::string& words, const std::string& indent)
{
    std::string line = indent;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        // A line longer than its indent already holds a word, so the first word on a line is
        // placed without this test; otherwise a word too long for any line would print an empty
        // one first. The 1 is the blank between words.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > 80) {
            print_text(line, Eol::yes);
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        // A single word longer than a whole line is cut to the room beside the indent.
        line += word.substr(0, 80 - indent.size());
        at = end + 1;
    }
    // The last line has not been printed by the loop. Empty words leave only the indent, and then
    // nothing is printed.
    if (line.size() > indent.size()) print_text(line, Eol::yes);
}

void print_resonator_rows(const MeasuredCheck& m, LengthUnit unit, bool combline, bool advised)
{
    std::string heading = "  rod  resonates MHz  offset MHz";
    if (advised) heading += "   length change";
    // The capacitance column starts at 50 and the gap at 64, in step with the padding of 50 and 14
    // in the rows below.
    if (advised && combline) heading = column(heading, 50) + "C change pF   disc gap";
    print_text(heading, Eol::yes);
    for (const ResonatorChange& c : m.changes.resonators) {
        std::string row = right(std::to_string(c.rod), 5) + right(fixed_text(c.f_mhz, 4), 15) +
                          right(fixed_text(c.offset_mhz, 4), 12);
        if (advised) row += "   " + change_text(c.length_change_in, unit);
        if (advised && combline) {
            // The plus is added by hand as in change_text, and a dash stands where no change of
            // the capacitance is given.
            const std::string pf = c.capacitance_change_pf
                                       ? (*c.capacitance_change_pf >= 0 ? "+" : "") +
                                             fixed_text(*c.capacitance_change_pf, 3)
                                       : "-";
            row = column(row, 50) + column(right(pf, 11), 14) +
                  optional_length(c.disc_gap_in, ShownLengths{unit, {}}, true);
        }
        print_text(row, Eol::yes);
    }
}

void print_coupling_rows(const MeasuredCheck& m, LengthUnit unit, bool advised)
{
    print_text(std::string("  pair           k    design k       ratio") +
                   (advised ? "   spacing change" : ""),
               Eol::yes);
    for (const CouplingChange& c : m.changes.couplings) {
        // A pair is named by its lower rod: pair 2 prints as "2,3".
        const std::string pair = std::to_string(c.pair) + "," + std::to_string(c.pair + 1);
        print_text(right(pair, 6) + right(fixed_text(c.k, 5), 12) +
                       right(fixed_text(c.design_k, 5), 12) + right(fixed_text(c.ratio, 4), 12) +
                       (advised ? "   " + change_text(c.spacing_change_in, unit) : ""),
                   Eol::yes);
    }
}

void print_external_q_rows(const MeasuredCheck& m, LengthUnit unit, bool advised)
{
    const DimensionChanges& c = m.changes;
    print_text(std::string("  end             Qe   design Qe") + (advised ? "   tap change" : ""),
               Eol::yes);
    // Without advice this gives an empty text, so that the rows end after the design's Qe, as
    // their heading does.
    const auto tap = [&](const std::optional<double>& change) {
        return advised ? "   " + change_text(change, unit) : std::string();
    };
    // The widths 15 here and 14 for the longer word "output" bring both values to end at column
    // 22.
    print_text("  input" + right(fixed_text(c.qe_input, 3), 15) +
                   right(fixed_text(c.design_qe_input, 3), 12) + tap(c.tap_change_input_in),
               Eol::yes);
    print_text("  output" + right(fixed_text(c.qe_output, 3), 14) +
                   right(fixed_text(c.design_qe_output, 3), 12) + tap(c.tap_change_output_in),
               Eol::yes);
}

bool any_change_missing(const DimensionChanges& c)
{
    // Looks for the dashes that print_extraction explains in a note below the tables: one missing
    // length, spacing or tap change is enough.
    const bool resonator =
        std::any_of(c.resonators.begin(), c.resonators.end(),
                    [](const ResonatorChange& r) { return !r.length_change_in; });
    const bool pair = std::any_of(c.couplings.begin(), c.couplings.end(),
                                  [](const CouplingChange& k) { return !k.spacing_change_in; });
    return resonator || pair || !c.tap_change_input_in || !c.tap_change_output_in;
}

// The chain fitted to a response, beside the design, and what to change:
// the --measured file's or the full-wave check's. A chain that does not
// fit is shown as the best one found, with no change.

const char* fit_model_words(FitModel model)
{
    // There is no default, so a compiler that checks enum switches can point out a model added
    // later. The lumped chain leaves the switch for the return below, which also keeps the
    // function from ending without a value.
    switch (model) {
    case FitModel::as_built: return "rods as lines, fed by their taps and leads";
    case FitModel::lines: return "rods as lines, external Qs that hold";
    case FitModel::lumped: break;
    }
    return "the circuit model's lumped chain";
}

void print_extraction(const std::string& what, const std::optional<std::string>& file,
                      const MeasuredCheck& m, const DesignRecord& r)
{
    const CouplingFit& fit = m.fit;
    // Whether the chain fits decides the whole layout: the headings, the columns of changes and
    // the notes below follow this one flag. The fitted values themselves are printed either way.
    const bool advised = fit.fits;
    const LengthUnit unit = r.options.units;
    const std::string chain =
        "a chain of " + std::to_string(design.sections) + " coupled resonators";
    end_line();
    // substr(2) drops the leading "a ", turning "a chain of 5 coupled resonators" into "no chain
    // of 5 coupled resonators fits it".
    print_text(advised ? what + ", fitted by " + chain
                       : what + ": no " + chain.substr(2) + " fits it",
               Eol::yes);
    // Only the measured filter comes with a file; the full-wave response passes none and gets no
    // such row.
    if (file) print_row("File", fitted_in_row(*file));
    print_row("Points used", std::to_string(fit.points_used) + ", from " +
                                 fixed_text(fit.window_lower_mhz, 4) + " to " +
                                 fixed_text(fit.window_upper_mhz, 4) + " MHz");
    print_row("Parameters used", fit.s22_used ? "S11, S21, S12 and S22" : "S11 and S21 alone");
    print_row("Modelled as", fit_model_words(fit.model));
    print_row("Difference, largest and rms", fixed_text(fit.max_db, 3) + " and " +
                                                 fixed_text(fit.rms_db, 3) +
                                                 " dB in |S11| and |S21|");
    if (!advised) {
        print_wrapped("Why: " + fit.reason, "  ");
        print_text("  No changes are advised. The best chain found:", Eol::yes);
    }
    // A fit that found no loss (a full-wave run of perfect conductors) has
    // an unloaded Q of 0 in the network's sense: none.
    const std::string qu = fit.qu > 0 ? fixed_text(fit.qu, 1) : "none: no loss found";
    print_row("Unloaded Q, one for every rod", qu);
    for (int port = 0; port < 2; ++port)
        print_row("Port " + std::to_string(port + 1) + ": cables' delay, phase",
                  fixed_text(fit.port_delay_ns[port], 4) + " ns, " +
                      fixed_text(fit.port_phase_deg[port], 2) + " degrees");
    // Ends before front() is called on an empty list. The couplings, the external Qs and the
    // response after the changes are left out with the resonators.
    if (m.changes.resonators.empty()) return;
    const bool combline = r.line.topology == Topology::combline;
    // The first resonator's design frequency stands in the heading for all of them.
    const std::string centre = fixed_text(m.changes.resonators.front().design_f_mhz, 4);
    print_text(advised ? "Resonators ( the design's at " + centre +
                             " MHz ), the change that tunes each there"
                       : "Resonators ( the design's at " + centre + " MHz )",
               Eol::yes);
    print_resonator_rows(m, unit, combline, advised);
    if (advised && combline)
        print_text("  Either change alone; the gap with the disc now at the drawn gap.", Eol::yes);
    print_text(advised ? "Couplings, the spacing change that gives each the design's" : "Couplings",
               Eol::yes);
    print_coupling_rows(m, unit, advised);
    print_text(advised ? "External Q of the ends, the tap change that gives each the design's"
                       : "External Q of the ends",
               Eol::yes);
    print_external_q_rows(m, unit, advised);
    if (advised && any_change_missing(m.changes))
        print_text("  -: no such change can: the rods would touch, or a tap lie off its rod.",
                   Eol::yes);
    // The response after the changes is drawn with the fitted loss, not the design's Qu, so its
    // heading says which one was used.
    if (m.after)
        print_summary("Response after the changes ( " +
                          (fit.qu > 0 ? "Qu " + fixed_text(fit.qu, 1) : std::string("lossless")) +
                          ", as fitted )",
                      "", *m.after);
}

} // namespace

void print_results_after_report(const DesignRecord& r)
{
    // The rods can be described only when both the ground-plane spacing and the rod diameter were
    // given.
    if (r.options.dimensions) {
        if (r.line.topology == Topology::combline)
            print_combline_report(r);
        else
            print_lengths(r);
    }
    if (r.housing.housing) print_housing(r, *r.housing.housing);
    const ResponseRecord& response = r.response;
    // An estimated Qu needs a longer heading, split over two lines: qu_words leaves the bracket
    // open and the second line closes it. In the other cases the bracket closes on the first line.
    if (response.designed)
        print_summary("Response of the designed filter ( " + qu_words(response.qu) +
                          (response.qu.estimated ? "" : " )"),
                      response.qu.estimated ? "  end walls, joints and surface finish left out )"
                                            : "",
                      *response.designed);
    if (response.as_built)
        print_summary("Response as built, " + built_taps_words(r), "", *response.as_built);
    if (!response.tuning.empty()) print_tuning(response.tuning);
    if (response.tolerance) print_tolerance(r.options, *response.tolerance);
    if (r.measured) print_extraction("Measured filter", r.measured->file, r.measured->check, r);
    if (r.em) print_em(r);
    // Follows print_em because this chain is fitted to the full-wave response which that section
    // has just summed up.
    if (r.em && r.em->extraction)
        print_extraction("Full-wave response", std::nullopt, *r.em->extraction, r);
}

void print_spacing_report_in_mm()
{
    // Prints the pairs through the same rows as the combline report, but with centre-line spacings
    // from the `design` table and edge spacings worked out from them. Both are in inches until
    // print_spacing_row converts them. The tapping line closes the report.
    print_spacing_heading(LengthUnit::mm);
    for (int j = 1; j <= design.sections - 1; ++j) {
        const float centre_line = pair_cell(design.spacing, j, j + 1);
        print_spacing_row(j, element(design.scaled_k, j), centre_line,
                          static_cast<double>(edge_spacing(centre_line)), LengthUnit::mm);
    }
    end_line();
    tapping_line();
}
