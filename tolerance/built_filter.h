// A filter as the workshop makes it: the designed rods, each dimension a
// little off. Every error enters as a ratio on a designed value, through
// the rods' own formulas at the built and at the designed dimension, so
// that a filter without errors is the designed network exactly.
#pragma once

#include <optional>
#include <vector>

#include "response/network.h"
#include "rods/rod_physics.h"

// The designed dimensions, in inches.
struct FilterDimensions {
    RodLine line;
    double ground_spacing = 0;          // B
    double rod_diameter = 0;            // T, of every rod
    std::vector<double> centre_spacing; // C of pair (j, j+1) at j - 1
    double rod_length = 0;              // of the line the taps are measured on
    double tap_height_input = 0;        // from the grounded end of rod 1
    double tap_height_output = 0;       // of rod N
    // Quarter-wave rods cut shorter for their open end's capacitance: the
    // length they are cut to. Such a rod resonates as a line of that
    // length loaded by the capacitance, which a length error holds.
    std::optional<double> corrected_length;
    // The housing the rods stand in, where the design has one. With the
    // gap between a rod's open end and the wall it faces (which a rod cut
    // long by e narrows by e), the open end's capacitance is that of each
    // rod's built diameter and gap rather than held: all of a shortened
    // quarter-wave rod's loading, a part of a combline rod's (the rest, the
    // capacitance the housing adds, held). With the end walls' distance,
    // an end rod's tap sees the rod's impedance with its wall's image, at
    // its built diameter.
    std::optional<double> open_gap;
    std::optional<double> end_wall;
    // Combline rods that carry a disc of this diameter on their open ends,
    // across open_gap from the wall: all of their loading is the disc
    // end's, at each rod's built diameter and gap.
    std::optional<double> disc_diameter;
};

// What the trials start from: the dimensions, the designed network they
// make (its ends loaded as the two taps load them, its Qu that of the
// response) and the passband its figures are taken over.
struct TolerancePlan {
    FilterDimensions dimensions;
    Network designed;
    double f_lower_mhz = 0;
    double f_upper_mhz = 0;
};

// Plus or minus these, in inches; 0 leaves a dimension as designed.
struct Tolerances {
    double spacing = 0;
    double diameter = 0;
    double length = 0;
    double tap = 0;
};

// The first tolerance whose worst case cannot be built, if any: a rod of
// no diameter or length, two rods touching, a tap off its rod, a rod cut
// long enough to reach the wall its open end faces.
enum class ToleranceKind { spacing, diameter, length, tap, open_gap };
std::optional<ToleranceKind> unbuildable_tolerance(const FilterDimensions& dimensions,
                                                   const Tolerances& tolerances);

// The errors of one built filter, in inches, each added to its designed
// dimension.
struct DimensionErrors {
    std::vector<double> spacing;  // pair (j, j+1) at j - 1
    std::vector<double> diameter; // rod i at i - 1
    std::vector<double> length;   // rod i at i - 1
    double tap_input = 0;
    double tap_output = 0;
};

DimensionErrors no_errors(int resonators);

// The network of the filter built with these errors:
// - a pair's coupling times k(C + e, T') / k(C, T), k the coupling the
//   rods' spacing formula gives for the topology and T' the mean of the
//   pair's two built diameters;
// - an end's Qe times Qe(Z0', h' / l') / Qe(Z0, h / l) of the tap formula,
//   Z0' of the end rod's built diameter (with its wall's image where the
//   dimensions give the end wall), h' its built tap height and l' its
//   built length (a rod cut long or short keeps its tap's height);
// - each resonator detuned to its resonance at its built length and, for
//   combline rods and quarter-wave rods cut short for their open end, its
//   built impedance and loading capacitance: held, or with the open gap
//   its open end's at its built diameter and gap.
Network built_network(const TolerancePlan& plan, const DimensionErrors& errors);

// Where a rod of the design's length and diameter plus these errors
// resonates, MHz.
double built_resonance_mhz(const TolerancePlan& plan, double length_error, double diameter_error);
