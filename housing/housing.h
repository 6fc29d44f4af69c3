// The box the rods stand in: where each rod stands from the first end
// wall, which wall grounds it, how long it is, where the end rods are
// tapped and, for combline, what still loads each rod to resonance.
// Plain double-precision functions of the design's results, all lengths in
// inches.
#pragma once

#include <optional>
#include <vector>

#include "housing/units.h"
#include "rods/rod_physics.h"

enum class Wall { near, far };

struct HousingInputs {
    RodLine line;
    double ground_spacing_in = 0; // B
    double rod_diameter_in = 0;   // T
    double f_center_mhz = 0;
    std::vector<double> centre_spacings_in; // C(j, j + 1) at j - 1, for j = 1 .. N - 1
    std::optional<double> end_wall_in;      // the wall's distance from the end rod's centre
    std::optional<double> open_gap_in;      // between an open end and the opposite wall
    std::optional<double> disc_diameter_in; // combline: the loading disc at the open end
    bool end_correction = true;             // interdigital: shorten for the open end
    double qe_input = 0;                    // the external Q each end rod's tap gives
    double qe_output = 0;
    ShownLengths shown; // the lengths above as typed, for the results and drawings
    // The round lead from each end's connector, in the end wall, to its
    // rod; none for a tap fed at the rod itself (a point tap).
    std::optional<double> tap_lead_diameter_in;
};

// The lead's diameter unless one is given: an SMA connector's pin, 1.27 mm.
inline constexpr double default_tap_lead_in = 1.27 / mm_per_inch;

// The source and load each tap is fed from, through its connector.
inline constexpr double tap_source_ohms = 50;
// The connector's dielectric, PTFE: its hole in the end wall is the outer
// conductor of a 50-ohm line around the lead.
inline constexpr double connector_permittivity = 2.05;

struct RodPlace {
    int rod = 0;
    double x_in = 0; // the centre, from the inside face of the first end wall
    Wall grounded = Wall::near;
    double length_in = 0;
    std::optional<double> tap_height_in; // the end rods', from the grounded wall
    // With a lead: its impedance at the tap height, between the planes and
    // beside the grounded wall, and the susceptance the source presents at
    // the rod through it, which the rod's extra length takes up.
    std::optional<double> tap_lead_ohms;
    std::optional<double> tap_susceptance_s;
    std::optional<double> tap_lengthening_in; // interdigital
    // Combline only.
    std::optional<double> loading_capacitance_pf;
    std::optional<double> capacitance_to_add_pf;
    std::optional<double> disc_gap_in;
};

struct Housing {
    double end_wall_in = 0;
    double open_gap_in = 0;
    double inside_length_in = 0;
    double inside_width_in = 0;
    double inside_height_in = 0;
    double rod_diameter_in = 0;
    double rod_length_in = 0;                      // before the open end's correction
    std::optional<double> rod_length_corrected_in; // interdigital, corrected
    // None for rods thinner or thicker than the open end's table holds;
    // they keep the quarter wave.
    std::optional<double> open_end_capacitance_pf;
    double rod_impedance_ohms = 0;     // one rod alone between the planes
    double end_rod_impedance_ohms = 0; // an end rod with its wall
    double disc_diameter_in = 0;       // combline
    // The taps' leads, from the end wall's inside face to the rod's surface,
    // and the connectors' holes they leave the wall by; none for point taps.
    std::optional<double> tap_lead_diameter_in;
    double tap_lead_length_in = 0;
    double connector_hole_diameter_in = 0;
    std::vector<RodPlace> rods;
    ShownLengths shown; // the inputs' typed lengths, which the results repeat as typed
};

// The impedance of a round lead of diameter d_in midway between planes b_in
// apart, parallel to a wall at height_in: the rod's impedance with the
// wall's image, as for an end rod.
double lead_impedance_ohms(double b_in, double d_in, double height_in);

// The hole a connector's lead leaves the wall by: the outer diameter of a
// 50-ohm coaxial line of connector_permittivity around the lead.
double connector_hole_diameter_in(double lead_diameter_in);

// How far the wall's image reaches: the end rod's impedance with the wall
// over its impedance alone, walls 1 for an end rod with neighbours and 2
// for the one rod of a single section, between its two walls.
double wall_impedance_ratio(double end_wall_in, double b_in, double t_in, int walls);

// The most the default end wall may change an end rod's impedance.
inline constexpr double end_wall_change = 0.01;

// The smallest distance at which the walls change the end rod's
// impedance by at most end_wall_change, to the last bit.
double default_end_wall_in(double b_in, double t_in, int walls);

// The gap at which a disc of the diameter, facing the wall, gives the
// capacitance as a parallel plate; none for a capacitance not above 0.
std::optional<double> disc_gap_in(double disc_diameter_in, double capacitance_pf);

// A disc gap below this needs a larger disc or a trimmer instead.
inline constexpr double least_disc_gap_in = 0.1 / mm_per_inch;

// The housing of the design; needs at least one rod.
Housing design_housing(const HousingInputs& in);
