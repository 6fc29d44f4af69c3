// The housing of a designed filter in the model's frame: the rods on one
// line midway between the planes at the design's centre-line spacings,
// the end walls a plane spacing beyond the end rods, the open ends half a
// plane spacing from the wall they face, the two taps on the end rods.
// Interdigital rods stand on alternate walls, the first on the near one;
// combline rods all on the near wall, each loaded at its open end.
#pragma once

#include <vector>

#include "em/geometry.h"

struct DesignedHousing {
    bool combline = false;
    double plane_spacing_in = 0;
    double rod_diameter_in = 0;
    std::vector<double> centre_spacings_in; // of pairs (1, 2), (2, 3), ...
    double rod_length_in = 0;
    double input_tap_in = 0; // heights from the grounded wall
    double output_tap_in = 0;
    double load_pf = 0; // combline: the capacitance still to add at each open end
    double port_ohms = 50;
};

EmGeometry designed_geometry(const DesignedHousing& h);
