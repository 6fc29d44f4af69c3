// How a typed line reads as a value: the number rules (16-bit integer or
// single target) and the text rules. Pure: a line in, a verdict out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class Refusal {
    none,          // accepted
    plain,         // "Redo from start" alone
    overflow,      // "Overflow", then "Redo from start"
    type_mismatch, // "Type mismatch", then "Redo from start"
};

struct IntegerReading {
    Refusal refusal = Refusal::none;
    std::int16_t value = 0;
};

struct SingleReading {
    Refusal refusal = Refusal::none;
    float value = 0;
};

struct TextReading {
    Refusal refusal = Refusal::none; // only none or plain
    std::string value;
};

IntegerReading read_integer_rules(std::string_view line);
SingleReading read_single_rules(std::string_view line);
TextReading read_text_rules(std::string_view line);

// The message line a refusal carries, empty for a plain refusal.
std::string_view refusal_message(Refusal r);
