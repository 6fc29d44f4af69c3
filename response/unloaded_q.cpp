/*
 * Settles the unloaded Q for a response, computing the copper estimate only when no Q was entered.
 */
#include "response/unloaded_q.h"

#include <cmath>
#include <numbers>

#include "design_state.h"

namespace {

// The skin depth of copper in inches at 1 MHz.
constexpr double copper_skin_depth_in = 0.0026018;

} // namespace

double estimated_qu(double ground_spacing_in, double rod_diameter_in, double f_center_mhz)
{
    const double b = ground_spacing_in;
    const double t = rod_diameter_in;
    const double delta = copper_skin_depth_in / std::sqrt(f_center_mhz);
    // B = 1 and T = 0.5 at 100 MHz give roughly 1200.
    return b / delta * std::log(4 * b / (std::numbers::pi * t)) / (1 + b / t);
}

QuChoice choose_qu(std::optional<double> entered_qu, bool dimensions_given)
{
    // Tests presence, not value, so an entered 0 stays lossless instead of being replaced by the
    // estimate.
    if (entered_qu) return {*entered_qu, false};
    if (dimensions_given)
        return {estimated_qu(design.ground_spacing, design.rod_diameter, design.f_center), true};
    return {0, false};
}
