/*
 * Checks the console arithmetic at its limits: which operands end the program, with which message,
 * and which are let through right beside them. A faulting call ends its process, so those calls
 * run as death tests: a table of cases handed to expect_fault, and two tests that match the raw
 * output. The other tests run in the test process and compare returned values, with ties, signed
 * zeros and the ends of the ranges in view.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "console/arithmetic.h"
#include "console/faults.h"
#include "console/output.h"
#include "tests/fault_expect.h"

namespace {

TEST(Precision, LongDoubleIsTheExtendedFormat)
{
    // Sixty-four digits hold any 64-bit integer exactly, and the wide exponent lets literals such
    // as 1e2500L exist; the tests below rest on both.
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
    EXPECT_EQ(std::numeric_limits<float>::digits, 24);
}

// Negated, it gives the negative zero that several cases need.
volatile long double zero = 0; // keeps the compiler from folding a fault away

// The instantiation below runs these cases as Table/Faults, so the plain tests named Faults form a
// suite of their own.
class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheProgramWithTheirMessageAndStatusOne) { expect_fault(GetParam()); }

// The limits are met closely where rounding matters. 32767.5 lies halfway between 32767 and 32768
// and goes to the even 32768, one too many for 16 bits. 3.5e38 is just above the largest single,
// about 3.403e38. Zero over zero is an overflow, unlike any other division by zero here.
INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        FaultCase{"NonZeroOverZero", [] { ext_div(1, zero); }, "Division by zero"},
        FaultCase{"NegativeOverNegativeZero", [] { ext_div(-3, -zero); }, "Division by zero"},
        FaultCase{"ZeroOverZero", [] { ext_div(zero, zero); }, "Overflow"},
        FaultCase{"QuotientBeyondExtended", [] { ext_div(LDBL_MAX, 0.5L); }, "Overflow"},
        FaultCase{"ProductBeyondExtended", [] { ext_mul(LDBL_MAX, 2); }, "Overflow"},
        FaultCase{"SumBeyondExtended", [] { ext_add(LDBL_MAX, LDBL_MAX); }, "Overflow"},
        FaultCase{"DifferenceBeyondExtended", [] { ext_sub(-LDBL_MAX, LDBL_MAX); }, "Overflow"},
        FaultCase{"ExponentialBeyondExtended", [] { ext_exp(12000); }, "Overflow"},
        FaultCase{"PowerBeyondExtended", [] { ext_pow(10, 5000); }, "Overflow"},
        FaultCase{"SquareBeyondExtended", [] { ext_pow(-1e2500L, 2); }, "Overflow"},
        FaultCase{"StoreBeyondSingle", [] { to_single(3.5e38L); }, "Overflow"},
        FaultCase{"NegativeStoreBeyondSingle", [] { to_single(-1e39L); }, "Overflow"},
        FaultCase{"IndexAboveRange", [] { to_integer(32767.5L); }, "Overflow"},
        FaultCase{"IndexBelowRange", [] { to_integer(-32769); }, "Overflow"},
        FaultCase{"IndexFarBeyondRange", [] { to_integer(-1e30L); }, "Overflow"},
        FaultCase{"IndexOfNotANumber", [] { to_integer(std::nanl("")); }, "Overflow"},
        FaultCase{"RootOfNegative", [] { ext_sqrt(-1e-30L); }, "Illegal function call"},
        FaultCase{"LogarithmOfZero", [] { ext_ln(zero); }, "Illegal function call"},
        FaultCase{"LogarithmOfNegativeZero", [] { ext_ln(-zero); }, "Illegal function call"},
        FaultCase{"LogarithmOfNegative", [] { ext_ln(-2); }, "Illegal function call"},
        FaultCase{"ZeroToNegativePower", [] { ext_pow(zero, -1); }, "Illegal function call"},
        FaultCase{"NegativeToFractionalPower", [] { ext_pow(-2, 0.5L); }, "Illegal function call"},
        FaultCase{"SineBeyondTwoToThe31", [] { ext_sin(2147483648.5L); }, "Illegal function call"}),
    fault_case_name);

TEST(Faults, WithoutATerminalThereIsNoKeyWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole output is the message row: no "Hit any key to return to system".
    EXPECT_EXIT(run_with_output_on_stderr([] { ext_div(1, zero); }), ::testing::ExitedWithCode(1),
                "^\r\nDivision by zero in module ZOBRAN   at address [0-9A-F:]{9}\r\n$");
}

TEST(Faults, MessageStartsOnANewRowAfterPartOfALine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Eol::no leaves the row unfinished, so the CR LF before the message is what keeps the two
    // texts apart.
    EXPECT_EXIT(run_with_output_on_stderr([] {
                    print_text("Tapping", Eol::no);
                    ext_ln(-1);
                }),
                ::testing::ExitedWithCode(1), "^Tapping\r\nIllegal function call in ");
}

// Four upper-case hexadecimal digits, a colon, four more.
bool has_location_form(const std::string& text)
{
    // The length is tested first, so that reading the character at index 4 stays inside the text.
    if (text.size() != 9 || text[4] != ':') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i != 4 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

TEST(Faults, LocationNamesTheOperationTheSameWayEveryTime)
{
    auto first = Here::current();
    auto second = Here::current();
    EXPECT_TRUE(has_location_form(fault_location(first)));
    EXPECT_EQ(fault_location(first), fault_location(first));
    EXPECT_NE(fault_location(first), fault_location(second));
    // The first 39 characters end with the blank before the address, which differs from place to
    // place and is left out.
    EXPECT_EQ(fault_row("Overflow", first).substr(0, 39),
              "Overflow in module ZOBRAN   at address ");
}

TEST(Arithmetic, EdgesThatDoNotFault)
{
    long double root = ext_sqrt(-zero);
    // Both zeros compare equal to 0, so the sign needs the separate check after this.
    EXPECT_EQ(root, 0);
    EXPECT_TRUE(std::signbit(root));
    EXPECT_EQ(ext_pow(zero, 0), 1);
    EXPECT_EQ(ext_pow(-5, 0), 1);
    EXPECT_EQ(ext_pow(-3, 2), 9);
    EXPECT_EQ(ext_pow(-2, 3), -8);
    EXPECT_EQ(ext_exp(-100000), 0);
    // Exactly two to the 31 is still accepted; the fault table has the same value plus one half.
    EXPECT_LE(std::fabs(ext_sin(2147483648.0L)), 1);
    // The square of the sine of pi rounded to single: a negative base with a
    // whole exponent gives the positive square.
    float pi = to_single(ext_mul(ext_atan(1), 4));
    // Pi as a single is about 8.7e-8 above pi, so its sine is about -8.7e-8.
    long double s = ext_sin(pi);
    EXPECT_LT(s, 0);
    EXPECT_GT(ext_pow(s, 2), 0);
}

TEST(Arithmetic, SquaresAreTheLibraryPowers)
{
    std::mt19937_64 random(2);
    for (int i = 0; i < 200000; ++i) {
        // The top bit is forced on, so the integer lies from 2^63 up to 2^64 and fills the
        // significand. The exponent runs from -8063 to 7936, which puts x between 2^-8000 and
        // 2^8000 and its square between 2^-16000 and 2^16000, inside the normal extended range: no
        // square faults.
        long double x = std::ldexp(static_cast<long double>(random() | 1ULL << 63),
                                   static_cast<int>(random() % 16000) - 8063);
        if ((random() & 1) != 0) x = -x;
        ASSERT_EQ(ext_pow(x, 2), std::pow(x, 2.0L)) << static_cast<double>(x);
    }
}

TEST(Arithmetic, StoresRoundToNearestEven)
{
    // Just above the largest single, but rounding back to it: no fault.
    EXPECT_EQ(to_single(static_cast<long double>(FLT_MAX) * (1 + 1e-9L)), FLT_MAX);
    // Below the smallest normal single: a subnormal, without a message.
    EXPECT_EQ(to_single(1e-40L), 1e-40f);
    // Less than half the smallest subnormal single, about 1.4e-45, so it rounds to zero and keeps
    // its sign.
    EXPECT_EQ(to_single(1e-50L), 0.0f);
    EXPECT_TRUE(std::signbit(to_single(-1e-50L)));
    // Ties go to the even neighbour.
    EXPECT_EQ(to_single(1 + 0x1p-24L), 1.0f);
    // Halfway between 1 + 2^-23, whose last bit is odd, and 1 + 2^-22, whose last bit is even: the
    // tie goes up here, where the one above went down.
    EXPECT_EQ(to_single(1 + 0x3p-24L), 1 + 0x1p-22f);
}

TEST(Arithmetic, IndexConversionRoundsTiesToEven)
{
    // The last value is just below one half: adding 0.5 and cutting off the fraction would round
    // the sum to 1, where the nearest integer is 0. -32768.5 is a tie that falls back into range.
    struct Case {
        long double value;
        int expected;
    } cases[] = {{2.5L, 2},
                 {3.5L, 4},
                 {-2.5L, -2},
                 {30.0L, 30},
                 {31.49L, 31},
                 {32767.49L, 32767},
                 {-32768.5L, -32768},
                 {-3.5L, -4},
                 {-0.7L, -1},
                 {0.5L, 0},
                 {0x1.fffffffffffffffep-2L, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(to_integer(c.value), c.expected);
    }
}

} // namespace
