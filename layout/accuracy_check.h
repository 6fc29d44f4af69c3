// The two conditions under which the rod-spacing formulas hold, T/B below
// .25 and C/B above 3 T/B for every pair: a warning for each that fails,
// and the choice to enter other dimensions. A geometry is never refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::string_view thickness_warning =
    "Condition for accuracy, T/B < .25 is not valid, ( T/B= ";
inline constexpr std::string_view pair_warning = "Conditions for accuracy, C/B > 3*(T/B) for K(";
inline constexpr std::string_view accuracy_advice = "Increase ratio of T / B";
inline constexpr std::string_view accuracy_prompt =
    "Enter [  T ] - change ratio of T / B or [  CR ] - to continue: ";

// The conditions that failed, as their warnings show them: 1 / (B/T) is
// the single the T/B warning prints.
struct AccuracyFindings {
    bool thickness_failed = false;
    float t_over_b = 0;
    std::vector<std::int16_t> failed_pairs; // j of each pair (j, j + 1)
};

// Checks both conditions and prints the warning of each that fails, as it
// is found, so that a fault in forming a warning's number leaves its text
// in view.
AccuracyFindings check_accuracy_conditions();

// The same conditions and warnings for spacings formed in double (C/B of
// pair (j, j + 1) at j), against the bound 3 T/B in double.
AccuracyFindings check_accuracy_conditions(const std::vector<double>& c_over_b);

enum class Accuracy { re_enter, go_on };

// Runs after every physical-input pass, on the same screen: the warnings,
// then the advice and the choice; prints nothing at all when both
// conditions hold.
Accuracy accuracy_check();
