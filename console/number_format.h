// The two printed forms of a number: free format (numbers inside sentences)
// and template format (table columns and echoing prompts). Pure text in,
// text out; the output layer decides where the characters go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The magnitude is 0.d1d2...dn x 10^point; zero is "0" with point 1.
struct DigitString {
    std::string digits;
    int point = 1;
    bool negative = false;
};

using PrintValue = std::variant<std::int16_t, float>;

// Exact decimal digits of an integer; of a single, its exact binary value
// rounded to 16 significant digits, halves up. Trailing zeros removed.
DigitString digit_string(std::int16_t value);
DigitString digit_string(float value);

// Rounds to k significant digits, halves up (k may be 0 or negative).
DigitString round_digits(DigitString d, int k);

// Free format: sign position, the number, one trailing blank.
std::string free_format(std::int16_t value);
std::string free_format(float value);

// Every value through the template in turn, the template starting afresh
// for each value.
std::string template_format(std::string_view tmpl, const std::vector<PrintValue>& values);
// The same, appended to out: a table row costs no allocation.
void append_template_format(std::string& out, std::string_view tmpl, const PrintValue* values,
                            std::size_t count);
