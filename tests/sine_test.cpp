// The extended sine against a quadruple-precision reference, and against
// the C library's on every argument a lowpass prototype forms.
#include <cmath>
#include <cstdint>
#include <quadmath.h>
#include <random>

#include <gtest/gtest.h>

#include "console/sine.h"

namespace {

using Ext = long double;

// The error of got in units of the last place of the exact value rounded
// to extended.
double error_in_ulps(Ext got, __float128 exact)
{
    const auto nearest = static_cast<Ext>(exact);
    int exponent = 0;
    std::frexp(nearest, &exponent);
    const __float128 ulp = ldexpq(1, exponent - 64);
    return static_cast<double>(fabsq((static_cast<__float128>(got) - exact) / ulp));
}

// Uniform arguments up to the end of the short reduction, arguments near
// the multiples of pi/2 where the reduction cancels, and small ones.
Ext argument(std::mt19937_64& random, int kind)
{
    switch (kind) {
    case 0: return std::ldexp(static_cast<Ext>(random()), -58);
    case 1: {
        const auto quarter_turns = static_cast<Ext>(1 + random() % 40);
        const Ext offset = std::ldexp(static_cast<Ext>(random() >> 1), -63 - int(random() % 48));
        return quarter_turns * 1.5707963267948966192313216916397514L +
               (random() & 1 ? offset : -offset);
    }
    default: return std::ldexp(static_cast<Ext>(random() | 1ULL << 63), -64 - int(random() % 40));
    }
}

TEST(Sine, IsWithinOneUnitAndMostlyCorrectlyRounded)
{
    std::mt19937_64 random(20261223);
    constexpr int count = 300000;
    double worst = 0;
    int correctly_rounded = 0;
    for (int i = 0; i < count; ++i) {
        const Ext x = argument(random, i % 3);
        const __float128 exact = sinq(static_cast<__float128>(x));
        const Ext got = extended_sine(x);
        worst = std::fmax(worst, error_in_ulps(got, exact));
        if (got == static_cast<Ext>(exact)) ++correctly_rounded;
        ASSERT_EQ(extended_sine(-x), -got) << static_cast<double>(x);
    }
    EXPECT_LT(worst, 0.85);
    EXPECT_GT(correctly_rounded, count * 99 / 100);
}

TEST(Sine, KeepsZeroTinyArgumentsAndLargeOnes)
{
    EXPECT_TRUE(std::signbit(extended_sine(-0.0L)));
    EXPECT_EQ(extended_sine(0.0L), 0.0L);
    EXPECT_EQ(extended_sine(0x1p-40L), 0x1p-40L);
    EXPECT_EQ(extended_sine(-0x1p-40L), -0x1p-40L);
    // Beyond the short reduction the C library's sine is used as it is.
    for (const Ext x : {64.5L, -100.25L, 1e6L, 2147483647.0L})
        EXPECT_EQ(extended_sine(x), std::sin(x)) << static_cast<double>(x);
}

// The prototype's sines are each rounded to a single (or doubled, or
// squared and added) before anything is shown; on every argument it forms
// those singles are the C library sine's.
TEST(Sine, GivesTheLibrarySinglesOnEveryPrototypeArgument)
{
    const auto pi = static_cast<float>(std::atan(1.0L) * 4);
    for (int n = 1; n <= 29; ++n) {
        for (int k = 1; k <= n; ++k) {
            const Ext odd = static_cast<Ext>(2 * k - 1) / (2 * n) * pi;
            const Ext whole = static_cast<Ext>(k) / n * pi;
            for (const Ext x : {odd, whole}) {
                const Ext mine = extended_sine(x);
                const Ext library = std::sin(x);
                EXPECT_EQ(static_cast<float>(mine), static_cast<float>(library));
                EXPECT_EQ(static_cast<float>(mine * 2), static_cast<float>(library * 2));
                EXPECT_EQ(static_cast<float>(mine * mine), static_cast<float>(library * library));
            }
        }
    }
}

} // namespace
