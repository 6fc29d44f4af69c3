/*
 * Converts lengths between inches and the shown unit and forms their texts. The overloads that
 * take a bare unit wrap it in a ShownLengths with nothing typed, so each text goes through
 * shown_length, which prefers a typed value to a conversion. The number of decimals is chosen only
 * after that, from the value in the shown unit.
 */
#include "housing/units.h"

#include "response/shortest_number.h"

namespace {

// The unrounded value decides: a gap of 0.9996 mm still gets 3 decimals, while one of exactly 1 mm
// gets 2.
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
    return length_digits(inches, ShownLengths{unit, {}}, is_gap);
}

std::string length_text(double inches, LengthUnit unit, bool is_gap)
{
    return length_text(inches, ShownLengths{unit, {}}, is_gap);
}

std::string drawing_length_text(double inches, LengthUnit unit, bool is_gap)
{
    return drawing_length_text(inches, ShownLengths{unit, {}}, is_gap);
}

// `typed` must be in lengths.unit, which is not checked here. Typing 25 mm stores the pairs for 25
// and 12.5.
void add_typed_length(ShownLengths& lengths, double inches, double typed)
{
    lengths.typed.emplace_back(inches, typed);
    lengths.typed.emplace_back(inches / 2, typed / 2);
}

ShownLengths shown_in(const ShownLengths& lengths, LengthUnit unit)
{
    // Typed numbers mean something only in their own unit: kept across a change, a typed 25 mm
    // would read as 25 inches.
    if (lengths.unit == unit) return lengths;
    return ShownLengths{unit, {}};
}

double shown_length(double inches, const ShownLengths& lengths)
{
    // The comparison is exact, so a length that differs in its last bit is converted instead;
    // where two entries have the same inches, the one added first wins.
    for (const auto& [typed_inches, typed] : lengths.typed)
        if (inches == typed_inches) return typed;
    return in_unit(inches, lengths.unit);
}

std::string length_digits(double inches, const ShownLengths& lengths, bool is_gap)
{
    const double value = shown_length(inches, lengths);
    if (lengths.unit == LengthUnit::inch) return fixed_text(value, 4);
    return fixed_text(value, mm_decimals(value, is_gap));
}

std::string length_text(double inches, const ShownLengths& lengths, bool is_gap)
{
    return length_digits(inches, lengths, is_gap) +
           (lengths.unit == LengthUnit::inch ? " Ins." : " mm");
}

std::string drawing_length_text(double inches, const ShownLengths& lengths, bool is_gap)
{
    const double value = shown_length(inches, lengths);
    if (lengths.unit == LengthUnit::inch) return fixed_text(value, 3);
    return fixed_text(value, mm_decimals(value, is_gap));
}
