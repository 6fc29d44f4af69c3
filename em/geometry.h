// The housing as the full-wave model sees it: the inside of a box between
// two ground planes, round rods grounded on one of the two end walls, and
// the two taps. Plain values in inches, the same frame everywhere:
//     x across the rods' array (0 and width are the side walls),
//     y between the ground planes (0 and plane_spacing),
//     z along the rods (0 and length are the walls the rods stand on).
// Every rod's axis lies midway between the planes.
#pragma once

#include <vector>

enum class RodWall { near, far }; // the wall at z = 0, the wall at z = length

struct EmRod {
    double x_in = 0;
    RodWall grounded = RodWall::near;
    double length_in = 0; // from its wall; the box's length grounds both ends
    double diameter_in = 0;
    double load_pf = 0; // a lumped capacitor from the open end to the far wall, 0 for none
    // A combline rod's loading disc on its open end, its face the end
    // face, facing the far wall across the gap; none for a diameter not
    // above the rod's.
    double disc_diameter_in = 0;
    double disc_thickness_in = 0;
};

// A tap at height_in from the rod's grounded wall. With a lead it is built
// as a connector: a round lead of lead_diameter_in, midway between the
// planes, from the end wall nearer the rod (x = 0 or x = width) straight
// to the rod, and the port in the connector's aperture, one cell between
// the wall and the lead's end. Without one it is a lumped port from the
// ground plane at y = 0 up to the rod's surface; with ohms = 0 that is a
// source or probe alone, which takes no energy out of the model.
struct EmPort {
    int rod = 0; // index into rods
    double height_in = 0;
    double ohms = 50;
    bool excited = false;
    double lead_diameter_in = 0; // 0: no lead
};

struct EmGeometry {
    double width_in = 0;
    double plane_spacing_in = 0;
    double length_in = 0;
    std::vector<EmRod> rods;
    std::vector<EmPort> ports; // the excited one first
    // The calibration's: the housing's leads' diameter, whose mesh lines
    // cross every rod's section there too, so that its rod is meshed as the
    // housing's rods are; 0 for none.
    double lead_lines_in = 0;
    // The calibration's too: the section of the housing's discs, the
    // diameter and the cell across it, which the rods' mesh lines follow
    // along their whole length; 0 for none.
    double disc_lines_in = 0;
    double disc_cell_in = 0;
};

// The cell across a disc's section: no larger than its gap, where the gap
// is smaller than the rods' fine cell; 0 (the fine cell) for a wider gap.
double disc_section_cell_in(const EmGeometry& g, const EmRod& rod, double fine_cell_in);

// z of a point height_in along a rod from its grounded wall.
double z_along_rod(const EmGeometry& g, const EmRod& rod, double height_in);
// z of the rod's open end (the far wall for a rod grounded at both).
double open_end_z(const EmGeometry& g, const EmRod& rod);
// y of the rod's surface facing the plane at y = 0.
double rod_bottom_y(const EmGeometry& g, const EmRod& rod);
// Whether the rod carries a disc, and the diameter of its end: the disc's
// or the rod's.
bool has_disc(const EmRod& rod);
double end_diameter_in(const EmRod& rod);
// The gap between the rod's open end and the far wall, 0 for none.
double open_end_gap_in(const EmGeometry& g, const EmRod& rod);

// x of the end wall a lead leaves: the one nearer its rod.
double lead_wall_x(const EmGeometry& g, const EmRod& rod);

// Where the lead's mesh lines lie across it, either side of its axis: a
// square of lines inside its circle, so that every edge between them is
// the lead's metal whichever point of an edge decides.
inline constexpr double lead_line_fraction = 0.35; // of the diameter

// The empty string for a geometry the model can be built of, else what is
// wrong with it: rods and their discs inside the box and apart, ports on
// rods and within their lengths, leads between the planes and clear of the
// walls.
const char* geometry_fault(const EmGeometry& g);

// The calibration model of a housing: its first rod alone, grounded at both
// walls, in a box 2 B wide and long enough for the lowest resonance of the
// TEM line it is to lie at f_mhz, where the mesh's own dispersion is the
// housing's; fed by a source and watched by a probe, both without
// resistance.
EmGeometry calibration_geometry(const EmGeometry& housing, double f_mhz);
