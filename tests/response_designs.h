// Designs for the response tests: the element values and couplings of the
// program's own steps, and with dimensions the rod spacing and tap point.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "response/network.h"
#include "tests/design_values.h"

struct DesignCase {
    const char* name;
    float ripple_db;
    std::int16_t sections;
    float f_lower;
    float f_upper;
};

inline void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

inline std::string case_name(const ::testing::TestParamInfo<DesignCase>& info)
{
    return info.param.name;
}

inline void electrical_design(const DesignCase& c)
{
    electrical_design(c.ripple_db, c.sections, c.f_lower, c.f_upper);
}

// The whole design with the ground-plane spacing and rod diameter, up to
// the tap point, as the dialogue computes it.
inline void built_design(const DesignCase& c, float ground_spacing, float rod_diameter)
{
    electrical_design(c);
    design.ground_spacing = ground_spacing;
    design.rod_diameter = rod_diameter;
    space_rods();
    centre_line_conversion();
    tap_point();
}

inline Network lossless_design(const DesignCase& c)
{
    electrical_design(c);
    return designed_network(0);
}
