// The response as a self-contained SVG 1.1 image: |S21| and |S11| in dB over
// the sweep, the passband in detail with the entered ripple, and the group
// delay of S21, with the band edges marked in every panel. A second set of
// traces, drawn dashed, shows the filter as built beside the designed one.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "response/caption.h"
#include "response/network.h"

struct PlotData {
    Caption caption;                   // of the solid traces
    std::vector<ResponsePoint> solid;  // ascending in frequency, at least two points
    std::vector<ResponsePoint> dashed; // empty, or the as-built filter beside the designed one
    std::vector<ResponsePoint> dotted; // empty, or the full-wave check's response
    double f_lower_mhz = 0;
    double f_upper_mhz = 0;
};

// The network at every frequency of a sweep.
std::vector<ResponsePoint> responses_at(const Network& network,
                                        std::span<const double> frequencies);

// The whole image's text: no script, no external file, generic font names.
std::string plot_svg(const PlotData& data);
