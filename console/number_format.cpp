#include "console/number_format.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

void strip_trailing_zeros(std::string& digits)
{
    const std::size_t last = digits.find_last_not_of('0');
    digits.erase(last == std::string::npos ? 1 : last + 1);
}

bool is_zero(const DigitString& d) { return d.digits == "0"; }

DigitString zero_keeping_sign(bool negative) { return DigitString{"0", 1, negative}; }

// A non-negative integer in base 10^9, least significant limb first: the
// largest that is ever written out, 2^24 x 5^149, has 113 digits.
struct BigDecimal {
    static constexpr std::uint32_t base = 1'000'000'000;
    std::array<std::uint32_t, 13> limbs{};
    std::size_t used = 1;
};

// Factors up to 2^31 keep every limb's product within 64 bits.
void multiply_small(BigDecimal& n, std::uint64_t factor)
{
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n.used; ++i) {
        const std::uint64_t product = n.limbs[i] * factor + carry;
        n.limbs[i] = static_cast<std::uint32_t>(product % BigDecimal::base);
        carry = product / BigDecimal::base;
    }
    while (carry != 0) {
        n.limbs[n.used++] = static_cast<std::uint32_t>(carry % BigDecimal::base);
        carry /= BigDecimal::base;
    }
}

std::uint64_t power_of_five(int k)
{
    std::uint64_t p = 1;
    while (k-- > 0)
        p *= 5;
    return p;
}

// The decimal digits of n, most significant first, and how many there are.
std::size_t write_digits(const BigDecimal& n, char* out)
{
    char* at = out;
    std::uint32_t top = n.limbs[n.used - 1];
    char head[10];
    int count = 0;
    do {
        head[count++] = static_cast<char>('0' + top % 10);
        top /= 10;
    } while (top != 0);
    while (count > 0)
        *at++ = head[--count];
    for (std::size_t i = n.used - 1; i-- > 0;) {
        std::uint32_t limb = n.limbs[i];
        for (int k = 8; k >= 0; --k) {
            at[k] = static_cast<char>('0' + limb % 10);
            limb /= 10;
        }
        at += 9;
    }
    return static_cast<std::size_t>(at - out);
}

// The first digits of an exact value that any rounding to 16 digits,
// halves up, looks at: the 17th decides, the rest never matter.
constexpr std::size_t kept_exact_digits = 17;

// m x 2^e written out exactly, to its first 17 significant digits. For
// e < 0 the value is m x 5^-e / 10^-e, so only multiplications by 2 or 5
// are ever needed.
DigitString exact_digits(std::uint32_t mantissa, int exponent, bool negative)
{
    if (mantissa == 0) return zero_keeping_sign(false);
    BigDecimal n;
    n.limbs[0] = mantissa % BigDecimal::base;
    if (mantissa >= BigDecimal::base) n.limbs[n.used++] = mantissa / BigDecimal::base;
    // Powers of 2 and 5 taken several at a time: 2^30 and 5^13.
    for (int left = exponent; left > 0; left -= 30)
        multiply_small(n, std::uint64_t{1} << (left < 30 ? left : 30));
    for (int left = -exponent; left > 0; left -= 13)
        multiply_small(n, power_of_five(left < 13 ? left : 13));
    char digits[9 * 13];
    const std::size_t count = write_digits(n, digits);
    DigitString d;
    d.negative = negative;
    d.digits.assign(digits, count < kept_exact_digits ? count : kept_exact_digits);
    const int scale = exponent < 0 ? -exponent : 0;
    d.point = static_cast<int>(count) - scale;
    strip_trailing_zeros(d.digits);
    return d;
}

std::string two_digit_exponent(int x)
{
    const int magnitude = x < 0 ? -x : x;
    std::string text(1, x < 0 ? '-' : '+');
    if (magnitude < 10) text.push_back('0');
    text += std::to_string(magnitude);
    return text;
}

// ---- free format ----

std::string fixed_notation(const DigitString& d)
{
    const int n = static_cast<int>(d.digits.size());
    if (d.point >= n) return d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
    if (d.point > 0) {
        const auto p = static_cast<std::size_t>(d.point);
        std::string text = d.digits.substr(0, p);
        text += '.';
        text += d.digits.substr(p);
        return text;
    }
    std::string text(1, '.');
    text.append(static_cast<std::size_t>(-d.point), '0');
    text += d.digits;
    return text;
}

std::string exponent_notation(const DigitString& d)
{
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += '.';
        text += d.digits.substr(1);
    }
    text += 'E';
    text += two_digit_exponent(d.point - 1);
    return text;
}

// ---- template format ----

struct TemplateField {
    std::string_view before;
    std::string_view after;
    int w = 0;
    int d = 0;
    bool found = false;
};

std::size_t hash_run(std::string_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && text[end] == '#')
        ++end;
    return end - from;
}

// A '.' belongs to the field only when decimals follow it; otherwise it is a
// literal like any other character.
TemplateField parse_template(std::string_view tmpl)
{
    TemplateField f;
    const std::size_t start = tmpl.find('#');
    if (start == std::string_view::npos) {
        f.before = tmpl;
        return f;
    }
    f.found = true;
    f.before = tmpl.substr(0, start);
    const std::size_t w = hash_run(tmpl, start);
    std::size_t end = start + w;
    std::size_t d = 0;
    if (end < tmpl.size() && tmpl[end] == '.') {
        d = hash_run(tmpl, end + 1);
        if (d > 0) end += 1 + d;
    }
    f.w = static_cast<int>(w);
    f.d = static_cast<int>(d);
    f.after = tmpl.substr(end);
    return f;
}

DigitString digits_of(const PrintValue& value)
{
    return std::visit([](auto v) { return digit_string(v); }, value);
}

int integer_digit_count(const DigitString& r)
{
    if (is_zero(r) || r.point <= 0) return 0;
    return r.point;
}

std::string integer_part(const DigitString& r, int count)
{
    std::string text = r.digits.substr(0, static_cast<std::size_t>(count));
    text.resize(static_cast<std::size_t>(count), '0');
    return text;
}

// The digits after the point, padded with zeros to d places. Rounding to
// P + d digits beforehand guarantees they never exceed d places.
std::string decimal_part(const DigitString& r, int d)
{
    std::string text;
    if (!is_zero(r)) {
        if (r.point < 0) {
            text.assign(static_cast<std::size_t>(-r.point), '0');
            text += r.digits;
        } else if (static_cast<std::size_t>(r.point) < r.digits.size()) {
            text = r.digits.substr(static_cast<std::size_t>(r.point));
        }
    }
    text.resize(static_cast<std::size_t>(d), '0');
    return text;
}

std::string point_and_decimals(const DigitString& r, int d)
{
    std::string text;
    if (d > 0) {
        text += '.';
        text += decimal_part(r, d);
    }
    return text;
}

// A value whose sign and integer digits fit into the w positions; a value
// below one gets a "0" before the point when a spare position allows it.
std::string filled_field(const DigitString& r, int w, int d)
{
    const int integer_digits = integer_digit_count(r);
    int blanks = w - (integer_digits + (r.negative ? 1 : 0));
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    std::string text(static_cast<std::size_t>(blanks), ' ');
    if (r.negative) text.push_back('-');
    text += leading_zero ? std::string("0") : integer_part(r, integer_digits);
    return text + point_and_decimals(r, d);
}

std::string plain_overflow(const DigitString& r, int d)
{
    std::string text = "%";
    if (r.negative) text.push_back('-');
    text += integer_part(r, integer_digit_count(r));
    return text + point_and_decimals(r, d);
}

// The mantissa keeps w - 1 integer digits, leaving one position for the sign.
std::string exponent_overflow(const DigitString& r, int w, int d)
{
    const int m = w - 1;
    DigitString mantissa = round_digits(r, m + d);
    const int x = mantissa.point - m;
    mantissa.point = m;
    std::string text(1, '%');
    text += filled_field(mantissa, w, d);
    text += 'E';
    text += two_digit_exponent(x);
    return text;
}

std::string field_text(const PrintValue& value, int w, int d)
{
    const DigitString exact = digits_of(value);
    const DigitString r = round_digits(exact, exact.point + d);
    const int needed = integer_digit_count(r) + (r.negative ? 1 : 0);
    if (needed <= w) return filled_field(r, w, d);
    if (needed - w <= 4) return plain_overflow(r, d);
    return exponent_overflow(r, w, d);
}

} // namespace

DigitString digit_string(std::int16_t value)
{
    const int v = value;
    DigitString d;
    d.negative = v < 0;
    d.digits = std::to_string(v < 0 ? -v : v);
    d.point = static_cast<int>(d.digits.size());
    strip_trailing_zeros(d.digits);
    return d;
}

// Non-finite singles never reach the output: the arithmetic that would make
// them ends the program first. They are shown as zero rather than looping.
DigitString digit_string(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const auto biased = static_cast<int>((bits >> 23) & 0xFFu);
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (biased == 0xFF) return zero_keeping_sign(false);
    const std::uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = biased == 0 ? -149 : biased - 150;
    return round_digits(exact_digits(mantissa, exponent, negative), 16);
}

DigitString round_digits(DigitString d, int k)
{
    const int n = static_cast<int>(d.digits.size());
    if (n <= k) return d;
    if (k < 0) return zero_keeping_sign(d.negative);
    const bool round_up = d.digits[static_cast<std::size_t>(k)] >= '5';
    d.digits.resize(static_cast<std::size_t>(k));
    if (round_up) {
        int i = k - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.assign(1, '1');
            ++d.point;
        }
    }
    if (d.digits.empty()) return zero_keeping_sign(d.negative);
    strip_trailing_zeros(d.digits);
    return d;
}

std::string free_format(std::int16_t value)
{
    const int v = value;
    std::string text(1, v < 0 ? '-' : ' ');
    text += std::to_string(v < 0 ? -v : v);
    text += ' ';
    return text;
}

std::string free_format(float value)
{
    const DigitString d = round_digits(digit_string(value), 7);
    const int e = d.point - static_cast<int>(d.digits.size());
    const bool fixed = e >= -7 && d.point <= 7;
    std::string text(1, d.negative ? '-' : ' ');
    text += fixed ? fixed_notation(d) : exponent_notation(d);
    text += ' ';
    return text;
}

std::string template_format(std::string_view tmpl, const std::vector<PrintValue>& values)
{
    const TemplateField f = parse_template(tmpl);
    std::string text;
    for (const PrintValue& value : values) {
        text += f.before;
        if (!f.found) continue;
        text += field_text(value, f.w, f.d);
        text += f.after;
    }
    return text;
}
