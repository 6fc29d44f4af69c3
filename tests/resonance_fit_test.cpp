// The ring-down fit against signals written here as known sums of damped
// sinusoids with noise, sampled as openEMS samples a run (the currents
// half a step after the voltages): the frequencies and dampings found, a
// signal carried on from its first part against the whole, and signals
// that are not a few resonances refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "em/resonance_fit.h"
#include "em/signals.h"

namespace {

constexpr double pi = std::numbers::pi;

struct Mode {
    double f_hz, q, amplitude, phase;
};

// Gaussian noise from a fixed stream, the same on every library.
struct Noise {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    double uniform()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    }
    double normal() { return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * pi * uniform()); }
};

double ring(const std::vector<Mode>& modes, double t)
{
    double v = 0;
    for (const Mode& m : modes)
        v += m.amplitude * std::exp(-pi * m.f_hz / m.q * t) *
             std::cos(2 * pi * m.f_hz * t + m.phase);
    return v;
}

Signal sampled(const std::vector<Mode>& modes, double offset_s, double dt, std::size_t n,
               double noise_rms, Noise& noise)
{
    Signal s;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = offset_s + static_cast<double>(i) * dt;
        s.t_s.push_back(t);
        s.value.push_back(ring(modes, t) + noise_rms * noise.normal());
    }
    return s;
}

// A 3-resonator filter's ring-down near 1 GHz as four port signals, each
// with its own amplitudes and phases, and a fast term of a higher mode.
constexpr double dt = 4.2e-11;
const std::vector<Mode> filter_modes = {
    {0.953e9, 22, 1.0, 0.3}, {1.001e9, 35, 0.7, 1.9}, {1.046e9, 18, 0.5, -2.2}};

std::vector<Mode> port_modes(int k)
{
    std::vector<Mode> m = filter_modes;
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i].amplitude *= 1 + 0.3 * k * static_cast<double>(i);
        m[i].phase += 0.7 * k;
    }
    m.push_back({2.9e9, 8, 0.4 / (1 + k), 0.5 * k});
    // The currents are some 50 times smaller than the voltages.
    if (k % 2 == 1)
        for (Mode& x : m)
            x.amplitude /= 50;
    return m;
}

std::vector<Signal> port_signals(std::size_t n, double noise_relative)
{
    Noise noise;
    std::vector<Signal> s;
    for (int k = 0; k < 4; ++k) {
        const double offset = k % 2 == 1 ? dt / 2 : 0;
        const double scale = k % 2 == 1 ? 1.0 / 50 : 1.0;
        s.push_back(sampled(port_modes(k), offset, dt, n, noise_relative * scale, noise));
    }
    return s;
}

ResonanceRule rule_1ghz()
{
    ResonanceRule r;
    r.f_max_hz = 1.5e9;
    return r;
}

TEST(ResonanceFit, FindsTheFrequenciesAndDampingsOfTheRingDown)
{
    // 40 ns of ring-down with noise 1e-5 of the largest mode's amplitude.
    const std::vector<Signal> s = port_signals(960, 1e-5);
    const ResonanceFit fit = fit_resonances(s, 2e-9, rule_1ghz());
    ASSERT_EQ(fit.refusal, "");
    EXPECT_LT(fit.held_out_error, 1e-3);
    std::vector<std::complex<double>> upper;
    for (std::complex<double> p : fit.poles)
        if (p.imag() > 0) upper.push_back(p);
    std::sort(upper.begin(), upper.end(), [](auto a, auto b) { return a.imag() < b.imag(); });
    // The three resonances and the fast mode, each once; a pole that
    // matches none of them would be a term the signals do not hold.
    std::vector<Mode> expected = filter_modes;
    expected.push_back(port_modes(0).back());
    ASSERT_EQ(upper.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double f = upper[i].imag() / (2 * pi);
        const double q = upper[i].imag() / (-2 * upper[i].real());
        EXPECT_NEAR(f / expected[i].f_hz, 1, i < 3 ? 1e-5 : 1e-3) << i;
        EXPECT_NEAR(q / expected[i].q, 1, i < 3 ? 1e-3 : 5e-2) << i;
    }
}

TEST(ResonanceFit, CarriesTheFirstPartOnAsTheWholeRingsOn)
{
    // The whole: 200 ns, by which the slowest resonance has fallen 400 dB.
    const std::vector<Signal> whole = port_signals(4800, 1e-5);
    const std::vector<Signal> first = signals_until(whole, 20e-9);
    const ResonanceFit fit = fit_resonances(first, 8e-9, rule_1ghz());
    ASSERT_EQ(fit.refusal, "");
    const std::optional<std::vector<Signal>> carried = extended_signals(first, fit, -80, 100000);
    ASSERT_TRUE(carried);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Signal& c = (*carried)[i];
        const Signal& w = whole[i];
        ASSERT_EQ(c.t_s.size(), (*carried)[0].t_s.size());
        ASSERT_LE(c.t_s.size(), w.t_s.size());
        // Carried on until 80 dB below the signal's largest value: the
        // slowest resonance (Q 35 at 1 GHz) takes some 89 ns after the cut.
        EXPECT_GT(c.t_s.back(), 100e-9);
        EXPECT_LT(c.t_s.back(), 130e-9);
        double peak = 0;
        double worst = 0;
        for (std::size_t j = 0; j < c.t_s.size(); ++j) {
            EXPECT_DOUBLE_EQ(c.t_s[j], w.t_s[j]);
            peak = std::max(peak, std::fabs(w.value[j]));
            worst = std::max(worst, std::fabs(c.value[j] - w.value[j]));
        }
        // The noise is 1e-5 of the largest amplitude; the dampings found in
        // a window of about one decay time of the slowest resonance are
        // within some 1e-3 of theirs, and the carried part errs by less
        // than 1e-3 of the signal's largest value.
        EXPECT_LT(worst / peak, 1e-3) << i;
        // The spectra over the band: the carried signal's against the
        // whole's within 1e-3 of the whole's largest (0.01 dB), where the
        // cut signal alone misses by more than 5 %.
        double largest = 0;
        double spectrum_error = 0;
        double cut_error = 0;
        for (double f = 0.9e9; f <= 1.1e9; f += 5e6) {
            const std::complex<double> a = spectrum_at(w, f);
            largest = std::max(largest, std::abs(a));
            spectrum_error = std::max(spectrum_error, std::abs(spectrum_at(c, f) - a));
            cut_error = std::max(cut_error, std::abs(spectrum_at(first[i], f) - a));
        }
        EXPECT_LT(spectrum_error / largest, 1e-3) << i;
        EXPECT_GT(cut_error / largest, 5e-2) << i;
    }
}

TEST(ResonanceFit, RefusesWhatIsNotAFewDampedResonances)
{
    struct Case {
        const char* what;
        std::vector<Signal> signals;
        const char* reason;
    };
    Noise noise;
    Signal white;
    Signal growing;
    Signal chirp;
    for (std::size_t i = 0; i < 1000; ++i) {
        const double t = static_cast<double>(i) * dt;
        white.t_s.push_back(t);
        white.value.push_back(noise.normal());
        growing.t_s.push_back(t);
        growing.value.push_back(std::exp(t / 20e-9) * std::cos(2 * pi * 1e9 * t));
        chirp.t_s.push_back(t);
        chirp.value.push_back(std::cos(2 * pi * (0.8e9 + 0.5e9 * t / 42e-9) * t));
    }
    const std::vector<Case> cases = {
        {"noise", {white, white}, "not a few resonances"},
        {"a growing sinusoid", {growing}, "does not decay, at 1000.0 MHz"},
        {"a sweep of frequency", {chirp}, "not a few resonances"},
        {"too few samples", signals_until(port_signals(960, 1e-5), 5e-9), "too short"},
    };
    for (const Case& c : cases) {
        const ResonanceFit fit = fit_resonances(c.signals, 0, rule_1ghz());
        EXPECT_NE(fit.refusal.find(c.reason), std::string::npos) << c.what << ": " << fit.refusal;
        EXPECT_FALSE(extended_signals(c.signals, fit, -50, 100000)) << c.what;
    }
}

// A lossless box keeps what static field the pulse leaves in it: a
// constant beside the ring-down is held as it is, and the
// signal is carried on as the resonances fall; a real term that grows is
// refused.
TEST(ResonanceFit, HoldsAStaticFieldAndRefusesAGrowingOne)
{
    std::vector<Signal> whole = port_signals(4800, 1e-5);
    for (double& v : whole[1].value)
        v += 1e-4;
    const std::vector<Signal> first = signals_until(whole, 20e-9);
    const ResonanceFit fit = fit_resonances(first, 8e-9, rule_1ghz());
    ASSERT_EQ(fit.refusal, "");
    EXPECT_EQ(std::count(fit.poles.begin(), fit.poles.end(), std::complex<double>(0)), 1);
    const std::optional<std::vector<Signal>> carried = extended_signals(first, fit, -60, 100000);
    ASSERT_TRUE(carried);
    const Signal& c = (*carried)[1];
    EXPECT_NEAR(c.value.back(), whole[1].value[c.value.size() - 1], 3e-7);
    EXPECT_LT(c.t_s.back(), 130e-9);

    // The same field drifting by 2 % over the window, as a long run's
    // does, is held as well.
    std::vector<Signal> drifting = port_signals(480, 1e-5);
    for (std::size_t i = 0; i < drifting[1].t_s.size(); ++i)
        drifting[1].value[i] += 1e-4 * (1 + 0.02 * (drifting[1].t_s[i] - 8e-9) / 12e-9);
    const ResonanceFit drift_fit = fit_resonances(drifting, 8e-9, rule_1ghz());
    ASSERT_EQ(drift_fit.refusal, "");
    EXPECT_EQ(std::count(drift_fit.poles.begin(), drift_fit.poles.end(), std::complex<double>(0)),
              1);

    std::vector<Signal> growing = port_signals(960, 1e-5);
    for (std::size_t i = 0; i < growing[0].t_s.size(); ++i)
        growing[0].value[i] += 1e-3 * std::exp(growing[0].t_s[i] / 10e-9);
    EXPECT_NE(fit_resonances(growing, 2e-9, rule_1ghz()).refusal.find("does not decay, at 0.0 MHz"),
              std::string::npos);
}

TEST(ResonanceFit, CarriesNoFurtherThanAllowed)
{
    const std::vector<Signal> s = port_signals(960, 1e-5);
    const ResonanceFit fit = fit_resonances(s, 2e-9, rule_1ghz());
    ASSERT_EQ(fit.refusal, "");
    EXPECT_FALSE(extended_signals(s, fit, -200, 1000));
    EXPECT_TRUE(extended_signals(s, fit, -200, 100000));
}

// Two signals of one resonance each, the second's slower: the fall said is
// the slower one's, its decay from its largest value (its first sample)
// to its last, 20 log10(e) pi f t / Q dB.
TEST(ResonanceFit, SaysTheFallOfTheSignalLeastFallen)
{
    Noise noise;
    const std::vector<Mode> fast = {{1.0e9, 20, 1.0, 0}};
    const std::vector<Mode> slow = {{1.0e9, 40, 0.3, 0}};
    const std::size_t n = 720;
    const std::vector<Signal> s = {sampled(fast, 0, dt, n, 1e-7, noise),
                                   sampled(slow, 0, dt, n, 1e-7 * 0.3, noise)};
    const ResonanceFit fit = fit_resonances(s, 0, rule_1ghz());
    ASSERT_EQ(fit.refusal, "");
    const double t_last = static_cast<double>(n - 1) * dt;
    const double expected = -20 * std::log10(std::exp(1.0)) * pi * 1.0e9 * t_last / 40;
    EXPECT_NEAR(fitted_fall_db(s, fit), expected, 0.05);
    // Cut to its first third, the signals have fallen a third as far.
    const std::vector<Signal> first = signals_until(s, t_last / 3);
    const ResonanceFit early = fit_resonances(first, 0, rule_1ghz());
    ASSERT_EQ(early.refusal, "");
    EXPECT_NEAR(fitted_fall_db(first, early), expected / 3, 0.2);
}

} // namespace
