// The line read: the prompt, one edited (or redirected) line, the line
// break, and the refusal with "Redo from start" when the line does not read
// as the value asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/input_rules.h"

// The prompt, then the line as typed and its line break.
std::string read_line(std::string_view prompt);

// The layout of a refused line: a line break, the message line where there
// is one, "Redo from start".
void refuse_line(std::string_view message);

// Ask again until a line reads as the target's kind (and lies in its range,
// where one is given); only an accepted line is stored.
void read_integer(std::string_view prompt, std::int16_t& target);
void read_integer(std::string_view prompt, std::int16_t& target,
                  const ValueRange<std::int16_t>& range);
void read_single(std::string_view prompt, float& target);
void read_single(std::string_view prompt, float& target, const ValueRange<float>& range);
void read_text(std::string_view prompt, std::string& target);
