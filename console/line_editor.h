// The line being edited, and what each key does to it. Knows nothing of
// terminals: the line read shows the state after every batch of keys.
#pragma once

#include <cstddef>
#include <string>

#include "console/key_decode.h"

inline constexpr std::size_t max_line_length = 255;

struct LineEditor {
    std::string line;
    std::size_t cursor = 0;
    bool insert_mode = false;
};

enum class EditOutcome {
    go_on,    // the key was taken (or ignored silently)
    beep,     // the key produced nothing, or the line is full
    finished, // Enter
    brk,      // Ctrl+C / Ctrl+Break
};

EditOutcome apply_key(LineEditor& editor, Key key);
