// The full-wave check of a housing: the calibration run of the mesh's
// slow wave, the housing's run, and its S-parameters and summary on the
// sweep, each frequency with the slow wave taken out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "em/geometry.h"
#include "em/openems_run.h"
#include "em/signals.h"

struct EmRequest {
    EmGeometry housing;
    std::string openems; // the program, as find_openems found it
    std::string dir;     // kept: the models, the logs and the signals
    int cells_across_rod = 12;
    int threads = 1;
    double f_lower_mhz = 0, f_upper_mhz = 0; // the passband
    std::vector<double> sweep_mhz;           // ascending
    // End the housing's run once its signals are a few damped resonances
    // that a fit carries on (see em_early_end_db), rather than at the
    // energy's full fall.
    bool early_end = true;
};

// How a run ended early was carried on: the fit of its ring-down.
struct EmExtension {
    int terms = 0;             // complex exponentials, two a resonance
    double held_out_error = 0; // the fit's check, relative rms
    double fitted_from_s = 0;  // the fit's window: the signals are
    double fitted_to_s = 0;    // carried on from its end
    double fall_db = 0;        // the signals' fall there (fitted_fall_db)
    double run_end_s = 0;      // the last sample openEMS wrote
    double extended_to_s = 0;  // the last sample of the fit's
};

// The fall of a run's signals (their fitted envelope below their largest
// magnitude) from which a fit that holds ends the run; its signals are
// then carried on to the full fall (em_end_energy_db). A run whose fit
// never holds goes on to the full fall.
inline constexpr double em_early_end_db = -25;
inline constexpr double em_end_energy_db = -50;

struct EmSummary {
    // Empty where the sweep holds a passband; else why it holds none, in
    // words, and the 3 dB points, the centre and the bandwidth mean nothing.
    std::string no_passband;
    double f_3db_lower_mhz = 0, f_3db_upper_mhz = 0;
    double centre_mhz = 0; // the geometric mean of the 3 dB points
    double bandwidth_mhz = 0;
    double ripple_db = 0;
    double min_return_loss_db = 0;
};

enum class EmStage { calibration, housing };

struct EmResult {
    bool complete = false;
    EmStage stage = EmStage::calibration; // where an incomplete check stopped
    OpenemsOutcome calibration, run;
    std::string failure;  // of an incomplete check that was not interrupted
    std::string log_path; // of the stage that stopped it, once openEMS was to run
    double slow_wave = 1; // v / c of the mesh's rods
    long cells = 0;
    std::vector<TwoPortPoint> sweep;
    EmSummary summary;
    std::optional<EmExtension> extension; // of a run ended early
    std::string early_end_refusal;        // of one that was not: the last fit's refusal
};

// The lines of the model's folder: the housing's model, log and signals
// in dir, the calibration's in dir/calibration.
inline constexpr const char* em_model_file = "model.xml";
inline constexpr const char* em_log_file = "openems.log";
inline constexpr const char* em_calibration_dir = "calibration";

EmResult run_em_check(const EmRequest& request,
                      const std::function<void(EmStage, const OpenemsProgress&)>& progress);

// The largest |S21| in the sweep, in dB, below which the sweep holds no
// passband.
inline constexpr double em_no_passband_db = -10;

// The summary of a two-port response given at any frequency: over the
// passband the spread of |S21| in dB and the smallest return loss; the 3
// dB points the outermost crossings of 3 dB below the largest |S21| in the
// passband, within [f_first, f_last], refined by bisection. No passband
// where |S21| stays below em_no_passband_db over the whole sweep, or where
// it is still within 3 dB of that largest value at an end of the sweep, so
// that the sweep holds no 3 dB point on that side.
EmSummary em_summary(const std::function<TwoPortPoint(double)>& response, double f_lower_mhz,
                     double f_upper_mhz, double f_first_mhz, double f_last_mhz);
