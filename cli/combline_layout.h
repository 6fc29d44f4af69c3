// The rods of a combline design from the command line, in double: the
// spacing of every pair from its stored scaled coupling, the rods'
// impedance and loading capacitance, and the refusal of rods that would
// touch.
#pragma once

#include <string>
#include <vector>

#include "rods/rod_physics.h"

struct ComblinePair {
    double potential_ratio = 0; // P12 / P11, what the pair's coupling asks for
    double c_over_b = 0;
    double centre_spacing_in = 0;
    double edge_spacing_in = 0; // C - T
};

struct ComblineLayout {
    std::vector<ComblinePair> pairs; // pair (j, j + 1) at j, for j = 1 .. N - 1
    double rod_impedance_ohms = 0;   // Z0 of every rod
    double loading_capacitance_pf = 0;
    std::string refusal; // why the rods cannot be built as asked; empty when they can
};

// From the design state's ground-plane spacing, rod diameter, scaled
// couplings and f_center, the singles it stores.
ComblineLayout combline_layout(const RodLine& line);

// C/B of pair (j, j + 1) at j, as the accuracy conditions take them.
std::vector<double> c_over_b_of(const ComblineLayout& layout);
