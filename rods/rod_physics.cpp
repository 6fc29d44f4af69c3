#include "rods/rod_physics.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double source_ohms = 50;

// The trigonometry in extended precision, rounded once to double.
double sin_of(double x) { return static_cast<double>(std::sin(static_cast<long double>(x))); }
double cos_of(double x) { return static_cast<double>(std::cos(static_cast<long double>(x))); }
double cot_of(double x)
{
    const long double a = x;
    return static_cast<double>(std::cos(a) / std::sin(a));
}

// ln coth(x) = ln((1 + e^-2x) / (1 - e^-2x)), without the overflow of
// cosh and sinh for a wide spacing.
double log_coth(double x)
{
    const double e = std::exp(-2 * x);
    return std::log1p(e) - std::log1p(-e);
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
// never evaluated.
template <class F> double falling_root(double lo, double hi, F f)
{
    for (;;) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) return mid;
        (f(mid) > 0 ? lo : hi) = mid;
    }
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
    // coth(u) = (1 + e^-2u) / (1 - e^-2u) gives e^-2u = tanh(l / 2).
    const double l = potential_ratio * log_coth(pi * t_over_b / 4);
    return -std::log(std::tanh(l / 2)) / pi;
}

double rod_impedance_ohms(double b_over_t) { return 138 * std::log10(4 * b_over_t / pi); }

double tap_external_q(const RodLine& line, double z0, double tap_fraction)
{
    const double s = sin_of(tap_fraction * line.theta0);
    const double open_end = source_ohms / (2 * z0) *
                            (line.theta0 + sin_of(line.theta0) * cos_of(line.theta0));
    return open_end / (s * s);
}

std::optional<double> tap_for_external_q(const RodLine& line, double z0, double external_q)
{
    const double open_end = source_ohms / (2 * z0) *
                            (line.theta0 + sin_of(line.theta0) * cos_of(line.theta0));
    const double sin_squared = open_end / external_q;
    if (!(sin_squared > 0) || !std::isfinite(sin_squared)) return std::nullopt;
    const double s = std::sqrt(sin_squared);
    if (s > sin_of(line.theta0)) return std::nullopt;
    if (s >= 1) return 1.0;
    const long double sl = s;
    return static_cast<double>(std::atan2(sl, std::sqrt(1 - sl * sl))) / line.theta0;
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
    const double x = falling_root(pi / t, 2 * pi / t, [&](double v) { return cot_of(v * t) - v * c; });
    return x * f_center_mhz;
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
