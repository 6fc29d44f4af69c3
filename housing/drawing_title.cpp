/*
 * Builds the text lines of a drawing's title from the filter's design figures and the chosen
 * length unit, in the order they are returned.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "housing/drawing.h"
#include "response/shortest_number.h"

std::vector<std::string> title_lines(const DrawingTitle& title, LengthUnit unit)
{
    // Any topology other than interdigital is titled combline.
    const bool interdigital = title.line.topology == Topology::interdigital;
    const double theta0_degrees = title.line.theta0 * 180 / std::numbers::pi;
    // The angle is turned from radians into degrees and rounded to six decimals, so a result such
    // as 44.99999999999999 prints as 45.
    std::vector<std::string> lines{
        "zobran " + title.version,
        std::string("Rod housing, ") + (interdigital ? "interdigital" : "combline") +
            ", \u03B80 = " + shortest_text(std::round(theta0_degrees * 1e6) / 1e6) + "\u00B0",
        shortest_text(title.ripple_db) + " dB ripple, N = " + std::to_string(title.sections) +
            ", " + shortest_text(title.f_lower_mhz) + " - " + shortest_text(title.f_upper_mhz) +
            " MHz",
        "Inside dimensions; rod centres from the datum, end wall 1",
        std::string("Units: ") + (unit == LengthUnit::mm ? "mm" : "inches"),
    };
    // The scale follows the units on their line, which stays the last.
    if (title.tuned_run > 0)
        lines.insert(lines.end() - 1, "Tuned by full-wave run " + std::to_string(title.tuned_run) +
                                          "; the analytic values in the results");
    // With tuned_run at 7 the run's line is fifth and the units sixth; at zero or below the units
    // are fifth.
    return lines;
}
