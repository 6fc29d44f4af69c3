#include "response/shortest_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

// The digits come from the interval of decimals that round to the value:
// its two ends and the value itself scaled by a power of ten, exactly, in
// 128-bit integers, then shortened a digit at a time while the ends still
// differ. Values whose scaling does not fit 128 bits (below about 1e-15 and
// above about 1e45 for doubles; the far ends of the single range) take a
// slower exact path through the C library's correctly rounded conversions.

namespace {

using u128 = unsigned __int128;

struct Decimal {
    std::uint64_t digits = 0; // without trailing zeros beyond what the value needs
    int exponent = 0;         // the value is digits x 10^exponent
};

// The binary form of a finite, non-zero magnitude: mantissa x 2^exponent,
// and whether the gap below it is half the gap above (a power of two).
struct Binary {
    std::uint64_t mantissa;
    int exponent;
    bool narrow_below;
};

Binary binary_of(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) return {fraction, 1 - 1075, false};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075, fraction == 0 && biased > 1};
}

Binary binary_of(float v)
{
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t fraction = bits & ((1u << 23) - 1);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    if (biased == 0) return {fraction, 1 - 150, false};
    return {fraction | (1u << 23), biased - 150, fraction == 0 && biased > 1};
}

constexpr int floor_log10_pow2(int e) { return (e * 78913) >> 18; }
constexpr int floor_log10_pow5(int e) { return (e * 732923) >> 20; }

char* put_word(char* at, const char* word)
{
    while (*word != 0)
        *at++ = *word++;
    return at;
}

constexpr int most_pow5 = 55; // 5^55 < 2^128

constexpr std::array<u128, most_pow5 + 1> powers_of_5 = [] {
    std::array<u128, most_pow5 + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

u128 pow5(int n) { return powers_of_5.at(static_cast<std::size_t>(n)); }

int bit_length(u128 x)
{
    const auto high = static_cast<std::uint64_t>(x >> 64);
    const auto low = static_cast<std::uint64_t>(x);
    if (high != 0) return 128 - __builtin_clzll(high);
    return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// The scaled ends and value: floor(m x 2^e2 / 10^e10) for each of the
// three, and whether each floor was exact.
struct Scaled {
    std::uint64_t vr, vp, vm;
    bool vr_exact, vp_exact, vm_exact;
    int e10;
};

bool scale_exactly(const Binary& b, Scaled& s)
{
    const int e2 = b.exponent - 2;
    const u128 mv = u128{b.mantissa} * 4;
    const u128 mp = mv + 2;
    const u128 mm = mv - 1 - (b.narrow_below ? 0 : 1);
    u128 r = 0;
    u128 p = 0;
    u128 m = 0;
    if (e2 >= 0) {
        const int q = floor_log10_pow2(e2) - (e2 > 3 ? 1 : 0);
        const int shift = e2 - q;
        if (q > most_pow5 || bit_length(mp) + shift > 127) return false;
        const u128 divisor = pow5(q);
        const u128 nr = mv << shift;
        const u128 np = mp << shift;
        const u128 nm = mm << shift;
        r = nr / divisor;
        p = np / divisor;
        m = nm / divisor;
        s.vr_exact = r * divisor == nr;
        s.vp_exact = p * divisor == np;
        s.vm_exact = m * divisor == nm;
        s.e10 = q;
    } else {
        const int q = floor_log10_pow5(-e2) - (-e2 > 1 ? 1 : 0);
        const int i = -e2 - q;
        if (i > most_pow5 || q > 127) return false;
        const u128 factor = pow5(i);
        if (bit_length(mp) + bit_length(factor) > 127) return false;
        const u128 low_bits = (u128{1} << q) - 1;
        r = (mv * factor) >> q;
        p = (mp * factor) >> q;
        m = (mm * factor) >> q;
        s.vr_exact = ((mv * factor) & low_bits) == 0;
        s.vp_exact = ((mp * factor) & low_bits) == 0;
        s.vm_exact = ((mm * factor) & low_bits) == 0;
        s.e10 = q + e2;
    }
    if (p >> 64 != 0) return false;
    s.vr = static_cast<std::uint64_t>(r);
    s.vp = static_cast<std::uint64_t>(p);
    s.vm = static_cast<std::uint64_t>(m);
    return true;
}

// Drops digits while the shortened ends still hold a decimal between them,
// then rounds the value's digits to the nearest, ties to even.
Decimal shortest_of(const Binary& b, Scaled s)
{
    // A decimal on an end reads back to the value only for an even mantissa.
    const bool accept_ends = (b.mantissa & 1) == 0;
    bool vm_zeros = accept_ends && s.vm_exact;
    bool vr_zeros = s.vr_exact;
    if (!accept_ends && s.vp_exact) --s.vp;
    int removed = 0;
    unsigned last = 0;
    std::uint64_t vr = s.vr;
    std::uint64_t vp = s.vp;
    std::uint64_t vm = s.vm;
    // The digit dropped from the value is remembered for the rounding, and
    // whether all dropped before it were zeros, for a tie.
    auto drop_digit = [&] {
        vr_zeros = vr_zeros && last == 0;
        last = static_cast<unsigned>(vr % 10);
        vr /= 10;
        vp /= 10;
        vm /= 10;
        ++removed;
    };
    while (vp / 10 > vm / 10) {
        vm_zeros = vm_zeros && vm % 10 == 0;
        drop_digit();
    }
    // A lower end that is itself a decimal: shorter still while it ends in 0.
    if (vm_zeros)
        while (vm % 10 == 0)
            drop_digit();
    if (vr_zeros && last == 5 && vr % 2 == 0) last = 4;
    const bool up = (vr == vm && (!accept_ends || !vm_zeros)) || last >= 5;
    Decimal d{vr + (up ? 1 : 0), s.e10 + removed};
    while (d.digits % 10 == 0 && d.digits != 0) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

bool reads_back(const char* text, double v) { return std::strtod(text, nullptr) == v; }

// A decimal reads back to a single when it lies between the midpoints to
// the single's neighbours, which are doubles exactly; the decimal is read
// as the nearest double. One that reads as a midpoint itself is taken as
// not reading back, and a longer one is tried: nine digits always lie well
// inside. (The C library's reading of singles would add its own code to
// the program for these far ends alone.)
bool reads_back(const char* text, float v)
{
    const double d = std::strtod(text, nullptr);
    const double below = std::nextafter(v, 0.0f);
    const float next = std::nextafter(v, std::numeric_limits<float>::infinity());
    const double above = std::isinf(next) ? v + (v - below) : static_cast<double>(next);
    return d > (below + v) / 2 && d < (above + v) / 2;
}

// The far ends of the range: the fewest digits, rounded by the C library,
// that read back to the same value.
template <typename T> Decimal shortest_by_library(T v)
{
    constexpr int most = sizeof(T) == 4 ? 9 : 17;
    char text[64];
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(v));
        if (reads_back(text, v) || digits == most) break;
    }
    Decimal d;
    const char* c = text;
    int fraction_digits = 0;
    bool after_point = false;
    for (; *c != 'e'; ++c) {
        if (*c == '.') {
            after_point = true;
        } else {
            d.digits = d.digits * 10 + static_cast<std::uint64_t>(*c - '0');
            if (after_point) ++fraction_digits;
        }
    }
    d.exponent = std::atoi(c + 1) - fraction_digits;
    while (d.digits % 10 == 0 && d.digits != 0) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

char* put_digits(char* at, std::uint64_t n, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return at + count;
}

char* put_repeated(char* at, char c, int count)
{
    for (int i = 0; i < count; ++i)
        *at++ = c;
    return at;
}

int digit_count(std::uint64_t n)
{
    int count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

std::uint64_t power_of_ten(int n)
{
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

char* put_text(char* at, const char* from, int count)
{
    std::memcpy(at, from, static_cast<std::size_t>(count));
    return at + count;
}

// Plain form when it is no longer than the exponent form.
char* put_decimal(char* at, const Decimal& d)
{
    // The digits, written once from the right.
    char digits[20];
    int n = 0;
    for (std::uint64_t rest = d.digits;;) {
        digits[19 - n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
        if (rest == 0) break;
    }
    const char* first = digits + 20 - n;
    const int point = n + d.exponent; // digits before the decimal point
    const int scientific_exponent = point - 1;
    const int magnitude = std::abs(scientific_exponent);
    const int scientific_length = n + (n > 1 ? 1 : 0) + (magnitude >= 100 ? 5 : 4);
    const int plain_length = point >= n ? point : (point > 0 ? n + 1 : n + 2 - point);
    if (plain_length <= scientific_length) {
        if (point >= n) return put_repeated(put_text(at, first, n), '0', point - n);
        if (point > 0) {
            at = put_text(at, first, point);
            *at++ = '.';
            return put_text(at, first + point, n - point);
        }
        *at++ = '0';
        *at++ = '.';
        return put_text(put_repeated(at, '0', -point), first, n);
    }
    *at++ = *first;
    if (n > 1) {
        *at++ = '.';
        at = put_text(at, first + 1, n - 1);
    }
    *at++ = 'e';
    *at++ = scientific_exponent < 0 ? '-' : '+';
    return put_digits(at, static_cast<std::uint64_t>(magnitude), magnitude >= 100 ? 3 : 2);
}

template <typename T> char* put_value(char* at, T value)
{
    if (std::isnan(value)) return put_word(at, "nan");
    if (std::signbit(value)) *at++ = '-';
    if (std::isinf(value)) return put_word(at, "inf");
    if (value == 0) {
        *at++ = '0';
        return at;
    }
    const T magnitude = std::fabs(value);
    const Binary b = binary_of(magnitude);
    Scaled s{};
    return put_decimal(at,
                       scale_exactly(b, s) ? shortest_of(b, s) : shortest_by_library(magnitude));
}

template <typename T> void append_value(std::string& out, T value)
{
    char text[shortest_room];
    out.append(text, put_value(text, value));
}

// The value times 10^decimals rounded to a whole number, ties to even, as
// printf rounds: exact in 128 bits, or nothing where it does not fit.
std::optional<std::uint64_t> scaled_whole(double magnitude, int decimals)
{
    if (magnitude == 0) return 0;
    const Binary b = binary_of(magnitude);
    const u128 n = u128{b.mantissa} * pow5(decimals);
    const int shift = b.exponent + decimals;
    u128 whole = 0;
    if (shift >= 0) {
        if (bit_length(n) + shift > 64) return std::nullopt;
        whole = n << shift;
    } else if (-shift < 128) {
        const int s = -shift;
        whole = n >> s;
        const u128 rest = n & ((u128{1} << s) - 1);
        const u128 half = u128{1} << (s - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    }
    if (whole >> 64 != 0) return std::nullopt;
    return static_cast<std::uint64_t>(whole);
}

} // namespace

char* put_shortest(char* at, double value) { return put_value(at, value); }
char* put_shortest(char* at, float value) { return put_value(at, value); }

void append_shortest(std::string& out, double value) { append_value(out, value); }
void append_shortest(std::string& out, float value) { append_value(out, value); }

std::string shortest_text(double value)
{
    std::string text;
    append_value(text, value);
    return text;
}

std::string shortest_text(float value)
{
    std::string text;
    append_value(text, value);
    return text;
}

std::string fixed_text(double value, int decimals)
{
    std::optional<std::uint64_t> whole;
    if (std::isfinite(value) && decimals >= 0 && decimals <= 27)
        whole = scaled_whole(std::fabs(value), decimals);
    if (!whole) {
        char text[400];
        const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return {text, static_cast<std::size_t>(n > 0 ? std::min(n, 399) : 0)};
    }
    char text[64];
    char* at = text;
    // A value that rounds to zero is shown as 0, never as -0.
    if (std::signbit(value) && *whole != 0) *at++ = '-';
    const int n = std::max(digit_count(*whole), decimals + 1);
    const std::uint64_t scale = power_of_ten(decimals);
    at = put_digits(at, *whole / scale, n - decimals);
    if (decimals > 0) {
        *at++ = '.';
        at = put_digits(at, *whole % scale, decimals);
    }
    return {text, at};
}
