/*
 * Fills the design state with the element values of a lowpass prototype, the ripple choosing
 * between two closed forms. The maximally flat form is one pass over sines. The equal-ripple form
 * derives scalars from the ripple, then two coefficient arrays, then g by a recurrence, so its
 * stages cannot be reordered. Intermediates are stored as singles and read back, which carries
 * their rounding into the results.
 */
#include "synthesis/lowpass_prototype.h"

#include <cmath>
#include <cstdint>

#include "console/arithmetic.h"
#include "design_state.h"
#include "synthesis/numeric_functions.h"

namespace {

// The equal-ripple loops count with a single and index with it rounded to
// the nearest integer.
int index_of(Ext counter) { return to_integer(counter); }

// A count is even when its half, as a real, is a whole number.
bool is_even(std::int16_t count)
{
    Ext half = ext_div(count, 2);
    return std::floor(half) == half;
}

void butterworth_prototype()
{
    const std::int16_t n = design.sections;
    element(design.g, 0) = 1;
    element(design.g, n + 1) = 1;
    for (std::int16_t j = 1; j <= n; ++j) {
        // For N = 3 the angles are 30, 90 and 150 degrees, so g(1) to g(3) come out as 1, 2, 1.
        Ext fraction = ext_div(2 * j - 1, 2 * n);
        element(design.g, j) = to_single(ext_mul(ext_sin(ext_mul(fraction, design.pi)), 2));
    }
    design.bw_ratio = 1;
}

void chebyshev_prototype()
{
    const std::int16_t n = design.sections;
    design.eps_ripple = calc_ripple_eps(design.ripple_db);
    design.eps_3db = calc_ripple_eps(3);
    design.eps_ratio = to_single(ext_div(ext_mul(1, design.eps_3db), design.eps_ripple));
    design.acosh_ratio = calc_acosh(design.eps_ratio);
    // How far the 3 dB point lies beyond the ripple edge; a ripple of 3 dB makes eps_ratio 1 and
    // this 1 as well.
    design.bw_ratio = calc_cosh(to_single(ext_div(design.acosh_ratio, n)));
    design.log10_e = calc_log10(to_single(ext_exp(1)));
    // The divisor 40 log10(e) is about 17.37.
    design.coth_term = calc_coth(to_single(ext_div(design.ripple_db, ext_mul(design.log10_e, 40))));
    design.beta = to_single(ext_ln(design.coth_term));
    design.gamma = calc_sinh(to_single(ext_div(design.beta, 2 * n)));

    const float last = n;
    for (float k = 1; k <= last; k = to_single(ext_add(k, 1))) {
        int i = index_of(k);
        Ext odd = ext_add(ext_mul(2, k), -1);
        element(design.cheb_a, i) = to_single(ext_sin(ext_mul(ext_div(odd, 2 * n), design.pi)));
        Ext gamma_squared = ext_pow(design.gamma, 2);
        Ext sine = ext_sin(ext_mul(ext_div(k, n), design.pi));
        element(design.cheb_b, i) = to_single(ext_add(gamma_squared, ext_pow(sine, 2)));
    }

    element(design.g, 0) = 1;
    element(design.g, 1) = to_single(ext_div(ext_mul(element(design.cheb_a, 1), 2), design.gamma));
    // An even N needs unequal terminations, so g(N + 1) rises above 1; an odd N ends in 1 and
    // leaves coth_quarter_beta as it was.
    if (is_even(n)) {
        design.coth_quarter_beta = calc_coth(to_single(ext_div(design.beta, 4)));
        element(design.g, n + 1) = to_single(ext_pow(design.coth_quarter_beta, 2));
    } else {
        element(design.g, n + 1) = 1;
    }

    for (float k = 2; k <= last; k = to_single(ext_add(k, 1))) {
        int i = index_of(k);
        int before = index_of(ext_sub(k, 1));
        Ext pair = ext_mul(element(design.cheb_a, before), element(design.cheb_a, i));
        Ext load = ext_mul(element(design.g, before), element(design.cheb_b, before));
        // Each g needs the one before it, so the loop must ascend from the g(1) set above; for N =
        // 1 it never runs.
        element(design.g, i) = to_single(ext_mul(ext_div(pair, load), 4));
    }
}

} // namespace

void lowpass_prototype()
{
    if (design.ripple_db == 0)
        butterworth_prototype();
    else if (design.ripple_db > 0)
        chebyshev_prototype();
    // A negative ripple selects neither and leaves the last design's values.
}
