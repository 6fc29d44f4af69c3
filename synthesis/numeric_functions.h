// The system's own hyperbolic, inverse-hyperbolic, arcsine, common-logarithm
// and ripple-factor functions. Each is one fixed formula on the checked
// extended operations, evaluated in the order written; it faults exactly
// where an operation of its formula cannot be carried out, which is not
// always where the mathematical function is undefined (calc_asin(1) is a
// division by zero). The argument is a single, the result rounded once.
#pragma once

float calc_coth(float x);
float calc_acoth(float x);
float calc_asin(float x);
float calc_log10(float x);
// The ripple factor of a ripple of x dB: sqrt(10^(x/10) - 1).
float calc_ripple_eps(float x);
float calc_acosh(float x);
float calc_sinh(float x);
float calc_cosh(float x);
