// The system's arithmetic: every real expression in extended precision,
// every operation checked for the faults that end the program, and the
// explicit roundings to single and to integer.
#pragma once

#include <cstdint>

#include "console/here.h"

using Ext = long double;

// Each operation reports its own fault, at the place in the code that
// asked for it; no caller ever sees a result of a faulting operation.
Ext ext_add(Ext a, Ext b, Here at = Here::current());
Ext ext_sub(Ext a, Ext b, Here at = Here::current());
Ext ext_mul(Ext a, Ext b, Here at = Here::current());
Ext ext_div(Ext a, Ext b, Here at = Here::current());
Ext ext_sqrt(Ext a, Here at = Here::current());
Ext ext_ln(Ext a, Here at = Here::current());
Ext ext_exp(Ext a, Here at = Here::current());
Ext ext_pow(Ext base, Ext exponent, Here at = Here::current());
Ext ext_sin(Ext a, Here at = Here::current());
Ext ext_atan(Ext a);

// Rounding to nearest, ties to even, at a store.
float to_single(Ext a, Here at = Here::current());
std::int16_t to_integer(Ext a, Here at = Here::current());
