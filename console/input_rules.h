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

// The values a number target takes, and the message line that refuses
// one outside them.
template <typename T> struct ValueRange {
    T low;
    T high;
    std::string_view message;
};

struct LineVerdict {
    bool accepted = false;
    std::string_view message; // of a refusal; empty for a plain one
};

// A line for its target: the value is stored only when the line is
// accepted. A range, where one is given, is checked last, on the value as
// it would be stored.
LineVerdict accept_line(std::string_view line, std::int16_t& target,
                        const ValueRange<std::int16_t>* range = nullptr);
LineVerdict accept_line(std::string_view line, float& target,
                        const ValueRange<float>* range = nullptr);
LineVerdict accept_line(std::string_view line, std::string& target);

// sig x 10^e correctly rounded to extended, for sig not 0 and |e| small
// enough that the extended range holds the value.
long double decimal_to_extended(std::uint64_t sig, long e);
