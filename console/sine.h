// The sine of an extended argument, in radians. Up to 64 by a short
// reduction and two polynomials: within 0.85 units in the last place,
// correctly rounded for all but about one argument in a hundred. Beyond,
// the C library's.
#pragma once

long double extended_sine(long double x);
