/*
 * Works out, in inches, the boxes, circles and points that both the SVG and the DXF drawing show.
 * housing_geometry goes through the rods once for bars and open ends, places the section below the
 * plan, and then adds taps, rod sections and discs. Near and far grounded rods differ through
 * grounded_y and direction, or through a choice of lower corner. The housing must have at least
 * one rod.
 */
#include "housing/drawing_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

double grounded_y(const Housing& h, const RodPlace& rod)
{
    return rod.grounded == Wall::near ? 0 : h.inside_width_in;
}

// Towards the open end: +1 from the near wall, -1 from the far one.
double direction(const RodPlace& rod) { return rod.grounded == Wall::near ? 1 : -1; }

// A Rect starts at its lower corner, so a far-wall rod starts at its open end: a 1.8 in rod in a 2
// in box spans y from 0.2 to 2.
Rect rod_bar(const Housing& h, const RodPlace& rod)
{
    const double t = h.rod_diameter_in;
    const double y = rod.grounded == Wall::near ? 0 : h.inside_width_in - rod.length_in;
    return {rod.x_in - t / 2, y, t, rod.length_in};
}

Tap rod_tap(const Housing& h, const RodPlace& rod, double wall_x, double section_y)
{
    const double y = grounded_y(h, rod) + direction(rod) * rod.tap_height_in.value_or(0);
    Tap tap;
    tap.rod = rod.rod;
    tap.on_rod = {rod.x_in, y};
    tap.connector = {wall_x, y};
    // Without a lead the diameters stay 0, which is how the drawings know to leave out lead and
    // hole.
    if (!h.tap_lead_diameter_in) return tap;
    const double d = *h.tap_lead_diameter_in;
    tap.lead_diameter = d;
    tap.hole_diameter = h.connector_hole_diameter_in;
    // The smaller x and the absolute length give a proper rectangle whether the wall is left or
    // right of the rod.
    const double from = std::min(wall_x, rod.x_in);
    const double length = std::abs(rod.x_in - wall_x);
    tap.lead_plan = {from, y - d / 2, length, d};
    tap.lead_section = {from, section_y + h.inside_height_in / 2 - d / 2, length, d};
    return tap;
}

Rect disc_rect(const Housing& h, const RodPlace& rod)
{
    const double d = h.disc_diameter_in;
    const double t = h.disc_thickness_in;
    // The disc lies within the rod's length, its outer face flush with the open end.
    const double y =
        rod.grounded == Wall::near ? rod.length_in - t : h.inside_width_in - rod.length_in;
    return {rod.x_in - d / 2, y, d, t};
}

} // namespace

bool has_discs(const Housing& h)
{
    // The first rod's disc gap decides for the whole housing.
    return h.rods.front().disc_gap_in && h.disc_diameter_in > h.rod_diameter_in;
}

double rod_gap_in(const Housing& h, const RodPlace& rod)
{
    if (rod.disc_gap_in) return *rod.disc_gap_in;
    // A rod of the housing's length has the open gap; one lengthened for
    // its lead, or tuned, the rest of the inside width.
    if (rod.length_in == h.rod_length_corrected_in.value_or(h.rod_length_in)) return h.open_gap_in;
    return h.inside_width_in - rod.length_in;
}

double opposite_wall_y(const Housing& h, const RodPlace& rod)
{
    return rod.grounded == Wall::near ? h.inside_width_in : 0;
}

double section_offset_in(const Housing& h) { return h.inside_height_in + h.inside_width_in / 8; }

HousingGeometry housing_geometry(const Housing& h)
{
    HousingGeometry g;
    g.inside = {0, 0, h.inside_length_in, h.inside_width_in};
    for (const RodPlace& rod : h.rods) {
        g.rod_bars.push_back(rod_bar(h, rod));
        g.open_ends.push_back({rod.x_in, grounded_y(h, rod) + direction(rod) * rod.length_in});
    }
    const RodPlace& first = h.rods.front();
    const RodPlace& last = h.rods.back();
    // The offset separates the plan's near wall from the section's upper plane. With height 0.5
    // and width 2 it is 0.75, so the section spans y from -1.25 to -0.75.
    g.section_y = -section_offset_in(h) - h.inside_height_in;
    if (first.tap_height_in) g.taps.push_back(rod_tap(h, first, 0, g.section_y));
    if (last.tap_height_in) g.taps.push_back(rod_tap(h, last, h.inside_length_in, g.section_y));
    g.section = {0, g.section_y, h.inside_length_in, h.inside_height_in};
    for (const RodPlace& rod : h.rods)
        g.rod_sections.push_back(
            {{rod.x_in, g.section_y + h.inside_height_in / 2}, h.rod_diameter_in / 2});
    if (has_discs(h))
        for (const RodPlace& rod : h.rods) {
            g.discs.push_back(disc_rect(h, rod));
            g.disc_sections.push_back(
                {{rod.x_in, g.section_y + h.inside_height_in / 2}, h.disc_diameter_in / 2});
        }
    return g;
}
