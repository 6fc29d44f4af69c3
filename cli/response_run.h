// The response part of a design from the command line: the summaries, the
// taps the prototype asks for, the tuning table and the texts of the files,
// all from the completed design state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/file_output.h"
#include "cli/options.h"
#include "response/caption.h"
#include "response/network.h"
#include "response/summary.h"
#include "response/sweep.h"
#include "response/tap_q.h"
#include "response/tuning.h"
#include "response/unloaded_q.h"
#include "rods/rod_physics.h"
#include "tolerance/trials.h"

struct ResponseRecord {
    QuChoice qu;
    std::optional<ResponseSummary> designed; // with --response
    std::optional<ResponseSummary> as_built; // with --response and --as-built
    std::optional<PrototypeTaps> taps;       // with the dimensions and a resonator
    std::optional<double>
        report_tap_ripple_db;       // interdigital: lossless, as built at the report's tap
    std::vector<TuningStep> tuning; // with --tuning
    Network designed_network;       // with a response
    Network built_network;          // with --as-built
    SweepGrid sweep;                // of the files
    Caption file_caption;           // of the Touchstone file
    Caption plot_caption;           // of the plot's solid traces
    std::optional<ToleranceResults> tolerance; // with --tolerance
    std::vector<ResponsePoint> full_wave; // with --em: the check's response, dotted in the plot
    TolerancePlan tolerance_plan;         // with --tolerance, for the plot's band
    // With --measured and a file or a plot: the file's points within the
    // sweep, dotted, and the filter after the changes, dashed; the
    // Touchstone file is the latter's.
    std::vector<ResponsePoint> measured;
    std::optional<Network> after;
    std::string measured_file;
};

// What the response needs of the rods: their line, and the impedance of
// the end rods that the taps load; for the tolerance trials, their length
// and centre-line spacings in inches.
struct RodsOfDesign {
    RodLine line;
    double z0_rod = 0;
    double rod_length_in = 0;
    std::vector<double> centre_spacing_in; // of pair (j, j + 1) at j - 1
};

// What the response needs and the design cannot give is told as a usage
// error: its text, or empty when the record is complete.
std::string run_response_steps(const DesignOptions& options, const RodsOfDesign& rods,
                               ResponseRecord& record);

// The frequencies of the files, the plot and the full-wave check: --sweep's
// or the default; a usage error's text, or empty.
std::string sweep_for(const DesignOptions& options, SweepGrid& grid);

// The response's files: the Touchstone file and the plot, each written
// as its points are computed.
std::vector<OutputFile> response_outputs(const DesignOptions& options,
                                         const ResponseRecord& record);
