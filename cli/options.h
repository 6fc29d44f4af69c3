// The command line: which of the program's uses it asks for, and the values
// of a design from options, read by the number rules of the dialogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "housing/units.h"
#include "rods/rod_physics.h"
#include "tolerance/built_filter.h"

enum class Action { dialogue, help, version, design, usage_error };
enum class ResultFormat { text, json };
enum class TapChoice { prototype, report };

struct Sweep {
    double f_first_mhz = 0;
    double f_last_mhz = 0;
    int points = 1001;
};

// The design values as they were typed, for the messages that quote them.
struct TypedValues {
    std::string ripple;
    std::string sections;
    std::string lower;
    std::string upper;
    std::string ground;
    std::string diameter;
};

// The combline rods' electrical lengths the options take, in degrees.
inline constexpr double shortest_theta_deg = 10;
inline constexpr double longest_theta_deg = 80;

struct DesignOptions {
    float ripple_db = 0;
    std::int16_t sections = 0;
    float f_lower = 0;
    float f_upper = 0;
    bool dimensions = false; // both the ground-plane spacing and the rod diameter
    float ground_spacing = 0;
    float rod_diameter = 0;
    ResultFormat format = ResultFormat::text;
    TypedValues typed;

    // The rods: interdigital (quarter-wave, grounded at opposite ends) or
    // combline (grounded at the same end, theta_deg long at the centre
    // frequency and loaded to resonance there).
    Topology topology = Topology::interdigital;
    double theta_deg = 45; // combline only

    // The response of the designed filter.
    bool response = false;
    std::optional<double> qu; // unloaded Q; 0 is lossless
    std::vector<double> reject_mhz;
    std::string touchstone_path;
    std::string plot_path;
    std::optional<Sweep> sweep;
    bool as_built = false;
    bool tuning = false;

    // The housing and its drawings. Lengths as typed, in `units`; the
    // dimensions above are in inches, converted once.
    LengthUnit units = LengthUnit::inch;
    double ground_typed = 0;
    double diameter_typed = 0;
    std::optional<double> end_wall;
    std::optional<double> open_gap;
    std::optional<double> disc;
    std::optional<double> tap_lead; // the taps' lead diameter; default an SMA pin's
    std::optional<double> min_gap;  // combline: the least disc gap built
    bool end_correction = true;
    TapChoice tap = TapChoice::prototype;
    std::string drawing_path;
    std::string dxf_path;

    // Tolerance trials, with --tolerance: the tolerances in inches, and as
    // typed, in `units`.
    bool tolerance = false;
    Tolerances tolerances;
    Tolerances tolerances_typed;
    int trials = 1000;
    std::uint64_t seed = 1;
    std::optional<int> threads; // default: the CPUs of the affinity mask
    std::optional<double> spec_return_loss_db;
    // The full-wave check of the housing by openEMS.
    std::string em_dir;
    int em_cells = 12;    // mesh cells across a rod
    int em_tune_runs = 0; // --em-tune: the most full-wave runs; 0 without it
    int em_threads = 0;   // 0: every CPU the process may use
    // --em-full-run: no early end by the fit of the run's ring-down.
    bool em_full_run = false;
    std::string em_touchstone_path;
    // The filter as built: a two-port Touchstone file of it, fitted by the
    // design's chain of resonators.
    std::string measured_path;
};

// The line of the options' rods, theta0 in radians.
RodLine rod_line(const DesignOptions& options);

struct CommandLine {
    Action action = Action::dialogue;
    DesignOptions design;
    std::string error; // of a usage error: what is wrong, naming the option
};

// No arguments at all is the dialogue. Reads argv with getopt_long, so it
// is not reentrant.
CommandLine parse_command_line(int argc, char** argv);

// What --help prints.
extern const char* const usage_text;
