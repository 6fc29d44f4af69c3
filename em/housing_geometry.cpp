/*
 * Copies a housing's dimensions and rods into the model's frame and puts a port on the first and
 * last rods, the first of them excited.
 */
#include "em/housing_geometry.h"

#include <algorithm>

std::optional<EmGeometry> housing_geometry(const Housing& h, double port_ohms)
{
    // The count is tested first, since front() and back() need a rod there.
    if (h.rods.size() < 2 || !h.rods.front().tap_height_in || !h.rods.back().tap_height_in)
        return std::nullopt;
    EmGeometry g;
    g.width_in = h.inside_length_in;
    g.plane_spacing_in = h.inside_height_in;
    g.length_in = h.inside_width_in;
    for (const RodPlace& place : h.rods) {
        EmRod r;
        r.x_in = place.x_in;
        r.grounded = place.grounded == Wall::near ? RodWall::near : RodWall::far;
        r.length_in = place.length_in;
        r.diameter_in = h.rod_diameter_in;
        // A missing or negative capacitance becomes 0, which loads() in the model file skips.
        r.load_pf = std::max(0.0, place.capacitance_to_add_pf.value_or(0));
        g.rods.push_back(r);
    }
    const int last = static_cast<int>(h.rods.size()) - 1;
    const double lead = h.tap_lead_diameter_in.value_or(0);
    g.ports.push_back({0, *h.rods.front().tap_height_in, port_ohms, true, lead});
    g.ports.push_back({last, *h.rods.back().tap_height_in, port_ohms, false, lead});
    return g;
}
