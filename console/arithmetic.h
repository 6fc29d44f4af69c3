// The system's arithmetic: every real expression in extended precision,
// every operation checked for the faults that end the program, and the
// explicit roundings to single and to integer.
#pragma once

#include <cmath>
#include <cstdint>

#include "console/here.h"

using Ext = long double;

// The fault paths, kept out of line so that the operations below stay a
// few instructions where they are used.
[[noreturn]] void report_division_fault(Ext dividend, const Here& at);
[[noreturn]] void report_overflow(const Here& at);

// Beyond the largest finite extended number: the result became infinite.
inline Ext checked(Ext result, const Here& at)
{
    if (std::isinf(result)) [[unlikely]]
        report_overflow(at);
    return result;
}

// Each operation reports its own fault, at the place in the code that
// asked for it; no caller ever sees a result of a faulting operation.
inline Ext ext_add(Ext a, Ext b, Here at = Here::current()) { return checked(a + b, at); }
inline Ext ext_sub(Ext a, Ext b, Here at = Here::current()) { return checked(a - b, at); }
inline Ext ext_mul(Ext a, Ext b, Here at = Here::current()) { return checked(a * b, at); }

inline Ext ext_div(Ext a, Ext b, Here at = Here::current())
{
    if (b == 0) [[unlikely]]
        report_division_fault(a, at);
    return checked(a / b, at);
}

Ext ext_sqrt(Ext a, Here at = Here::current());
Ext ext_ln(Ext a, Here at = Here::current());
Ext ext_exp(Ext a, Here at = Here::current());
Ext ext_pow(Ext base, Ext exponent, Here at = Here::current());
Ext ext_sin(Ext a, Here at = Here::current());
Ext ext_atan(Ext a);

// Rounding to nearest, ties to even, at a store.
inline float to_single(Ext a, Here at = Here::current())
{
    const float stored = static_cast<float>(a);
    if (std::isinf(stored)) [[unlikely]]
        report_overflow(at);
    return stored;
}
std::int16_t to_integer(Ext a, Here at = Here::current());
