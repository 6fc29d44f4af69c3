// The response as a self-contained SVG 1.1 image: |S21| and |S11| in dB over
// the sweep, the passband in detail with the entered ripple, and the group
// delay of S21, with the band edges marked in every panel. A second set of
// traces, drawn dashed, shows the filter as built beside the designed one;
// a shaded band, the spread of built filters around it.
#pragma once

#include <string>
#include <vector>

#include "response/caption.h"
#include "response/network.h"
#include "response/sweep.h"

// The spread of built filters as a shaded band of |S21| and of |S11|, in
// dB, between a low and a high value at each of its frequencies.
struct PlotBand {
    std::vector<double> f_mhz; // ascending; empty for no band
    std::vector<double> s21_low_db;
    std::vector<double> s21_high_db;
    std::vector<double> s11_low_db;
    std::vector<double> s11_high_db;
    std::string label; // what the band is, for the legend
};

struct PlotData {
    Caption caption;                   // of the solid traces
    std::vector<ResponsePoint> solid;  // ascending in frequency, at least two points
    std::vector<ResponsePoint> dashed; // empty, or the as-built filter beside the designed one
    std::vector<ResponsePoint> dotted; // empty, or the full-wave check's response
    PlotBand band;                     // shaded beneath the traces
    // What the dashed and dotted traces are, for the legend, where they
    // are not the as-built filter and the full-wave check.
    std::string dashed_label;
    std::string dotted_label;
    double f_lower_mhz = 0;
    double f_upper_mhz = 0;
};

// The network over a sweep, as much of it as the image can show: every
// point where the sweep is coarser than the pixels, and otherwise in each
// half pixel column its first and last point and where each quantity is
// lowest and highest, so that a sweep of any length takes little memory.
std::vector<ResponsePoint> plotted_responses(const Network& network, const SweepGrid& sweep,
                                             double f_lower_mhz, double f_upper_mhz);

// The whole image's text: no script, no external file, generic font names.
std::string plot_svg(const PlotData& data);
