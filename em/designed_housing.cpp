/*
 * Lays a designed filter's rods out along x, adding one centre spacing per rod after the first,
 * then taps the first and last.
 */
#include "em/designed_housing.h"

EmGeometry designed_geometry(const DesignedHousing& h)
{
    EmGeometry g;
    g.plane_spacing_in = h.plane_spacing_in;
    g.length_in = h.rod_length_in + h.plane_spacing_in / 2;
    double x = h.plane_spacing_in;
    const std::size_t count = h.centre_spacings_in.size() + 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) x += h.centre_spacings_in[i - 1];
        EmRod r;
        r.x_in = x;
        r.grounded = h.combline || i % 2 == 0 ? RodWall::near : RodWall::far;
        r.length_in = h.rod_length_in;
        r.diameter_in = h.rod_diameter_in;
        r.load_pf = h.combline ? h.load_pf : 0;
        g.rods.push_back(r);
    }
    // Spacings of 1.5 and 1.5 with planes 1 apart put the rods at 1, 2.5 and 4 and this wall at 5.
    g.width_in = x + h.plane_spacing_in;
    g.ports.push_back({0, h.input_tap_in, h.port_ohms, true});
    g.ports.push_back({static_cast<int>(count) - 1, h.output_tap_in, h.port_ohms, false});
    return g;
}
