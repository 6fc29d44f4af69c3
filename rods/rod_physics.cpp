#include "rods/rod_physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The functions in extended precision through the C library's extended
// sine, exponential and logarithm, which the program links already: the
// double ones come in processor-specific versions of tens of kilobytes
// each, and a static program's whole size is resident while it runs. Each
// result is rounded once to double.
constexpr long double half_pi_ext = 1.570796326794896619231321691639751442L;

long double cos_ext(long double a) { return std::sin(half_pi_ext - a); }

double sin_of(double x) { return static_cast<double>(std::sin(static_cast<long double>(x))); }
double cos_of(double x) { return static_cast<double>(cos_ext(x)); }
double cot_of(double x)
{
    const long double a = x;
    return static_cast<double>(cos_ext(a) / std::sin(a));
}

// ln(1 + u) to the extended precision's last bits, also for a small u: the
// logarithm of the rounded 1 + u, scaled by u over what 1 + u kept of it.
long double log1p_ext(long double u)
{
    const long double w = 1 + u;
    if (w == 1) return u;
    return std::log(w) * u / (w - 1);
}

// Below this x, 1 - e^-2x keeps too few of its digits in the extended
// precision, and its series 2x (1 - x + 2x^2 / 3) is exact to them.
constexpr long double series_below = 0x1p-21L;

// ln coth(x) = ln((1 + e^-2x) / (1 - e^-2x)), without the overflow of
// cosh and sinh for a wide spacing, and for a thin rod's small x without
// the loss of 1 - e^-2x (to nothing below x = 2^-65).
double log_coth(double x)
{
    const long double a = x;
    const long double e = std::exp(-2 * a);
    if (a >= series_below) return static_cast<double>(log1p_ext(e) - log1p_ext(-e));
    const long double fall = 2 * a * (1 - a * (1 - 2 * a / 3));
    return static_cast<double>(log1p_ext(e) - std::log(fall));
}

// (2 theta0 + sin 2 theta0) / (2 sin 2 theta0): how much more P12 / P11 a
// combline pair needs than its coupling.
double combline_factor(double theta0)
{
    const double two_theta = 2 * theta0;
    return (two_theta + sin_of(two_theta)) / (2 * sin_of(two_theta));
}

// The root of a function that falls strictly from above 0 to below 0 on
// the open interval (lo, hi), by bisection to the last bit; the ends are
// never evaluated. An empty or not-a-number interval ends it at once.
template <class F> double falling_root(double lo, double hi, F f)
{
    for (;;) {
        const double mid = lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) return mid;
        (f(mid) > 0 ? lo : hi) = mid;
    }
}

// (50 / 2 Z0) (theta0 + sin theta0 cos theta0), the external Q times
// sin^2(t theta0). For theta0 = pi / 2 it is (pi / 4) (50 / Z0) to the last
// bit: the cosine of the rounded pi / 2 is too small to move theta0.
double external_q_numerator(const RodLine& line, double z0, double load_ohms)
{
    return load_ohms / (2 * z0) * (line.theta0 + sin_of(line.theta0) * cos_of(line.theta0));
}

} // namespace

RodLine interdigital_line() { return {Topology::interdigital, pi / 2}; }

RodLine combline_line(double theta0_degrees)
{
    return {Topology::combline, theta0_degrees * pi / 180};
}

double potential_ratio_for_coupling(const RodLine& line, double k_bw)
{
    if (line.topology == Topology::interdigital) return k_bw * pi / 4;
    return k_bw * combline_factor(line.theta0);
}

double coupling_for_potential_ratio(const RodLine& line, double potential_ratio)
{
    if (line.topology == Topology::interdigital) return potential_ratio * 4 / pi;
    return potential_ratio / combline_factor(line.theta0);
}

double potential_ratio(double c_over_b, double t_over_b)
{
    return log_coth(pi * c_over_b / 2) / log_coth(pi * t_over_b / 4);
}

double centre_spacing_over_b(double potential_ratio, double t_over_b)
{
    // coth(u) = coth(pi T / 4B) ^ ratio = e^l with u = pi C / 2B, and
    // coth(u) = (1 + e^-2u) / (1 - e^-2u) gives e^-2u = tanh(l / 2), so
    // u = ln coth(l / 2) / 2, which keeps its digits where tanh nears 1.
    const double l = potential_ratio * log_coth(pi * t_over_b / 4);
    return log_coth(l / 2) / pi;
}

double rod_impedance_ohms(double b_over_t) { return 138 * std::log10(4 * b_over_t / pi); }

// The electrical length of the shorted section below a tap at angle a with
// the susceptance b beside it: acot(cot a - Z0 b), from 0 to pi.
double loaded_tap_angle(double a, double z0, double b)
{
    return static_cast<double>(std::atan2(1.0L, static_cast<long double>(cot_of(a) - z0 * b)));
}

double tap_external_q(const RodLine& line, double z0, double tap_fraction, double load_ohms,
                      double tap_siemens)
{
    double angle = tap_fraction * line.theta0;
    if (tap_siemens != 0) angle = loaded_tap_angle(angle, z0, tap_siemens);
    const double s = sin_of(angle);
    return external_q_numerator(line, z0, load_ohms) / (s * s);
}

std::optional<double> tap_for_external_q(const RodLine& line, double z0, double external_q,
                                         double load_ohms, double tap_siemens)
{
    if (tap_siemens != 0) {
        // The loaded section's angle u for the Qe, then the tap's own angle:
        // cot(t theta0) = cot u + Z0 b.
        const std::optional<double> loaded = tap_for_external_q(line, z0, external_q, load_ohms);
        if (!loaded) return std::nullopt;
        const double u = *loaded * line.theta0;
        const double a = static_cast<double>(
            std::atan2(1.0L, static_cast<long double>(cot_of(u) + z0 * tap_siemens)));
        if (!(a > 0 && a <= line.theta0)) return std::nullopt;
        return a / line.theta0;
    }
    const double sin_squared = external_q_numerator(line, z0, load_ohms) / external_q;
    if (!(sin_squared > 0) || !std::isfinite(sin_squared)) return std::nullopt;
    // A tap at the open end reaches sin^2 theta0 itself, whatever the last
    // bits of the quotient above.
    const double reach = sin_of(line.theta0);
    if (sin_squared > reach * reach * (1 + 4 * std::numeric_limits<double>::epsilon()))
        return std::nullopt;
    const long double s = std::min(std::sqrt(sin_squared), reach);
    const auto angle = static_cast<double>(std::atan2(s, std::sqrt(1 - s * s)));
    // Times the reciprocal: for theta0 = pi / 2 that is 2 / pi exactly.
    return std::min(angle * (1 / line.theta0), 1.0);
}

double rod_length_in(const RodLine& line, double f_center_mhz)
{
    return light_inch_mhz / f_center_mhz * (line.theta0 / (2 * pi));
}

double loading_capacitance_pf(const RodLine& line, double z0, double f_center_mhz)
{
    if (line.topology == Topology::interdigital) return 0;
    const double omega0 = 2 * pi * f_center_mhz * 1e6;
    return cot_of(line.theta0) / (omega0 * z0) * 1e12;
}

double spurious_passband_mhz(const RodLine& line, double f_center_mhz)
{
    if (line.topology == Topology::interdigital) return 3 * f_center_mhz;
    // cot(x theta0) - x cot(theta0) falls from +inf to -inf as x theta0
    // runs over (pi, 2 pi); on (1, pi / theta0) it stays below 0.
    const double t = line.theta0;
    const double c = cot_of(t);
    const double x =
        falling_root(pi / t, 2 * pi / t, [&](double v) { return cot_of(v * t) - v * c; });
    return x * f_center_mhz;
}

ComblineDispersion combline_dispersion(double theta0, double x)
{
    const double c = cot_of(theta0);
    const double s = sin_of(theta0);
    const double slope = (c + theta0 / (s * s)) / 2;
    const double cot_x = cot_of(x * theta0);
    return {(x * c - cot_x) / slope, cot_x / c};
}

double interdigital_coupling_ratio(double theta0, double x)
{
    return sin_of(theta0) / sin_of(x * theta0);
}

double interdigital_detuning_ratio(double theta0, double x)
{
    const double s = interdigital_coupling_ratio(theta0, x);
    return x * s * s;
}

std::optional<double> interdigital_frequency_ratio(double theta0, double delta)
{
    const double s = sin_of(theta0);
    const double slope = (cot_of(theta0) + theta0 / (s * s)) / 2;
    const double e = delta * slope * s * s / theta0;
    if (!(1 + e > 0)) return std::nullopt;
    return 1 / (1 + e);
}

double combline_frequency_ratio(double theta0, double delta)
{
    return falling_root(0, pi / theta0, [&](double x) {
        return -(combline_dispersion(theta0, x).susceptance_over_slope + delta * x);
    });
}

double detuned_frequency_mhz(const RodLine& line, double f_center_mhz, double length_ratio,
                             double impedance_ratio)
{
    if (line.topology == Topology::interdigital) return f_center_mhz / length_ratio;
    const double t = line.theta0 * length_ratio;
    const double c = cot_of(line.theta0) * impedance_ratio;
    const double x = falling_root(0, pi / t, [&](double v) { return cot_of(v * t) - v * c; });
    return x * f_center_mhz;
}

std::complex<double> lead_source_admittance(double source_ohms, double lead_ohms,
                                            double lead_length_in, double f_mhz)
{
    return 1.0 / lead_input_impedance(source_ohms, lead_ohms, lead_length_in, f_mhz);
}

double tap_voltage_ratio(double tap_height_in, double rod_length_in, double f_mhz)
{
    const double beta = 2 * pi * f_mhz / light_inch_mhz;
    return sin_of(beta * tap_height_in) / sin_of(beta * rod_length_in);
}

std::complex<double> tap_shorted_impedance(double z0, double tap_height_in, double rod_length_in,
                                           double f_mhz)
{
    const double beta = 2 * pi * f_mhz / light_inch_mhz;
    const double parallel =
        cot_of(beta * tap_height_in) + cot_of(beta * (rod_length_in - tap_height_in));
    return {0, z0 / parallel};
}

std::complex<double> lead_input_impedance(std::complex<double> load_ohms, double lead_ohms,
                                          double lead_length_in, double f_mhz)
{
    const long double a = 2 * pi * lead_length_in * f_mhz / light_inch_mhz;
    const auto t = static_cast<double>(std::sin(a) / cos_ext(a));
    const std::complex<double> j(0, 1);
    return lead_ohms * (load_ohms + j * lead_ohms * t) / (lead_ohms + j * load_ohms * t);
}

double tap_lengthening_in(double z0, double f_mhz, double tap_height_in, double tap_siemens)
{
    const double beta = 2 * pi * f_mhz / light_inch_mhz;
    const double height = beta * tap_height_in;
    const auto above = static_cast<double>(
        std::atan2(static_cast<long double>(cot_of(height) - z0 * tap_siemens), 1.0L));
    return (above - (pi / 2 - height)) / beta;
}

namespace {

// tan z of a complex z through the extended sine, cosine and exponential:
// (sin 2x + j sinh 2y) / (cos 2x + cosh 2y).
std::complex<double> tan_of(std::complex<double> z)
{
    const long double x = 2 * static_cast<long double>(z.real());
    const long double e = std::exp(2 * static_cast<long double>(z.imag()));
    const long double sinh = (e - 1 / e) / 2;
    const long double cosh = (e + 1 / e) / 2;
    const long double d = cos_ext(x) + cosh;
    return {static_cast<double>(std::sin(x) / d), static_cast<double>(sinh / d)};
}

// Z0 times the admittance at the tap at the complex frequency f, MHz.
std::complex<double> tap_admittance_z0(const TappedRod& r, std::complex<double> f)
{
    const std::complex<double> j(0, 1);
    const std::complex<double> beta = 2 * pi * f / light_inch_mhz;
    const std::complex<double> below = 1.0 / tan_of(beta * r.tap_height_in);
    const std::complex<double> above = tan_of(beta * (r.length_in - r.tap_height_in));
    const std::complex<double> end = 2 * pi * f * 1e6 * r.open_end_pf * 1e-12 * r.z0;
    std::complex<double> source = 1 / r.source_ohms;
    if (r.lead_ohms > 0) {
        const std::complex<double> t = tan_of(beta * r.lead_length_in);
        source = (r.lead_ohms + j * r.source_ohms * t) /
                 (r.lead_ohms * (r.source_ohms + j * r.lead_ohms * t));
    }
    return -j * below + j * (above + end) / (1.0 - above * end) + r.z0 * source;
}

} // namespace

std::optional<std::complex<double>> tapped_rod_resonance_mhz(const TappedRod& rod,
                                                             double f_guess_mhz)
{
    std::complex<double> f(f_guess_mhz, f_guess_mhz / 30);
    for (int step = 0; step < 100; ++step) {
        const std::complex<double> h = 1e-7 * f_guess_mhz;
        const std::complex<double> y = tap_admittance_z0(rod, f);
        const std::complex<double> slope =
            (tap_admittance_z0(rod, f + h) - tap_admittance_z0(rod, f - h)) / (2.0 * h);
        const std::complex<double> next = f - y / slope;
        if (!(std::abs(next - f_guess_mhz) < f_guess_mhz / 2)) return std::nullopt;
        const bool settled = std::abs(next - f) <= 1e-13 * f_guess_mhz;
        f = next;
        if (settled) break;
    }
    if (!(f.imag() > 0)) return std::nullopt;
    return f;
}
