// The response as a self-contained SVG 1.1 image: |S21| and |S11| in dB over
// the sweep, the passband in detail with the entered ripple, and the group
// delay of S21, with the band edges marked in every panel. A second set of
// traces, drawn dashed, shows the filter as built beside the designed one.
#pragma once

#include <string>
#include <vector>

#include "response/caption.h"
#include "response/network.h"
#include "response/sweep.h"

struct PlotData {
    Caption caption;                   // of the solid traces
    std::vector<ResponsePoint> solid;  // ascending in frequency, at least two points
    std::vector<ResponsePoint> dashed; // empty, or the as-built filter beside the designed one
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
