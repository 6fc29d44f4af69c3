/*
 * Runs openEMS on the housing of a completed design, once or in the tuning loop, and turns the
 * result into response points, a fitted extraction and a Touchstone text. run_em_steps fills one
 * EmRequest from the housing, the sweep, the program found and the options, and refuses before any
 * solver run starts. What was computed goes into the EmRecord, while the returned EmOutcome says
 * only how the work ended. The points of em_response_points are in the form that
 * extract_em_response and write_em_touchstone take.
 */
#include "cli/em_run.h"

#include <sched.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "cli/design_run.h"
#include "cli/em_tune_run.h"
#include "cli/measured_run.h"
#include "cli/response_run.h"
#include "console/faults.h"
#include "design_state.h"
#include "em/housing_geometry.h"
#include "response/network.h"
#include "response/shortest_number.h"
#include "response/sweep.h"
#include "response/tap_q.h"
#include "response/touchstone.h"

namespace {

// The taps' source and load, as the rods' external Q takes them.
constexpr double port_ohms = 50;

int usable_cpus()
{
    // Counts the CPUs this process may run on, not those of the machine, so a run bound to a few
    // cores does not start more threads than it can use. A failed call gives 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// The housing as the housing library lays it out, its rods at their
// corrected lengths and their capacitors still to add, the taps at the
// heights it gives them.
std::string housing_of_design(const DesignRecord& r, EmGeometry& g)
{
    // An empty string means success, and g is written only then; otherwise the text is the refusal
    // to show.
    const std::optional<Housing>& housing = r.housing.housing;
    if (!housing) return "--em needs the housing of the design";
    for (const RodPlace& rod : housing->rods)
        if (rod.loading_capacitance_pf && !rod.disc_gap_in)
            return "--em: no disc gap resonates the combline rods (see the housing's notes)";
    std::optional<EmGeometry> geometry = housing_geometry(*housing, port_ohms);
    if (!geometry)
        return "--em needs a tap on each end rod, and the external Q puts one beyond the "
               "open end";
    g = std::move(*geometry);
    return {};
}

std::string progress_text(EmStage stage, const OpenemsProgress& p)
{
    char text[120];
    std::snprintf(text, sizeof text,
                  "zobran: openEMS, %s: step %ld, energy %.1f dB, about %.0f s left",
                  stage == EmStage::calibration ? "the mesh's calibration" : "the housing", p.step,
                  p.energy_db, p.seconds_left);
    return text;
}

EmOutcome outcome_of(const EmResult& r)
{
    if (r.complete) return {};
    // The stage reached decides whose outcome tells of a signal: a run stopped during calibration
    // has nothing to say in r.run.
    const OpenemsOutcome& run = r.stage == EmStage::calibration ? r.calibration : r.run;
    if (run.end == RunEnd::interrupted) return {EmEnd::interrupted, {}, run.signal};
    // Without a log path the failure text stands alone, as there is no log to point to.
    if (r.log_path.empty()) return {EmEnd::failed, r.failure, 0};
    return {EmEnd::failed, "openEMS failed: " + r.failure + "; its log is " + r.log_path, 0};
}

} // namespace

EmOutcome run_em_steps(const DesignRecord& record, EmRecord& em)
{
    const DesignOptions& o = record.options;
    EmRequest request;
    if (std::string refusal = housing_of_design(record, request.housing); !refusal.empty())
        return {EmEnd::refused, refusal, 0};
    SweepGrid sweep;
    if (std::string refusal = sweep_for(o, sweep); !refusal.empty())
        return {EmEnd::refused, refusal, 0};
    request.sweep_mhz = frequencies_of(sweep);
    // getenv gives null for an unset PATH, which must not become a string; the search then gets an
    // empty path.
    const char* path = std::getenv("PATH");
    const std::optional<std::string> program = find_openems(path != nullptr ? path : "");
    if (!program)
        return {EmEnd::not_installed,
                "--em needs openEMS, which is not installed; the Debian package openems "
                "provides it",
                0};
    request.openems = *program;
    request.dir = o.em_dir;
    request.cells_across_rod = o.em_cells;
    request.threads = o.em_threads > 0 ? o.em_threads : usable_cpus();
    request.early_end = !o.em_full_run;
    request.f_lower_mhz = design.f_lower;
    request.f_upper_mhz = design.f_upper;
    // The rods' length; the end rods are longer by what their leads ask.
    const Housing& h = *record.housing.housing;
    // The corrected length wins where the housing has one, else the nominal length stands.
    em.rod_length_in = h.rod_length_corrected_in.value_or(h.rod_length_in);
    em.cells_across_rod = request.cells_across_rod;
    em.threads = request.threads;
    em.circuit = response_summary(designed_network(0), false, design.f_lower, design.f_upper, {});
    if (o.em_tune_runs > 0) {
        // The check that ended the loop decides the outcome, while em.result holds the best run's.
        // A failed third run is thus reported as a failure even though run 2 left usable figures.
        const EmResult last = run_em_tune(record, request, em);
        write_progress_line("");
        EmOutcome outcome = outcome_of(last);
        if (outcome.end != EmEnd::done) report_kept_dimensions(record, em);
        return outcome;
    }
    em.result = run_em_check(request, [](EmStage stage, const OpenemsProgress& p) {
        write_progress_line(progress_text(stage, p));
    });
    write_progress_line("");
    return outcome_of(em.result);
}

std::vector<ResponsePoint> em_response_points(const EmResult& result)
{
    std::vector<ResponsePoint> points;
    const std::vector<TwoPortPoint>& sweep = result.sweep;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        ResponsePoint p;
        p.f_mhz = sweep[i].f_mhz;
        p.s11 = sweep[i].s11;
        p.s21 = sweep[i].s21;
        // A lossless two-port has a unitary scattering matrix, so conj(S11) S12 + conj(S21) S22 =
        // 0; with S12 = S21 this gives S22, equal in magnitude to S11.
        p.s22 = -std::conj(p.s11) * p.s21 / std::conj(p.s21);
        // Inner points take the slope across both neighbours, the first and last across one. A
        // sweep of a single point has a equal to b and gets no delay computed.
        const std::size_t a = i > 0 ? i - 1 : i;
        const std::size_t b = i + 1 < sweep.size() ? i + 1 : i;
        if (b > a) {
            // The argument of the ratio is the phase turn itself, within half a turn either way,
            // so no unwrapping is needed while neighbours lie close. A turn of -0.1 rad over 2 MHz
            // gives 0.1 / (2 pi 2e6) s, about 7.96 ns.
            const double turn = std::arg(sweep[b].s21 / sweep[a].s21);
            const double dw = 2 * std::numbers::pi * (sweep[b].f_mhz - sweep[a].f_mhz) * 1e6;
            p.group_delay_ns = -turn / dw * 1e9;
        }
        points.push_back(p);
    }
    return points;
}

void extract_em_response(DesignRecord& record, const std::vector<ResponsePoint>& points)
{
    const std::optional<ChangeInputs> inputs = change_inputs(record);
    // Leaves the record untouched when the design yields no inputs for the fit or no check was
    // run.
    if (!inputs || !record.em) return;
    record.em->extraction = extraction_of(full_wave_response(points), *inputs, record.line);
}

void write_em_touchstone(const EmRecord& record, const std::vector<ResponsePoint>& points,
                         const TextSink& sink)
{
    std::string comments = "! zobran: full-wave response of the housing, computed by openEMS\n";
    comments += "! mesh: " + std::to_string(record.cells_across_rod) + " cells across a rod, " +
                std::to_string(record.result.cells) +
                " cells; frequencies corrected for its slow wave\n";
    comments += "! lossless: S12 is S21 and S22 follows from S11 and S21\n";
    write_touchstone_points(points, comments, sink);
}
