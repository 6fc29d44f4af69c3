// Writes the files of a design's response for the tools that read them back:
// the Touchstone file of the 0.1 dB five-section design from 140 to 150 MHz,
// lossless over the default sweep, and its plot with the as-built traces.
#include <fstream>
#include <iostream>

#include "response/caption.h"
#include "response/plot.h"
#include "response/sweep.h"
#include "response/tap_q.h"
#include "response/touchstone.h"
#include "tests/response_designs.h"

namespace {

bool write(const char* path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: response_files TOUCHSTONE PLOT BOTH_PLOT\n";
        return 2;
    }
    built_design(DesignCase{"", 0.1f, 5, 140, 150}, 1, 0.25f);
    const std::vector<double> sweep = default_sweep();
    const Network lossless = designed_network(0);
    const bool touchstone =
        write(argv[1], touchstone_text(lossless, sweep, design_caption({}, true, false)));

    const QuChoice qu = choose_qu(std::nullopt, true);
    PlotData data;
    data.caption = design_caption(qu, true, false);
    data.solid = responses_at(designed_network(qu.qu), sweep);
    data.f_lower_mhz = design.f_lower;
    data.f_upper_mhz = design.f_upper;
    const bool plot = write(argv[2], plot_svg(data));
    data.dashed = responses_at(as_built_network(qu.qu), sweep);
    const bool both = write(argv[3], plot_svg(data));
    return touchstone && plot && both ? 0 : 1;
}
