// The tolerance trials' plan of a test design, with B = 1 and T = 0.25,
// tapped at the prototype's taps, as the command line forms it.
#pragma once

#include "response/network.h"
#include "response/tap_q.h"
#include "rods/rod_physics.h"
#include "tests/response_designs.h"
#include "tolerance/built_filter.h"

inline TolerancePlan tolerance_plan_of(const DesignCase& c, const RodLine& line, double qu)
{
    built_design(c, 1, 0.25f);
    TolerancePlan plan;
    plan.designed = designed_network(qu);
    FilterDimensions& d = plan.dimensions;
    d.line = line;
    d.ground_spacing = design.ground_spacing;
    d.rod_diameter = design.rod_diameter;
    for (int j = 1; j < design.sections; ++j)
        d.centre_spacing.push_back(pair_cell(design.spacing, j, j + 1));
    d.rod_length = rod_length_in(d.line, design.f_center);
    const PrototypeTaps taps =
        prototype_taps(line, rod_impedance_ohms(d.ground_spacing / d.rod_diameter));
    d.tap_height_input = *taps.input * d.rod_length;
    d.tap_height_output = *taps.output * d.rod_length;
    plan.f_lower_mhz = design.f_lower;
    plan.f_upper_mhz = design.f_upper;
    return plan;
}
