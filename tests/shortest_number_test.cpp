// The shortest decimals of JSON and Touchstone files: the digits the
// standard library's shortest conversion gives, on random bit patterns of
// both widths and on the edges of their ranges. Whole numbers beyond the
// mantissa are the one place where the two write different digits: the
// library writes the exact integer, this the shortest digits and zeros;
// both read back to the same value.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "response/shortest_number.h"

namespace {

template <typename T> std::string library_shortest(T value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

template <typename T> T read_back(const std::string& text)
{
    if constexpr (sizeof(T) == 4)
        return std::strtof(text.c_str(), nullptr);
    else
        return std::strtod(text.c_str(), nullptr);
}

template <typename T> void expect_shortest(T value)
{
    const std::string text = shortest_text(value);
    constexpr T beyond_mantissa = T{2} / std::numeric_limits<T>::epsilon();
    if (std::fabs(value) >= beyond_mantissa && value == std::trunc(value)) {
        EXPECT_EQ(read_back<T>(text), value) << text;
        EXPECT_LE(text.size(), library_shortest(value).size()) << text;
    } else {
        EXPECT_EQ(text, library_shortest(value)) << std::hexfloat << value;
    }
}

TEST(ShortestNumber, SinglesGiveTheLibrarysDigits)
{
    std::mt19937 random(7);
    for (int i = 0; i < 1'000'000; ++i) {
        auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(value)) expect_shortest(value);
    }
    for (float value : {0.0f, -0.0f, 1.0f, 0.1f, 144.91377f, 0.069006555f, 1e-7f, 1e-45f,
                        std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                        16777216.0f, 123456789.0f, 0x1.fffffep-1f})
        expect_shortest(value);
}

TEST(ShortestNumber, DoublesGiveTheLibrarysDigits)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mantissa(-1000, 1000);
    for (int i = 0; i < 1'000'000; ++i) {
        auto value = std::bit_cast<double>(static_cast<std::uint64_t>(random()));
        // Half of them of the magnitudes a response has.
        if (i % 2 == 1)
            value = mantissa(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
        if (std::isfinite(value)) expect_shortest(value);
    }
    for (double value : {0.0, -0.0, 1.0, 0.1, 0.3, 2.0 / 3, 1e22, 1e23, 5e-324, 1e-7,
                         std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                         9007199254740992.0, 20.36185344846921, -3.0102999566398116})
        expect_shortest(value);
}

TEST(ShortestNumber, NonFiniteValuesAreNamed)
{
    EXPECT_EQ(shortest_text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortest_text(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(shortest_text(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// printf's digits, but a value that rounds to zero without its minus sign.
std::string printf_digits(double value, int decimals)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string digits = text;
    if (digits.front() == '-' && digits.find_first_not_of("-0.") == std::string::npos)
        digits.erase(0, 1);
    return digits;
}

// Fixed decimals round as printf does, ties to even on the exact value.
TEST(FixedText, GivesPrintfsDigits)
{
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> mantissa(-1000, 1000);
    for (int i = 0; i < 300'000; ++i) {
        const double value =
            mantissa(random) * std::pow(10.0, static_cast<int>(random() % 30) - 12);
        const int decimals = static_cast<int>(random() % 8);
        ASSERT_EQ(fixed_text(value, decimals), printf_digits(value, decimals))
            << value << " " << decimals;
    }
    for (double value : {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.00005, -0.00004, 1e300, 1e-300})
        for (int decimals : {0, 1, 2, 4})
            EXPECT_EQ(fixed_text(value, decimals), printf_digits(value, decimals));
    EXPECT_EQ(fixed_text(-0.0, 4), "0.0000");
    EXPECT_EQ(fixed_text(-0.00004, 4), "0.0000");
    EXPECT_EQ(fixed_text(-0.00005, 4), "-0.0001");
}

} // namespace
