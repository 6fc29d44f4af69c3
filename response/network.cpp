#include "response/network.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "design_state.h"

namespace {

using Complex = std::complex<double>;

// The recurrences multiply by p at every resonator; far from the passband
// the minors outgrow the double range. Both terms of a recurrence are then
// scaled down by the same power of two, which leaves every ratio exact.
constexpr double scale_limit = 0x1p600;
constexpr double scale_down = 0x1p-600;
constexpr int scale_exponent = 600;

// A recurrence's two latest terms and their slopes, all scaled down by
// 2^600 together when the latest leaves the comfortable range; true when
// they were.
[[gnu::always_inline]] inline bool scaled_down(Complex& latest, Complex& earlier,
                                               Complex& latest_slope, Complex& earlier_slope)
{
    if (!(std::abs(latest.real()) + std::abs(latest.imag()) > scale_limit)) return false;
    latest *= scale_down;
    earlier *= scale_down;
    latest_slope *= scale_down;
    earlier_slope *= scale_down;
    return true;
}

// The diagonal of A at one frequency and its derivative in omega, with omega
// in rad/us, so that a group delay comes out in us.
struct Diagonal {
    Complex p;
    double p_slope = 0; // dp/d(omega) is j times this
    double load_first = 0;
    double load_last = 0;
};

Diagonal diagonal_at(const Network& network, double f_mhz)
{
    const double f0 = network.f_center_mhz;
    const double fbw = network.bandwidth_mhz / f0;
    const double loss = network.qu > 0 ? 1 / (fbw * network.qu) : 0;
    Diagonal d;
    d.p = Complex(loss, (f_mhz / f0 - f0 / f_mhz) / fbw);
    d.p_slope = (1 / f0 + f0 / (f_mhz * f_mhz)) / (2 * std::numbers::pi * fbw);
    d.load_first = 1 / network.qe1;
    d.load_last = 1 / network.qen;
    return d;
}

[[gnu::always_inline]] inline double coupling_squared(const Network& network, int j)
{
    const auto at = static_cast<std::size_t>(j);
    const double m2 = 1 / (network.g[at] * network.g[at + 1]);
    if (network.coupling_ratio.empty()) return m2;
    const double ratio = network.coupling_ratio[at - 1];
    return m2 * (ratio * ratio);
}

// The element (i, i) of A: p, less j m(i, i) of a detuned resonator, plus
// the load of an end resonator (both loads on a single resonator).
[[gnu::always_inline]] inline Complex diagonal_element(const Network& network, const Diagonal& d,
                                                       int i, int n)
{
    Complex a = d.p;
    if (!network.detuning.empty())
        a -= Complex(0, network.detuning[static_cast<std::size_t>(i - 1)]);
    if (i == 1) a += d.load_first;
    if (i == n) a += d.load_last;
    return a;
}

// The leading principal minors theta(N - 1), theta(N) and the derivative of
// theta(N); theta(N) times 2^scale is the determinant of A.
struct LeadingMinors {
    Complex before_last;
    Complex last;
    Complex last_slope;
    double coupling_product = 1; // the product of m(j, j+1) squared
    int scale = 0;
};

// The slopes only where a group delay of S21 is asked for.
template <bool with_slopes> LeadingMinors leading_minors(const Network& network, const Diagonal& d)
{
    const int n = resonators(network);
    const Complex dp(0, d.p_slope);
    Complex before = 1; // theta(i - 2), then theta(i - 1)
    Complex last = diagonal_element(network, d, 1, n);
    Complex before_slope = 0;
    Complex last_slope = dp;
    LeadingMinors minors;
    for (int i = 2; i <= n; ++i) {
        const double m2 = coupling_squared(network, i - 1);
        minors.coupling_product *= m2;
        const Complex a = diagonal_element(network, d, i, n);
        const Complex next = a * last + m2 * before;
        if constexpr (with_slopes) {
            const Complex next_slope = dp * last + a * last_slope + m2 * before_slope;
            before_slope = last_slope;
            last_slope = next_slope;
        }
        before = last;
        last = next;
        if (scaled_down(last, before, last_slope, before_slope)) minors.scale += scale_exponent;
    }
    minors.before_last = before;
    minors.last = last;
    minors.last_slope = last_slope;
    return minors;
}

// The trailing principal minors phi(1) (the determinant) and phi(2), with
// their derivatives; their ratio is (A^-1)(1, 1).
struct TrailingMinors {
    Complex first;
    Complex second;
    Complex first_slope;
    Complex second_slope;
};

// The slopes only where a delay of S11 is asked for: response_at runs at
// every point of a sweep and needs the ratio alone.
template <bool with_slopes>
TrailingMinors trailing_minors(const Network& network, const Diagonal& d)
{
    const int n = resonators(network);
    const Complex dp(0, d.p_slope);
    Complex after = 1; // phi(i + 2), then phi(i + 1)
    Complex first = diagonal_element(network, d, n, n);
    Complex after_slope = 0;
    Complex first_slope = dp;
    for (int i = n - 1; i >= 1; --i) {
        const double m2 = coupling_squared(network, i);
        const Complex a = diagonal_element(network, d, i, n);
        const Complex next = a * first + m2 * after;
        if constexpr (with_slopes) {
            const Complex next_slope = dp * first + a * first_slope + m2 * after_slope;
            after_slope = first_slope;
            first_slope = next_slope;
        }
        after = first;
        first = next;
        scaled_down(first, after, first_slope, after_slope);
    }
    return {first, after, first_slope, after_slope};
}

// j^k for a whole k >= 0.
Complex j_power(int k)
{
    switch (k % 4) {
    case 0: return {1, 0};
    case 1: return {0, 1};
    case 2: return {-1, 0};
    default: return {0, -1};
    }
}

constexpr double us_to_ns = 1000;

// (A^-1)(N, 1) = j^(N - 1) m(1,2) .. m(N-1,N) / det A.
Complex s21_of(const Network& network, const LeadingMinors& lead)
{
    const double through = 2 * std::sqrt(lead.coupling_product / (network.qe1 * network.qen));
    return std::ldexp(through, -lead.scale) * j_power(resonators(network) - 1) / lead.last;
}

Complex s11_of(const Diagonal& d, const TrailingMinors& trail)
{
    return 1.0 - 2 * d.load_first * (trail.second / trail.first);
}

} // namespace

int resonators(const Network& network) { return static_cast<int>(network.g.size()) - 2; }

Network designed_network(double qu)
{
    Network network;
    const int n = design.sections;
    for (int j = 0; j <= n + 1; ++j)
        network.g.push_back(element(design.g, j));
    // The geometric centre of the band edges in double: the stored single
    // lies up to half its last place away, which at 29 sections moves the
    // response at a band edge by 1e-4 dB.
    network.f_center_mhz = std::sqrt(static_cast<double>(design.f_lower) * design.f_upper);
    network.bandwidth_mhz = design.bandwidth;
    network.qu = qu;
    network.qe1 = network.g[0] * network.g[1];
    const auto last = static_cast<std::size_t>(n);
    network.qen = network.g[last] * network.g[last + 1];
    return network;
}

ResponsePoint response_at(const Network& network, double f_mhz)
{
    const Diagonal d = diagonal_at(network, f_mhz);
    const LeadingMinors lead = leading_minors<true>(network, d);
    ResponsePoint point;
    point.f_mhz = f_mhz;
    point.s21 = s21_of(network, lead);
    point.s11 = s11_of(d, trailing_minors<false>(network, d));
    point.s22 = 1.0 - 2 * d.load_last * (lead.before_last / lead.last);
    // The phase of S21 is that of 1 / det A.
    point.group_delay_ns = (lead.last_slope / lead.last).imag() * us_to_ns;
    return point;
}

Complex transmission_at(const Network& network, double f_mhz)
{
    return s21_of(network, leading_minors<false>(network, diagonal_at(network, f_mhz)));
}

Complex reflection_at(const Network& network, double f_mhz)
{
    const Diagonal d = diagonal_at(network, f_mhz);
    return s11_of(d, trailing_minors<false>(network, d));
}

PreparedNetwork prepared_network(const Network& network)
{
    const int n = resonators(network);
    PreparedNetwork p;
    p.f_center_mhz = network.f_center_mhz;
    p.fbw = network.bandwidth_mhz / network.f_center_mhz;
    p.loss = network.qu > 0 ? 1 / (p.fbw * network.qu) : 0;
    p.load_first = 1 / network.qe1;
    p.load_last = 1 / network.qen;
    double product = 1;
    for (int j = 1; j < n; ++j) {
        p.coupling_squared.push_back(coupling_squared(network, j));
        product *= p.coupling_squared.back();
    }
    p.detuning.assign(static_cast<std::size_t>(n), 0.0);
    if (!network.detuning.empty()) p.detuning = network.detuning;
    p.through_log = std::log(4 * product / (network.qe1 * network.qen));
    return p;
}

namespace {

// The element (i, i) of A of the prepared network at p: less j m(i, i),
// plus the load of an end resonator.
[[gnu::always_inline]] inline Complex prepared_element(const PreparedNetwork& network, Complex p,
                                                       int i, int n)
{
    Complex a = p - Complex(0, network.detuning[static_cast<std::size_t>(i - 1)]);
    if (i == 1) a += network.load_first;
    if (i == n) a += network.load_last;
    return a;
}

} // namespace

double log_transmission_at(const PreparedNetwork& network, double f_mhz)
{
    const double f0 = network.f_center_mhz;
    const int n = static_cast<int>(network.detuning.size());
    const Complex p(network.loss, (f_mhz / f0 - f0 / f_mhz) / network.fbw);
    auto element = [&](int i) { return prepared_element(network, p, i, n); };
    Complex after = 1;
    Complex first = element(n);
    Complex unused = 0;
    int scale = 0;
    for (int i = n - 1; i >= 1; --i) {
        const Complex next =
            element(i) * first + network.coupling_squared[static_cast<std::size_t>(i - 1)] * after;
        after = first;
        first = next;
        if (scaled_down(first, after, unused, unused)) scale += scale_exponent;
    }
    return network.through_log - std::log(std::norm(first)) - 2 * scale * std::numbers::ln2;
}

LogMagnitudes log_magnitudes_at(const PreparedNetwork& network, double f_mhz, bool reflection)
{
    // The trailing minors phi(i) and their slopes, as trailing_minors forms
    // them, from the prepared couplings and detunings.
    const double f0 = network.f_center_mhz;
    const int n = static_cast<int>(network.detuning.size());
    const Complex p(network.loss, (f_mhz / f0 - f0 / f_mhz) / network.fbw);
    const Complex dp(0, (1 / f0 + f0 / (f_mhz * f_mhz)) / (2 * std::numbers::pi * network.fbw));
    auto element = [&](int i) { return prepared_element(network, p, i, n); };
    Complex after = 1;
    Complex first = element(n);
    Complex after_slope = 0;
    Complex first_slope = dp;
    int scale = 0;
    for (int i = n - 1; i >= 1; --i) {
        const double m2 = network.coupling_squared[static_cast<std::size_t>(i - 1)];
        const Complex a = element(i);
        const Complex next = a * first + m2 * after;
        const Complex next_slope = dp * first + a * first_slope + m2 * after_slope;
        after_slope = first_slope;
        first_slope = next_slope;
        after = first;
        first = next;
        if (scaled_down(first, after, first_slope, after_slope)) scale += scale_exponent;
    }
    // |S21|^2 = 4 product / (qe1 qen) / |det A|^2, det A = phi(1) 2^scale;
    // S11 = 1 - 2 / qe1 phi(2) / phi(1). Slopes in omega (rad/us) times
    // d(omega)/df = 2 pi per MHz.
    const double first_norm = std::norm(first);
    const Complex inverse = std::conj(first) / first_norm;
    const double per_mhz = 2 * std::numbers::pi;
    LogMagnitudes m;
    m.s21 = network.through_log - std::log(first_norm) - 2 * scale * std::numbers::ln2;
    m.s21_slope = -2 * (first_slope * inverse).real() * per_mhz;
    if (!reflection) return m;
    const Complex ratio = after * inverse;
    const Complex s11 = 1.0 - 2 * network.load_first * ratio;
    const double s11_norm = std::norm(s11);
    const Complex ratio_slope = (after_slope - ratio * first_slope) * inverse;
    m.s11 = std::log(s11_norm);
    m.s11_slope =
        2 * (-2 * network.load_first * ratio_slope * std::conj(s11)).real() / s11_norm * per_mhz;
    return m;
}

double coupling(const Network& network, int j) { return std::sqrt(coupling_squared(network, j)); }

double s11_group_delay_ns(const Network& network, double f_mhz)
{
    const Diagonal d = diagonal_at(network, f_mhz);
    const TrailingMinors trail = trailing_minors<true>(network, d);
    const Complex ratio = trail.second / trail.first;
    const Complex ratio_slope =
        (trail.second_slope * trail.first - trail.second * trail.first_slope) /
        (trail.first * trail.first);
    const Complex s11 = 1.0 - 2 * d.load_first * ratio;
    const Complex s11_slope = -2 * d.load_first * ratio_slope;
    return -(s11_slope / s11).imag() * us_to_ns;
}

double frequency_at_omega(double f_center_mhz, double bandwidth_mhz, double omega)
{
    const double s = omega * bandwidth_mhz / f_center_mhz / 2;
    const double root = std::sqrt(s * s + 1);
    return s >= 0 ? f_center_mhz * (root + s) : f_center_mhz / (root - s);
}

double decibels(double magnitude)
{
    return 20 * std::log10(std::fmax(magnitude, std::numeric_limits<double>::min()));
}
