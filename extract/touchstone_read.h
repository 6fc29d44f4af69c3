// A two-port Touchstone file read as the measured response: version 1.1
// (an option line, then a point a line or over several lines) and the
// keyword lines of version 2.0 that a two-port S-parameter file holds.
// Any file it cannot read exactly is refused with its name and the line
// that shows why: frequencies that do not rise, a value that is not finite,
// a missing value, a file of another port count, a bad option line, a
// keyword of 2.0 that describes data of another kind.
#pragma once

#include <string>
#include <string_view>

#include "extract/measured.h"

struct TouchstoneReading {
    bool read = false;
    MeasuredResponse response; // referred to 50 ohms, frequencies in MHz
    // Where read is false: "NAME:LINE: what is wrong" (the line 0 where the
    // file itself cannot be opened), and the line alone.
    std::string refusal;
    int line = 0;
};

// The text of a file named `name`; a name ending in .sNp (any case) with
// N other than 2 is refused as a file of N ports.
TouchstoneReading parse_touchstone(std::string_view text, std::string_view name);

// The file at `path`, read whole through the C library.
TouchstoneReading read_touchstone_file(const std::string& path);
