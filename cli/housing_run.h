// The housing part of a design from the command line: the housing's inputs
// from the options and the completed design, and the texts of its drawing
// and its CAD file.
#pragma once

#include <optional>
#include <string>

#include "housing/housing.h"

struct DesignRecord;

struct HousingRecord {
    std::optional<Housing> housing; // with the dimensions and a rod
    // With --em-tune and a fitted run: housing is the best run's and this
    // the analytic one it was tuned from; tuned_run the run, from 1.
    std::optional<Housing> analytic;
    int tuned_run = 0;
    std::string drawing; // the SVG text, with --drawing
    std::string dxf;     // the DXF text, with --dxf
    // The external Q each end rod's tap in the housing gives: the
    // prototype's, or that of the report's tapping point with --tap=report.
    double qe_input = 0;
    double qe_output = 0;
};

// Needs the response's taps, which give the external Q of each end.
void run_housing_steps(DesignRecord& record);

// The drawing and the CAD file of the record's housing, with the options
// that ask for them: once the full-wave tuning, which may change the
// housing, is done.
void draw_housing(DesignRecord& record);
