/*
 * Builds each function from extended exponentials, logarithms, roots or the arctangent, holding
 * intermediates in extended precision until the return.
 */
#include "synthesis/numeric_functions.h"

#include "console/arithmetic.h"

namespace {

// The constants of the formulas are singles; 0.1 is therefore
// 0.100000001490116119384765625, and that is the factor used.
constexpr float one = 1;
constexpr float minus_one = -1;
constexpr float two = 2;
constexpr float ten = 10;
constexpr float one_tenth = 0.1f;

} // namespace

float calc_coth(float x)
{
    Ext rise = ext_exp(x);
    Ext fall = ext_exp(-x);
    Ext difference = ext_sub(rise, fall);
    // Uses coth x = 1 + 2 e^-x / (e^x - e^-x); x = 0 makes the divisor zero.
    Ext ratio = ext_div(fall, difference);
    return to_single(ext_add(ext_mul(ratio, two), one));
}

float calc_acoth(float x)
{
    Ext numerator = ext_add(x, one);
    Ext denominator = ext_add(x, minus_one);
    // The logarithm needs this quotient positive, so x must lie outside -1 to 1; x = 3 gives ln(2)
    // / 2.
    Ext quotient = ext_div(numerator, denominator);
    return to_single(ext_div(ext_ln(quotient), two));
}

float calc_asin(float x)
{
    Ext remainder = ext_add(ext_mul(-x, x), one);
    Ext root = ext_sqrt(remainder);
    // The arcsine is taken as an arctangent: 0.6 gives 0.6 / 0.8 = 0.75.
    Ext quotient = ext_div(x, root);
    return to_single(ext_atan(quotient));
}

float calc_log10(float x)
{
    Ext log_x = ext_ln(x);
    Ext log_ten = ext_ln(ten);
    return to_single(ext_div(log_x, log_ten));
}

float calc_ripple_eps(float x)
{
    Ext exponent = ext_mul(x, one_tenth);
    Ext power = ext_pow(ten, exponent);
    // 3 dB gives sqrt(1.9953 - 1), about 0.9976.
    return to_single(ext_sqrt(ext_add(power, minus_one)));
}

float calc_acosh(float x)
{
    Ext remainder = ext_add(ext_mul(x, x), minus_one);
    Ext root = ext_sqrt(remainder);
    // Adding the positive root selects the branch from 0 upward: x = 1.25 gives ln(0.75 + 1.25) =
    // ln 2.
    return to_single(ext_ln(ext_add(root, x)));
}

float calc_sinh(float x)
{
    Ext rise = ext_exp(x);
    Ext fall = ext_exp(-x);
    return to_single(ext_div(ext_sub(rise, fall), two));
}

float calc_cosh(float x)
{
    Ext rise = ext_exp(x);
    Ext fall = ext_exp(-x);
    return to_single(ext_div(ext_add(rise, fall), two));
}
