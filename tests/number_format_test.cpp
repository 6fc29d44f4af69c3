/*
 * Checks how numbers become printed text, from the bottom layer up. A value is first turned into a
 * DigitString of decimal digits, point position and sign, which round_digits then shortens. The
 * free_format tests cover numbers printed without a template, the template_format tests those
 * fitted into a field of # signs. The last tests join several formatted pieces into whole rows,
 * where one blank too many would shift the columns.
 */
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Blanks are written as '_' in the expectations so that their count is
// visible.
std::string blanks(std::string text)
{
    // Works on its own copy of the text. An expectation cannot contain a real underscore, since
    // each one turns into a blank.
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

// The digits are read as a fraction behind a decimal point and scaled by ten to the power of
// point: "29" with point 2 is 0.29 times 100. Zero is written as "0" with point 1.
void expect_digits(const DigitString& d, const std::string& digits, int point, bool negative)
{
    EXPECT_EQ(d.digits, digits);
    EXPECT_EQ(d.point, point);
    EXPECT_EQ(d.negative, negative);
}

TEST(DigitString, IntegersAreExactWithTrailingZerosRemoved)
{
    // -100 keeps just the digit 1, and point 3 restores its size: 0.1 times 1000. The magnitude of
    // -32768 is one more than a 16-bit integer can hold, so it needs a wider type on the way.
    expect_digits(digit_string(std::int16_t{0}), "0", 1, false);
    expect_digits(digit_string(std::int16_t{29}), "29", 2, false);
    expect_digits(digit_string(std::int16_t{-100}), "1", 3, true);
    expect_digits(digit_string(std::int16_t{-32768}), "32768", 5, true);
    expect_digits(digit_string(std::int16_t{32767}), "32767", 5, false);
}

TEST(DigitString, SinglesComeFromTheirExactBinaryValue)
{
    struct Case {
        float value;
        const char* digits;
        int point;
        bool negative;
    };
    // At most 16 digits are kept, taken from the value the float really stores: 0.1f shows its
    // binary error from the ninth digit on. Shorter exact values such as 99999.9921875 end where
    // their digits end. Negative zero loses its sign here.
    const Case cases[] = {
        {0.1f, "1000000014901161", 0, false},       // 0.100000001490116119...
        {1234.5678f, "1234567749023438", 4, false}, // 1234.5677490234375, the half goes up
        // 0.0010013580322265625 exactly: a half after an even digit still goes up.
        {0.0010013580322265625f, "1001358032226563", -2, false},
        {0.01f, "9999999776482582", -2, false},
        {9.99995f, "9999950408935547", 1, false}, // 9.999950408935546875
        {-0.5f, "5", 0, true},
        {1e9f, "1", 10, false},
        {99999.99f, "999999921875", 5, false},
        {std::numeric_limits<float>::max(), "3402823466385289", 39, false},
        {std::numeric_limits<float>::denorm_min(), "1401298464324817", -44, false},
        {-std::numeric_limits<float>::min(), "1175494350822288", -37, true},
        {0.0f, "0", 1, false},
        {-0.0f, "0", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        expect_digits(digit_string(c.value), c.digits, c.point, c.negative);
    }
}

TEST(RoundDigits, HalvesGoUpWithCarry)
{
    struct Case {
        const char* digits;
        int point;
        int k;
        const char* rounded;
        int rounded_point;
    };
    // k is the number of digits to keep. For "12951" and 3, the 5 after 129 rounds it to 130,
    // stored as "13" with the point unmoved. When 999999 carries over, the digits become "1" and
    // the point moves up by one. The first dropped digit alone decides, so "49" with k = 0 gives
    // zero, not one.
    const Case cases[] = {
        {"123", 2, 3, "123", 2}, // short enough: unchanged
        {"123", 2, 7, "123", 2},
        {"1234", 1, 3, "123", 1},  // 4 drops
        {"1235", 1, 3, "124", 1},  // 5 goes up
        {"12951", 0, 3, "13", 0},  // carry, then trailing zero removed
        {"9999996", 3, 6, "1", 4}, // carry out of the first digit
        {"9999999776482582", -2, 7, "1", -1},
        {"5", -3, 0, "1", -2}, // k = 0: rounds to one unit
        {"49", -3, 0, "0", 1}, // k = 0: rounds to zero
        {"9", 5, -1, "0", 1},  // k < 0: always zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " k=" + std::to_string(c.k));
        const DigitString r = round_digits(DigitString{c.digits, c.point, false}, c.k);
        EXPECT_EQ(r.digits, c.rounded);
        EXPECT_EQ(r.point, c.rounded_point);
    }
}

TEST(RoundDigits, SignSurvivesRoundingToZero)
{
    // A negative number rounded to nothing keeps its minus sign, which the templates then print,
    // as in -.0000.
    EXPECT_TRUE(round_digits(DigitString{"4", -4, true}, 0).negative);
    EXPECT_TRUE(round_digits(DigitString{"4", -4, true}, -3).negative);
    EXPECT_TRUE(round_digits(DigitString{"96", 1, true}, 1).negative);
}

TEST(FreeFormat, Integers)
{
    // The first place holds the minus sign or a blank, and one blank follows the number.
    EXPECT_EQ(free_format(std::int16_t{5}), " 5 ");
    EXPECT_EQ(free_format(std::int16_t{-5}), "-5 ");
    EXPECT_EQ(free_format(std::int16_t{0}), " 0 ");
    EXPECT_EQ(free_format(std::int16_t{-32768}), "-32768 ");
    EXPECT_EQ(free_format(std::int16_t{10000}), " 10000 ");
}

TEST(FreeFormat, Singles)
{
    struct Case {
        float value;
        const char* text;
    };
    // Values are rounded to seven digits, then printed plainly if seven places are enough,
    // otherwise with an exponent. 0.0123456 needs seven decimals and stays plain; 0.01234567 would
    // need eight and becomes 1.234567E-02. It is places that count, not significant digits, so
    // 10000000 turns into 1E+07. A zero before the point is left out.
    const Case cases[] = {
        {0.0f, "_0_"},
        {-0.0f, "_0_"},
        {0.5f, "_.5_"},
        {-0.5f, "-.5_"},
        {1.0f / 3.0f, "_.3333333_"},
        {2.0f / 3.0f, "_.6666667_"},
        {-123.456f, "-123.456_"},
        {1234567.0f, "_1234567_"},
        {12345678.0f, "_1.234568E+07_"},
        {10000000.0f, "_1E+07_"},
        {9999999.0f, "_9999999_"},
        {0.0000001f, "_.0000001_"},
        {0.00000015f, "_1.5E-07_"},
        {0.0123456f, "_.0123456_"},
        {0.01234567f, "_1.234567E-02_"},
        {3.4e38f, "_3.4E+38_"},
        {-1.5e-20f, "-1.5E-20_"},
        {0.01f, "_.01_"}, // the 7-digit rounding carries past the first digit
        {99999.99f, "_99999.99_"},
        {1.234567f, "_1.234567_"},
        {0.1061005f, "_.1061005_"},
        {4.0f, "_4_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(free_format(c.value), blanks(c.text));
    }
}

struct TemplateCase {
    const char* tmpl;
    PrintValue value;
    // Expected text with underscores for blanks, converted by blanks before the comparison.
    const char* text;
};

void check_templates(const std::vector<TemplateCase>& cases)
{
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.tmpl + "\" -> " + c.text);
        // Each value is passed as a list of one, so the template is used exactly once.
        EXPECT_EQ(template_format(c.tmpl, {c.value}), blanks(c.text));
    }
}

// Gives the integer rows the 16-bit type that the other integer tests use, since a bare literal
// would be an int.
constexpr std::int16_t i16(int v) { return static_cast<std::int16_t>(v); }

TEST(TemplateFormat, SystemTemplates)
{
    // A number too wide for its field is printed in full behind a % sign, which makes the row
    // longer. The minus sign takes a place before the point: with a single #, -0.5 has to drop its
    // zero and becomes -.5000, while wider fields keep it. Blanks after the field are literal text
    // and are copied. Digits beyond the seventh come from the stored value, so 123456.7f ends in
    // .7031.
    check_templates({
        {"#####.#", 140.0f, "__140.0"},
        {"#####.#", -12.5f, "__-12.5"},
        {"#####.#", 0.04f, "____0.0"},
        {"#####.#", 100000.0f, "%100000.0"},
        {"##   ", i16(1), "_1___"},
        {"##   ", i16(29), "29___"},
        {"##   ", i16(100), "%100___"},
        {"#.####        ", 1.0f, "1.0000________"},
        {"#.####        ", 0.5f, "0.5000________"},
        {"#.####        ", -0.5f, "-.5000________"},
        {"#.####        ", 1.23456f, "1.2346________"},
        {"#.####        ", 12.5f, "%12.5000________"},
        {"#.####        ", -1.0f, "%-1.0000________"},
        {"#.####        ", 100000.0f, "%0.1000E+06________"},
        {"#.####        ", -10000.0f, "%-.1000E+05________"},
        {"#.####        ", -0.00004f, "-.0000________"},
        {"#.####           ", 0.7686f, "0.7686___________"},
        {"#####.####       ", 139.91377f, "__139.9138_______"},
        {"#####.####       ", -0.5f, "___-0.5000_______"},
        {"#####.####       ", 123456.7f, "%123456.7031_______"},
        {"#####.####       ", 1e9f, "%_1000.0000E+06_______"},
        {"#.#####          ", 0.7071068f, "0.70711__________"},
        {"#.#####          ", 0.999996f, "1.00000__________"},
        {"#.##", 1.25f, "1.25"},
        {"#.##", 0.5f, "0.50"},
        {"#.##", 10.0f, "%10.00"},
        {" ##", i16(1), "__1"},
        {"##        ", i16(2), "_2________"},
        {"##.####           ", 0.0123456f, "_0.0123___________"},
        {"##.####           ", -0.1234f, "-0.1234___________"},
        {"##.####           ", 123.45f, "%123.4500___________"},
        {"##.####           ", 1000000.0f, "%_1.0000E+06___________"},
        {"##.####           ", -1000000.0f, "%-1.0000E+06___________"},
    });
}

TEST(TemplateFormat, RoundingAndZeroEdges)
{
    // Halves go up, also to an even or odd digit alike: 2.5 gives 3 and 0.5 gives 1. The decision
    // uses the stored value, so 0.99995f, slightly less than it looks, ends as 0.9999. Negative
    // zero prints without a sign, but a small negative number that rounds to zero keeps it.
    check_templates({
        {"#.##", 0.125f, "0.13"},
        {"#####.#", 146.25f, "__146.3"},
        {"##", 2.5f, "_3"},
        {"##", 0.5f, "_1"},
        {"##", 0.4f, "_0"},
        {"##", i16(0), "_0"},
        {"#.####", 0.0f, "0.0000"},
        {"#.####", -0.0f, "0.0000"},
        {"#.####", -0.00004f, "-.0000"},
        {"##.####", -0.00004f, "-0.0000"},
        {"#####.#", -0.00004f, "___-0.0"},
        {"#.####", 0.99996f, "1.0000"},
        {"#.####", 0.99995f, "0.9999"}, // the single lies just below the half
        {"#.#####", 9.99995f, "9.99995"},
        {"#.####", 9.99995f, "%10.0000"},
        {"#.####", 0.00006f, "0.0001"},
        {"#.####", 0.00004f, "0.0000"},
        {"#.####", 1e-30f, "0.0000"}, // far below the last decimal
        {"#####.####", 1234.5678f, "_1234.5677"},
        {"#####.####", 99999.99f, "99999.9922"},
        {"#####.####", -9999.0f, "-9999.0000"},
    });
}

TEST(TemplateFormat, OverflowBoundaryAndExponentCarry)
{
    // The places before the point decide, with a minus sign counted as one. -12345 needs six and
    // has two, four short, so it stays plain; -123456 is five short and gets an exponent. In
    // exponent form the first place is kept for the sign, and the mantissa fills the rest, none at
    // all for a single #. Very small values never take this form here: they round to zero.
    check_templates({
        {"##", 123456.0f, "%123456"},  // four positions short: plain
        {"##", 1234567.0f, "%_1E+06"}, // five short: exponent form
        {"##", -12345.0f, "%-12345"},
        {"##", -123456.0f, "%-1E+05"},
        {"##   ", i16(-32768), "%-32768___"},
        {" ##", i16(100), "_%100"},
        {"##.#", 9999999.0f, "%_1.0E+07"}, // mantissa rounding carries into the exponent
        {"##.####", 99999.99f, "%99999.9922"},
        {"#.####", -100000.0f, "%-.1000E+06"},
        {"#.####", 1.5e-20f, "0.0000"},
        {"#.####", 3.4e38f, "%0.3400E+39"},
    });
}

TEST(TemplateFormat, TemplateRestartsForEachValue)
{
    // The blanks after the field are repeated along with it, so each value takes 17 characters and
    // the next column lines up.
    EXPECT_EQ(template_format("#####.####       ", {141.37823f, 148.44931f}),
              blanks("__141.3782_________148.4493_______"));
    EXPECT_EQ(template_format("##.####           ", {0.0488f, 1.1014f, 0.8514f}),
              blanks("_0.0488____________1.1014____________0.8514___________"));
    // Without values nothing is printed, not even the literal part of the template.
    EXPECT_EQ(template_format("#.##", {}), "");
}

TEST(TemplateFormat, LiteralsAroundTheField)
{
    // The opening bracket comes before the padding of the field, so the blank stands between it
    // and the number.
    EXPECT_EQ(template_format("(##.#)", {1.25f}), "( 1.3)");
    EXPECT_EQ(template_format("##.x", {i16(7)}), " 7.x"); // a point without decimals is a literal
}

TEST(TemplateFormat, WholeTableRows)
{
    const std::string element_row = template_format("##   ", {i16(1)}) +
                                    template_format("#.####        ", {1.0f}) +
                                    template_format("#.#####          ", {0.7071068f}) +
                                    template_format("#####.####       ", {141.37823f, 148.44931f});
    EXPECT_EQ(element_row,
              blanks("_1___1.0000________0.70711____________141.3782_________148.4493_______"));
    // The widths add up as 5 + 14 + 17 + 2 * 17 = 70, the last template being used for two values.
    EXPECT_EQ(element_row.size(), 70u);

    const std::string spacing_row =
        template_format(" ##", {i16(1)}) + "," + template_format("##        ", {i16(2)}) +
        template_format("##.####           ", {0.0488f, 1.1014f, 0.8514f});
    EXPECT_EQ(spacing_row,
              blanks("__1,_2_________0.0488____________1.1014____________0.8514___________"));
    // Here they are 3 + 1 + 10 + 3 * 18 = 68, with the comma added outside the templates.
    EXPECT_EQ(spacing_row.size(), 68u);
}

} // namespace
