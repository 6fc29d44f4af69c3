// Checks of computed singles against decimal values quoted to a given
// number of decimals, and a fresh design state to compute them in.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"
#include "design_state.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

// The value rounds to the quoted decimal text at the text's own precision.
inline ::testing::AssertionResult rounds_to(float value, const std::string& text)
{
    long double quoted = std::strtold(text.c_str(), nullptr);
    std::size_t point = text.find('.');
    int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    long double tolerance = 0.5L * std::pow(10.0L, -decimals) * (1 + 1e-9L);
    if (std::fabs(static_cast<long double>(value) - quoted) <= tolerance)
        return ::testing::AssertionSuccess();
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.10g", static_cast<double>(value));
    return ::testing::AssertionFailure() << shown << " is not " << text;
}

inline void fresh_design()
{
    design = DesignState{};
    prepare_design_state();
}

// A whole electrical design: prototype and couplings.
inline void electrical_design(float ripple_db, std::int16_t sections, float f_lower, float f_upper)
{
    fresh_design();
    design.ripple_db = ripple_db;
    design.sections = sections;
    design.f_lower = f_lower;
    design.f_upper = f_upper;
    lowpass_prototype();
    compute_couplings();
}
