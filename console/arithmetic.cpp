#include "console/arithmetic.h"

#include <cmath>
#include <limits>

#include "console/faults.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the arithmetic needs the 80-bit extended format");

namespace {

// Beyond the largest finite extended number: the result became infinite.
Ext checked(Ext result, const Here& at)
{
    if (std::isinf(result)) report_fault(FaultKind::overflow, at);
    return result;
}

bool is_whole(Ext y) { return std::floor(y) == y; }

} // namespace

Ext ext_add(Ext a, Ext b, Here at) { return checked(a + b, at); }
Ext ext_sub(Ext a, Ext b, Here at) { return checked(a - b, at); }
Ext ext_mul(Ext a, Ext b, Here at) { return checked(a * b, at); }

Ext ext_div(Ext a, Ext b, Here at)
{
    if (b == 0) report_fault(a == 0 ? FaultKind::overflow : FaultKind::division_by_zero, at);
    return checked(a / b, at);
}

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
    return std::sin(a);
}

Ext ext_atan(Ext a) { return std::atan(a); }

float to_single(Ext a, Here at)
{
    float stored = static_cast<float>(a);
    if (std::isinf(stored)) report_fault(FaultKind::overflow, at);
    return stored;
}

std::int16_t to_integer(Ext a, Here at)
{
    // The default rounding mode is to nearest, ties to even.
    Ext rounded = std::nearbyint(a);
    if (!(rounded >= -32768 && rounded <= 32767)) report_fault(FaultKind::overflow, at);
    return static_cast<std::int16_t>(rounded);
}
