#include "console/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// ---- digit strings ----------------------------------------------------------

// The first digits of an exact value that any rounding to 16 digits,
// halves up, looks at: the 17th decides, the rest never matter.
constexpr int kept_exact_digits = 17;

// A digit string held in place, without allocation: the magnitude is
// 0.d1...dn x 10^point. A single's digits never need more than 17.
struct Digits {
    std::array<char, kept_exact_digits> d{'0'};
    int n = 1;
    int point = 1;
    bool negative = false;
};

Digits zero_digits(bool negative)
{
    Digits z;
    z.negative = negative;
    return z;
}

bool is_zero(const Digits& x) { return x.n == 1 && x.d[0] == '0'; }

// Trailing zeros go; a string of zeros keeps one.
int without_trailing_zeros(const char* d, int n)
{
    while (n > 1 && d[n - 1] == '0')
        --n;
    return n;
}

// Rounds the n digits at d to k significant digits, halves up, in place.
// Returns the new count, 0 when the value became zero.
int round_in_place(char* d, int n, int& point, int k)
{
    if (n <= k) return n;
    if (k < 0) return 0;
    const bool round_up = d[k] >= '5';
    n = k;
    if (round_up) {
        int i = k - 1;
        while (i >= 0 && d[i] == '9')
            d[i--] = '0';
        if (i >= 0) {
            ++d[i];
        } else {
            d[0] = '1';
            n = 1;
            ++point;
        }
    }
    return n == 0 ? 0 : without_trailing_zeros(d, n);
}

Digits rounded(Digits x, int k)
{
    x.n = round_in_place(x.d.data(), x.n, x.point, k);
    return x.n == 0 ? zero_digits(x.negative) : x;
}

// Takes the first 17 of count digits at text, the point count - scale.
Digits from_text(const char* text, int count, int scale, bool negative)
{
    Digits x;
    x.negative = negative;
    x.n = count < kept_exact_digits ? count : kept_exact_digits;
    std::memcpy(x.d.data(), text, static_cast<std::size_t>(x.n));
    x.n = without_trailing_zeros(x.d.data(), x.n);
    x.point = count - scale;
    return x;
}

// ---- exact value of a single ------------------------------------------------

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

// 5^0 to 5^27, the powers that fit 64 bits.
constexpr std::array<std::uint64_t, 28> powers_of_five = [] {
    std::array<std::uint64_t, 28> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

std::uint64_t power_of_five(int k) { return powers_of_five[static_cast<std::size_t>(k)]; }

// "00" to "99", so that digits are written two at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Writes v in exactly width digits, leading zeros included, ending at end.
void write_fixed(std::uint64_t v, char* end, int width)
{
    for (; width >= 2; width -= 2) {
        const std::size_t pair = 2 * (v % 100);
        v /= 100;
        *--end = digit_pairs[pair + 1];
        *--end = digit_pairs[pair];
    }
    if (width == 1) *--end = static_cast<char>('0' + v % 10);
}

// The decimal digits of v, most significant first; returns their count.
int write_plain(std::uint64_t v, char* out)
{
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = 0; i < count; ++i)
        out[i] = reversed[count - 1 - i];
    return count;
}

int write_digits(const BigDecimal& n, char* out)
{
    int count = write_plain(n.limbs[n.used - 1], out);
    for (std::size_t i = n.used - 1; i-- > 0;) {
        write_fixed(n.limbs[i], out + count + 9, 9);
        count += 9;
    }
    return count;
}

// m x 5^k for any k up to 149, in limbs.
int write_large(std::uint32_t mantissa, int k, char* out)
{
    BigDecimal n;
    n.limbs[0] = mantissa % BigDecimal::base;
    if (mantissa >= BigDecimal::base) n.limbs[n.used++] = mantissa / BigDecimal::base;
    for (int left = k; left > 0; left -= 13)
        multiply_small(n, power_of_five(left < 13 ? left : 13));
    return write_digits(n, out);
}

using Wide = unsigned __int128;

constexpr std::array<Wide, 40> powers_of_ten = [] {
    std::array<Wide, 40> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The first 17 digits of v and the count of all of them: only the digits
// a rounding reads are ever written out.
int write_wide(Wide v, char* out)
{
    // From the bit length a first guess at the power of ten below v, never
    // too high and at most two too low.
    const auto high = static_cast<std::uint64_t>(v >> 64);
    const int bits = high != 0 ? 128 - std::countl_zero(high)
                               : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
    int below = ((bits - 1) * 1233) >> 12;
    while (below + 1 < 39 && v >= powers_of_ten[static_cast<std::size_t>(below) + 1])
        ++below;
    const int count = below + 1;
    if (count > kept_exact_digits)
        v /= powers_of_ten[static_cast<std::size_t>(count - kept_exact_digits)];
    const int written = count < kept_exact_digits ? count : kept_exact_digits;
    write_fixed(static_cast<std::uint64_t>(v), out + written, written);
    return count;
}

constexpr std::uint64_t ten_to_the_17 = 100'000'000'000'000'000;

// floor(m x 2^e x 10^q), when one multiplication and one shift give it
// within 64 bits: m x 10^q stays below 2^128 for q up to 31.
bool scaled_floor(std::uint32_t mantissa, int exponent, int q, std::uint64_t& floor)
{
    if (q < 0 || q > 31) return false;
    Wide product = Wide{mantissa} * powers_of_ten[static_cast<std::size_t>(q)];
    if (exponent >= 0) {
        if (exponent >= 64 || (product >> (64 - exponent)) != 0) return false;
        product <<= exponent;
    } else {
        product = -exponent >= 128 ? 0 : product >> -exponent;
    }
    if ((product >> 64) != 0) return false;
    floor = static_cast<std::uint64_t>(product);
    return true;
}

// The first 17 significant digits of m x 2^e, which is at least 2^b where
// b is the exponent of its leading bit: with p - 1 = floor(b log10 2) the
// value lies in [10^(p-1), 10^(p+1)), so floor(value x 10^(17-p)) has 17
// or 18 digits, and the floor of an 18-digit one over 10 is the 17 wanted.
bool first_digits_by_scaling(std::uint32_t mantissa, int exponent, bool negative, Digits& x)
{
    const int leading_bit = exponent + 31 - std::countl_zero(mantissa);
    int p = ((leading_bit * 78913) >> 18) + 1;
    std::uint64_t n = 0;
    if (!scaled_floor(mantissa, exponent, kept_exact_digits - p, n)) return false;
    if (n >= ten_to_the_17) {
        n /= 10;
        ++p;
    }
    char text[kept_exact_digits];
    write_fixed(n, text + kept_exact_digits, kept_exact_digits);
    x = from_text(text, kept_exact_digits, kept_exact_digits - p, negative);
    return true;
}

// m x 2^e written out exactly, to its first 17 significant digits. For
// e < 0 the value is m x 5^-e / 10^-e. Up to 5^44 the product fits 128
// bits, which covers every single of magnitude above about 5E-7.
Digits exact_digits(std::uint32_t mantissa, int exponent, bool negative)
{
    if (mantissa == 0) return zero_digits(false);
    char text[120];
    int count = 0;
    const int scale = exponent < 0 ? -exponent : 0;
    if (exponent >= 0) {
        count = write_wide(Wide{mantissa} << exponent, text);
    } else if (scale <= 27) {
        count = write_wide(Wide{mantissa} * power_of_five(scale), text);
    } else if (scale <= 44) {
        count = write_wide(Wide{mantissa} * power_of_five(27) * power_of_five(scale - 27), text);
    } else {
        count = write_large(mantissa, scale, text);
    }
    return from_text(text, count, scale, negative);
}

// Non-finite singles never reach the output: the arithmetic that would make
// them ends the program first. They are shown as zero rather than looping.
Digits single_digits(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const auto biased = static_cast<int>((bits >> 23) & 0xFFu);
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (biased == 0xFF) return zero_digits(false);
    const std::uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = biased == 0 ? -149 : biased - 150;
    if (mantissa == 0) return zero_digits(false);
    Digits exact;
    if (!first_digits_by_scaling(mantissa, exponent, negative, exact))
        exact = exact_digits(mantissa, exponent, negative);
    return rounded(exact, 16);
}

Digits integer_digits(std::int16_t value)
{
    const int v = value;
    char text[8];
    const int count = write_plain(static_cast<std::uint64_t>(v < 0 ? -v : v), text);
    return from_text(text, count, 0, v < 0);
}

Digits digits_of(const PrintValue& value)
{
    if (const float* single = std::get_if<float>(&value)) return single_digits(*single);
    return integer_digits(std::get<std::int16_t>(value));
}

DigitString as_digit_string(const Digits& x)
{
    return DigitString{std::string(x.d.data(), static_cast<std::size_t>(x.n)), x.point, x.negative};
}

void put_digits(std::string& out, const Digits& x, int from, int to)
{
    out.append(x.d.data() + from, static_cast<std::size_t>(to - from));
}

void put_two_digit_exponent(std::string& out, int x)
{
    const int magnitude = x < 0 ? -x : x;
    out += x < 0 ? '-' : '+';
    if (magnitude < 10) out += '0';
    char text[12];
    const char* end = std::to_chars(text, text + sizeof text, magnitude).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// ---- free format ------------------------------------------------------------

void put_fixed_notation(std::string& out, const Digits& x)
{
    if (x.point >= x.n) {
        put_digits(out, x, 0, x.n);
        out.append(static_cast<std::size_t>(x.point - x.n), '0');
    } else if (x.point > 0) {
        put_digits(out, x, 0, x.point);
        out += '.';
        put_digits(out, x, x.point, x.n);
    } else {
        out += '.';
        out.append(static_cast<std::size_t>(-x.point), '0');
        put_digits(out, x, 0, x.n);
    }
}

void put_exponent_notation(std::string& out, const Digits& x)
{
    out += x.d[0];
    if (x.n > 1) {
        out += '.';
        put_digits(out, x, 1, x.n);
    }
    out += 'E';
    put_two_digit_exponent(out, x.point - 1);
}

// ---- template format --------------------------------------------------------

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

int integer_digit_count(const Digits& r)
{
    if (is_zero(r) || r.point <= 0) return 0;
    return r.point;
}

// The first count digits, padded with zeros to count.
void put_integer_part(std::string& out, const Digits& r, int count)
{
    const int shown = count < r.n ? count : r.n;
    put_digits(out, r, 0, shown);
    out.append(static_cast<std::size_t>(count - shown), '0');
}

// The digits after the point, cut or padded with zeros to d places.
// Rounding to P + d digits beforehand guarantees they never exceed d places.
void put_decimal_part(std::string& out, const Digits& r, int d)
{
    int written = 0;
    if (!is_zero(r)) {
        if (r.point < 0) {
            const int zeros = -r.point < d ? -r.point : d;
            out.append(static_cast<std::size_t>(zeros), '0');
            written = zeros;
            const int shown = r.n < d - written ? r.n : d - written;
            put_digits(out, r, 0, shown);
            written += shown;
        } else if (r.point < r.n) {
            const int shown = r.n - r.point < d ? r.n - r.point : d;
            put_digits(out, r, r.point, r.point + shown);
            written = shown;
        }
    }
    out.append(static_cast<std::size_t>(d - written), '0');
}

void put_point_and_decimals(std::string& out, const Digits& r, int d)
{
    if (d <= 0) return;
    out += '.';
    put_decimal_part(out, r, d);
}

// A value whose sign and integer digits fit into the w positions; a value
// below one gets a "0" before the point when a spare position allows it.
void put_filled_field(std::string& out, const Digits& r, int w, int d)
{
    const int integer_digits = integer_digit_count(r);
    int blanks = w - (integer_digits + (r.negative ? 1 : 0));
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    out.append(static_cast<std::size_t>(blanks), ' ');
    if (r.negative) out += '-';
    if (leading_zero)
        out += '0';
    else
        put_integer_part(out, r, integer_digits);
    put_point_and_decimals(out, r, d);
}

void put_plain_overflow(std::string& out, const Digits& r, int d)
{
    out += '%';
    if (r.negative) out += '-';
    put_integer_part(out, r, integer_digit_count(r));
    put_point_and_decimals(out, r, d);
}

// The mantissa keeps w - 1 integer digits, leaving one position for the sign.
void put_exponent_overflow(std::string& out, const Digits& r, int w, int d)
{
    const int m = w - 1;
    Digits mantissa = rounded(r, m + d);
    const int x = mantissa.point - m;
    mantissa.point = m;
    out += '%';
    put_filled_field(out, mantissa, w, d);
    out += 'E';
    put_two_digit_exponent(out, x);
}

void put_field(std::string& out, const PrintValue& value, int w, int d)
{
    const Digits exact = digits_of(value);
    const Digits r = rounded(exact, exact.point + d);
    const int needed = integer_digit_count(r) + (r.negative ? 1 : 0);
    if (needed <= w)
        put_filled_field(out, r, w, d);
    else if (needed - w <= 4)
        put_plain_overflow(out, r, d);
    else
        put_exponent_overflow(out, r, w, d);
}

} // namespace

DigitString digit_string(std::int16_t value) { return as_digit_string(integer_digits(value)); }

DigitString digit_string(float value) { return as_digit_string(single_digits(value)); }

DigitString round_digits(DigitString d, int k)
{
    const int n = round_in_place(d.digits.data(), static_cast<int>(d.digits.size()), d.point, k);
    if (n == 0) return DigitString{"0", 1, d.negative};
    d.digits.resize(static_cast<std::size_t>(n));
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
    const Digits d = rounded(single_digits(value), 7);
    const int e = d.point - d.n;
    std::string text(1, d.negative ? '-' : ' ');
    if (e >= -7 && d.point <= 7)
        put_fixed_notation(text, d);
    else
        put_exponent_notation(text, d);
    text += ' ';
    return text;
}

void append_template_format(std::string& out, std::string_view tmpl, const PrintValue* values,
                            std::size_t count)
{
    const TemplateField f = parse_template(tmpl);
    for (std::size_t i = 0; i < count; ++i) {
        out += f.before;
        if (!f.found) continue;
        put_field(out, values[i], f.w, f.d);
        out += f.after;
    }
}

std::string template_format(std::string_view tmpl, const std::vector<PrintValue>& values)
{
    std::string text;
    append_template_format(text, tmpl, values.data(), values.size());
    return text;
}
