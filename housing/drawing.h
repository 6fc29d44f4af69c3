// The housing as a drawing to print (SVG) and as a file for CAD (DXF):
// the same plan and section, in the unit the workshop uses.
#pragma once

#include <string>
#include <vector>

#include "housing/housing.h"
#include "housing/units.h"

// What the title block says of the design.
struct DrawingTitle {
    float ripple_db = 0;
    int sections = 0;
    float f_lower_mhz = 0;
    float f_upper_mhz = 0;
    RodLine line;
    std::string version;
    int tuned_run = 0; // the full-wave run whose dimensions the housing has; 0: analytic
};

// An SVG engineering drawing on one A4 sheet, to a standard scale: the plan
// with its rods, taps and open-end gaps, the section across the rods, the
// dimensions from the datum and the title block. No two labels overlap,
// each label's box taken as 0.6 em a character wide, 0.8 em above and
// 0.2 em below its baseline.
std::string housing_svg(const Housing& h, const DrawingTitle& title, LengthUnit unit);

// The plan and the section as DXF, in the unit, on the layers "outline",
// "rods", "taps", "dimensions" and "text".
std::string housing_dxf(const Housing& h, const DrawingTitle& title, LengthUnit unit);

// The title block's lines, shared by both.
std::vector<std::string> title_lines(const DrawingTitle& title, LengthUnit unit);
