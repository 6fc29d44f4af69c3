// What the drawing and the CAD file show of the housing, as lines, boxes
// and circles in inches: the plan (looking through the top plane) with its
// origin at the datum, the inside corner of the first end wall on the near
// wall, x along the box and y across it towards the far wall; the section
// across the rods below it, the near plane at y = section_y.
#pragma once

#include <vector>

#include "housing/housing.h"

struct Point {
    double x = 0;
    double y = 0;
};

struct Segment {
    Point from;
    Point to;
};

// Lower-left corner and size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Circle {
    Point centre;
    double radius = 0;
};

struct Tap {
    int rod = 0;
    Point on_rod;    // where the tap meets the rod
    Point connector; // where it leaves the box, on the end wall
    // With a lead: the lead from the wall to the rod's axis, in the plan
    // and in the section (midway between the planes), and the connector's
    // hole through the end wall, in the section.
    double lead_diameter = 0;
    double hole_diameter = 0;
    Rect lead_plan;
    Rect lead_section;
};

struct HousingGeometry {
    Rect inside;                  // the plan's inside outline
    std::vector<Rect> rod_bars;   // from the grounded wall to the open end
    std::vector<Point> open_ends; // the middle of each rod's open end
    std::vector<Tap> taps;
    double section_y = 0; // the near plane of the section
    Rect section;         // the two planes B apart, between the end walls
    std::vector<Circle> rod_sections;
    // Combline rods' discs larger than the rods: in the plan on each open
    // end, its face the rod's end; in the section around each rod.
    std::vector<Rect> discs;
    std::vector<Circle> disc_sections;
};

// Whether the combline rods carry discs larger than themselves.
bool has_discs(const Housing& h);

// The gap dimensioned for a rod's open end: its disc's for combline rods,
// else the housing's open-end gap for a rod of the housing's length, the
// inside width less its length for another (an end rod lengthened for its
// lead, a tuned rod).
double rod_gap_in(const Housing& h, const RodPlace& rod);

// y of the wall a rod's open end faces.
double opposite_wall_y(const Housing& h, const RodPlace& rod);

// The distance between the plan and the section below it.
double section_offset_in(const Housing& h);

HousingGeometry housing_geometry(const Housing& h);
