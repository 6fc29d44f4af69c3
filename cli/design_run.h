// One design from the command line: the computing steps of the dialogue,
// in its order and with its stores and faults, without a prompt, a pause
// or a screen; its results written whole once it is complete.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/combline_layout.h"
#include "cli/em_run.h"
#include "cli/housing_run.h"
#include "cli/measured_run.h"
#include "cli/options.h"
#include "cli/response_run.h"
#include "layout/accuracy_check.h"
#include "synthesis/element_table.h"

// What a design from options keeps besides the design state: what the
// screens show only in passing or not at all.
struct DesignRecord {
    DesignOptions options;
    RodLine line;        // the options' topology and theta0
    std::string refusal; // a design the rods cannot carry: the usage error's text, or empty
    AccuracyFindings findings;
    std::vector<BandEdges> row_edges; // of the rows j = 0 .. N, as the table forms them
    std::optional<double> wide_band;  // the ripple bandwidth over the centre, beyond 20 %
    std::vector<float> c_over_b; // C/B of pair (j, j + 1) at j, before the centre-line conversion
    std::vector<float> edge_spacings; // C - T of pair (j, j + 1) at j, as the report forms it
    double rod_length_in = 0; // theta0 / 2 pi of the wavelength in air at the centre frequency
    double tap_height_in = 0; // interdigital: the tapping point's distance from the grounded end
    ComblineLayout combline;  // combline: the spacings, Z0 and loading capacitance in double
    ResponseRecord response;
    HousingRecord housing;
    std::optional<EmRecord> em;             // with --em
    std::optional<MeasuredRecord> measured; // with --measured
};

// The steps on the design state. With the text format they print the
// screens' tables into the held output as they go; with JSON they form
// the same printed values without printing them, so that a fault is the
// same in both. A fault ends the program with its error line.
DesignRecord run_design_steps(const DesignOptions& options);

// The whole command line: help, version, a usage error or a design.
// Returns the exit status.
int run_command_line(int argc, char** argv);
