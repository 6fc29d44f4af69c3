// The electrostatic field of a rod's open end, solved in three dimensions.
//
// Two grounded planes B apart, a round rod of diameter T on the plane
// midway between them, running along x and ending in a flat face at
// x = 0, a grounded wall across the rods at x = gap; a combline rod may
// carry a disc of a larger diameter on its end, its face the end face. The rod at potential 1
// carries, far from its end, the charge C' per unit length of the same rod
// between the planes alone; near its end it carries C_end more, the open
// end's excess capacitance, which is what this solves for.
//
// By scale, C_end / (epsilon0 B) depends on T / B and gap / B alone, so the
// solve works with B = 1. The field is even about the midplane and about
// the plane through the rod's axis, so one quarter of the box is meshed: a
// cross-section mesh that is polar around the rod (the rod's surface and
// the rim of its end are mesh lines, refined towards them) and runs out to
// the planes and to a side wall, extruded along x on a mesh refined towards
// the end face and the wall. The rings around the rod are polygons of
// their circles' areas, so that the end face has its true area. Trilinear
// finite elements give the field's energy, which is the capacitance at
// unit potential. The rod's cross-section is solved on the same mesh in two
// dimensions for C', so that the part of the discretization error that the
// long rod shares with the 3-D solve cancels in the difference. Near the
// rim the field is singular (the rod's edge is a right-angled corner); with
// the refinement towards it the error still falls nearly as the square of
// the cell size: the base mesh is within about 1 % (2 % for rods thicker
// than 0.9 B), the mesh once refined within a quarter of that.
#pragma once

// The end of the rod: its diameter, the gap from its end face to the wall
// and, for a combline rod, the disc on its end (a flat cylinder of a
// larger diameter, its face the rod's end face, its back `thickness` further
// along the rod); no disc for a diameter not above the rod's or no
// thickness. All as fractions of B.
struct EndShape {
    double t_over_b = 0;
    double gap_over_b = 0;
    double disc_over_b = 0;
    double thickness_over_b = 0;
};

struct OpenEndField {
    double excess = 0;     // C_end / (epsilon0 B)
    double per_length = 0; // C' / epsilon0
    long unknowns = 0;     // of the 3-D solve
};

// The solve on the base mesh bisected `refinement` times in every
// direction: each refinement halves every cell's size.
OpenEndField open_end_field(double t_over_b, double gap_over_b, int refinement);
OpenEndField open_end_field(const EndShape& shape, int refinement);

// The solves on the base mesh and on the mesh once refined, extrapolated to
// a vanishing cell size: the error falls nearly as the square of the cell
// size, and what is left is a few hundredths of a percent.
double open_end_excess_extrapolated(double t_over_b, double gap_over_b);
double open_end_excess_extrapolated(const EndShape& shape);
