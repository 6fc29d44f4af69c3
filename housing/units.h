// Lengths as the workshop reads them: the design computes in inches, and a
// length typed or shown in millimetres is converted once, here, at the
// edge, by exactly 25.4 mm to the inch.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class LengthUnit { inch, mm };

inline constexpr double mm_per_inch = 25.4;

// A length in inches as the unit shows it, and a length typed in the unit
// as inches.
double in_unit(double inches, LengthUnit unit);
double inches_from(double value, LengthUnit unit);

// "in" or "mm": the unit's name in JSON keys and values.
std::string_view unit_key(LengthUnit unit);

// A length of the text results: inches with 4 decimals and " Ins.", as the
// report prints them; millimetres with 2 decimals and " mm", 3 where a gap
// is under 1 mm. Its digits alone, for a table whose heading names the
// unit.
std::string length_text(double inches, LengthUnit unit, bool is_gap = false);
std::string length_digits(double inches, LengthUnit unit, bool is_gap = false);

// A length of the drawing, without the unit: inches with 3 decimals,
// millimetres with 2, 3 where a gap is under 1 mm.
std::string drawing_length_text(double inches, LengthUnit unit, bool is_gap = false);

// Lengths the user typed, each beside the inches the design computes with:
// a length of exactly those inches, or of half of them (the open gap's
// default B / 2, a rod's radius), is shown as typed rather than converted
// back, so that 25 mm typed reads 25 mm wherever it is repeated, not
// 25.000000190734863. Every other length is converted.
struct ShownLengths {
    LengthUnit unit = LengthUnit::inch;
    std::vector<std::pair<double, double>> typed; // the inches, and the length as typed
};
void add_typed_length(ShownLengths& lengths, double inches, double typed);

// The lengths as `unit` shows them: none typed where the unit is another.
ShownLengths shown_in(const ShownLengths& lengths, LengthUnit unit);

// A length in lengths.unit, and its texts as above.
double shown_length(double inches, const ShownLengths& lengths);
std::string length_text(double inches, const ShownLengths& lengths, bool is_gap = false);
std::string length_digits(double inches, const ShownLengths& lengths, bool is_gap = false);
std::string drawing_length_text(double inches, const ShownLengths& lengths, bool is_gap = false);
