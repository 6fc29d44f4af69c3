// The dialogues of a design that belong to no calculation: the design
// inputs, the pause after the element values, and the closing question.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "console/input_rules.h"
#include "design_state.h"

inline constexpr std::string_view sections_refusal = "Number of sections must be 0 to 29";
inline constexpr std::string_view ripple_refusal = "Ripple must be 0 dB or more";

// The arrays hold no larger design, so a count outside them is asked for
// again like a value that does not fit.
inline constexpr ValueRange<std::int16_t> section_counts{0, max_sections, sections_refusal};
// A negative ripple selects no prototype at all; -0 is not below 0.
inline constexpr ValueRange<float> ripples{0, std::numeric_limits<float>::infinity(),
                                           ripple_refusal};

void design_inputs();
void pause_prompt();

enum class Closing { new_design, end };
Closing closing_prompt();
