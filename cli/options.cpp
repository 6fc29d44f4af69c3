/*
 * Turns argv into a CommandLine, or into the text of one usage error. parse_command_line lets
 * getopt_long split the arguments and hands each to take_option, which reads the value by itself;
 * rules that join several options wait for check_design, so the order in which options are typed
 * does not matter to them. All steps share one Parse, where the first failure stays and ends the
 * work. check_design has an order of its own: it settles whether dimensions were given and
 * converts them before the housing, tolerance and field-solve checks that read them.
 */
#include "cli/options.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <getopt.h>
#include <string_view>

#include "app/dialogue.h"
#include "cli/argument_text.h"
#include "cli/design_checks.h"
#include "cli/file_output.h"
#include "console/input_rules.h"
#include "response/shortest_number.h"

namespace {

// The values of the long-only options lie above every character.
enum LongOnly : int {
    // These values also index Parse::seen, which has 512 entries, so the list has to end below
    // 512; it now runs from 256 to 287.
    opt_response = 256,
    opt_qu,
    opt_reject,
    opt_touchstone,
    opt_plot,
    opt_sweep,
    opt_as_built,
    opt_tuning,
    opt_topology,
    opt_theta,
    opt_units,
    opt_end_wall,
    opt_open_gap,
    opt_disc,
    opt_min_gap,
    opt_no_end_correction,
    opt_tap,
    opt_drawing,
    opt_dxf,
    opt_tolerance,
    opt_trials,
    opt_seed,
    opt_threads,
    opt_spec_return_loss,
    opt_em,
    opt_em_cells,
    opt_em_threads,
    opt_em_touchstone,
    opt_em_tune,
    opt_em_full_run,
    opt_measured,
    opt_tap_lead,
};

// The size counts 41 options and the all-zero entry that getopt_long needs to find the end. Each
// flag pointer is null, which makes getopt_long return the entry's last field. An option with a
// short form carries that letter, so -n and --sections arrive as the same code and count as the
// same option.
constexpr std::array<option, 42> long_options{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"ripple", required_argument, nullptr, 'r'},
    {"sections", required_argument, nullptr, 'n'},
    {"lower", required_argument, nullptr, 'l'},
    {"upper", required_argument, nullptr, 'u'},
    {"ground", required_argument, nullptr, 'g'},
    {"diameter", required_argument, nullptr, 'd'},
    {"format", required_argument, nullptr, 'f'},
    {"response", no_argument, nullptr, opt_response},
    {"qu", required_argument, nullptr, opt_qu},
    {"reject", required_argument, nullptr, opt_reject},
    {"touchstone", required_argument, nullptr, opt_touchstone},
    {"plot", required_argument, nullptr, opt_plot},
    {"sweep", required_argument, nullptr, opt_sweep},
    {"as-built", no_argument, nullptr, opt_as_built},
    {"tuning", no_argument, nullptr, opt_tuning},
    {"topology", required_argument, nullptr, opt_topology},
    {"theta", required_argument, nullptr, opt_theta},
    {"units", required_argument, nullptr, opt_units},
    {"end-wall", required_argument, nullptr, opt_end_wall},
    {"open-gap", required_argument, nullptr, opt_open_gap},
    {"disc", required_argument, nullptr, opt_disc},
    {"min-gap", required_argument, nullptr, opt_min_gap},
    {"no-end-correction", no_argument, nullptr, opt_no_end_correction},
    {"tap", required_argument, nullptr, opt_tap},
    {"drawing", required_argument, nullptr, opt_drawing},
    {"dxf", required_argument, nullptr, opt_dxf},
    {"tolerance", required_argument, nullptr, opt_tolerance},
    {"trials", required_argument, nullptr, opt_trials},
    {"seed", required_argument, nullptr, opt_seed},
    {"threads", required_argument, nullptr, opt_threads},
    {"spec-return-loss", required_argument, nullptr, opt_spec_return_loss},
    {"em", required_argument, nullptr, opt_em},
    {"em-cells", required_argument, nullptr, opt_em_cells},
    {"em-threads", required_argument, nullptr, opt_em_threads},
    {"em-touchstone", required_argument, nullptr, opt_em_touchstone},
    {"em-tune", optional_argument, nullptr, opt_em_tune},
    {"em-full-run", no_argument, nullptr, opt_em_full_run},
    {"measured", required_argument, nullptr, opt_measured},
    {"tap-lead", required_argument, nullptr, opt_tap_lead},
    {nullptr, 0, nullptr, 0},
}};
// The leading colon makes getopt_long return ':' for a missing value instead of '?', which lets
// report_getopt_error tell the two cases apart. A colon after a letter means that it takes a
// value.
constexpr char short_options[] = ":hVr:n:l:u:g:d:f:";

// Looks the code up backwards, so messages name the long form even if the short one was typed: 'r'
// gives "--ripple". The null-name test keeps the end entry from matching.
std::string option_name(int val)
{
    for (const option& o : long_options)
        if (o.name != nullptr && o.val == val) return std::string("--") + o.name;
    return "?";
}

// A usage error: the first one found is the one reported.
struct Parse {
    CommandLine result;
    // Indexed by the code getopt_long returns: a character, or one of the LongOnly values.
    std::array<bool, 512> seen{};
    std::string end_wall_text; // as typed, for its refusal
    std::string tap_lead_text;
    std::string disc_text;
    std::array<bool, 4> tolerances_named{}; // spacing, diameter, length, tap

    bool failed() const { return result.action == Action::usage_error; }
    void fail(std::string text)
    {
        // Later calls leave the first text in place, so a caller may go on to another check
        // without losing the original cause.
        if (failed()) return;
        result.action = Action::usage_error;
        result.error = std::move(text);
    }
    void fail_value(int val, std::string_view value, std::string_view what)
    {
        fail(option_name(val) + "=" + shown_argument(value) + ": " + std::string(what));
    }
};

// A design value reads as the dialogue's answer to the same prompt would;
// its text is kept for the messages that quote it.
template <typename T>
void read_design_value(Parse& p, int val, const char* text, T& target, std::string& typed,
                       const ValueRange<T>* range = nullptr)
{
    // Copied before the value is judged: convert_dimensions reads a length again from this text.
    typed = text;
    LineVerdict verdict = accept_line(text, target, range);
    if (verdict.accepted) return;
    p.fail_value(val, text, verdict.message.empty() ? "not a number" : verdict.message);
}

// The response's own values: a plain decimal or exponent form, finite.
std::optional<double> read_real(std::string_view text)
{
    // strtod needs a terminated string, while the argument may be a slice such as the "900" of
    // "900:1100". Empty text is refused by hand, since strtod would stop where it began and pass
    // the full-length test below as 0; a leading blank is refused because strtod would skip it.
    std::string copy(text);
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front())) != 0)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(copy.c_str(), &end);
    // The end pointer must reach the end of the text, which refuses "12x". ERANGE catches a number
    // too large for a double, such as 1e999, and isfinite catches the words "inf" and "nan", which
    // strtod accepts.
    if (end != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The target is written only once the value has passed both tests. Zero is refused here, so
// options that allow 0 read their number themselves.
void read_positive(Parse& p, int val, const char* text, double& target)
{
    std::optional<double> value = read_real(text);
    if (!value) return p.fail_value(val, text, "not a number");
    if (!(*value > 0)) return p.fail_value(val, text, "must be above 0");
    target = *value;
}

// A million lines of a Touchstone file are about 160 MB.
constexpr int most_sweep_points = 1'000'000;

void read_sweep(Parse& p, const char* text)
{
    std::string_view all(text);
    std::size_t first_colon = all.find(':');
    if (first_colon == std::string_view::npos)
        return p.fail_value(opt_sweep, text, "not of the form F1:F2[:POINTS]");
    // Without a second colon this is npos, and the length computed below is then so large that
    // substr stops at the end of the text. With "900:1100:201" the colons are at 3 and 8, so F2 is
    // the 4 characters from index 4.
    std::size_t second_colon = all.find(':', first_colon + 1);
    std::optional<double> f1 = read_real(all.substr(0, first_colon));
    std::optional<double> f2 =
        read_real(all.substr(first_colon + 1, second_colon - first_colon - 1));
    if (!f1 || !f2) return p.fail_value(opt_sweep, text, "not of the form F1:F2[:POINTS]");
    Sweep sweep{*f1, *f2, 1001};
    if (second_colon != std::string_view::npos) {
        std::optional<double> points = read_real(all.substr(second_colon + 1));
        // Tested as a double before the cast, so the conversion to int cannot overflow. 1e3 is
        // accepted as 1000 and 10.5 is refused; a third colon stays in this text and makes it
        // unreadable as a number.
        if (!points || *points != std::floor(*points) || *points < 2 || *points > most_sweep_points)
            return p.fail_value(opt_sweep, text, "POINTS must be a whole number from 2 to 1000000");
        sweep.points = static_cast<int>(*points);
    }
    // Equal ends are refused too, so a stored sweep has a width above zero.
    if (!(sweep.f_first_mhz > 0) || !(sweep.f_last_mhz > sweep.f_first_mhz))
        return p.fail_value(opt_sweep, text, "needs 0 < F1 < F2");
    p.result.design.sweep = sweep;
}

// A value given by one of two names.
template <typename T> struct Named {
    std::string_view name;
    T value;
};

// T is deduced from the target alone, since a braced list gives the compiler nothing to deduce
// from; that is why callers can write {"in", LengthUnit::inch}. The name must match in full and in
// case, and the refusal lists both choices.
template <typename T>
void read_named(Parse& p, int val, const char* arg, std::string_view what, T& target,
                const Named<T>& first, const Named<T>& second)
{
    for (const Named<T>* named : {&first, &second}) {
        if (std::string_view(arg) != named->name) continue;
        target = named->value;
        return;
    }
    p.fail_value(val, arg,
                 "the " + std::string(what) + " is " + std::string(first.name) + " or " +
                     std::string(second.name));
}

// The rods' topology and the combline rods' electrical length.
void read_rods_option(Parse& p, int val, const char* arg)
{
    // Nothing here ties the angle to the topology, because --topology may still follow on the
    // command line; check_design refuses --theta without combline rods once both are known.
    DesignOptions& d = p.result.design;
    if (val == opt_topology)
        return read_named(p, val, arg, "topology", d.topology,
                          {"interdigital", Topology::interdigital},
                          {"combline", Topology::combline});
    std::optional<double> theta = read_real(arg);
    if (!theta) return p.fail_value(val, arg, "not a number");
    // Both limits are allowed values.
    if (!(*theta >= shortest_theta_deg && *theta <= longest_theta_deg))
        return p.fail_value(val, arg, "the rods' electrical length must be 10 to 80 degrees");
    d.theta_deg = *theta;
}

// The optional is filled with 0 before the text is read, and keeps that 0 if the text is refused.
// Parsing stops at such a failure, so check_design does not see it.
void read_length(Parse& p, int val, const char* arg, std::optional<double>& target)
{
    read_positive(p, val, arg, target.emplace());
}

// An empty name has to be refused, because the checks further down take an empty path to mean that
// the option was not given.
void take_file_name(Parse& p, int val, const char* arg, std::string& target)
{
    if (*arg == '\0') return p.fail("option '" + option_name(val) + "' needs a file name");
    target = arg;
}

// A whole number of plain decimal digits from `least` to `most`.
std::optional<std::uint64_t> read_whole(std::string_view text, std::uint64_t least,
                                        std::uint64_t most)
{
    // The largest 64-bit value has 20 digits, so longer text is refused at once.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for the limit before multiplying, so the sum cannot wrap. With a limit of 64, "65"
        // first gives 6; then (64 - 5) / 10 is 5, and 6 is above it, so the text is refused. For
        // "64" the bound is 6 and the value passes. The limit must be 9 or more, or the
        // subtraction itself would wrap.
        if (value > (most - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Can only be judged at the end, since the value grows with each digit.
    if (value < least) return std::nullopt;
    return value;
}

// These limits also keep read_count's cast to int in range, so a raised one must still fit an int.
constexpr std::uint64_t most_trials = 1'000'000;
constexpr std::uint64_t most_threads = 1024;
// --em-tune's runs: a run is minutes, and a loop that has not converged in
// a few runs is not going to.
constexpr int default_em_tune_runs = 5;
constexpr std::uint64_t most_em_tune_runs = 20;
// This is 2^63 - 1, the largest signed 64-bit integer.
constexpr std::uint64_t most_seed = 9'223'372'036'854'775'807;

// The count starts at 1, so 0 is refused for every option read this way.
void read_count(Parse& p, int val, const char* text, std::uint64_t most, int& target)
{
    std::optional<std::uint64_t> value = read_whole(text, 1, most);
    if (!value)
        return p.fail_value(val, text, "must be a whole number from 1 to " + std::to_string(most));
    target = static_cast<int>(*value);
}

// One --tolerance: a dimension's name, '=' and its tolerance, each name at
// most once.
void read_tolerance(Parse& p, const char* text)
{
    // Without an '=' the name is the whole text, so a bare "spacing" finds its target; the
    // separate test for a missing '=' is what refuses it.
    std::string_view all(text);
    const std::size_t equals = all.find('=');
    const std::string_view name = all.substr(0, equals);
    Tolerances& t = p.result.design.tolerances_typed;
    double* target = name == "spacing"    ? &t.spacing
                     : name == "diameter" ? &t.diameter
                     : name == "length"   ? &t.length
                     : name == "tap"      ? &t.tap
                                          : nullptr;
    if (equals == std::string_view::npos || target == nullptr)
        return p.fail_value(opt_tolerance, text,
                            "not one of spacing=X, diameter=X, length=X, tap=X");
    std::array<bool, 4>& named = p.tolerances_named;
    // The distance from spacing is the index, 0 for spacing itself. This relies on the four
    // tolerances being neighbouring doubles in the order spacing, diameter, length, tap.
    bool& seen = named.at(static_cast<std::size_t>(target - &t.spacing));
    if (seen) return p.fail_value(opt_tolerance, text, std::string(name) + " given twice");
    seen = true;
    std::optional<double> value = read_real(all.substr(equals + 1));
    if (!value) return p.fail_value(opt_tolerance, text, "not a number");
    // Zero is a valid tolerance.
    if (*value < 0) return p.fail_value(opt_tolerance, text, "must be 0 or more");
    *target = *value;
    // Set once one tolerance has been read in full; check_design refuses --trials, --seed,
    // --threads and --spec-return-loss without it.
    p.result.design.tolerance = true;
}

// `arg` is null for an option that takes no value, and may be null for --em-tune, so those cases
// must not read it unguarded. A refusal is left in p, and the caller has to look there after each
// call.
void take_option(Parse& p, int val, const char* arg)
{
    DesignOptions& d = p.result.design;
    switch (val) {
    case 'h': p.result.action = Action::help; break;
    case 'V': p.result.action = Action::version; break;
    case 'r': read_design_value(p, val, arg, d.ripple_db, d.typed.ripple, &ripples); break;
    case 'n': read_design_value(p, val, arg, d.sections, d.typed.sections, &section_counts); break;
    case 'l': read_design_value(p, val, arg, d.f_lower, d.typed.lower); break;
    case 'u': read_design_value(p, val, arg, d.f_upper, d.typed.upper); break;
    case 'g': read_design_value(p, val, arg, d.ground_spacing, d.typed.ground); break;
    case 'd': read_design_value(p, val, arg, d.rod_diameter, d.typed.diameter); break;
    case 'f':
        read_named(p, val, arg, "format", d.format, {"text", ResultFormat::text},
                   {"json", ResultFormat::json});
        break;
    case opt_response: d.response = true; break;
    case opt_qu: {
        std::optional<double> qu = read_real(arg);
        if (!qu) return p.fail_value(val, arg, "not a number");
        // 0 stands for a lossless design, so read_positive would be too strict here.
        if (*qu < 0) return p.fail_value(val, arg, "must be 0 (lossless) or more");
        d.qu = *qu;
        break;
    }
    // Each --reject adds one element, which read_positive then fills; the option may be repeated.
    case opt_reject: read_positive(p, val, arg, d.reject_mhz.emplace_back()); break;
    case opt_touchstone: take_file_name(p, val, arg, d.touchstone_path); break;
    case opt_plot: take_file_name(p, val, arg, d.plot_path); break;
    case opt_drawing: take_file_name(p, val, arg, d.drawing_path); break;
    case opt_dxf: take_file_name(p, val, arg, d.dxf_path); break;
    case opt_units:
        read_named(p, val, arg, "unit", d.units, {"in", LengthUnit::inch}, {"mm", LengthUnit::mm});
        break;
    case opt_tap:
        read_named(p, val, arg, "tap", d.tap, {"prototype", TapChoice::prototype},
                   {"report", TapChoice::report});
        break;
    case opt_end_wall:
        read_length(p, val, arg, d.end_wall);
        // The text is kept because the comparison with the rod diameter has to wait for
        // check_housing, whose message quotes it.
        p.end_wall_text = arg;
        break;
    case opt_open_gap: read_length(p, val, arg, d.open_gap); break;
    case opt_disc:
        read_length(p, val, arg, d.disc);
        p.disc_text = arg;
        break;
    case opt_min_gap: read_length(p, val, arg, d.min_gap); break;
    case opt_tap_lead:
        read_length(p, val, arg, d.tap_lead);
        p.tap_lead_text = arg;
        break;
    case opt_no_end_correction: d.end_correction = false; break;
    case opt_em: take_file_name(p, val, arg, d.em_dir); break;
    case opt_em_touchstone: take_file_name(p, val, arg, d.em_touchstone_path); break;
    case opt_measured: take_file_name(p, val, arg, d.measured_path); break;
    case opt_em_cells:
        // read_count bounds the number from 1 to 64, and the test after it leaves the even ones
        // from 4 up: 4, 6, 8 and so on to 64.
        read_count(p, val, arg, 64, d.em_cells);
        if (!p.failed() && (d.em_cells < 4 || d.em_cells % 2 != 0))
            p.fail_value(val, arg,
                         "must be an even number from 4 to 64, so that a mesh line runs on the "
                         "rod's axis");
        break;
    case opt_em_threads: read_count(p, val, arg, most_threads, d.em_threads); break;
    case opt_em_full_run: d.em_full_run = true; break;
    case opt_em_tune:
        // The default goes in first and a value replaces it. As the value is optional, getopt_long
        // takes it only when joined by '=': --em-tune=3 gives 3 runs, plain --em-tune gives 5.
        d.em_tune_runs = default_em_tune_runs;
        if (arg != nullptr) read_count(p, val, arg, most_em_tune_runs, d.em_tune_runs);
        break;
    case opt_sweep: read_sweep(p, arg); break;
    case opt_as_built: d.as_built = true; break;
    case opt_tuning: d.tuning = true; break;
    case opt_topology:
    case opt_theta: read_rods_option(p, val, arg); break;
    case opt_tolerance: read_tolerance(p, arg); break;
    case opt_trials: read_count(p, val, arg, most_trials, d.trials); break;
    case opt_threads: read_count(p, val, arg, most_threads, d.threads.emplace()); break;
    case opt_seed: {
        // Read apart from read_count because 0 is allowed and the upper limit does not fit an int.
        std::optional<std::uint64_t> seed = read_whole(arg, 0, most_seed);
        if (!seed)
            return p.fail_value(val, arg,
                                "must be a whole number from 0 to " + std::to_string(most_seed));
        d.seed = *seed;
        break;
    }
    case opt_spec_return_loss: read_positive(p, val, arg, d.spec_return_loss_db.emplace()); break;
    default: break;
    }
}

bool given(const Parse& p, int val) { return p.seen.at(static_cast<std::size_t>(val)); }

void check_em(Parse& p)
{
    const DesignOptions& d = p.result.design;
    if (d.em_dir.empty()) {
        // Without --em these would have no effect, so the first one found is refused. Their values
        // cannot show that they were typed, hence the look at the seen flags.
        for (int val :
             {opt_em_cells, opt_em_threads, opt_em_touchstone, opt_em_tune, opt_em_full_run})
            if (given(p, val)) return p.fail(option_name(val) + " needs --em");
        return;
    }
    // Relies on check_design having set `dimensions` already.
    if (!d.dimensions) return p.fail("--em needs the dimensions (--ground and --diameter)");
    if (d.sections < 2) return p.fail("--em needs 2 sections or more: a tap on each end rod");
}

// The filter as built is compared with the housing drawn for the
// prototype's taps, and its traces take the plot's dashed and dotted ones.
void check_measured(Parse& p)
{
    const DesignOptions& d = p.result.design;
    if (d.measured_path.empty()) return;
    if (!d.dimensions) return p.fail("--measured needs the dimensions (--ground and --diameter)");
    if (d.sections < 2) return p.fail("--measured needs 2 sections or more: a tap on each end rod");
    if (d.tap == TapChoice::report)
        return p.fail("--measured compares with the prototype's taps, not --tap=report");
    if (!d.em_dir.empty()) return p.fail("--measured and --em: one response is fitted at a time");
    // Only the files are in conflict: --as-built with --measured passes when neither --touchstone
    // nor --plot is given.
    if (d.as_built && (!d.touchstone_path.empty() || !d.plot_path.empty()))
        return p.fail("--as-built and --measured both give the filter as built in the files");
}

// The shortest decimal of a single, read as a double: a length in inches as
// the design keeps it and as it is shown.
double shown_single(float value) { return std::strtod(shortest_text(value).c_str(), nullptr); }

// The ground-plane spacing and the rod diameter in the design's inches. A
// length in millimetres is read as the nearest double, divided by 25.4 and
// rounded once to the single the design keeps: 25.4 mm is 1 inch to the
// last bit, and any length is the inch design of the same size. As typed,
// each is the double typed in millimetres, or the shortest decimal of the
// single in inches.
void convert_dimensions(Parse& p)
{
    DesignOptions& d = p.result.design;
    // Passing through the shortest decimal gives back the number a reader would write: a single of
    // 0.1 widened directly is about 0.1000000015, but becomes 0.1 this way.
    d.ground_typed = shown_single(d.ground_spacing);
    d.diameter_typed = shown_single(d.rod_diameter);
    if (d.units != LengthUnit::mm) return;
    // The single read earlier was already rounded in millimetres, so dividing it would round
    // twice. The kept text is read again as a double instead, under read_real's own rules, which
    // is why a refusal is still possible here.
    const std::optional<double> ground = read_real(d.typed.ground);
    const std::optional<double> diameter = read_real(d.typed.diameter);
    if (!ground) return p.fail_value('g', d.typed.ground, "not a number");
    if (!diameter) return p.fail_value('d', d.typed.diameter, "not a number");
    d.ground_typed = *ground;
    d.diameter_typed = *diameter;
    d.ground_spacing = static_cast<float>(inches_from(*ground, d.units));
    d.rod_diameter = static_cast<float>(inches_from(*diameter, d.units));
}

// The tolerances, typed in the unit of the dimensions, in inches.
void convert_tolerances(Parse& p)
{
    DesignOptions& d = p.result.design;
    const Tolerances& typed = d.tolerances_typed;
    // The list fills the members by position, so it has to follow their order in Tolerances. In
    // millimetres, a typed 0.0254 becomes 0.001.
    d.tolerances = {inches_from(typed.spacing, d.units), inches_from(typed.diameter, d.units),
                    inches_from(typed.length, d.units), inches_from(typed.tap, d.units)};
}

// The housing's own options: each needs the dimensions (which need a rod).
void check_housing(Parse& p)
{
    const DesignOptions& d = p.result.design;
    // Past this loop, a housing option that was given implies that both dimensions are set, so the
    // comparisons below have real lengths to work with.
    for (int val : {opt_end_wall, opt_open_gap, opt_disc, opt_min_gap, opt_no_end_correction,
                    opt_tap, opt_tap_lead, opt_drawing, opt_dxf}) {
        if (!given(p, val)) continue;
        if (!d.dimensions)
            return p.fail(option_name(val) + " needs the dimensions (--ground and --diameter)");
    }
    // The housing lengths are still in the unit typed, so the diameter must be in that unit too.
    // With a 10 mm rod, an end wall of 5 is refused and 5.1 passes.
    const double diameter =
        d.units == LengthUnit::mm ? d.diameter_typed : static_cast<double>(d.rod_diameter);
    if (d.end_wall && !(*d.end_wall > diameter / 2))
        return p.fail_value(opt_end_wall, p.end_wall_text, "must be above half the rod diameter");
    if (d.disc && d.topology != Topology::combline)
        return p.fail("--disc needs --topology=combline");
    // Both limits are strict. With a rod of 0.4 and planes 0.6 apart, half the spacing is the
    // tighter one and the lead must be below 0.3.
    if (d.tap_lead && !(*d.tap_lead < d.diameter_typed && *d.tap_lead < d.ground_typed / 2))
        return p.fail_value(opt_tap_lead, p.tap_lead_text,
                            "must be below the rod diameter and half the ground-plane spacing");
    if (d.min_gap && d.topology != Topology::combline)
        return p.fail("--min-gap needs --topology=combline");
    if (d.open_gap && d.topology == Topology::combline)
        return p.fail("--open-gap is for interdigital rods: a combline rod's gap is its disc's");
    // The discs the field solve of the rod's end holds: from the rod's
    // diameter to half way to the planes.
    if (d.disc &&
        !(*d.disc >= d.diameter_typed && *d.disc <= (d.ground_typed + d.diameter_typed) / 2))
        return p.fail_value(opt_disc, p.disc_text, "must be from T to (B + T) / 2");
    if (d.tap == TapChoice::report && d.topology != Topology::interdigital)
        return p.fail("--tap=report needs interdigital rods: the report's tapping point is theirs");
}
// The files asked for, by option: no two may be one output.
void check_outputs(Parse& p)
{
    const DesignOptions& d = p.result.design;
    const std::array<std::pair<int, const std::string*>, 5> files{{
        {opt_touchstone, &d.touchstone_path},
        {opt_plot, &d.plot_path},
        {opt_drawing, &d.drawing_path},
        {opt_dxf, &d.dxf_path},
        {opt_em_touchstone, &d.em_touchstone_path},
    }};
    // Each file is compared with those before it in the list, which covers each pair once. Empty
    // paths are passed over, or two options not given would count as the same file.
    for (std::size_t later = 1; later < files.size(); ++later) {
        const std::string& path = *files.at(later).second;
        if (path.empty()) continue;
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const std::string& other = *files.at(earlier).second;
            if (other.empty() || !same_output(path, other)) continue;
            return p.fail(option_name(files.at(later).first) + "=" + shown_argument(path) +
                          ": the same " + (path == "-" ? "standard output" : "file") + " as " +
                          option_name(files.at(earlier).first));
        }
    }
}

// What the options ask for together, once each has been read.
void check_design(Parse& p)
{
    // A reference to the same object that is written through p below, so the later tests see
    // `dimensions`, the converted lengths and `response` as they change.
    const DesignOptions& d = p.result.design;
    // The ripple is not demanded here, nor are the dimensions, which only have to come as a pair.
    for (char val : {'n', 'l', 'u'})
        if (!given(p, val)) return p.fail("missing option " + option_name(val));
    if (given(p, 'g') != given(p, 'd')) return p.fail("--ground and --diameter go together");
    p.result.design.dimensions = given(p, 'g');
    if (given(p, opt_theta) && d.topology != Topology::combline)
        return p.fail("--theta needs --topology=combline");
    if (d.dimensions) convert_dimensions(p);
    if (p.failed()) return;
    check_housing(p);
    if (p.failed()) return;
    for (int val : {opt_trials, opt_seed, opt_threads, opt_spec_return_loss})
        if (given(p, val) && !d.tolerance) return p.fail(option_name(val) + " needs --tolerance");
    if (d.tolerance && !d.dimensions)
        return p.fail("--tolerance needs the dimensions (--ground and --diameter)");
    // The trials' figures are the summary's: --tolerance asks for it.
    if (d.tolerance) p.result.design.response = true;
    convert_tolerances(p);
    // Worked out after --tolerance has switched the response on, so --qu with --tolerance counts
    // as having an output to act on.
    const bool outputs = d.response || !d.touchstone_path.empty() || !d.plot_path.empty();
    if (d.as_built && !d.dimensions)
        return p.fail("--as-built needs the dimensions (--ground and --diameter)");
    if (d.as_built && d.touchstone_path.empty() && d.plot_path.empty() && !d.response)
        return p.fail("--as-built needs --response, --touchstone or --plot");
    if (!d.reject_mhz.empty() && !d.response) return p.fail("--reject needs --response");
    // A response summary alone is not enough for a sweep, so --response and --tolerance do not
    // satisfy this test.
    if (d.sweep && d.touchstone_path.empty() && d.plot_path.empty() && d.em_dir.empty())
        return p.fail("--sweep needs --touchstone, --plot or --em");
    check_outputs(p);
    if (p.failed()) return;
    if (d.qu && !outputs) return p.fail("--qu needs --response, --touchstone or --plot");
    if ((outputs || d.tuning) && d.sections == 0)
        return p.fail("a design of 0 sections has no resonator, so it has no response");
    // An empty text means no refusal. It runs after the conversion, so it is given the dimensions
    // in inches.
    if (std::string refusal = design_value_refusal(d); !refusal.empty()) return p.fail(refusal);
    check_em(p);
    if (p.failed()) return;
    check_measured(p);
}

// The long options an abbreviation could stand for, as getopt_long lists
// them; none where it names one option whole.
std::string candidates_of(std::string_view name)
{
    std::string listed;
    int count = 0;
    for (const option& o : long_options) {
        if (o.name == nullptr) continue;
        const std::string_view full(o.name);
        // An exact name is never ambiguous, even where a longer one begins with it, as "tap" does
        // "tap-lead".
        if (full == name) return {};
        if (full.substr(0, name.size()) != name) continue;
        listed += std::string(count == 0 ? "" : " ") + "'--" + o.name + "'";
        ++count;
    }
    // A single match is not ambiguous, since getopt_long completes it: "sec" can only be sections.
    // "em-t" fits em-threads, em-touchstone and em-tune, and all three are listed.
    return count > 1 ? listed : std::string();
}

// Names the option a getopt_long error is about.
void report_getopt_error(Parse& p, int code, char** argv)
{
    // optind has moved past a long option when its error is returned, so the argument at fault is
    // the one before it.
    std::string_view arg = optind > 0 ? argv[optind - 1] : "";
    bool long_form = arg.substr(0, 2) == "--";
    // A long name is cut at '=' so that the value typed is not taken for part of it. For a short
    // option the letter comes from optopt.
    std::string name = long_form ? std::string(arg.substr(0, arg.find('=')))
                                 : std::string("-") + static_cast<char>(optopt);
    const std::string candidates = long_form ? candidates_of(name.substr(2)) : std::string();
    if (code == ':')
        p.fail("option '" + (long_form ? option_name(optopt) : name) + "' needs a value");
    else if (!candidates.empty())
        p.fail("option '" + shown_argument(name) + "' is ambiguous; possibilities: " + candidates);
    else if (long_form && optopt != 0)
        p.fail("option '" + option_name(optopt) + "' takes no value");
    else
        p.fail("unknown option '" + shown_argument(name) + "'");
}

} // namespace

// The angle is used for combline rods only.
RodLine rod_line(const DesignOptions& options)
{
    if (options.topology == Topology::combline) return combline_line(options.theta_deg);
    return interdigital_line();
}

CommandLine parse_command_line(int argc, char** argv)
{
    Parse p;
    if (argc <= 1) return p.result;
    p.result.action = Action::design;
    // Stops getopt_long from printing messages of its own; report_getopt_error words them instead.
    opterr = 0;
    optind = 0; // starts the scan afresh, from argv[1]
    int code = 0;
    while ((code = getopt_long(argc, argv, short_options, long_options.data(), nullptr)) != -1) {
        if (code == '?' || code == ':') {
            report_getopt_error(p, code, argv);
            break;
        }
        auto index = static_cast<std::size_t>(code);
        // --reject collects a list, and --tolerance checks repeats by dimension in read_tolerance.
        // Any other option may come once, in its short or long form.
        if (code != opt_reject && code != opt_tolerance && p.seen.at(index)) {
            p.fail("option '" + option_name(code) + "' given twice");
            break;
        }
        p.seen.at(index) = true;
        // Matters when both are given: with --version --help the second sets Action::help, and the
        // saved action puts version back, so the first one stands.
        Action before = p.result.action;
        take_option(p, code, optarg);
        if (p.failed()) break;
        // --help and --version win over everything but a usage error.
        if (before == Action::help || before == Action::version) p.result.action = before;
    }
    // Once the options are used up, whatever is left from optind on belongs to no option.
    if (!p.failed() && optind < argc)
        p.fail("unexpected argument '" + shown_argument(argv[optind]) + "'");
    // Skipped for --help and --version, which would otherwise be refused for the missing
    // --sections, --lower and --upper.
    if (!p.failed() && p.result.action == Action::design) check_design(p);
    return p.result;
}
