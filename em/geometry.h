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

// A tap: a lumped port from the ground plane at y = 0 up to the rod's
// surface, at height_in from the rod's grounded wall. With ohms = 0 it is
// a source or probe alone, which takes no energy out of the model.
struct EmPort {
    int rod = 0; // index into rods
    double height_in = 0;
    double ohms = 50;
    bool excited = false;
};

struct EmGeometry {
    double width_in = 0;
    double plane_spacing_in = 0;
    double length_in = 0;
    std::vector<EmRod> rods;
    std::vector<EmPort> ports; // the excited one first
};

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

// The empty string for a geometry the model can be built of, else what is
// wrong with it: rods and their discs inside the box and apart, ports on
// rods and within their lengths.
const char* geometry_fault(const EmGeometry& g);

// The calibration model of a housing: its first rod alone, grounded at both
// walls, in a box 2 B wide and long enough for the lowest resonance of the
// TEM line it is to lie at f_mhz, where the mesh's own dispersion is the
// housing's; fed by a source and watched by a probe, both without
// resistance.
EmGeometry calibration_geometry(const EmGeometry& housing, double f_mhz);
