/*
 * Converts lengths between inches and a chosen unit and turns them into text, with the unit's name
 * or without. The text functions take inches and convert before they choose the decimals, so
 * callers never pass them millimetres.
 */
#include "housing/units.h"

#include "response/shortest_number.h"

namespace {

// Decided on the unrounded millimetres: a gap of 0.9996 mm is still under 1 and asks for 3
// decimals, one of exactly 1 mm for 2.
int mm_decimals(double mm, bool is_gap) { return is_gap && mm < 1 ? 3 : 2; }

} // namespace

double in_unit(double inches, LengthUnit unit)
{
    return unit == LengthUnit::mm ? inches * mm_per_inch : inches;
}

double inches_from(double value, LengthUnit unit)
{
    return unit == LengthUnit::mm ? value / mm_per_inch : value;
}

std::string_view unit_key(LengthUnit unit) { return unit == LengthUnit::mm ? "mm" : "in"; }

std::string length_digits(double inches, LengthUnit unit, bool is_gap)
{
    if (unit == LengthUnit::inch) return fixed_text(inches, 4);
    const double mm = in_unit(inches, unit);
    return fixed_text(mm, mm_decimals(mm, is_gap));
}

std::string length_text(double inches, LengthUnit unit, bool is_gap)
{
    return length_digits(inches, unit, is_gap) + (unit == LengthUnit::inch ? " Ins." : " mm");
}

std::string drawing_length_text(double inches, LengthUnit unit, bool is_gap)
{
    if (unit == LengthUnit::inch) return fixed_text(inches, 3);
    const double mm = in_unit(inches, unit);
    return fixed_text(mm, mm_decimals(mm, is_gap));
}
