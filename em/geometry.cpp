/*
 * Places rods and ports in the box's frame, decides whether a housing can be modelled, and derives
 * the one-rod calibration model from it. The placing helpers are plain arithmetic that check
 * nothing, so their results mean something only for a geometry that geometry_fault passes. The
 * same disc helpers serve the check and the calibration, so both agree on what counts as a disc.
 */
#include "em/geometry.h"

#include <algorithm>
#include <cmath>

#include "rods/rod_physics.h"

double z_along_rod(const EmGeometry& g, const EmRod& rod, double height_in)
{
    // In a box 2 in long, a height of 0.5 in on a far-grounded rod lies at z = 1.5.
    return rod.grounded == RodWall::near ? height_in : g.length_in - height_in;
}

double open_end_z(const EmGeometry& g, const EmRod& rod)
{
    return z_along_rod(g, rod, rod.length_in);
}

double rod_bottom_y(const EmGeometry& g, const EmRod& rod)
{
    return g.plane_spacing_in / 2 - rod.diameter_in / 2;
}

double lead_wall_x(const EmGeometry& g, const EmRod& rod)
{
    // A rod exactly in the middle takes the wall at x = width.
    return rod.x_in < g.width_in / 2 ? 0 : g.width_in;
}

bool has_disc(const EmRod& rod)
{
    return rod.disc_diameter_in > rod.diameter_in && rod.disc_thickness_in > 0;
}

double end_diameter_in(const EmRod& rod)
{
    return has_disc(rod) ? rod.disc_diameter_in : rod.diameter_in;
}

double open_end_gap_in(const EmGeometry& g, const EmRod& rod)
{
    return g.length_in - rod.length_in;
}

double disc_section_cell_in(const EmGeometry& g, const EmRod& rod, double fine_cell_in)
{
    const double gap = open_end_gap_in(g, rod);
    // With a fine cell of 0.05 in, a gap of 0.02 gives 0.02 and one of 0.08 gives 0.
    return has_disc(rod) && gap > 0 && gap < fine_cell_in ? gap : 0;
}

namespace {

bool rod_fits(const EmGeometry& g, const EmRod& r)
{
    const double radius = end_diameter_in(r) / 2;
    const bool disc_fits =
        !has_disc(r) || (r.disc_thickness_in < r.length_in && r.length_in < g.length_in &&
                         std::isfinite(r.disc_diameter_in));
    // The length may equal the box's, which the calibration rod needs; a rod with a disc must stop
    // short of it.
    return r.diameter_in > 0 && end_diameter_in(r) < g.plane_spacing_in && r.x_in - radius > 0 &&
           r.x_in + radius < g.width_in && r.length_in > 0 && r.length_in <= g.length_in &&
           r.load_pf >= 0 && std::isfinite(r.load_pf) && disc_fits;
}

bool rods_apart(const EmRod& a, const EmRod& b)
{
    // The widest diameters count wherever they lie along z: ends of 0.3 and 0.5 in need axes more
    // than 0.4 apart.
    return std::fabs(a.x_in - b.x_in) > (end_diameter_in(a) + end_diameter_in(b)) / 2;
}

bool port_fits(const EmGeometry& g, const EmPort& p)
{
    // Must come first, as the index is used unchecked below.
    if (p.rod < 0 || p.rod >= static_cast<int>(g.rods.size())) return false;
    const EmRod& r = g.rods[static_cast<std::size_t>(p.rod)];
    const bool on_rod =
        p.height_in > 0 && p.height_in < r.length_in && p.ohms >= 0 && std::isfinite(p.ohms);
    if (p.lead_diameter_in == 0) return on_rod;
    const double radius = p.lead_diameter_in / 2;
    const double z = z_along_rod(g, r, p.height_in);
    return on_rod && p.lead_diameter_in > 0 && p.lead_diameter_in < r.diameter_in &&
           z - radius > 0 && z + radius < g.length_in;
}

} // namespace

const char* geometry_fault(const EmGeometry& g)
{
    // Negated so that a NaN size, which fails every comparison, is refused too.
    if (!(g.width_in > 0 && g.plane_spacing_in > 0 && g.length_in > 0 &&
          std::isfinite(g.width_in + g.plane_spacing_in + g.length_in)))
        return "the box has no inside";
    if (g.rods.empty()) return "the box holds no rod";
    for (std::size_t i = 0; i < g.rods.size(); ++i) {
        if (!rod_fits(g, g.rods[i])) return "a rod does not fit in the box";
        for (std::size_t j = 0; j < i; ++j)
            if (!rods_apart(g.rods[i], g.rods[j])) return "two rods touch";
    }
    if (g.ports.empty() || !g.ports.front().excited) return "no port feeds the model";
    for (const EmPort& p : g.ports)
        if (!port_fits(g, p)) return "a port is not on its rod";
    return "";
}

EmGeometry calibration_geometry(const EmGeometry& housing, double f_mhz)
{
    EmGeometry c;
    c.plane_spacing_in = housing.plane_spacing_in;
    // Half a wavelength, about 5.9 in at 1000 MHz; f_mhz must be above zero.
    c.length_in = light_inch_mhz / (2 * f_mhz);
    c.width_in = 2 * housing.plane_spacing_in;
    // The housing must hold at least one rod.
    EmRod rod = housing.rods.front();
    rod.x_in = c.width_in / 2;
    rod.grounded = RodWall::near;
    rod.length_in = c.length_in;
    // A rod that reaches both walls has no open end to load, and rod_fits would refuse a disc on
    // it.
    rod.load_pf = 0;
    rod.disc_diameter_in = 0;
    rod.disc_thickness_in = 0;
    c.rods.push_back(rod);
    for (const EmPort& p : housing.ports)
        c.lead_lines_in = std::max(c.lead_lines_in, p.lead_diameter_in);
    for (const EmRod& r : housing.rods)
        if (has_disc(r)) {
            c.disc_lines_in = r.disc_diameter_in;
            const double gap = open_end_gap_in(housing, r);
            // Zero means no gap taken yet; after that the smallest wins, so 0.03 and 0.02 give
            // 0.02.
            c.disc_cell_in = c.disc_cell_in > 0 ? std::min(c.disc_cell_in, gap) : gap;
        }
    // The source a quarter of the way along, where the lowest mode is
    // strong and the second as strong; the probe in the middle, where the
    // second has its node.
    c.ports.push_back({0, c.length_in / 4, 0, true});
    // Must stay second: measure_slow_wave reads the voltage of port 2.
    c.ports.push_back({0, c.length_in / 2, 0, false});
    return c;
}
