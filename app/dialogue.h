// The dialogues of a design that belong to no calculation: the design
// inputs, the pause after the element values, and the closing question.
#pragma once

#include <string_view>

inline constexpr std::string_view sections_refusal = "Number of sections must be 0 to 29";
inline constexpr std::string_view ripple_refusal = "Ripple must be 0 dB or more";

void design_inputs();
void pause_prompt();

enum class Closing { new_design, end };
Closing closing_prompt();
