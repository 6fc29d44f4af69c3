// The sine of an extended argument, in radians: within about half a unit
// in the last place up to 64, by a short reduction and two polynomials;
// beyond, the C library's.
#pragma once

long double extended_sine(long double x);
