// The benchmarks' design: 0.1 dB ripple, 29 sections from 140 to 150 MHz,
// B = 1 and T = 0.25, computed on the design state without its screens.
#pragma once

#include "design_state.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

inline void compute_chebyshev_29()
{
    design.ripple_db = 0.1f;
    design.sections = 29;
    design.f_lower = 140;
    design.f_upper = 150;
    design.ground_spacing = 1;
    design.rod_diameter = 0.25f;
    lowpass_prototype();
    compute_couplings();
    space_rods();
    centre_line_conversion();
    tap_point();
}
