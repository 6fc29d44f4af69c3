// The response as a Touchstone 1.1 two-port file: comment lines naming the
// design, the option line "# MHz S DB R 50", then one line a frequency,
// f S11 S21 S12 S22, each as dB and degrees, every number the shortest
// decimal that reads back to the same double.
#pragma once

#include <string>

#include "response/caption.h"
#include "response/network.h"
#include "response/sweep.h"
#include "response/text_sink.h"

// The file's text into the sink, some lines at a time, each point computed
// as its line is formed. The network must have a resonator.
void write_touchstone(const Network& network, const SweepGrid& sweep, const Caption& caption,
                      const TextSink& sink);

// The whole file's text at once.
std::string touchstone_text(const Network& network, const SweepGrid& sweep, const Caption& caption);
