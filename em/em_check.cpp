#include "em/em_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "em/calibration.h"
#include "em/mesh.h"
#include "em/model_xml.h"
#include "em/resonance_fit.h"
#include "rods/rod_physics.h"

namespace {

constexpr double metres_per_inch = 0.0254;
constexpr double light_m_s = 299792458.0;

// The Courant limit of the mesh's smallest cells: openEMS's own step is
// no shorter, so a limit in steps from it is never less than meant.
double shortest_step_s(const EmMesh& m)
{
    // Each axis adds the inverse square of its smallest cell, so the finest axis dominates: equal
    // cells d on all three give d / (c * sqrt(3)).
    double sum = 0;
    for (const std::vector<double>* axis : {&m.x, &m.y, &m.z}) {
        double smallest = INFINITY;
        for (std::size_t i = 1; i < axis->size(); ++i)
            smallest = std::min(smallest, (*axis)[i] - (*axis)[i - 1]);
        const double d = smallest * metres_per_inch;
        sum += 1 / (d * d);
    }
    return 1 / (light_m_s * std::sqrt(sum));
}

bool make_folder(const std::string& path, std::string& failure)
{
    if (mkdir(path.c_str(), 0755) == 0) return true;
    // The error is saved before stat can overwrite errno. A folder that already exists is
    // accepted, so a check can be repeated in place; missing parent folders are not created.
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    failure = "cannot make the folder " + path + ": " + std::strerror(error);
    return false;
}

bool write_model(const std::string& path, const std::string& text, std::string& failure)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                        &std::fclose);
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    // Buffered data may fail to reach the disk only at the close, so its result counts too.
    // Releasing the pointer first keeps the deleter from closing the file a second time.
    if (written && std::fclose(out.release()) == 0) return true;
    failure = "cannot write " + path;
    return false;
}

// Everything one run needs, complete before run_stage sees it; the step limit in the pulse is
// derived from this mesh, so changing the mesh alone would leave it stale.
struct Stage {
    std::string dir;
    EmGeometry geometry;
    EmPulse pulse;
    EmMesh mesh;
};

// How often a run that may end early is looked at between openEMS's
// progress lines, so that each look comes soon after the run has passed
// its time.
constexpr double ask_every_s = 0.5;

bool run_stage(const EmRequest& request, const Stage& stage, EmStage which, EmResult& result,
               OpenemsOutcome& outcome,
               const std::function<void(EmStage, const OpenemsProgress&)>& progress,
               const std::function<bool(const OpenemsProgress&)>& end_now = {})
{
    result.stage = which;
    if (!make_folder(stage.dir, result.failure)) return false;
    if (!write_model(stage.dir + "/" + em_model_file,
                     model_xml(stage.geometry, stage.mesh, stage.pulse), result.failure))
        return false;
    result.log_path = stage.dir + "/" + em_log_file;
    const OpenemsJob job{request.openems,
                         stage.dir,
                         em_model_file,
                         em_log_file,
                         request.threads,
                         stage.pulse.max_steps,
                         stage.pulse.end_energy_db,
                         end_now,
                         end_now ? ask_every_s : 0};
    outcome = run_openems(job, [&](const OpenemsProgress& p) {
        if (progress) progress(which, p);
    });
    if (outcome.end == RunEnd::failed || outcome.end == RunEnd::interrupted) {
        result.failure = outcome.failure;
        return false;
    }
    return true;
}

// The four signals in the order fit and response take them: port 1's
// voltage and current, port 2's; those of a run still going cut at the
// last time all four have reached.
std::optional<std::vector<Signal>> run_signals(const std::string& dir, bool so_far)
{
    std::vector<Signal> s;
    for (int port : {1, 2})
        for (const std::string& file : {port_voltage_file(port), port_current_file(port)}) {
            std::string path = dir;
            path += '/';
            path += file;
            std::optional<Signal> one =
                so_far ? read_probe_file_so_far(path) : read_probe_file(path);
            if (!one) return std::nullopt;
            s.push_back(std::move(*one));
        }
    double last = INFINITY;
    for (const Signal& one : s)
        last = std::min(last, one.t_s.back());
    return signals_until(s, last);
}

// The ring-down fit of a run's signals from the pulse's end: the whole
// ring-down, so that the resonances of low Q, which have died away by the
// time the run may end, are fitted too (a 5-section filter's middle ones).
ResonanceFit ring_down_fit(const std::vector<Signal>& s, const EmPulse& pulse)
{
    ResonanceRule rule;
    rule.f_max_hz = (pulse.f0_mhz + pulse.fc_mhz) * 1e6;
    rule.most_samples = 1600;
    return fit_resonances(s, pulse_length_s(pulse.fc_mhz), rule);
}

// The longest a run's signals are carried on: ten times their length.
std::optional<std::vector<Signal>> carried_on(const std::vector<Signal>& s, const ResonanceFit& fit)
{
    return extended_signals(s, fit, em_end_energy_db, 10 * s.front().t_s.size());
}

std::optional<PortSignals> port_signals(const std::string& dir, int port)
{
    std::optional<Signal> v = read_probe_file(dir + "/" + port_voltage_file(port));
    std::optional<Signal> i = read_probe_file(dir + "/" + port_current_file(port));
    // Voltage and current are needed together, so one unreadable file discards the pair.
    if (!v || !i) return std::nullopt;
    return PortSignals{std::move(*v), std::move(*i)};
}

// The lossless line resonator rings on; the run lasts the pulse and 30 of
// its periods, which place the peak within a millionth (20 do, on the
// signals of both benchmark designs).
Stage calibration_stage(const EmRequest& request, const MeshRule& rule)
{
    Stage s;
    s.dir = request.dir + "/" + em_calibration_dir;
    // The geometric mean of the band edges: 900 and 1100 MHz give about 995 MHz, the frequency for
    // which the line's length is chosen.
    const double band_centre = std::sqrt(request.f_lower_mhz * request.f_upper_mhz);
    s.geometry = calibration_geometry(request.housing, band_centre);
    s.mesh = housing_mesh(s.geometry, rule);
    const double f = line_resonance_mhz(s.geometry.length_in);
    s.pulse.f0_mhz = f;
    s.pulse.fc_mhz = f / 2;
    // For a line at 1000 MHz, fc is 500 MHz, the pulse lasts about 5.7 ns and the 30 periods 30
    // ns, 35.7 ns in all.
    const double span = pulse_length_s(s.pulse.fc_mhz) + 30 / (f * 1e6);
    s.pulse.max_steps = static_cast<long>(std::ceil(span / shortest_step_s(s.mesh)));
    s.pulse.end_energy_db = -300; // never: the limit ends it
    return s;
}

// The pulse covers the sweep as the model sees it, 20 dB down at its ends;
// the run may last 30 times the passband's inverse after it, several times
// what a filter of a few sections takes to fall 50 dB.
Stage housing_stage(const EmRequest& request, const MeshRule& rule, double slow_wave)
{
    Stage s;
    s.dir = request.dir;
    s.geometry = request.housing;
    s.mesh = housing_mesh(s.geometry, rule);
    const double first = request.sweep_mhz.front() * slow_wave;
    const double last = request.sweep_mhz.back() * slow_wave;
    s.pulse.f0_mhz = (first + last) / 2;
    s.pulse.fc_mhz = std::max((last - first) / 2, 0.1 * s.pulse.f0_mhz);
    s.pulse.fc_mhz = std::min(s.pulse.fc_mhz, s.pulse.f0_mhz);
    const double span =
        pulse_length_s(s.pulse.fc_mhz) + 30 / ((request.f_upper_mhz - request.f_lower_mhz) * 1e6);
    s.pulse.max_steps = static_cast<long>(std::ceil(span / shortest_step_s(s.mesh)));
    s.pulse.end_energy_db = em_end_energy_db;
    return s;
}

// Reads the calibration's probe, port 2, only from the end of the pulse on, so that the source
// does not colour the spectrum. The peak is sought within 20 % of the ideal resonance; a peak at
// 980 MHz for an ideal 1000 gives 0.98.
bool measure_slow_wave(const Stage& s, EmResult& result)
{
    std::optional<Signal> probe = read_probe_file(s.dir + "/" + port_voltage_file(2));
    const double ideal = line_resonance_mhz(s.geometry.length_in);
    std::optional<double> f;
    if (probe)
        f = ringing_frequency_mhz(*probe, pulse_length_s(s.pulse.fc_mhz), 0.8 * ideal, 1.2 * ideal);
    if (!f) {
        result.failure =
            "no resonance in the calibration's signal " + s.dir + "/" + port_voltage_file(2);
        return false;
    }
    result.slow_wave = *f / ideal;
    return true;
}

std::string mhz_text(double f)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.2f MHz", f);
    return text;
}

std::string db_text(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.2f dB", v);
    return text;
}

// Why the sweep holds no passband, or nothing: the largest |S21| in it far
// below 0 dB, or |S21| not yet 3 dB below the passband's largest at an end.
std::string no_passband_words(const std::function<double(double)>& s21_db, double level,
                              double f_first_mhz, double f_last_mhz)
{
    constexpr int samples = 2000;
    double peak = -std::numeric_limits<double>::infinity();
    double at = f_first_mhz;
    for (int i = 0; i <= samples; ++i) {
        const double f = f_first_mhz + (f_last_mhz - f_first_mhz) * i / samples;
        const double db = s21_db(f);
        if (db > peak) {
            peak = db;
            at = f;
        }
    }
    if (!(peak >= em_no_passband_db))
        return "|S21| at most " + db_text(peak) + " ( at " + mhz_text(at) +
               " ) over the whole sweep";
    for (double end : {f_first_mhz, f_last_mhz})
        if (s21_db(end) >= level)
            return "|S21| within 3 dB of the band's largest at the sweep's end, " + mhz_text(end);
    return {};
}

} // namespace

EmSummary em_summary(const std::function<TwoPortPoint(double)>& response, double f_lower_mhz,
                     double f_upper_mhz, double f_first_mhz, double f_last_mhz)
{
    auto s21_db = [&](double f) { return 20 * std::log10(std::abs(response(f).s21)); };
    EmSummary s;
    constexpr int samples = 200;
    constexpr double none = std::numeric_limits<double>::infinity();
    double high = -none;
    double low = none;
    double return_loss = none;
    for (int i = 0; i <= samples; ++i) {
        const double f = f_lower_mhz + (f_upper_mhz - f_lower_mhz) * i / samples;
        const TwoPortPoint p = response(f);
        const double db = 20 * std::log10(std::abs(p.s21));
        high = std::max(high, db);
        low = std::min(low, db);
        return_loss = std::min(return_loss, -20 * std::log10(std::abs(p.s11)));
    }
    s.ripple_db = high - low;
    s.min_return_loss_db = return_loss;
    const double level = high - 3;
    // From each end of the sweep inward to the first point above the level,
    // then bisection between it and the point before.
    auto crossing = [&](double outer, double inner) {
        const int steps = 2000;
        double previous = outer;
        for (int i = 1; i <= steps; ++i) {
            const double f = outer + (inner - outer) * i / steps;
            if (s21_db(f) >= level) {
                double a = previous;
                double b = f;
                for (int k = 0; k < 60 && std::fabs(b - a) > 1e-7; ++k) {
                    const double mid = (a + b) / 2;
                    (s21_db(mid) >= level ? b : a) = mid;
                }
                return (a + b) / 2;
            }
            previous = f;
        }
        return inner;
    };
    const double centre = (f_lower_mhz + f_upper_mhz) / 2;
    s.no_passband = no_passband_words(s21_db, level, f_first_mhz, f_last_mhz);
    s.f_3db_lower_mhz = crossing(f_first_mhz, centre);
    s.f_3db_upper_mhz = crossing(f_last_mhz, centre);
    s.centre_mhz = std::sqrt(s.f_3db_lower_mhz * s.f_3db_upper_mhz);
    s.bandwidth_mhz = s.f_3db_upper_mhz - s.f_3db_lower_mhz;
    return s;
}

EmResult run_em_check(const EmRequest& request,
                      const std::function<void(EmStage, const OpenemsProgress&)>& progress)
{
    EmResult result;
    if (!make_folder(request.dir, result.failure)) return result;
    MeshRule rule;
    rule.cells_across_rod = request.cells_across_rod;
    const double f_top = std::max(request.sweep_mhz.back(), request.f_upper_mhz);
    rule.max_cell_in = light_inch_mhz / f_top / 20;

    const Stage calibration = calibration_stage(request, rule);
    if (!run_stage(request, calibration, EmStage::calibration, result, result.calibration,
                   progress) ||
        !measure_slow_wave(calibration, result))
        return result;

    const Stage housing = housing_stage(request, rule, result.slow_wave);
    result.cells = mesh_cells(housing.mesh);
    // The looks at the run's signals come at fixed times of the run, an
    // eighth of the pulse apart from its end, each at the signals cut
    // there; the fit of the first that holds, once its signals have fallen
    // em_early_end_db, ends the run and carries them on from that time.
    // Where the run ends and what it gives so depend on the model alone,
    // not on how fast the machine ran it.
    const double ring_from_s = pulse_length_s(housing.pulse.fc_mhz);
    const double look_every_s = ring_from_s / 8;
    int looks = 0;
    // The look that ended the run: its fit's figures, and its signals
    // carried on.
    std::optional<EmExtension> ending;
    std::vector<Signal> carried;
    auto end_now = [&](const OpenemsProgress&) {
        const std::optional<std::vector<Signal>> so_far = run_signals(housing.dir, true);
        if (!so_far || so_far->front().t_s.empty()) return false;
        const double reached_s = so_far->front().t_s.back();
        for (;;) {
            const double at = ring_from_s + (looks + 1) * look_every_s;
            if (at > reached_s) return false;
            ++looks;
            ResonanceFit fit = ring_down_fit(signals_until(*so_far, at), housing.pulse);
            // Carried on from the fit's end, the voltages' last sample: the
            // currents, half a step later, lose theirs.
            std::vector<Signal> s;
            std::optional<std::vector<Signal>> on;
            if (fit.refusal.empty()) {
                s = signals_until(*so_far, fit.to_s);
                on = carried_on(s, fit);
                if (!on) fit.refusal = "the fit's terms decay too slowly to carry the signals on";
            }
            if (!fit.refusal.empty()) {
                result.early_end_refusal = fit.refusal;
                continue;
            }
            const double fall_db = fitted_fall_db(s, fit);
            if (fall_db > em_early_end_db) continue;
            ending = EmExtension{static_cast<int>(fit.poles.size()),
                                 fit.held_out_error,
                                 fit.from_s,
                                 fit.to_s,
                                 fall_db,
                                 0,
                                 on->front().t_s.back()};
            carried = std::move(*on);
            result.early_end_refusal.clear();
            return true;
        }
    };
    if (!run_stage(request, housing, EmStage::housing, result, result.run, progress,
                   request.early_end ? std::function<bool(const OpenemsProgress&)>(end_now)
                                     : nullptr))
        return result;
    std::optional<PortSignals> in = port_signals(housing.dir, 1);
    std::optional<PortSignals> out = port_signals(housing.dir, 2);
    if (!in || !out) {
        result.failure = "openEMS left no port signals in " + housing.dir;
        return result;
    }
    if (result.run.end == RunEnd::early && ending) {
        ending->run_end_s = in->voltage.t_s.back();
        result.extension = ending;
        in = PortSignals{carried[0], carried[1]};
        out = PortSignals{carried[2], carried[3]};
    }
    const double z0 = request.housing.ports.front().ohms;
    result.sweep = two_port_response(*in, *out, z0, request.sweep_mhz, result.slow_wave);
    auto at = [&](double f) {
        const double one[] = {f};
        return two_port_response(*in, *out, z0, one, result.slow_wave).front();
    };
    result.summary = em_summary(at, request.f_lower_mhz, request.f_upper_mhz,
                                request.sweep_mhz.front(), request.sweep_mhz.back());
    result.complete = true;
    return result;
}
