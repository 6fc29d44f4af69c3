/*
 * Turns option values that cannot make a design into the text of a usage error, with an empty
 * string for values that pass. The value checks run in a fixed order, ripple, band, then rods, and
 * the first refusal is the one returned, so later checks can rely on earlier ones. The remaining
 * functions test nothing: they word a fault that the rod spacing or the tapping point meets during
 * computing. Messages quote the option as it was typed, while the comparisons use the parsed
 * numbers.
 */
#include "cli/design_checks.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "cli/argument_text.h"
#include "housing/units.h"
#include "response/shortest_number.h"

namespace {

// The widest band a design takes: as wide as its geometric centre, so
// upper - lower = sqrt(upper lower), which makes upper / lower the square
// of the golden ratio.
constexpr double widest_edge_ratio = std::numbers::phi * std::numbers::phi;

// The typed text goes through shown_argument, so a control character or a very long argument
// cannot upset the error line.
std::string named(std::string_view option, const std::string& typed)
{
    return std::string(option) + "=" + shown_argument(typed);
}

std::string ripple_refusal(const DesignOptions& o)
{
    // Zero needs its own test because it lies below the least ripple. A NaN fails every comparison
    // here and is refused.
    if (o.ripple_db == 0 || (o.ripple_db >= least_ripple_db && o.ripple_db <= most_ripple_db))
        return {};
    return named("--ripple", o.typed.ripple) + ": must be 0 (Butterworth) or from " +
           shortest_text(least_ripple_db) + " to " + shortest_text(most_ripple_db) + " dB";
}

std::string edge_refusal(std::string_view option, const std::string& typed, float value)
{
    // Written as the accepted range, so that a NaN falls through to the refusal.
    if (value >= least_edge_mhz && value <= most_edge_mhz) return {};
    return named(option, typed) + ": must be from " + shortest_text(least_edge_mhz) + " to " +
           fixed_text(most_edge_mhz, 0) + " MHz";
}

std::string band_refusal(const DesignOptions& o)
{
    if (std::string refusal = edge_refusal("--lower", o.typed.lower, o.f_lower); !refusal.empty())
        return refusal;
    if (std::string refusal = edge_refusal("--upper", o.typed.upper, o.f_upper); !refusal.empty())
        return refusal;
    // Equal edges are refused too, since the band would have no width.
    if (!(o.f_upper > o.f_lower))
        return named("--upper", o.typed.upper) + ": must be above --lower (" +
               shortest_text(o.f_lower) + " MHz)";
    // Formed in double from the lower edge: 1000 MHz gives about 2618.034, so an upper edge of
    // 2618 passes and 2619 does not.
    const double widest = widest_edge_ratio * o.f_lower;
    if (o.f_upper > widest)
        return named("--upper", o.typed.upper) + ": must be at most 2.618 times --lower (" +
               fixed_text(widest, 4) + " MHz), a band no wider than its centre";
    return {};
}

// The unit's name in a message: the words for inches are the report's.
std::string unit_words(LengthUnit unit) { return unit == LengthUnit::mm ? " mm" : " inches"; }

std::string dimensions_refusal(const DesignOptions& o)
{
    const bool mm = o.units == LengthUnit::mm;
    const std::string most_ground = mm ? shortest_text(in_unit(most_ground_spacing_in, o.units))
                                       : shortest_text(most_ground_spacing_in);
    // In mm the message repeats the number typed, not the stored inches converted back, which
    // could differ in the last digits.
    const std::string ground = mm ? shortest_text(o.ground_typed) : shortest_text(o.ground_spacing);
    if (o.sections < 1)
        return named("--sections", o.typed.sections) +
               ": must be 1 to 29 with --ground and --diameter";
    // The stored spacing is in inches whatever the unit, so it is compared with the inch limit;
    // only the message converts.
    if (!(o.ground_spacing > 0) || o.ground_spacing > most_ground_spacing_in)
        return named("--ground", o.typed.ground) + ": must be above 0 and at most " + most_ground +
               unit_words(o.units);
    if (!(o.rod_diameter > 0))
        return named("--diameter", o.typed.diameter) + ": must be above 0" + unit_words(o.units);
    // Comes after the ground check, so the spacing it compares with and quotes is already known to
    // be valid.
    if (!(o.rod_diameter < o.ground_spacing))
        return named("--diameter", o.typed.diameter) + ": must be below --ground (" + ground +
               unit_words(o.units) + "), so that the rod fits between the planes";
    return {};
}

} // namespace

std::string design_value_refusal(const DesignOptions& o)
{
    if (std::string refusal = ripple_refusal(o); !refusal.empty()) return refusal;
    if (std::string refusal = band_refusal(o); !refusal.empty()) return refusal;
    if (o.dimensions) return dimensions_refusal(o);
    return {};
}

std::string rod_spacing_refusal(const DesignOptions& o)
{
    return named("--upper", o.typed.upper) + ": the couplings of a band this wide from --lower (" +
           shortest_text(o.f_lower) +
           " MHz) are beyond what rods can make; a narrower band or more ripple";
}

namespace {

// A value to 4 significant digits, rounded to the nearest, up or down.
enum class Rounding { nearest, up, down };
// The value must be positive and finite, as its logarithm sets the exponent. For 2.34567 the
// exponent is -3 and the steps 2345.67, so up gives 2346e-3, read back as 2.346, and down gives
// 2.345.
std::string rounded_text(double value, Rounding rounding)
{
    const int exponent = static_cast<int>(std::floor(std::log10(value))) - 3;
    const double steps = value / std::pow(10.0, exponent);
    const double digits = rounding == Rounding::up     ? std::ceil(steps)
                          : rounding == Rounding::down ? std::floor(steps)
                                                       : std::round(steps);
    // The decimal read back, so that 2500e28 is 2.5e+31 to the last digit.
    const std::string decimal =
        std::to_string(static_cast<long>(digits)) + "e" + std::to_string(exponent);
    return shortest_text(std::strtod(decimal.c_str(), nullptr));
}

} // namespace

std::string rod_reach_refusal(const DesignOptions& o, const RodReach& reach)
{
    const bool thin = reach.too_thin;
    const double b_over_t =
        static_cast<double>(o.ground_spacing) / static_cast<double>(o.rod_diameter);
    // The diameter and B / T it takes rounded towards the side it takes.
    const double diameter = in_unit(static_cast<double>(reach.rod_diameter), o.units);
    // With the ground spacing fixed, a thicker rod means a smaller B / T. For thin rods the limit
    // is therefore rounded down and the diameter up, and for thick rods the reverse, so neither
    // printed figure oversteps the reach found.
    const std::string reached =
        rounded_text(static_cast<double>(reach.b_over_t), thin ? Rounding::down : Rounding::up);
    return named("--diameter", o.typed.diameter) + ": rods too " + (thin ? "thin" : "thick") +
           " for the rod spacing (B / T = " + rounded_text(b_over_t, Rounding::nearest) +
           ");\n  with " + named("--ground", o.typed.ground) + ", B / T " +
           (thin ? "up to " + reached : "from " + reached + " up") +
           " reaches: --diameter=" + rounded_text(diameter, thin ? Rounding::up : Rounding::down) +
           (thin ? " or more" : " or less");
}

std::string tapping_point_refusal(const DesignOptions& o)
{
    // Unlike the rod reach, no diameter is worked out here, so the message names only directions
    // to try.
    return named("--diameter", o.typed.diameter) +
           ": no tap on these rods reaches the external Q of a band this wide; a narrower band, "
           "more ripple or a thinner rod";
}
