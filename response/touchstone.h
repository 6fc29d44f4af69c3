// The response as a Touchstone 1.1 two-port file: comment lines naming the
// design, the option line "# MHz S DB R 50", then one line a frequency,
// f S11 S21 S12 S22, each as dB and degrees, every number the shortest
// decimal that reads back to the same double.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "response/caption.h"
#include "response/network.h"

// The whole file's text. The frequencies (from a sweep) must be strictly
// ascending and above 0; the network must have a resonator.
std::string touchstone_text(const Network& network, std::span<const double> frequencies,
                            const Caption& caption);

// The same lines for responses given point by point, after the comment
// lines given (each with its "! "), which say what the points are.
std::string touchstone_points_text(std::span<const ResponsePoint> points,
                                   const std::string& comments);
