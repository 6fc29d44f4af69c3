#include "response/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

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

BandFigures sampled_band_figures(const Network& network, double f_lower_mhz, double f_upper_mhz)
{
    BandFigures b;
    const Extremes ripple = lossless_extremes(network, f_lower_mhz, f_upper_mhz);
    b.ripple_db = ripple.largest - ripple.smallest;
    b.min_return_loss_db = passband_return_loss_db(network, f_lower_mhz, f_upper_mhz);
    const double top =
        !(network.qu > 0) ? ripple.largest
                          : band_extremes([&](double f) { return s21_db(network, f); }, f_lower_mhz,
                                          f_upper_mhz, resonators(network), Wanted::largest)
                                .largest;
    b.f_3db_lower_mhz = outermost_crossing(network, top - 3, -1);
    b.f_3db_upper_mhz = outermost_crossing(network, top - 3, 1);
    b.ripple_sampled = true;
    b.band_sampled = true;
    b.lower_3db_sampled = true;
    b.upper_3db_sampled = true;
    return b;
}

namespace {

// dB of a natural logarithm of a squared magnitude.
constexpr double db_per_log = 10 / std::numbers::ln10;

// Where a refined extreme is taken as found: the parabola through the last
// point left less than this to add to its value (about 4e-9 dB).
constexpr double extreme_tolerance = 1e-9;

// A crossing is taken as found when Newton's step falls below this, MHz.
constexpr double crossing_tolerance = 1e-10;

enum class Measure { s21, s11 };

double value_of(const LogMagnitudes& m, Measure w) { return w == Measure::s21 ? m.s21 : m.s11; }
double slope_of(const LogMagnitudes& m, Measure w)
{
    return w == Measure::s21 ? m.s21_slope : m.s11_slope;
}

struct Sample {
    double f = 0;
    LogMagnitudes m;
};

// The signs of slopes: +1, -1, or 0 where a slope is not clearly either.
int sign_of(double slope)
{
    if (slope > 0) return 1;
    if (slope < 0) return -1;
    return 0;
}

// An interval between places where a measure's slope changes sign, once:
// an extreme (sense +1 a maximum, -1 a minimum) refined by secant steps on
// the slope, kept inside the bracket by the Illinois rule. Each step's
// value is one the measure takes (so a bound on the extreme from inside);
// the parabola its slope and the flatter of the bracket's mean curvature
// and the last two steps' give adds what may be left, and four times that
// or the rise to where the tangents at the bracket's ends meet (whichever
// is more) bounds it.
struct Bracket {
    double fa = 0;
    double fb = 0;
    double sa = 0; // the slopes at the ends, times the sense: + at fa, - at fb
    double sb = 0;
    double va = 0; // the values at the ends, times the sense
    double vb = 0;
    double wa = 0; // the secant's weights, halved by the Illinois rule
    double wb = 0;
    int kept = 0;      // +1 after the lower end was kept, -1 after the upper
    double f_last = 0; // the last step's point and slope
    double s_last = 0;
    double best = 0;  // the largest value times the sense met so far
    double reach = 0; // how far beyond it the extreme may lie
    bool settled = false;
    int steps = 0;
};

Bracket bracket_of(const Sample& a, const Sample& b, Measure w, int sense)
{
    Bracket k;
    k.fa = a.f;
    k.fb = b.f;
    k.sa = k.wa = sense * slope_of(a.m, w);
    k.sb = k.wb = sense * slope_of(b.m, w);
    k.va = sense * value_of(a.m, w);
    k.vb = sense * value_of(b.m, w);
    k.best = std::max(k.va, k.vb);
    k.reach = std::numeric_limits<double>::infinity();
    return k;
}

// Twice the rise to where the tangents at a bracket's ends meet: the ends
// lie near the turns of the curve, where it may not yet be concave.
double tangents_reach(const Bracket& k)
{
    const double meet = (k.vb - k.va + k.sa * k.fa - k.sb * k.fb) / (k.sa - k.sb);
    const double reach = 2 * (k.va + k.sa * (meet - k.fa) - k.best);
    return reach >= 0 ? reach : std::numeric_limits<double>::infinity();
}

// One secant step; false where the bracket will not settle.
bool refine_step(const PreparedNetwork& network, Measure w, int sense, Bracket& k)
{
    if (++k.steps > 12) return false;
    double x = k.fa - k.wa * (k.fb - k.fa) / (k.wb - k.wa);
    if (!(x > k.fa && x < k.fb)) x = k.fa + (k.fb - k.fa) / 2;
    const LogMagnitudes m = log_magnitudes_at(network, x, w == Measure::s11);
    const double sx = sense * slope_of(m, w);
    const double vx = sense * value_of(m, w);
    const double mean_curvature = (k.sb - k.sa) / (k.fb - k.fa); // below 0
    if (!(mean_curvature < 0)) return false;
    // The parabola of the flatter of the bracket's mean curvature and the
    // last two steps' (a flat extreme between steep ends has less than the
    // mean), of a quarter of the mean at the first step.
    double flattest = -mean_curvature / 4;
    if (k.steps > 1 && x != k.f_last)
        flattest = std::min(-mean_curvature, std::abs((sx - k.s_last) / (x - k.f_last)));
    k.f_last = x;
    k.s_last = sx;
    const double share = sx * sx / (2 * flattest);
    if (!std::isfinite(share)) return false;
    if (share <= extreme_tolerance) {
        k.best = std::max(k.best, vx + share);
        k.reach = 0;
        k.settled = true;
        return true;
    }
    k.best = std::max(k.best, vx);
    if (sx > 0) {
        k.fa = x;
        k.sa = k.wa = sx;
        k.va = vx;
        if (k.kept == -1) k.wb /= 2;
        k.kept = -1;
    } else {
        k.fb = x;
        k.sb = k.wb = sx;
        k.vb = vx;
        if (k.kept == 1) k.wa /= 2;
        k.kept = 1;
    }
    // Where the tangents at the bracket's ends meet: no higher where the
    // measure is concave between them.
    const double meet = (k.vb - k.va + k.sa * k.fa - k.sb * k.fb) / (k.sa - k.sb);
    const double tangents = k.va + k.sa * (meet - k.fa);
    k.reach = 4 * std::max(share, tangents - k.best);
    return true;
}

// The largest value times the sense of a measure over the places: the
// band's edges as they are, and the extremes of that sense in the
// intervals where the slope changes sign, each stepped once and then only
// those that may still beat the best met, most promising first. None where
// a bracket will not settle. With `most`, the most the measure may reach
// in each interval between the places: its ends' larger value where its
// slope keeps its sign across it, the extreme's bound where not.
std::optional<double> band_extreme(const PreparedNetwork& network, Measure w, int sense,
                                   const std::vector<Sample>& places, bool spread,
                                   std::vector<double>* most = nullptr)
{
    double best = sense * value_of(places.front().m, w);
    best = std::max(best, sense * value_of(places.back().m, w));
    std::vector<Bracket> brackets;
    std::vector<std::size_t> bracketed;
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
        const int left = sign_of(slope_of(places[i].m, w));
        const int right = sign_of(slope_of(places[i + 1].m, w));
        if (left == 0 || right == 0) return std::nullopt;
        if (left == sense && right == -sense) {
            brackets.push_back(bracket_of(places[i], places[i + 1], w, sense));
            bracketed.push_back(i);
        }
    }
    for (Bracket& k : brackets) {
        if (spread) {
            k.reach = tangents_reach(k);
            continue;
        }
        if (!refine_step(network, w, sense, k)) return std::nullopt;
        best = std::max(best, k.best);
    }
    for (;;) {
        Bracket* next = nullptr;
        for (Bracket& k : brackets)
            if (!k.settled && k.best + k.reach > best &&
                (next == nullptr || k.best + k.reach > next->best + next->reach))
                next = &k;
        if (next == nullptr) break;
        if (!refine_step(network, w, sense, *next)) return std::nullopt;
        best = std::max(best, next->best);
    }
    if (most != nullptr) {
        most->assign(places.size() - 1, 0);
        for (std::size_t i = 0; i + 1 < places.size(); ++i)
            (*most)[i] =
                std::max(sense * value_of(places[i].m, w), sense * value_of(places[i + 1].m, w));
        for (std::size_t b = 0; b < brackets.size(); ++b)
            (*most)[bracketed[b]] = brackets[b].best + brackets[b].reach;
    }
    return best;
}

// What the band's search of |S21| left known: its places, and the most
// |S21| (as a log of its square) may reach in each interval between them.
struct BandBounds {
    std::vector<Sample> places;
    std::vector<double> most;
};

std::vector<Sample> samples_at(const PreparedNetwork& network, const std::vector<double>& places,
                               bool reflection = true)
{
    std::vector<Sample> samples;
    samples.reserve(places.size());
    for (double f : places)
        samples.push_back({f, log_magnitudes_at(network, f, reflection)});
    return samples;
}

// How many of the eigenvalues of the coupling matrix (the detunings on its
// diagonal, the couplings beside it) lie below x: the Sturm count of its
// LDL^T factors.
int resonances_below(const Network& network, double x)
{
    const int n = resonators(network);
    int count = 0;
    double q = 1;
    for (int i = 1; i <= n; ++i) {
        const double diagonal =
            network.detuning.empty() ? 0 : network.detuning[static_cast<std::size_t>(i - 1)];
        const double off = i > 1 ? coupling(network, i - 1) : 0;
        q = diagonal - x - (i > 1 ? off * off / q : 0);
        if (q == 0) q = -std::numeric_limits<double>::min();
        if (q < 0) ++count;
    }
    return count;
}

double lowpass_omega(const Network& network, double f)
{
    const double f0 = network.f_center_mhz;
    return (f / f0 - f0 / f) / (network.bandwidth_mhz / f0);
}

// The largest |d(i)| + m(i-1, i) + m(i, i+1) of the coupling matrix: no
// eigenvalue lies beyond it on either side (Gershgorin).
double resonance_bound(const Network& network)
{
    const int n = resonators(network);
    double bound = 0;
    for (int i = 1; i <= n; ++i) {
        const double diagonal =
            network.detuning.empty() ? 0 : network.detuning[static_cast<std::size_t>(i - 1)];
        const double row = std::abs(diagonal) + (i > 1 ? coupling(network, i - 1) : 0) +
                           (i < n ? coupling(network, i) : 0);
        bound = std::max(bound, row);
    }
    return bound;
}

// The crossing of |S21| through the level on one side, by Newton's steps
// from where the design crosses, where the sampled search would find the
// same one. Beyond every eigenvalue of the coupling matrix |S21| falls
// monotonically away from the band (|S21|^2 is a constant over the
// product of |Omega - p|^2 over the poles p, whose real parts are Rayleigh
// quotients of the coupling matrix); the sampled search's steps between
// the crossing and there are taken as it takes them, each below the level,
// and its first step inside the crossing at or above it.
std::optional<double> guided_crossing(const Network& network, const PreparedNetwork& prepared,
                                      double level_db, double side, double start_mhz,
                                      const BandBounds* bounds)
{
    const double level = level_db / db_per_log;
    double f = start_mhz;
    bool settled = false;
    for (int step = 0; step < 30 && !settled; ++step) {
        const LogMagnitudes m = log_magnitudes_at(prepared, f, false);
        const double move = -(m.s21 - level) / m.s21_slope;
        if (!std::isfinite(move) || !(std::abs(move) < network.bandwidth_mhz)) return std::nullopt;
        f += move;
        if (!(f > 0)) return std::nullopt;
        settled = std::abs(move) < crossing_tolerance;
    }
    if (!settled) return std::nullopt;
    const int n = resonators(network);
    const double omega = side * lowpass_omega(network, f);
    // Beyond `clear` no eigenvalue lies on this side, to a few steps.
    auto beyond_all = [&](double x) {
        return side > 0 ? resonances_below(network, x) == n : resonances_below(network, -x) == 0;
    };
    double inner = omega;
    double clear = std::max(omega, resonance_bound(network));
    for (int k = 0; k < 10 && clear - inner > 0; ++k) {
        const double mid = inner + (clear - inner) / 2;
        (beyond_all(mid) ? clear : inner) = mid;
    }
    auto above = [&](double x) {
        return log_transmission_at(prepared, frequency_at(network, side * x)) >= level;
    };
    // The sampled search's steps in Omega, as it forms them.
    const double step = 1.0 / (16 * n);
    double inside = 2 - step;
    if (!(omega < inside)) return std::nullopt;
    // Inside the band, the band's search tells which steps are below the
    // level without a look: those in an interval beyond the crossing where
    // |S21| stays below it, and those beyond the crossing in its own
    // interval where the slope keeps its sign there.
    auto interval_of = [&](double fx) -> std::optional<std::size_t> {
        if (bounds == nullptr || !(fx >= bounds->places.front().f && fx <= bounds->places.back().f))
            return std::nullopt;
        const auto after = std::upper_bound(bounds->places.begin(), bounds->places.end(), fx,
                                            [](double x, const Sample& p) { return x < p.f; });
        const auto k = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(after - bounds->places.begin() - 1, 0));
        return std::min(k, bounds->most.size() - 1);
    };
    auto monotone = [&](std::size_t k) {
        return sign_of(bounds->places[k].m.s21_slope) == sign_of(bounds->places[k + 1].m.s21_slope);
    };
    auto known_below = [&](double x) {
        const double fx = frequency_at(network, side * x);
        const std::optional<std::size_t> k = interval_of(fx);
        if (!k) return false;
        const double near = bounds->places[*k].f;
        const double far = bounds->places[*k + 1].f;
        const bool beyond = side > 0 ? near > f : far < f;
        if (beyond) return bounds->most[*k] < level - 1e-9;
        return monotone(*k);
    };
    double outside = 2;
    while (inside > omega) {
        // The steps beyond `clear` are below the level when the innermost
        // of them is.
        if (inside - step <= clear && !known_below(inside) && above(inside)) return std::nullopt;
        outside = inside;
        inside -= step;
    }
    if (!(inside > 0) || !above(inside)) return std::nullopt;
    // Between the two steps the crossing is the only one where they lie
    // beyond every eigenvalue, or in one interval of the band's search
    // where the slope keeps its sign; elsewhere the sampled search's
    // bisection, as it bisects.
    if (inside > clear) return f;
    const std::optional<std::size_t> at_inside = interval_of(frequency_at(network, side * inside));
    const std::optional<std::size_t> at_outside =
        interval_of(frequency_at(network, side * outside));
    if (at_inside && at_outside && *at_inside == *at_outside && monotone(*at_inside)) return f;
    double fa = frequency_at(network, side * outside);
    double fb = frequency_at(network, side * inside);
    for (int i = 0; i < 200 && std::abs(fa - fb) > 1e-8; ++i) {
        const double mid = (fa + fb) / 2;
        (log_transmission_at(prepared, mid) >= level ? fb : fa) = mid;
    }
    return (fa + fb) / 2;
}

bool is_designed(const Network& network, const Network& designed)
{
    if (network.qe1 != designed.qe1 || network.qen != designed.qen || network.qu != designed.qu ||
        network.f_center_mhz != designed.f_center_mhz ||
        network.bandwidth_mhz != designed.bandwidth_mhz || network.g != designed.g)
        return false;
    for (double r : network.coupling_ratio)
        if (r != 1) return false;
    for (double d : network.detuning)
        if (d != 0) return false;
    return designed.coupling_ratio.empty() && designed.detuning.empty();
}

} // namespace

namespace {

// The sign change of a measure's slope from one place to the next: +1 a
// maximum between, -1 a minimum, 0 none (or a slope not clearly signed).
signed char change_between(const Sample& a, const Sample& b, Measure w)
{
    const int left = sign_of(slope_of(a.m, w));
    const int right = sign_of(slope_of(b.m, w));
    if (left == right || left == 0 || right == 0) return 0;
    return static_cast<signed char>(left);
}

} // namespace

BandGuide band_guide(const Network& designed, double f_lower_mhz, double f_upper_mhz)
{
    BandGuide g;
    g.designed = designed;
    g.f_lower_mhz = f_lower_mhz;
    g.f_upper_mhz = f_upper_mhz;
    g.designed_figures = sampled_band_figures(designed, f_lower_mhz, f_upper_mhz);
    g.f_3db_lower_mhz = g.designed_figures.f_3db_lower_mhz;
    g.f_3db_upper_mhz = g.designed_figures.f_3db_upper_mhz;
    const int n = resonators(designed);
    g.sampled_step_mhz = (f_upper_mhz - f_lower_mhz) / (40 * n + 40);
    g.wide_mhz = n <= 12 ? 0 : 30 * g.sampled_step_mhz;
    // The critical points of the lossless |S21|: where its slope changes
    // sign between samples five times as fine as the sampled search's,
    // bisected.
    Network flat_network = designed;
    flat_network.qu = 0;
    const PreparedNetwork lossless = prepared_network(flat_network);
    const int samples = 200 * n + 1;
    std::vector<double> critical;
    double f_before = f_lower_mhz;
    double s_before = log_magnitudes_at(lossless, f_before).s21_slope;
    for (int i = 1; i < samples; ++i) {
        const double f = f_lower_mhz + (f_upper_mhz - f_lower_mhz) * i / (samples - 1);
        const double s = log_magnitudes_at(lossless, f).s21_slope;
        if ((s > 0) != (s_before > 0)) {
            double lo = f_before;
            double hi = f;
            for (int k = 0; k < 60; ++k) {
                const double mid = lo + (hi - lo) / 2;
                ((log_magnitudes_at(lossless, mid).s21_slope > 0) == (s_before > 0) ? lo : hi) =
                    mid;
            }
            critical.push_back(lo + (hi - lo) / 2);
        }
        f_before = f;
        s_before = s;
    }
    g.guides = static_cast<int>(critical.size()) == 2 * n - 1;
    if (!g.guides) return g;
    g.places_mhz.push_back(f_lower_mhz);
    for (std::size_t k = 0; k + 1 < critical.size(); ++k)
        g.places_mhz.push_back((critical[k] + critical[k + 1]) / 2);
    g.places_mhz.push_back(f_upper_mhz);
    const std::vector<Sample> flat = samples_at(lossless, g.places_mhz);
    const std::vector<Sample> lossy = samples_at(prepared_network(designed), g.places_mhz);
    for (std::size_t k = 0; k + 1 < flat.size(); ++k) {
        g.lossless_s21.push_back(change_between(flat[k], flat[k + 1], Measure::s21));
        g.s11.push_back(change_between(lossy[k], lossy[k + 1], Measure::s11));
        g.s21.push_back(change_between(lossy[k], lossy[k + 1], Measure::s21));
    }
    return g;
}

namespace {

// How many times the slope of |S21| changes sign along the places, with
// the + below every resonance and the - above them.
int sign_changes(const std::vector<Sample>& places)
{
    int changes = 0;
    int before = 1;
    for (const Sample& s : places) {
        const int sign = sign_of(s.m.s21_slope);
        if (sign != before) ++changes;
        before = sign;
    }
    return changes + (before != -1 ? 1 : 0);
}

// The places of the lossless |S21| that vouch for its extremes: the
// guide's, and where their slopes change sign fewer than 2N - 1 times,
// more: each interval whose sign change is not the design's halved, then
// each half that shows no sign change halved again, and so on, until the
// slopes change sign 2N - 1 times (then each interval holds one critical
// point and there are no others: |S21|^2 is the inverse of a polynomial of
// degree 2N in the lowpass frequency), or the intervals still searched
// are no wider than the sampled search's steps, which then searches them
// as the sampled search does. None where that would take more points than
// the guide has, four times over.
std::optional<std::vector<Sample>> vouching_places(const PreparedNetwork& lossless,
                                                   const BandGuide& guide, bool reflection)
{
    const int n = static_cast<int>(lossless.detuning.size());
    std::vector<Sample> places = samples_at(lossless, guide.places_mhz, reflection);
    if (sign_changes(places) == 2 * n - 1) return places;
    std::vector<bool> searched(places.size() - 1, false);
    for (std::size_t k = 0; k + 1 < places.size(); ++k)
        searched[k] =
            change_between(places[k], places[k + 1], Measure::s21) != guide.lossless_s21[k];
    std::size_t budget = 4 * places.size();
    for (;;) {
        std::vector<Sample> next;
        std::vector<bool> next_searched;
        bool split = false;
        for (std::size_t k = 0; k + 1 < places.size(); ++k) {
            next.push_back(places[k]);
            const double width = places[k + 1].f - places[k].f;
            if (!searched[k] || !(width > guide.sampled_step_mhz)) {
                next_searched.push_back(false);
                continue;
            }
            if (budget == 0) return std::nullopt;
            --budget;
            split = true;
            const double f = places[k].f + width / 2;
            next.push_back({f, log_magnitudes_at(lossless, f, reflection)});
            const std::size_t mid = next.size() - 1;
            // A half is searched further where it shows no sign change.
            next_searched.push_back(change_between(next[mid - 1], next[mid], Measure::s21) == 0);
            next_searched.push_back(change_between(next[mid], places[k + 1], Measure::s21) == 0);
        }
        next.push_back(places.back());
        places = std::move(next);
        searched = std::move(next_searched);
        if (!split || sign_changes(places) == 2 * n - 1) return places;
    }
}

// The sign changes of a measure's slope along the places, in order, where
// they lie: interval k at k.
std::vector<std::pair<std::size_t, signed char>> changes_of(const std::vector<Sample>& places,
                                                            Measure w)
{
    std::vector<std::pair<std::size_t, signed char>> changes;
    for (std::size_t k = 0; k + 1 < places.size(); ++k)
        if (const signed char c = change_between(places[k], places[k + 1], w))
            changes.emplace_back(k, c);
    return changes;
}

// Whether a measure of the network as given, with its losses, has the
// design's extremes at the guide's places, where they are wide apart (30
// of the sampled search's steps or more): as many maxima and minima in the
// same order, each in its design's interval or a neighbour. These curves
// have no bound on their critical points that would vouch for more; where
// the design's ripples are narrow, the losses smooth them, and a filter's
// errors make small ones come and go, which are searched as found.
bool keeps_design_extremes(const std::vector<Sample>& places, Measure w,
                           const std::vector<signed char>& designed, double wide_mhz)
{
    auto wide = [&](std::size_t k) { return places[k + 1].f - places[k].f >= wide_mhz; };
    std::vector<std::pair<std::size_t, signed char>> found;
    for (const auto& change : changes_of(places, w))
        if (wide(change.first)) found.push_back(change);
    std::size_t at = 0;
    for (std::size_t k = 0; k < designed.size(); ++k) {
        if (designed[k] == 0 || !wide(k)) continue;
        if (at == found.size() || found[at].second != designed[k]) return false;
        const std::size_t where = found[at].first;
        if (where + 1 < k || where > k + 1) return false;
        ++at;
    }
    return at == found.size();
}

// The guide's places of the network as given, with its losses, and where
// its extremes wide apart are not the design's, every interval wide apart
// whose sign change differs from the design's, with its neighbours,
// sampled at the sampled search's steps. None where that would take more
// points than the guide has, four times over.
std::optional<std::vector<Sample>> lossy_places(const PreparedNetwork& network,
                                                const BandGuide& guide)
{
    std::vector<Sample> coarse = samples_at(network, guide.places_mhz);
    const double step = guide.sampled_step_mhz;
    if (keeps_design_extremes(coarse, Measure::s11, guide.s11, guide.wide_mhz) &&
        keeps_design_extremes(coarse, Measure::s21, guide.s21, guide.wide_mhz))
        return coarse;
    const std::size_t intervals = coarse.size() - 1;
    std::vector<bool> differs(intervals, false);
    for (std::size_t k = 0; k < intervals; ++k)
        if (coarse[k + 1].f - coarse[k].f >= guide.wide_mhz &&
            (change_between(coarse[k], coarse[k + 1], Measure::s11) != guide.s11[k] ||
             change_between(coarse[k], coarse[k + 1], Measure::s21) != guide.s21[k])) {
            differs[k] = true;
            if (k > 0) differs[k - 1] = true;
            if (k + 1 < intervals) differs[k + 1] = true;
        }
    std::vector<Sample> places;
    std::size_t budget = 4 * coarse.size();
    for (std::size_t k = 0; k < intervals; ++k) {
        places.push_back(coarse[k]);
        if (!differs[k]) continue;
        const double width = coarse[k + 1].f - coarse[k].f;
        const auto parts = static_cast<std::size_t>(std::ceil(width / step));
        if (parts > budget) return std::nullopt;
        budget -= parts;
        for (std::size_t part = 1; part < parts; ++part) {
            const double f =
                coarse[k].f + width * static_cast<double>(part) / static_cast<double>(parts);
            places.push_back({f, log_magnitudes_at(network, f)});
        }
    }
    places.push_back(coarse.back());
    return places;
}

} // namespace

BandFigures guided_band_figures(const Network& network, const BandGuide& guide)
{
    const double f1 = guide.f_lower_mhz;
    const double f2 = guide.f_upper_mhz;
    if (is_designed(network, guide.designed)) return guide.designed_figures;
    BandFigures b;
    const int n = resonators(network);

    // The lossless |S21| over places that vouch for its extremes.
    Network flat_network = network;
    flat_network.qu = 0;
    const PreparedNetwork lossless = prepared_network(flat_network);
    const PreparedNetwork prepared = prepared_network(network);
    std::optional<std::vector<Sample>> flat;
    std::optional<double> largest;
    std::optional<double> smallest;
    // Its |S11| serves the return loss of a lossless network.
    if (guide.guides) flat = vouching_places(lossless, guide, !(network.qu > 0));
    if (flat) {
        largest = band_extreme(lossless, Measure::s21, 1, *flat, false);
        if (largest) smallest = band_extreme(lossless, Measure::s21, -1, *flat, false);
    }
    const bool ripple_found = largest && smallest;
    if (ripple_found) {
        b.ripple_db = (*largest + *smallest) * db_per_log;
    } else {
        b.ripple_sampled = true;
        const Extremes e = lossless_extremes(network, f1, f2);
        b.ripple_db = e.largest - e.smallest;
    }

    // The return loss and the largest |S21| of the network as given, on
    // the same places, where the lossless one vouched for them.
    std::optional<double> reflection;
    std::optional<double> through;
    BandBounds bounds;
    if (ripple_found && !(network.qu > 0)) {
        reflection = band_extreme(prepared, Measure::s11, 1, *flat, false);
        through = band_extreme(prepared, Measure::s21, 1, *flat, false, &bounds.most);
        bounds.places = *flat;
    } else if (ripple_found) {
        if (std::optional<std::vector<Sample>> lossy = lossy_places(prepared, guide)) {
            reflection = band_extreme(prepared, Measure::s11, 1, *lossy, true);
            through = band_extreme(prepared, Measure::s21, 1, *lossy, true, &bounds.most);
            bounds.places = std::move(*lossy);
        }
    }
    double top_db = 0;
    if (reflection && through) {
        b.min_return_loss_db = positive_loss(*reflection * db_per_log);
        top_db = *through * db_per_log;
    } else {
        b.band_sampled = true;
        b.min_return_loss_db = passband_return_loss_db(network, f1, f2);
        top_db = !(network.qu > 0) ? lossless_extremes(network, f1, f2).largest
                                   : band_extremes([&](double f) { return s21_db(network, f); }, f1,
                                                   f2, n, Wanted::largest)
                                         .largest;
    }

    const double level = top_db - 3;
    const BandBounds* known = reflection && through ? &bounds : nullptr;
    const std::optional<double> lower =
        guided_crossing(network, prepared, level, -1, guide.f_3db_lower_mhz, known);
    const std::optional<double> upper =
        guided_crossing(network, prepared, level, 1, guide.f_3db_upper_mhz, known);
    b.lower_3db_sampled = !lower;
    b.upper_3db_sampled = !upper;
    b.f_3db_lower_mhz = lower ? *lower : outermost_crossing(network, level, -1);
    b.f_3db_upper_mhz = upper ? *upper : outermost_crossing(network, level, 1);
    return b;
}
