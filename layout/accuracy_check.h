// The two conditions under which the rod-spacing formulas hold, T/B below
// .25 and C/B above 3 T/B for every pair: a warning for each that fails,
// and the choice to enter other dimensions. A geometry is never refused.
#pragma once

#include <string_view>

inline constexpr std::string_view thickness_warning =
    "Condition for accuracy, T/B < .25 is not valid, ( T/B= ";
inline constexpr std::string_view pair_warning = "Conditions for accuracy, C/B > 3*(T/B) for K(";
inline constexpr std::string_view accuracy_advice = "Increase ratio of T / B";
inline constexpr std::string_view accuracy_prompt =
    "Enter [  T ] - change ratio of T / B or [  CR ] - to continue: ";

enum class Accuracy { re_enter, go_on };

// Runs after every physical-input pass, on the same screen; prints nothing
// at all when both conditions hold.
Accuracy accuracy_check();
