#include "console/sine.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

using Ext = long double;

// pi/2 as the sum of three parts. The first two have 58 significant bits,
// so that n times either is exact for n below 2^6, which covers every
// argument up to 64; the third carries pi/2 on to about 2^-180.
constexpr Ext half_pi_1 = 0x1.921fb54442d18400p+0L;
constexpr Ext half_pi_2 = 0x1.a62633145c06e080p-58L;
constexpr Ext half_pi_3 = 0x1.9a252049c1114cfap-116L;
constexpr Ext two_over_pi = 0x1.45f306dc9c882a54p-1L;
constexpr Ext quarter_pi = 0x1.921fb54442d1846ap-1L;

// Beyond this the short reduction is no longer exact.
constexpr Ext reduction_limit = 64;

// Below this sin x rounds to x itself.
constexpr Ext tiny = 0x1p-33L;

// The Taylor coefficients (-1)^k / (2k+1)! for k = 1 to 10, and
// (-1)^k / (2k)! for k = 2 to 11, each the extended value nearest to it.
// Over |r| <= pi/4 the first left out is below 2^-72 of the result.
constexpr std::array<Ext, 10> sine_terms = {-0x1.5555555555555556p-3L,  0x1.1111111111111112p-7L,
                                            -0x1.a01a01a01a01a01ap-13L, 0x1.71de3a556c7338fap-19L,
                                            -0x1.ae64567f544e38fep-26L, 0x1.6124613a86d097cap-33L,
                                            -0x1.ae7f3e733b81f11ep-41L, 0x1.952c77030ad4a6b2p-49L,
                                            -0x1.2f49b4681415724cp-57L, 0x1.71b8ef6dcf5718bep-66L};
constexpr std::array<Ext, 10> cosine_terms = {
    0x1.5555555555555556p-5L,   -0x1.6c16c16c16c16c16p-10L, 0x1.a01a01a01a01a01ap-16L,
    -0x1.27e4fb7789f5c72ep-22L, 0x1.1eed8eff8d897b54p-29L,  -0x1.93974a8c07c9d20cp-37L,
    0x1.ae7f3e733b81f11ep-45L,  -0x1.6827863b97d977bcp-53L, 0x1.e542ba402022507ap-62L,
    -0x1.0ce396db7f852946p-70L};

// sum of terms[i] z^i as two interleaved halves in z^2, the even terms and
// the odd ones, which the processor works on side by side; the odd half is
// at most a thirtieth of the even one, so its one extra rounding hardly
// counts.
template <std::size_t count> Ext polynomial(const std::array<Ext, count>& terms, Ext z)
{
    static_assert(count % 2 == 0);
    const Ext w = z * z;
    Ext even = terms[count - 2];
    Ext odd = terms[count - 1];
    for (std::size_t i = count - 2; i >= 2; i -= 2) {
        even = even * w + terms[i - 2];
        odd = odd * w + terms[i - 1];
    }
    return even + z * odd;
}

// The reduced argument hi + lo, within pi/4 of zero, and the count of
// quarter turns taken off, modulo 4.
struct Reduced {
    Ext hi = 0;
    Ext lo = 0;
    int quarter_turns = 0;
};

// For 0 <= x <= 64. x - n p1 and x - n p2 are both exact: x and n p1 are
// multiples of 2^-64 whose difference is below 1.
Reduced reduced(Ext x)
{
    if (x <= quarter_pi) return {x, 0, 0};
    const long long quarter_turns = std::llrint(x * two_over_pi);
    const auto n = static_cast<Ext>(quarter_turns);
    const Ext first = x - n * half_pi_1;
    const Ext second = n * half_pi_2;
    const Ext hi = first - second;
    const Ext lo = ((first - hi) - second) - n * half_pi_3;
    return {hi, lo, static_cast<int>(quarter_turns & 3)};
}

// sin(hi + lo) = sin hi + lo cos hi, for |hi| <= pi/4 and lo below half a
// unit of hi.
Ext sine_of_reduced(Ext hi, Ext lo)
{
    const Ext z = hi * hi;
    const Ext tail = hi * z * polynomial(sine_terms, z);
    return hi + (tail + (lo - lo * z * 0.5L));
}

// cos(hi + lo) = cos hi - lo sin hi. The square of hi is formed exactly
// as zh + zl, so that 1 - hi^2 / 2, the part that decides the last digit,
// is rounded once.
Ext cosine_of_reduced(Ext hi, Ext lo)
{
    constexpr Ext splitter = 0x1p32L + 1;
    const Ext spread = splitter * hi;
    const Ext upper = spread - (spread - hi);
    const Ext lower = hi - upper;
    const Ext zh = hi * hi;
    const Ext zl = ((upper * upper - zh) + 2 * upper * lower) + lower * lower;
    const Ext half = zh * 0.5L;
    const Ext w = 1 - half;
    const Ext w_error = (1 - w) - half;
    const Ext tail = zh * zh * polynomial(cosine_terms, zh);
    return w + (((w_error - zl * 0.5L) + tail) - hi * lo);
}

} // namespace

long double extended_sine(long double x)
{
    const Ext magnitude = std::fabs(x);
    if (!(magnitude <= reduction_limit)) return std::sin(x);
    if (magnitude < tiny) return x;
    const Reduced r = reduced(magnitude);
    Ext s = 0;
    switch (r.quarter_turns) {
    case 0: s = sine_of_reduced(r.hi, r.lo); break;
    case 1: s = cosine_of_reduced(r.hi, r.lo); break;
    case 2: s = -sine_of_reduced(r.hi, r.lo); break;
    default: s = -cosine_of_reduced(r.hi, r.lo); break;
    }
    return x < 0 ? -s : s;
}
