#include "response/summary.h"

#include <algorithm>
#include <cmath>

namespace {

double s21_db(const Network& network, double f)
{
    return decibels(std::abs(transmission_at(network, f)));
}

double s11_db(const Network& network, double f)
{
    return decibels(std::abs(reflection_at(network, f)));
}

struct Extremes {
    double smallest = 0;
    double largest = 0;
};

// The extreme of a measure in [a, c], unimodal there, by golden-section
// search; sign +1 for a maximum, -1 for a minimum. A measure is a function
// of a frequency in MHz.
template <class Measure>
double refined_extreme(const Measure& measure, double a, double c, double sign)
{
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double x1 = c - ratio * (c - a);
    double x2 = a + ratio * (c - a);
    double v1 = sign * measure(x1);
    double v2 = sign * measure(x2);
    for (int i = 0; i < 80 && c - a > 1e-12 * c; ++i) {
        if (v1 > v2) {
            c = x2;
            x2 = x1;
            v2 = v1;
            x1 = c - ratio * (c - a);
            v1 = sign * measure(x1);
        } else {
            a = x1;
            x1 = x2;
            v1 = v2;
            x2 = a + ratio * (c - a);
            v2 = sign * measure(x2);
        }
    }
    return sign * std::max(v1, v2);
}

// Where only the largest value is used, the minima are left unrefined:
// a search costs as much as the sampling.
enum class Wanted { both, largest };

// The smallest and largest value of a measure over [f1, f2]: sampled
// finely enough to separate the ripples of any design, every interior
// local extreme refined (the maxima alone where only the largest is
// wanted), the ends taken as they are.
template <class Measure>
Extremes band_extremes(const Measure& measure, double f1, double f2, int n, Wanted wanted)
{
    const int samples = 40 * n + 41;
    std::vector<double> f(static_cast<std::size_t>(samples));
    std::vector<double> v(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        f[i] = f1 + (f2 - f1) * static_cast<double>(i) / (samples - 1);
        v[i] = measure(f[i]);
    }
    Extremes e{std::min(v.front(), v.back()), std::max(v.front(), v.back())};
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        if (v[i] >= v[i - 1] && v[i] >= v[i + 1])
            e.largest = std::max(e.largest, refined_extreme(measure, f[i - 1], f[i + 1], 1));
        if (wanted == Wanted::both && v[i] <= v[i - 1] && v[i] <= v[i + 1])
            e.smallest = std::min(e.smallest, refined_extreme(measure, f[i - 1], f[i + 1], -1));
    }
    return e;
}

double frequency_at(const Network& network, double omega)
{
    return frequency_at_omega(network.f_center_mhz, network.bandwidth_mhz, omega);
}

// The outermost crossing of |S21| through the level on one side (+1 above
// the centre, -1 below). Beyond twice the band edge the response falls
// monotonically: out by doubling until it is below the level; where that
// takes more than one doubling the crossing lies in the last one, otherwise
// back in from there by steps small against a ripple until the response is
// not below the level. Then bisection on the bracket.
double outermost_crossing(const Network& network, double level_db, double side)
{
    auto above = [&](double omega) {
        return s21_db(network, frequency_at(network, side * omega)) >= level_db;
    };
    double outside = 2;
    double inside = 1;
    while (above(outside) && outside < 0x1p40) {
        inside = outside;
        outside *= 2;
    }
    if (outside == 2) {
        const double step = 1.0 / (16 * resonators(network));
        inside = outside - step;
        while (inside > 0 && !above(inside)) {
            outside = inside;
            inside -= step;
        }
        inside = std::max(inside, 0.0);
    }
    double fa = frequency_at(network, side * outside); // below the level
    double fb = frequency_at(network, side * inside);  // at or above it
    for (int i = 0; i < 200 && std::abs(fa - fb) > 1e-8; ++i) {
        const double mid = (fa + fb) / 2;
        (s21_db(network, mid) >= level_db ? fb : fa) = mid;
    }
    return (fa + fb) / 2;
}

// A level in dB as a loss; no loss is 0, not -0. A passive network passes
// at most what it is given: a level above 0 dB is the rounding of a
// lossless |S| of 1, so no loss at all.
double positive_loss(double level_db) { return std::max(0.0, 0.0 - level_db); }

// The extremes of |S21| in dB over the passband of the network made
// lossless.
Extremes lossless_extremes(const Network& network, double f_lower_mhz, double f_upper_mhz)
{
    Network lossless = network;
    lossless.qu = 0;
    return band_extremes([&](double f) { return s21_db(lossless, f); }, f_lower_mhz, f_upper_mhz,
                         resonators(network), Wanted::both);
}

} // namespace

double passband_return_loss_db(const Network& network, double f_lower_mhz, double f_upper_mhz)
{
    const Extremes reflection =
        band_extremes([&](double f) { return s11_db(network, f); }, f_lower_mhz, f_upper_mhz,
                      resonators(network), Wanted::largest);
    return positive_loss(reflection.largest);
}

double lossless_ripple_db(const Network& network, double f_lower_mhz, double f_upper_mhz)
{
    const Extremes ripple = lossless_extremes(network, f_lower_mhz, f_upper_mhz);
    return ripple.largest - ripple.smallest;
}

ResponseSummary response_summary(const Network& network, bool qu_estimated, double f_lower_mhz,
                                 double f_upper_mhz, const std::vector<double>& reject_mhz)
{
    const int n = resonators(network);
    ResponseSummary s;
    s.qu = network.qu;
    s.qu_estimated = qu_estimated;
    const ResponsePoint centre = response_at(network, network.f_center_mhz);
    s.loss_at_center_db = positive_loss(decibels(std::abs(centre.s21)));
    s.group_delay_center_ns = centre.group_delay_ns;

    const Extremes ripple = lossless_extremes(network, f_lower_mhz, f_upper_mhz);
    s.ripple_db = ripple.largest - ripple.smallest;
    s.min_return_loss_db = passband_return_loss_db(network, f_lower_mhz, f_upper_mhz);

    // A lossless network's passband is the ripple's, already searched.
    const double top = !(network.qu > 0)
                           ? ripple.largest
                           : band_extremes([&](double f) { return s21_db(network, f); },
                                           f_lower_mhz, f_upper_mhz, n, Wanted::largest)
                                 .largest;
    const double level = top - 3;
    s.f_3db_lower_mhz = outermost_crossing(network, level, -1);
    s.f_3db_upper_mhz = outermost_crossing(network, level, 1);

    for (double f : reject_mhz)
        s.rejection.push_back({f, positive_loss(s21_db(network, f))});
    return s;
}
