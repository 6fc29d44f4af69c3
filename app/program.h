// The program's main line: the introduction, the start-up wait, the one
// preparation of the design state, and the design loop.
#pragma once

#include <string_view>

inline constexpr std::string_view title_line =
    "                 Narrow - Band Coupled Resonator Filter";

// Every screen begins with it: the screen cleared, the title, an empty line.
void banner();
void show_introduction();
void startup_wait();
// pi and the arrays, once per run.
void prepare_design_state();
void run_design_loop();
[[noreturn]] void run_program();
