// Any line at a number prompt, for every target kind: a refused line
// leaves the target as it was, an accepted one holds the line's value as
// closely as its kind can, and a range only ever narrows what is accepted.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "console/input_rules.h"
#include "fuzz/check.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_leading_blanks(std::string_view line)
{
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    return line;
}

// The value of a prefixed number that was accepted: &H, &O or & and its
// digits, a 16-bit pattern unless it needs more bits or carries the mark &.
long double prefixed_value(std::string_view number)
{
    number.remove_prefix(1);
    int radix = 8;
    if (!number.empty() && (number.front() == 'H' || number.front() == 'h')) radix = 16;
    if (!number.empty() && (radix == 16 || number.front() == 'O' || number.front() == 'o'))
        number.remove_prefix(1);
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < number.size(); ++i) {
        char c = number[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : 99;
        if (digit >= radix) break;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return std::numeric_limits<long double>::infinity();
    }
    bool long_mark = i < number.size() && number[i] == '&';
    if (value <= 0xFFFF && !long_mark)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The value of a decimal number that was accepted, read independently:
// blanks dropped, D read as E, the type mark left out, no digits giving 0.
long double decimal_value(std::string_view number)
{
    std::string text;
    for (char c : number) {
        if (is_blank(c) || c == '!' || c == '#' || c == '%' || c == '&') continue;
        text += (c == 'D' || c == 'd') ? 'E' : c;
    }
    char* end = nullptr;
    long double value = std::strtold(text.c_str(), &end);
    return end == text.c_str() ? 0.0L : value;
}

long double line_value(std::string_view line)
{
    std::string_view number = without_leading_blanks(line);
    if (!number.empty() && number.front() == '&') return prefixed_value(number);
    return decimal_value(number);
}

bool known_message(std::string_view m)
{
    return m.empty() || m == "Overflow" || m == "Type mismatch";
}

void check_integer(std::string_view line)
{
    std::int16_t target = 12345;
    LineVerdict verdict = accept_line(line, target);
    check(known_message(verdict.message), "an integer refusal carries a known message");
    if (!verdict.accepted) {
        check(target == 12345, "a refused line leaves the integer target unchanged");
        return;
    }
    long double value = line_value(line);
    // Beyond 18 significant digits the digits count only for the magnitude,
    // and the value is rounded to double before it is rounded to a whole
    // number: 112.500000000000007 is 112.5 in double, and goes to 112.
    long double slack = 0.5L + std::fabs(value) * 1.25e-16L;
    check(std::fabs(static_cast<long double>(target) - value) <= slack,
          "an accepted integer is the line's value rounded to a whole number");

    const ValueRange<std::int16_t> sections{0, 29, "Number of sections must be 0 to 29"};
    std::int16_t ranged = -7;
    LineVerdict in_range = accept_line(line, ranged, &sections);
    bool inside = target >= 0 && target <= 29;
    check(in_range.accepted == inside, "a range accepts exactly the values inside it");
    check(in_range.accepted ? ranged == target
                            : ranged == -7 && in_range.message == sections.message,
          "a range refusal stores nothing and names the range");
}

bool within_one_single_step(float got, long double exact)
{
    float nearest = static_cast<float>(exact);
    if (got == nearest) return true;
    float up = std::nextafter(nearest, std::numeric_limits<float>::infinity());
    float down = std::nextafter(nearest, -std::numeric_limits<float>::infinity());
    return got == up || got == down;
}

void check_single(std::string_view line)
{
    float target = 1.25f;
    LineVerdict verdict = accept_line(line, target);
    check(known_message(verdict.message), "a single refusal carries a known message");
    if (!verdict.accepted) {
        check(target == 1.25f, "a refused line leaves the single target unchanged");
        return;
    }
    check(std::isfinite(target), "an accepted single is finite");
    check(within_one_single_step(target, line_value(line)),
          "an accepted single lies within the rounding of the line's value");

    const ValueRange<float> ripples{0, std::numeric_limits<float>::infinity(),
                                    "Ripple must be 0 dB or more"};
    float ranged = 7.5f;
    LineVerdict in_range = accept_line(line, ranged, &ripples);
    check(in_range.accepted == !(target < 0), "the ripple range refuses only values below 0");
    check(in_range.accepted ? ranged == target : ranged == 7.5f, "a range refusal stores nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's bytes, read as characters.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string_view line(reinterpret_cast<const char*>(data), size);
    check_integer(line);
    check_single(line);
    return 0;
}
