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
// 0.d1...dn x 10^point. A single's digits never need more than 17; the
// room is that of any 64-bit integer's.
struct Digits {
    std::array<char, 20> d{'0'};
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

// ---- writing digits ---------------------------------------------------------

// base^0 to base^(count - 1).
template <typename T, std::size_t count> constexpr std::array<T, count> powers_of(T base)
{
    std::array<T, count> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < count; ++i)
        p[i] = p[i - 1] * base;
    return p;
}

// 10^0 to 10^19, the powers that fit 64 bits.
constexpr auto powers_of_ten_64 = powers_of<std::uint64_t, 20>(10);

std::uint64_t power_of_ten(int k) { return powers_of_ten_64[static_cast<std::size_t>(k)]; }

// The count of decimal digits of v, 0 for zero. From the bit length b,
// floor(b log10 2) is the count or one less.
int digit_count(std::uint64_t v)
{
    const int bits = 64 - std::countl_zero(v | 1);
    const int guess = (bits * 1233) >> 12;
    return v >= power_of_ten(guess) ? guess + 1 : guess;
}

// "00" to "99", so that digits are written two at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> t{};
    for (std::size_t i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Writes v in exactly width digits, leading zeros included, ending at end;
// returns what is left of v, the digits before those written.
std::uint64_t write_fixed(std::uint64_t v, char* end, int width)
{
    for (; width >= 2; width -= 2) {
        end -= 2;
        // Both characters in one copy: written one by one, the compiler
        // splits the loop in two and divides twice.
        std::memcpy(end, &digit_pairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (width == 1) {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return v;
}

// The decimal digits of v, most significant first; returns their count.
int write_plain(std::uint64_t v, char* out)
{
    const int count = v == 0 ? 1 : digit_count(v);
    write_fixed(v, out + count, count);
    return count;
}

// The first 17 digits at text, of count in all, as an integer of 17 digits.
std::uint64_t first_digits_of_text(const char* text, int count)
{
    std::uint64_t v = 0;
    for (int i = 0; i < kept_exact_digits; ++i)
        v = v * 10 + static_cast<std::uint64_t>(i < count ? text[i] - '0' : 0);
    return v;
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
constexpr auto powers_of_five = powers_of<std::uint64_t, 28>(5);

std::uint64_t power_of_five(int k) { return powers_of_five[static_cast<std::size_t>(k)]; }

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

constexpr auto powers_of_ten = powers_of<Wide, 40>(10);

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

// floor(m x 2^e x 10^q), when one multiplication and one shift give it
// within 64 bits: m x 10^q stays below 2^128 for q up to 31.
bool scaled_floor(std::uint32_t mantissa, int exponent, int q, std::uint64_t& floor)
{
    if (q < 0 || q > 31) return false;
    // Below 10^20 the power fits 64 bits, and the product is one 64-bit
    // multiplication.
    const auto k = static_cast<std::size_t>(q);
    Wide product = k < powers_of_ten_64.size() ? Wide{mantissa} * Wide{powers_of_ten_64[k]}
                                               : Wide{mantissa} * powers_of_ten[k];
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

// The first 17 significant digits of a value, as an integer of 17 digits,
// and the position of the point: the value is 0.d1...d17... x 10^point.
struct FirstDigits {
    std::uint64_t digits = 0;
    int point = 0;
};

// The first 17 significant digits of m x 2^e, which is at least 2^b where
// b is the exponent of its leading bit: with p - 1 = floor(b log10 2) the
// value lies in [10^(p-1), 10^(p+1)), so floor(value x 10^(17-p)) has 17
// or 18 digits, and the floor of an 18-digit one over 10 is the 17 wanted.
bool first_digits_by_scaling(std::uint32_t mantissa, int exponent, FirstDigits& first)
{
    const int leading_bit = exponent + 31 - std::countl_zero(mantissa);
    int p = ((leading_bit * 78913) >> 18) + 1;
    std::uint64_t n = 0;
    if (!scaled_floor(mantissa, exponent, kept_exact_digits - p, n)) return false;
    if (n >= power_of_ten(kept_exact_digits)) {
        n /= 10;
        ++p;
    }
    first = {n, p};
    return true;
}

// m x 2^e written out exactly, to its first 17 significant digits. For
// e < 0 the value is m x 5^-e / 10^-e. Up to 5^44 the product fits 128
// bits, which covers every single of magnitude above about 5E-7.
FirstDigits first_digits_written_out(std::uint32_t mantissa, int exponent)
{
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
    return {first_digits_of_text(text, count), count - scale};
}

// ---- values as integers -----------------------------------------------------

// The magnitude m x 10^s. Values are rounded in this form, so that a digit
// is written only once, into its place in the output.
struct Scaled {
    std::uint64_t m = 0;
    int s = 0;
    bool negative = false;
};

// A single's exact binary value rounded to 16 significant digits, halves
// up: the 17th digit decides, so m = (first 17 digits + 5) / 10.
// Non-finite singles never reach the output: the arithmetic that would make
// them ends the program first. They are shown as zero rather than looping.
Scaled single_scaled(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const auto biased = static_cast<int>((bits >> 23) & 0xFFu);
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (biased == 0xFF) return {};
    const std::uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = biased == 0 ? -149 : biased - 150;
    if (mantissa == 0) return {};
    FirstDigits first;
    if (!first_digits_by_scaling(mantissa, exponent, first))
        first = first_digits_written_out(mantissa, exponent);
    return {(first.digits + 5) / 10, first.point - (kept_exact_digits - 1), negative};
}

Scaled integer_scaled(std::int16_t value)
{
    const int v = value;
    return {static_cast<std::uint64_t>(v < 0 ? -v : v), 0, v < 0};
}

Scaled scaled_of(const PrintValue& value)
{
    if (const float* single = std::get_if<float>(&value)) return single_scaled(*single);
    return integer_scaled(std::get<std::int16_t>(value));
}

// The digits of x without trailing zeros; zero is "0" with point 1 and no
// sign.
Digits digits_of(const Scaled& x)
{
    if (x.m == 0) return zero_digits(false);
    Digits r;
    const int count = digit_count(x.m);
    write_fixed(x.m, r.d.data() + count, count);
    r.n = without_trailing_zeros(r.d.data(), count);
    r.point = count + x.s;
    r.negative = x.negative;
    return r;
}

Digits single_digits(float value) { return digits_of(single_scaled(value)); }

DigitString as_digit_string(const Digits& x)
{
    return DigitString{std::string(x.d.data(), static_cast<std::size_t>(x.n)), x.point, x.negative};
}

// Drops the last digits of x, rounding halves up; zero keeps its sign.
Scaled without_last_digits(Scaled x, int dropped)
{
    if (dropped <= 0) return x;
    if (dropped > digit_count(x.m)) return {0, 0, x.negative};
    const std::uint64_t unit = power_of_ten(dropped);
    x.m = (x.m + unit / 2) / unit;
    x.s += dropped;
    return x;
}

// Rounds to k significant digits, halves up.
Scaled rounded_to_digits(const Scaled& x, int k)
{
    return without_last_digits(x, digit_count(x.m) - k);
}

// Rounds to d decimals, halves up.
Scaled rounded_to_decimals(const Scaled& x, int d) { return without_last_digits(x, -d - x.s); }

// The count of digits before the point.
int integer_digit_count(const Scaled& x)
{
    if (x.m == 0) return 0;
    const int point = digit_count(x.m) + x.s;
    return point > 0 ? point : 0;
}

// ---- free format ------------------------------------------------------------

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
    std::size_t start = 0;
    while (start < tmpl.size() && tmpl[start] != '#')
        ++start;
    f.before = tmpl.substr(0, start);
    if (start == tmpl.size()) return f;
    f.found = true;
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

// The most a value's text can exceed its template's length: a '%', the
// four positions of a plain overflow or the 'E', sign and up to ten digits
// of an exponent.
constexpr std::size_t widest_excess = 16;

char* put_repeated(char* at, int count, char c)
{
    for (; count > 0; --count)
        *at++ = c;
    return at;
}

char* put_text(char* at, std::string_view text)
{
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

int decimals_length(int d) { return d > 0 ? d + 1 : 0; }

// The integer digits of r, then the point and d decimals when d > 0,
// written from the last decimal backwards. Rounding to d decimals
// beforehand guarantees that r has no more than d.
char* put_fixed_digits(char* at, const Scaled& r, int integer_digits, int d)
{
    char* const end = at + integer_digits + decimals_length(d);
    char* p = end;
    std::uint64_t v = r.m;
    if (d > 0) {
        const int shown = r.s < 0 ? -r.s : 0;
        for (int zeros = d - shown; zeros > 0; --zeros)
            *--p = '0';
        v = write_fixed(v, p, shown);
        p -= shown;
        *--p = '.';
    }
    const int zeros = r.s > 0 ? r.s : 0;
    for (int i = 0; i < zeros && i < integer_digits; ++i)
        *--p = '0';
    write_fixed(v, p, static_cast<int>(p - at));
    return end;
}

// A value whose sign and integer digits fit into the w positions; a value
// below one gets a "0" before the point when a spare position allows it.
char* put_filled_field(char* at, const Scaled& r, int w, int d)
{
    const int integer_digits = integer_digit_count(r);
    int blanks = w - (integer_digits + (r.negative ? 1 : 0));
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    at = put_repeated(at, blanks, ' ');
    if (r.negative) *at++ = '-';
    if (leading_zero) *at++ = '0';
    return put_fixed_digits(at, r, integer_digits, d);
}

char* put_plain_overflow(char* at, const Scaled& r, int d)
{
    *at++ = '%';
    if (r.negative) *at++ = '-';
    return put_fixed_digits(at, r, integer_digit_count(r), d);
}

std::uint64_t magnitude(int x) { return static_cast<std::uint64_t>(x < 0 ? -x : x); }

// The exponent's sign and its digits, at least two of them.
char* put_exponent(char* at, int x)
{
    const int digits = digit_count(magnitude(x));
    const int length = digits > 2 ? digits : 2;
    *at++ = x < 0 ? '-' : '+';
    write_fixed(magnitude(x), at + length, length);
    return at + length;
}

// A mantissa of w - 1 integer digits, one position being left for the
// sign, and the power of ten that restores it.
char* put_exponent_overflow(char* at, const Scaled& r, int w, int d)
{
    const int m = w - 1;
    Scaled mantissa = rounded_to_digits(r, m + d);
    int x = 1 - m; // a mantissa rounded to zero stands at 0.0 x 10^1
    if (mantissa.m != 0) {
        // Without trailing zeros the mantissa has at most m + d digits, so
        // that moving its point leaves it no more than d decimals.
        while (mantissa.m % 10 == 0) {
            mantissa.m /= 10;
            ++mantissa.s;
        }
        const int count = digit_count(mantissa.m);
        x = count + mantissa.s - m;
        mantissa.s = m - count;
    }
    *at++ = '%';
    at = put_filled_field(at, mantissa, w, d);
    *at++ = 'E';
    return put_exponent(at, x);
}

// A value up to four positions too wide keeps its digits behind a '%'.
char* put_field(char* at, const Scaled& r, int w, int d)
{
    const int needed = integer_digit_count(r) + (r.negative ? 1 : 0);
    if (needed <= w) return put_filled_field(at, r, w, d);
    if (needed - w <= 4) return put_plain_overflow(at, r, d);
    return put_exponent_overflow(at, r, w, d);
}

char* put_value(char* at, const TemplateField& t, const PrintValue& value)
{
    at = put_text(at, t.before);
    if (!t.found) return at;
    at = put_field(at, rounded_to_decimals(scaled_of(value), t.d), t.w, t.d);
    return put_text(at, t.after);
}

} // namespace

DigitString digit_string(std::int16_t value)
{
    return as_digit_string(digits_of(integer_scaled(value)));
}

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

// The text is written into a buffer on the stack when the values are sure
// to fit it, and appended in one piece; otherwise out grows by as much as
// the values can take and is cut back to what they took.
void append_template_format(std::string& out, std::string_view tmpl, const PrintValue* values,
                            std::size_t count)
{
    const TemplateField f = parse_template(tmpl);
    const std::size_t most = count * (tmpl.size() + widest_excess);
    // Written before it is read, so left uninitialised.
    std::array<char, 256> buffer; // NOLINT(cppcoreguidelines-pro-type-member-init)
    const bool on_stack = most <= buffer.size();
    const std::size_t start = out.size();
    if (!on_stack) out.resize(start + most);
    char* const first = on_stack ? buffer.data() : out.data() + start;
    char* at = first;
    for (std::size_t i = 0; i < count; ++i)
        at = put_value(at, f, values[i]);
    const auto length = static_cast<std::size_t>(at - first);
    if (on_stack)
        out.append(first, length);
    else
        out.resize(start + length);
}

std::string template_format(std::string_view tmpl, const std::vector<PrintValue>& values)
{
    std::string text;
    append_template_format(text, tmpl, values.data(), values.size());
    return text;
}
