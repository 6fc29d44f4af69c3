// Any single or integer through the free format and the templates: a
// template's output has the template's width unless it starts with "%",
// and the free-format text reads back through the number rules to a value
// with the same text.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/input_rules.h"
#include "console/number_format.h"
#include "fuzz/check.h"

namespace {

// The system's own templates, and room for one made from the input.
constexpr std::string_view system_templates[] = {
    "#####.#",
    "##   ",
    "#.####        ",
    "#.####           ",
    "#####.####       ",
    "#.#####          ",
    "#.##",
    " ##",
    "##        ",
    "##.####           ",
};

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte()
    {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

// A template of the kind the system writes: blanks, w '#' characters, an
// optional point and d more, blanks.
std::string template_from(Input& in)
{
    std::uint8_t shape = in.byte();
    std::uint8_t blanks = in.byte();
    std::string t(blanks % 3u, ' ');
    t.append(1u + shape % 8u, '#');
    if ((shape & 0x80u) != 0) t += '.' + std::string((shape >> 3) % 7u, '#');
    t.append(blanks / 3u % 12u, ' ');
    return t;
}

void check_template(std::string_view tmpl, PrintValue value)
{
    std::string text = template_format(tmpl, {value});
    // The overflow mark stands where the field begins, after the literals.
    std::size_t field = tmpl.find('#');
    if (text.size() <= field || text[field] != '%')
        check(text.size() == tmpl.size(), "a template's output has the template's width");
    else
        check(text.size() > tmpl.size(), "a number too large for its field shows all of itself");
}

void check_free_single(float value)
{
    std::string text = free_format(value);
    check(text.size() >= 3 && text.back() == ' ' && (text.front() == ' ' || text.front() == '-'),
          "free format is a sign position, the number and a blank");
    float back = 0;
    check(accept_line(text, back).accepted, "the free-format text of a single reads as a single");
    check(free_format(back) == text, "the free-format text reads back to the same text");
}

void check_free_integer(std::int16_t value)
{
    std::string text = free_format(value);
    std::int16_t back = 0;
    check(accept_line(text, back).accepted && back == value,
          "the free-format text of an integer reads back to the integer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    std::uint8_t which = in.byte();
    std::string made = template_from(in);
    std::string_view tmpl =
        which % 11u < 10u ? system_templates[which % 11u] : std::string_view(made);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | in.byte();
    float single = std::bit_cast<float>(bits);
    auto integer = static_cast<std::int16_t>(bits & 0xFFFFu);

    check_template(tmpl, integer);
    check_free_integer(integer);
    // The system holds no infinity and no NaN: a store of either faults.
    if (std::isfinite(single)) {
        check_template(tmpl, single);
        check_free_single(single);
    }
    return 0;
}
