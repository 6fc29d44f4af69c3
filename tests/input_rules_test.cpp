/*
 * Checks how one typed line becomes a 16-bit integer, a single or a text, or is refused as plain,
 * overflow or type mismatch. Most tests are tables of lines with the expected refusal and value,
 * run through shared loops that compare the value only when the line is accepted. The integer and
 * single readers share a number grammar, so their tables repeat some lines to show where the
 * target type changes the outcome. The last test compares the forming of a value from digits and a
 * power of ten with the C library's own conversion.
 */
#include "console/input_rules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

// The names are indexed by the enumerator's value, so they must stay in the order of Refusal. The
// function stands outside the unnamed namespace so that the test library finds it beside the type.
void PrintTo(Refusal r, std::ostream* os)
{
    const char* names[] = {"none", "plain", "overflow", "type_mismatch"};
    *os << names[static_cast<int>(r)];
}

namespace {

using R = Refusal;

struct IntegerCase {
    std::string line;
    Refusal refusal;
    int value; // checked only when accepted
};

void expect_integer_cases(const IntegerCase* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const IntegerCase& c = cases[i];
        // The brackets make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("line [" + c.line + "]");
        IntegerReading r = read_integer_rules(c.line);
        EXPECT_EQ(r.refusal, c.refusal);
        if (c.refusal == R::none) {
            EXPECT_EQ(r.value, c.value);
        }
    }
}

struct SingleCase {
    std::string line;
    Refusal refusal;
    float value; // compared bit for bit, so the sign of zero counts
};

void expect_single_cases(const SingleCase* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const SingleCase& c = cases[i];
        SCOPED_TRACE("line [" + c.line + "]");
        SingleReading r = read_single_rules(c.line);
        EXPECT_EQ(r.refusal, c.refusal);
        if (c.refusal == R::none) {
            // Compared as bits because 0.0f == -0.0f is true, and a lost sign would pass
            // unnoticed.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.value), std::bit_cast<std::uint32_t>(c.value))
                << r.value << " expected " << c.value;
        }
    }
}

// The array's length is deduced from the table, and the row type selects the matching loop, so
// adding a row needs no other change.
template <std::size_t N> void expect_cases(const IntegerCase (&cases)[N])
{
    expect_integer_cases(cases, N);
}
template <std::size_t N> void expect_cases(const SingleCase (&cases)[N])
{
    expect_single_cases(cases, N);
}

TEST(IntegerRules, DecimalForm)
{
    // Blanks and tabs are dropped wherever they stand, so "1 2 . 5 E 1" is 12.5E1 = 125. D marks
    // an exponent as E does, and an exponent without digits counts as 0. The very long negative
    // exponent must end at 0 and not wrap round while it is being read.
    const IntegerCase cases[] = {
        {"", R::none, 0},
        {" \t ", R::none, 0},
        {"12 34", R::none, 1234},
        {"- 5", R::none, -5},
        {" \t+7\t", R::none, 7},
        {"1 2 . 5 E 1", R::none, 125},
        {"5E", R::none, 5},
        {"5E+", R::none, 5},
        {"5e -", R::none, 5},
        {"1D2", R::none, 100},
        {"1d - 1", R::none, 0},
        {"12e1", R::none, 120},
        {"0.0000000001E12", R::none, 100},
        {"000000000000000000000000012", R::none, 12},
        // No digit at all is 0, also with an exponent.
        {"E5", R::none, 0},
        {"e", R::none, 0},
        {"D-3", R::none, 0},
        {"+", R::none, 0},
        {"-", R::none, 0},
        {".", R::none, 0},
        {"0E999999", R::none, 0},
        {"1E-99999999999999999999", R::none, 0},
        // Type marks that change nothing.
        {"5!", R::none, 5},
        {"5 #", R::none, 5},
    };
    expect_cases(cases);
}

TEST(IntegerRules, RoundsHalfToEvenAndFitsSixteenBits)
{
    // Rounding comes before the range check. So 32767.49 is accepted as 32767 and 32767.5 is
    // refused as 32768, while -32768.5 is a tie that goes to the even -32768 and fits.
    const IntegerCase cases[] = {
        {".5", R::none, 0},          {"1.5", R::none, 2},          {"2.5", R::none, 2},
        {"3.5", R::none, 4},         {"-2.5", R::none, -2},        {"29.5", R::none, 30},
        {"-0.4", R::none, 0},        {"0.5000000001", R::none, 1}, {"32767", R::none, 32767},
        {"-32768", R::none, -32768}, {"32767.49", R::none, 32767}, {"-32768.5", R::none, -32768},
        {"32768", R::overflow, 0},   {"32767.5", R::overflow, 0},  {"-32768.51", R::overflow, 0},
        {"-32769", R::overflow, 0},  {"1E308", R::overflow, 0},    {"40000&", R::overflow, 0},
    };
    expect_cases(cases);
}

TEST(IntegerRules, PrefixedForm)
{
    // &H is hexadecimal; &O and a bare & are octal. A pattern of up to 16 bits is read as a signed
    // 16-bit number, so FFFF is -1. A longer one is read as signed 32 bits: FFFF8000 is -32768 and
    // fits, 10000 is 65536 and does not. A closing & asks for 32 bits at once, which makes FFFF
    // 65535.
    const IntegerCase cases[] = {
        {"&HFFFF", R::none, -1},
        {"&H8000", R::none, -32768},
        {"&h7fff", R::none, 32767},
        {"&O17", R::none, 15},
        {"&o17", R::none, 15},
        {"&17", R::none, 15},
        {"  &H10", R::none, 16},
        {"&H0000000000FFFF", R::none, -1}, // the value counts, not the digits
        {"&37777777777", R::none, -1},
        {"&HFFFFFFFF", R::none, -1},
        {"&HFFFF8000", R::none, -32768},
        {"&H", R::none, 0},
        {"&O", R::none, 0},
        {"&", R::none, 0},
        {"&HFFFF!", R::none, -1},
        {"&H10000", R::overflow, 0},
        {"&HFFFF&", R::overflow, 0},     // 65535 as a 32-bit pattern
        {"&H100000000", R::overflow, 0}, // needs 33 bits
        {"&O40000000000", R::overflow, 0},
        {"&HFFFFFFFFFFFFFFFFFFFF", R::overflow, 0},
    };
    expect_cases(cases);
}

TEST(IntegerRules, TypeMarkRequirements)
{
    // The marks % and & demand a whole number written without point or exponent, within 16 and 32
    // bits. A breach is a type mismatch even where the same number unmarked would overflow, as
    // 40000 does, and even where the value is whole, as in 5E0%. 2147483648 is one more than 32
    // signed bits hold.
    const IntegerCase cases[] = {
        {"32767%", R::none, 32767},
        {"-32768%", R::none, -32768},
        {" 12 \t%", R::none, 12},
        {"%", R::none, 0},
        {"1.5%", R::type_mismatch, 0},
        {"40000%", R::type_mismatch, 0},
        {"32768%", R::type_mismatch, 0},
        {"5.%", R::type_mismatch, 0},
        {"5E0%", R::type_mismatch, 0},
        {"5E%", R::type_mismatch, 0},
        {"1.0&", R::type_mismatch, 0},
        {"2147483648&", R::type_mismatch, 0},
        // % after a prefixed number: the pattern read must lie in 16 bits.
        {"&HFFFF%", R::none, -1},
        {"&HFFFFFFFF%", R::none, -1},
        {"&HFFFF8000%", R::none, -32768},
        {"&H10000%", R::type_mismatch, 0},
    };
    expect_cases(cases);
}

TEST(IntegerRules, PlainRefusals)
{
    // Only space and tab count as blanks, so a carriage return or the byte A0 is refused. Nothing
    // but blanks may follow a type mark, an exponent takes no point, and 8 is not an octal digit.
    const IntegerCase cases[] = {
        {"1.2.3", R::plain, 0},
        {"12abc", R::plain, 0},
        {"1,2", R::plain, 0},
        {"5,", R::plain, 0},
        {"12 -3", R::plain, 0},
        {"+-5", R::plain, 0},
        {"1E2.5", R::plain, 0},
        {"5%%", R::plain, 0},
        {"5%!", R::plain, 0},
        {"5\r", R::plain, 0},
        {"5\xA0", R::plain, 0},
        {"\xFF", R::plain, 0},
        {"0x10", R::plain, 0},
        // The prefixed form takes no blanks and no sign.
        {"&H1 %", R::plain, 0},
        {"&H 1", R::plain, 0},
        {"-&H10", R::plain, 0},
        {"+&O7", R::plain, 0},
        {"&18", R::plain, 0},
        {"&O8", R::plain, 0},
        {"&HG", R::plain, 0},
        {"&HFF&&", R::plain, 0},
    };
    expect_cases(cases);
}

TEST(IntegerRules, ValueThenMarkThenFitThenRest)
{
    // When a line has several faults, the first in this order decides: a value beyond double or 32
    // bits, the type mark, the fit in 16 bits, the leftover text. So 40000x overflows although x
    // is wrong too, 40000%x is a mismatch, and 1E309% overflows before its mark is looked at.
    const IntegerCase cases[] = {
        {"40000x", R::overflow, 0},
        {"1.5%x", R::type_mismatch, 0},
        {"50x", R::plain, 0},
        {"1E309%", R::overflow, 0},
        {"1E309x", R::overflow, 0},
        {"&H100000000%", R::overflow, 0},
        {"&H100000000x", R::overflow, 0},
        {"&H10000%x", R::type_mismatch, 0},
        {"&H10000x", R::overflow, 0},
        {"40000%x", R::type_mismatch, 0},
    };
    expect_cases(cases);
}

// Only the first 18 significant digits are taken; the rest count for the
// magnitude alone. Near a double tie this shows: 2.5 + 2^-52 lies between
// ...22 and ...23 at the 18th digit.
TEST(IntegerRules, EighteenSignificantDigits)
{
    // Further digits are cut off, not rounded: ...2299999 is taken as ...22, which falls back to
    // 2.5 and so to 2, while ...23 becomes the next double above 2.5 and gives 3. Dropped digits
    // still move the point, so 32767 followed by zeros and e-19 keeps its value.
    const IntegerCase cases[] = {
        {"2.50000000000000023", R::none, 3},
        {"2.5000000000000002299999", R::none, 2},
        {"2.5000000000000002222", R::none, 2},
        {"327670000000000000000000e-19", R::none, 32767},
        {"1234567890123456789e-15", R::none, 1235},
        {"32767000000000000000000000000", R::overflow, 0},
    };
    expect_cases(cases);
    // Every digit of the last ones taken would round the other way.
    EXPECT_EQ(static_cast<int>(std::nearbyint(std::strtod("2.5000000000000002222", nullptr))), 3);
}

TEST(SingleRules, DecimalAndPrefixedValues)
{
    // Whole numbers above 2^24 = 16777216 are rounded to a neighbour, ties to even: 16777217 goes
    // down and 16777219 goes up. FFFF is still -1 without a closing &, although a single could
    // hold 65535, and 7FFFFFFF rounds up to 2^31. 1E308% is a mismatch because the mark is judged
    // before the range of a single.
    const SingleCase cases[] = {
        {"", R::none, 0.0f},
        {"12 34", R::none, 1234.0f},
        {"- 5", R::none, -5.0f},
        {".5", R::none, 0.5f},
        {"5E", R::none, 5.0f},
        {"5E+", R::none, 5.0f},
        {"1D2", R::none, 100.0f},
        {"0.1", R::none, 0.1f},
        {"1.5!", R::none, 1.5f},
        {"29.5", R::none, 29.5f},
        {"16777217", R::none, 16777216.0f},
        {"16777219", R::none, 16777220.0f},
        {"40000&", R::none, 40000.0f},
        {"-2147483648&", R::none, -2147483648.0f},
        {"&H10000", R::none, 65536.0f},
        {"&HFFFF", R::none, -1.0f},
        {"&HFFFF&", R::none, 65535.0f},
        {"&HFFFFFFFF", R::none, -1.0f},
        {"&H7FFFFFFF", R::none, 2147483648.0f},
        {"&H10000%", R::type_mismatch, 0},
        {"1.5%", R::type_mismatch, 0},
        {"40000%", R::type_mismatch, 0},
        {"1E308%", R::type_mismatch, 0},
        {"1,2", R::plain, 0},
        {"&H1 %", R::plain, 0},
        {"-&H10", R::plain, 0},
    };
    expect_cases(cases);
}

TEST(SingleRules, RangeEdges)
{
    // The upper limit lies halfway between the largest single and 2^128, at about 3.40282357E38,
    // so 3.4028235E38 passes and 3.4028236E38 overflows. At the lower end half the smallest
    // subnormal is about 7.006E-46: 7.1E-46 rounds up to it and 7E-46 down to zero. Running out of
    // range downwards is no refusal.
    const SingleCase cases[] = {
        {"1E38", R::none, 1e38f},
        {"3.4028235E38", R::none, 3.4028235e38f},
        {"-3.4028235E38", R::none, -3.4028235e38f},
        {"1E39", R::overflow, 0},
        {"3.4028236E38", R::overflow, 0},
        {"-3.4028236E38", R::overflow, 0},
        {"1E309", R::overflow, 0},
        {"-1E309", R::overflow, 0},
        {"1E99999999999999999999", R::overflow, 0},
        {"1E39x", R::overflow, 0},
        // Below the smallest single: nearest subnormal or zero, sign kept.
        {"1.4E-45", R::none, std::bit_cast<float>(std::uint32_t{1})},
        {"7.1E-46", R::none, std::bit_cast<float>(std::uint32_t{1})},
        {"7E-46", R::none, 0.0f},
        {"1E-50", R::none, 0.0f},
        {"-1E-50", R::none, -0.0f},
        {"-0", R::none, -0.0f},
        // Zeros after the point only place it: 2.8E-45 is two steps up.
        {"0." + std::string(44, '0') + "28", R::none, std::bit_cast<float>(std::uint32_t{2})},
    };
    expect_cases(cases);
}

// The value is rounded to extended first, then to double, then to single.
// For these lines the decimal lies just above a double tie that sits on a
// single tie, so rounding straight to double would land on the other single.
TEST(SingleRules, RoundsThroughExtendedThenDouble)
{
    struct Case {
        const char* line;
        float via_extended;
    };
    // The expected singles are hexadecimal literals, exact by themselves, so the compiler's own
    // decimal conversion has no part in the result.
    const Case cases[] = {
        {"0.591369777917861994", 0x1.2ec804p-1f},
        {"6.79999881334557581E22", 0x1.ccc92cp+75f},
        {"2.10464953909195187e-07", 0x1.c3f854p-23f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SingleReading r = read_single_rules(c.line);
        EXPECT_EQ(r.refusal, R::none);
        EXPECT_EQ(r.value, c.via_extended);
        // Confirms that the direct way gives a different single; a line for which both ways agreed
        // would prove nothing.
        EXPECT_NE(static_cast<float>(std::strtod(c.line, nullptr)), c.via_extended);
    }
}

struct TextCase {
    std::string line;
    Refusal refusal;
    std::string value;
};

TEST(TextRules, PlainAndQuotedText)
{
    // Without quotes, leading blanks and tabs go but only spaces are cut from the end, so a final
    // tab stays and also protects the space before it. A comma is refused there, while a quote
    // inside the text is an ordinary character. After an opening quote everything counts up to the
    // closing one, or up to the end of the line if there is none, and only blanks may follow the
    // closing quote.
    const TextCase cases[] = {
        {"", R::none, ""},
        {"   ", R::none, ""},
        {" \t ", R::none, ""},
        {"abc", R::none, "abc"},
        {"  abc  ", R::none, "abc"},
        {"\tn", R::none, "n"},
        {"a b  c ", R::none, "a b  c"},
        {"n\t", R::none, "n\t"},
        {"n \t ", R::none, "n \t"},
        {"ab\"c", R::none, "ab\"c"},
        {"\xE9t\xE9 ", R::none, "\xE9t\xE9"},
        {"a,b", R::plain, ""},
        {"abc,", R::plain, ""},
        {",", R::plain, ""},
        {"\"a, b \"", R::none, "a, b "},
        {"  \" x\"  \t", R::none, " x"},
        {"\"\"", R::none, ""},
        {"\"", R::none, ""},
        {"\"a, b  ", R::none, "a, b  "},
        {"\"n\t", R::none, "n\t"},
        {"\"ab\"c", R::plain, ""},
        {"\"ab\",c", R::plain, ""},
        {"\"ab\"\"", R::plain, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("line [" + c.line + "]");
        TextReading r = read_text_rules(c.line);
        EXPECT_EQ(r.refusal, c.refusal);
        if (c.refusal == R::none) {
            EXPECT_EQ(r.value, c.value);
        }
    }
}

TEST(RefusalMessage, Texts)
{
    EXPECT_EQ(refusal_message(R::overflow), "Overflow");
    EXPECT_EQ(refusal_message(R::type_mismatch), "Type mismatch");
    // A plain refusal has no text of its own, so an empty message does not mean that the line was
    // accepted.
    EXPECT_EQ(refusal_message(R::plain), "");
    EXPECT_EQ(refusal_message(R::none), "");
}

// The short way of forming a value and the C library's exact conversion
// agree on every significand and power within its reach, and beyond it.
TEST(NumberForming, ExactPowersGiveTheCorrectlyRoundedExtended)
{
    // The fixed seed gives the same cases in every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        // The shift by 0 to 59 bits spreads the significands over all lengths from one digit up;
        // without it nearly all would have 17 or 18 digits. Adding 1 keeps zero out.
        const std::uint64_t sig =
            1 + ((random() % 1'000'000'000'000'000'000ULL) >> (random() % 60));
        // Powers run from -35 to 35. The largest power of ten that is exact in a 64-bit
        // significand is 10^27, since 5^27 is about 7.45e18 and 5^28 exceeds 2^64, so both exact
        // and inexact powers occur.
        const long e = static_cast<long>(random() % 71) - 35;
        const std::string text = std::to_string(sig) + "e" + std::to_string(e);
        ASSERT_EQ(decimal_to_extended(sig, e), std::strtold(text.c_str(), nullptr)) << text;
    }
}

} // namespace
