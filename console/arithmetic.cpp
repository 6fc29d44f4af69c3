#include "console/arithmetic.h"

#include <cmath>
#include <limits>

#include "console/faults.h"
#include "console/sine.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the arithmetic needs the 80-bit extended format");

namespace {

bool is_whole(Ext y) { return std::floor(y) == y; }

} // namespace

void report_division_fault(Ext dividend, const Here& at)
{
    report_fault(dividend == 0 ? FaultKind::overflow : FaultKind::division_by_zero, at);
}

void report_overflow(const Here& at) { report_fault(FaultKind::overflow, at); }

Ext ext_sqrt(Ext a, Here at)
{
    // -0 is not below 0: its root is -0.
    if (a < 0) report_fault(FaultKind::illegal_function_call, at);
    return std::sqrt(a);
}

Ext ext_ln(Ext a, Here at)
{
    if (a <= 0) report_fault(FaultKind::illegal_function_call, at);
    return std::log(a);
}

Ext ext_exp(Ext a, Here at) { return checked(std::exp(a), at); }

Ext ext_pow(Ext base, Ext exponent, Here at)
{
    if (exponent == 0) return 1;
    // The square, the power the filter formulas use most, is the product
    // rounded once: what the general power gives for it, at a fraction of
    // its cost.
    if (exponent == 2) return checked(base * base, at);
    if (base == 0 && exponent < 0) report_fault(FaultKind::illegal_function_call, at);
    if (base < 0) {
        if (!is_whole(exponent)) report_fault(FaultKind::illegal_function_call, at);
        Ext magnitude = checked(std::pow(-base, exponent), at);
        bool odd = std::fmod(exponent, 2.0L) != 0;
        return odd ? -magnitude : magnitude;
    }
    return checked(std::pow(base, exponent), at);
}

Ext ext_sin(Ext a, Here at)
{
    if (std::fabs(a) > 2147483648.0L) report_fault(FaultKind::illegal_function_call, at);
    return extended_sine(a);
}

Ext ext_atan(Ext a) { return std::atan(a); }

std::int16_t to_integer(Ext a, Here at)
{
    // Nothing of magnitude 65536 or more rounds into range, and NaN fails
    // the test as well; below it the conversion rounds in the default mode,
    // to nearest, ties to even.
    if (!(std::fabs(a) < 65536)) report_overflow(at);
    const long long rounded = std::llrint(a);
    if (rounded < -32768 || rounded > 32767) report_overflow(at);
    return static_cast<std::int16_t>(rounded);
}
