// The prompts of the design dialogue as a user sees them, for the runs of
// the whole program.
#pragma once

#include <string>

// The prompts must match the program's output character for character, blanks included, such as
// the two after some opening brackets.
inline const std::string ripple_prompt = "Enter ripple in dB. ( 0 for Butterworth ): ";
inline const std::string sections_prompt = "Enter number of sections ( N < 30 ): ";
inline const std::string lower_prompt = "Enter lower bandedge frequency ( MHz.): ";
// Only the start of the prompt: it stops at the open parenthesis, before the limit.
inline const std::string upper_line = "Enter upper bandedge frequency ( >";
inline const std::string pause_prompt = "Press any key to continue: ";
inline const std::string closing_prompt = "Enter [  N ] - for New design: ";
inline const std::string ground_prompt = "Enter ground plane spacing ( Ins.): ";
// Also cut short before its limit, here with the blank after the sign.
inline const std::string rod_line = "Enter diameter of rod ( > ";
inline const std::string accuracy_advice = "Increase ratio of T / B";
inline const std::string accuracy_prompt =
    "Enter [  T ] - change ratio of T / B or [  CR ] - to continue: ";
inline const std::string report_columns =
    "  j,j+1      kBW(j,j+1)         C-L Spacing      E-E Spacing  ";
