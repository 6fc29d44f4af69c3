// Lengths as the workshop reads them: the design computes in inches, and a
// length typed or shown in millimetres is converted once, here, at the
// edge, by exactly 25.4 mm to the inch.
#pragma once

#include <string>
#include <string_view>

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
