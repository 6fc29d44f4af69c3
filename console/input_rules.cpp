#include "console/input_rules.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

static_assert(std::numeric_limits<long double>::digits == 64,
              "numbers are formed in the 80-bit extended format");

namespace {

// The line is 8-bit codes; every class is plain ASCII, never the locale's.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_sign(unsigned char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(unsigned char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool is_type_mark(unsigned char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

unsigned char at(std::string_view line, std::size_t pos)
{
    return pos < line.size() ? static_cast<unsigned char>(line[pos]) : '\0';
}

bool more(std::string_view line, std::size_t pos) { return pos < line.size(); }

std::size_t skip_blanks(std::string_view line, std::size_t pos)
{
    while (more(line, pos) && is_blank(at(line, pos)))
        ++pos;
    return pos;
}

bool only_blanks_from(std::string_view line, std::size_t pos)
{
    return skip_blanks(line, pos) == line.size();
}

// The digit's value in the given radix, or -1 when it is none.
int digit_value(unsigned char c, int radix)
{
    int v = -1;
    if (is_digit(c))
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < radix ? v : -1;
}

// ---- decimal form ---------------------------------------------------------

constexpr int max_significant_digits = 18;
// Far enough out that every further exponent digit changes nothing: the
// value is already beyond every range or below every subnormal.
constexpr long exponent_cap = 100000;

// A decimal number as written: value = significand * 10^scale * 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::uint64_t significand = 0; // the first 18 significant digits
    int significant_count = 0;
    long scale = 0;    // from the point and the digits beyond 18
    long exponent = 0; // as written after E or D
    bool has_point = false;
    bool has_exponent = false;
    std::size_t end = 0; // first position after the number
};

void take_mantissa_digit(DecimalDigits& d, int digit, bool after_point)
{
    if (d.significant_count == 0 && digit == 0) {
        if (after_point) --d.scale; // a leading zero only places the point
        return;
    }
    if (d.significant_count < max_significant_digits) {
        d.significand = d.significand * 10 + static_cast<std::uint64_t>(digit);
        ++d.significant_count;
        if (after_point) --d.scale;
    } else if (!after_point) {
        ++d.scale; // beyond 18 digits a digit only counts for the magnitude
    }
}

// The exponent after its letter: blanks are ignored here too, a sign may
// lead, and no digit at all is the exponent 0.
std::size_t scan_exponent(std::string_view line, std::size_t pos, DecimalDigits& d)
{
    pos = skip_blanks(line, pos);
    bool negative = false;
    if (is_sign(at(line, pos))) {
        negative = at(line, pos) == '-';
        pos = skip_blanks(line, pos + 1);
    }
    long value = 0;
    while (more(line, pos) && (is_digit(at(line, pos)) || is_blank(at(line, pos)))) {
        unsigned char c = at(line, pos++);
        if (is_digit(c) && value < exponent_cap) value = value * 10 + (c - '0');
    }
    d.exponent = negative ? -value : value;
    return pos;
}

DecimalDigits scan_decimal(std::string_view line, std::size_t pos)
{
    DecimalDigits d;
    if (is_sign(at(line, pos))) {
        d.negative = at(line, pos) == '-';
        ++pos;
    }
    while (more(line, pos)) {
        unsigned char c = at(line, pos);
        if (is_blank(c)) {
            ++pos;
        } else if (is_digit(c)) {
            take_mantissa_digit(d, c - '0', d.has_point);
            ++pos;
        } else if (c == '.' && !d.has_point) {
            d.has_point = true;
            ++pos;
        } else if (is_exponent_letter(c)) {
            d.has_exponent = true;
            pos = scan_exponent(line, pos + 1, d);
            break;
        } else {
            break;
        }
    }
    d.end = pos;
    return d;
}

// The smallest magnitudes that round to infinity in double and in single.
const long double double_overflow_edge =
    static_cast<long double>(std::numeric_limits<double>::max()) + std::ldexp(1.0L, 970);
const double single_overflow_edge =
    static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);

// 10^0 to 10^27, the powers of ten that extended holds exactly.
constexpr auto exact_powers_of_ten = [] {
    std::array<long double, 28> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

} // namespace

// Where sig and 10^|e| are both exact in extended, the one multiplication
// or division is the rounding; otherwise the C library's conversion, which
// is exact for any length of digits.
long double decimal_to_extended(std::uint64_t sig, long e)
{
    if (e >= 0 && e < static_cast<long>(exact_powers_of_ten.size()))
        return static_cast<long double>(sig) * exact_powers_of_ten[static_cast<std::size_t>(e)];
    if (e < 0 && -e < static_cast<long>(exact_powers_of_ten.size()))
        return static_cast<long double>(sig) / exact_powers_of_ten[static_cast<std::size_t>(-e)];
    char text[48];
    char* last = text + sizeof text - 1;
    char* p = std::to_chars(text, last, sig).ptr;
    *p++ = 'e';
    *std::to_chars(p, last, e).ptr = '\0';
    // No decimal point in the text, so the locale has nothing to say.
    return std::strtold(text, nullptr);
}

namespace {

struct FormedValue {
    Refusal refusal = Refusal::none;
    double value = 0;
};

FormedValue form_decimal_value(const DecimalDigits& d)
{
    FormedValue f;
    long e = d.scale + d.exponent;
    if (d.significand == 0) {
        f.value = 0.0;
    } else if (e > 400) {
        // At least 10^400: beyond the double range whatever the digits.
        f.refusal = Refusal::overflow;
        return f;
    } else if (e < -400) {
        // Below 10^-382: rounds to 0 in double whatever the digits.
        f.value = 0.0;
    } else {
        long double ext = decimal_to_extended(d.significand, e);
        if (ext >= double_overflow_edge) {
            f.refusal = Refusal::overflow;
            return f;
        }
        // Rounded twice on purpose: to extended first, then to double.
        f.value = static_cast<double>(ext);
    }
    if (d.negative) f.value = -f.value;
    return f;
}

// ---- prefixed form --------------------------------------------------------

struct PrefixedDigits {
    std::uint64_t value = 0;
    bool beyond_32_bits = false;
    std::size_t end = 0;
};

// pos is just after the &.
PrefixedDigits scan_prefixed(std::string_view line, std::size_t pos)
{
    int radix = 8;
    unsigned char c = at(line, pos);
    if (c == 'H' || c == 'h') {
        radix = 16;
        ++pos;
    } else if (c == 'O' || c == 'o') {
        ++pos;
    }
    PrefixedDigits p;
    while (more(line, pos) && digit_value(at(line, pos), radix) >= 0) {
        if (!p.beyond_32_bits) {
            p.value = p.value * static_cast<std::uint64_t>(radix) +
                      static_cast<std::uint64_t>(digit_value(at(line, pos), radix));
            p.beyond_32_bits = p.value > 0xFFFFFFFFu;
        }
        ++pos;
    }
    p.end = pos;
    return p;
}

// A two's-complement pattern: 16 bits while the value fits them and no &
// mark asks for 32.
std::int32_t prefixed_pattern(std::uint64_t value, bool long_mark)
{
    if (!long_mark && value <= 0xFFFFu)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// ---- number with its type mark ---------------------------------------------

struct NumberReading {
    Refusal refusal = Refusal::none;
    double value = 0;
    std::size_t end = 0; // after the number and its mark
};

bool in_range(double v, double low, double high) { return v >= low && v <= high; }

// What a decimal number's mark demands of it.
Refusal check_decimal_mark(unsigned char mark, const DecimalDigits& d, double value)
{
    bool written_whole = !d.has_point && !d.has_exponent;
    if (mark == '%' && !(written_whole && in_range(value, -32768.0, 32767.0)))
        return Refusal::type_mismatch;
    if (mark == '&' && !(written_whole && in_range(value, -2147483648.0, 2147483647.0)))
        return Refusal::type_mismatch;
    return Refusal::none;
}

NumberReading read_decimal_number(std::string_view line, std::size_t pos)
{
    NumberReading r;
    DecimalDigits d = scan_decimal(line, pos);
    FormedValue f = form_decimal_value(d);
    r.refusal = f.refusal;
    r.value = f.value;
    r.end = skip_blanks(line, d.end); // blanks may stand before the mark
    if (r.refusal != Refusal::none || !is_type_mark(at(line, r.end))) {
        r.end = d.end;
        return r;
    }
    r.refusal = check_decimal_mark(at(line, r.end), d, r.value);
    ++r.end;
    return r;
}

// The mark must follow the digits directly. A % after a prefixed number
// asks that the pattern just read lies in the 16-bit range: every 16-bit
// pattern does, a 32-bit one only when it reads as -32768 to 32767
// (&HFFFFFFFF% is -1, &H10000% is refused).
NumberReading read_prefixed_number(std::string_view line, std::size_t pos)
{
    NumberReading r;
    PrefixedDigits p = scan_prefixed(line, pos + 1);
    r.end = p.end;
    if (p.beyond_32_bits) {
        r.refusal = Refusal::overflow;
        return r;
    }
    unsigned char mark = is_type_mark(at(line, r.end)) ? at(line, r.end) : '\0';
    if (mark != '\0') ++r.end;
    std::int32_t pattern = prefixed_pattern(p.value, mark == '&');
    r.value = pattern;
    if (mark == '%' && !in_range(pattern, -32768.0, 32767.0)) r.refusal = Refusal::type_mismatch;
    return r;
}

NumberReading read_number(std::string_view line)
{
    std::size_t pos = skip_blanks(line, 0);
    if (at(line, pos) == '&') return read_prefixed_number(line, pos);
    return read_decimal_number(line, pos);
}

// Nearest integer, a tie going to the even one; v - floor(v) is exact.
double round_half_even(double v)
{
    double r = std::floor(v);
    double frac = v - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1.0;
    return r;
}

// The checks in their order: forming the value and its mark, then the fit
// to the target, then what follows the number.
Refusal verdict(std::string_view line, const NumberReading& n, bool fits_target)
{
    if (n.refusal != Refusal::none) return n.refusal;
    if (!fits_target) return Refusal::overflow;
    if (!only_blanks_from(line, n.end)) return Refusal::plain;
    return Refusal::none;
}

} // namespace

IntegerReading read_integer_rules(std::string_view line)
{
    NumberReading n = read_number(line);
    double rounded = round_half_even(n.value);
    IntegerReading out;
    out.refusal = verdict(line, n, in_range(rounded, -32768.0, 32767.0));
    if (out.refusal == Refusal::none) out.value = static_cast<std::int16_t>(rounded);
    return out;
}

SingleReading read_single_rules(std::string_view line)
{
    NumberReading n = read_number(line);
    SingleReading out;
    out.refusal = verdict(line, n, std::fabs(n.value) < single_overflow_edge);
    if (out.refusal == Refusal::none) out.value = static_cast<float>(n.value);
    return out;
}

namespace {

TextReading read_quoted_text(std::string_view line, std::size_t open)
{
    TextReading out;
    std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
        out.value = std::string(line.substr(open + 1));
        return out;
    }
    if (!only_blanks_from(line, close + 1)) {
        out.refusal = Refusal::plain;
        return out;
    }
    out.value = std::string(line.substr(open + 1, close - open - 1));
    return out;
}

// Only blanks are dropped at the end: a trailing tab is part of the text.
TextReading read_plain_text(std::string_view line, std::size_t start)
{
    TextReading out;
    std::string_view rest = line.substr(start);
    if (rest.find(',') != std::string_view::npos) {
        out.refusal = Refusal::plain;
        return out;
    }
    std::size_t last = rest.find_last_not_of(' ');
    if (last != std::string_view::npos) out.value = std::string(rest.substr(0, last + 1));
    return out;
}

} // namespace

TextReading read_text_rules(std::string_view line)
{
    std::size_t start = skip_blanks(line, 0);
    if (at(line, start) == '"') return read_quoted_text(line, start);
    return read_plain_text(line, start);
}

std::string_view refusal_message(Refusal r)
{
    switch (r) {
    case Refusal::overflow: return "Overflow";
    case Refusal::type_mismatch: return "Type mismatch";
    case Refusal::none:
    case Refusal::plain: break;
    }
    return {};
}

namespace {

template <typename Reading, typename Target>
LineVerdict store_if_accepted(Reading reading, Target& target, const ValueRange<Target>* range)
{
    if (reading.refusal != Refusal::none) return {false, refusal_message(reading.refusal)};
    if (range && (reading.value < range->low || reading.value > range->high))
        return {false, range->message};
    target = std::move(reading.value);
    return {true, {}};
}

} // namespace

LineVerdict accept_line(std::string_view line, std::int16_t& target,
                        const ValueRange<std::int16_t>* range)
{
    return store_if_accepted(read_integer_rules(line), target, range);
}

LineVerdict accept_line(std::string_view line, float& target, const ValueRange<float>* range)
{
    return store_if_accepted(read_single_rules(line), target, range);
}

LineVerdict accept_line(std::string_view line, std::string& target)
{
    return store_if_accepted(read_text_rules(line), target,
                             static_cast<const ValueRange<std::string>*>(nullptr));
}
