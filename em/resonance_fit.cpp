#include "em/resonance_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

using Poles = std::vector<std::complex<double>>;

double interval_s(const Signal& s)
{
    return (s.t_s.back() - s.t_s.front()) / static_cast<double>(s.t_s.size() - 1);
}

std::string mhz_text(double f_hz)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.1f MHz", f_hz / 1e6);
    return text;
}

// The window: each signal's samples from first[i], count of them in all.
struct Window {
    std::vector<std::size_t> first;
    std::size_t count = 0;
};

// The poles of the signals' samples first[i] + j d, j < thinned, by the
// matrix pencil; each signal scaled to its rms, so that currents weigh as
// much as voltages. Empty, with the refusal set, where they are not a few
// damped terms.
Poles pencil(std::span<const Signal> signals, const Window& w, int d, std::size_t thinned,
             double dt, const ResonanceRule& rule, std::string& refusal)
{
    const std::size_t columns = thinned / 3 + 1; // L + 1
    const std::size_t rows_each = thinned - columns + 1;
    const auto n = static_cast<Eigen::Index>(columns);
    // H^T H of the stacked Hankel matrix, whose eigenvectors are H's right
    // singular vectors and its eigenvalues the squared singular values:
    // each signal's share from its first row by Hankel's shift, element
    // (c1 + 1, c2 + 1) being (c1, c2) with one sample product in and one
    // out, rather than the whole product of H (and the SVD of a matrix of
    // thousands of rows, whose code would double the fit's share of the
    // program).
    Eigen::MatrixXd gram = Eigen::MatrixXd::Zero(n, n);
    for (std::size_t i = 0; i < signals.size(); ++i) {
        std::vector<double> y(thinned);
        double square = 0;
        for (std::size_t j = 0; j < thinned; ++j) {
            y[j] = signals[i].value[w.first[i] + j * static_cast<std::size_t>(d)];
            square += y[j] * y[j];
        }
        const double rms = std::sqrt(square / static_cast<double>(thinned));
        if (!(rms > 0)) {
            refusal = "a signal is zero over the window";
            return {};
        }
        for (double& v : y)
            v /= rms;
        Eigen::MatrixXd share(n, n);
        for (Eigen::Index c = 0; c < n; ++c) {
            double sum = 0;
            for (std::size_t r = 0; r < rows_each; ++r)
                sum += y[r] * y[r + static_cast<std::size_t>(c)];
            share(0, c) = sum;
        }
        for (Eigen::Index c1 = 1; c1 < n; ++c1)
            for (Eigen::Index c2 = c1; c2 < n; ++c2) {
                const auto a = static_cast<std::size_t>(c1 - 1);
                const auto b = static_cast<std::size_t>(c2 - 1);
                share(c1, c2) =
                    share(c1 - 1, c2 - 1) + y[rows_each + a] * y[rows_each + b] - y[a] * y[b];
            }
        for (Eigen::Index c1 = 0; c1 < n; ++c1)
            for (Eigen::Index c2 = c1; c2 < n; ++c2)
                gram(c2, c1) = gram(c1, c2) += share(c1, c2);
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen_gram(gram);
    if (eigen_gram.info() != Eigen::Success) {
        refusal = "the signals' singular values did not converge";
        return {};
    }
    // Descending, as singular values.
    Eigen::VectorXd sv(n);
    for (Eigen::Index c = 0; c < n; ++c)
        sv(c) = std::sqrt(std::max(0.0, eigen_gram.eigenvalues()(n - 1 - c)));
    const double total = sv.norm();
    if (!(total > 0) || !std::isfinite(total)) {
        refusal = "the signals are not finite";
        return {};
    }
    // The fewest terms whose singular values leave out at most the tail.
    Eigen::Index k = sv.size();
    double left_out = 0;
    while (k > 0 && std::sqrt(left_out + sv(k - 1) * sv(k - 1)) <= rule.singular_tail * total) {
        left_out += sv(k - 1) * sv(k - 1);
        --k;
    }
    if (k == 0 || k > rule.most_terms || k >= static_cast<Eigen::Index>(columns) - 1) {
        refusal = "not a few resonances: more than " + std::to_string(rule.most_terms) + " terms";
        return {};
    }
    const Eigen::MatrixXd v = eigen_gram.eigenvectors().rightCols(k).rowwise().reverse();
    const Eigen::Index l = static_cast<Eigen::Index>(columns) - 1;
    const Eigen::MatrixXd shift = v.topRows(l).colPivHouseholderQr().solve(v.bottomRows(l));
    const Eigen::EigenSolver<Eigen::MatrixXd> eigen(shift, false);
    if (eigen.info() != Eigen::Success) {
        refusal = "the pencil's eigenvalues did not converge";
        return {};
    }
    Poles poles;
    for (Eigen::Index i = 0; i < k; ++i) {
        const std::complex<double> z = eigen.eigenvalues()(i);
        const std::complex<double> s = std::log(z) / (d * dt);
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) {
            refusal = "a term of the fit is not finite";
            return {};
        }
        // A real term that grows by less than 5 % over the window
        // is a static field that the pulse's slight DC content left in the
        // lossless box (a constant in a port's current): held.
        const double window_s = d * dt * static_cast<double>(thinned - 1);
        if (z.imag() == 0 && z.real() > 0 && s.real() >= 0 && s.real() * window_s < 0.05) {
            poles.emplace_back(0);
            continue;
        }
        if (s.real() >= 0) {
            refusal = "a term that does not decay, at " +
                      mhz_text(std::abs(s.imag()) / (2 * std::numbers::pi));
            return {};
        }
        poles.push_back(s);
    }
    return poles;
}

// The least-squares amplitudes, at t0, of the poles' terms in samples
// [first, first + count) of s. The signal is real and its poles, the
// eigenvalues of a real matrix, real or in conjugate pairs: a pair is one
// damped sinusoid, its cosine and sine fitted as real columns and its
// whole amplitude given to the pole of positive frequency (Re(A e^(st))
// with A = c - j d is e^(sigma t) (c cos wt + d sin wt)), none to its
// partner. Real arithmetic throughout keeps Eigen's complex decompositions
// out of the program.
std::vector<std::complex<double>> amplitudes(const Signal& s, std::size_t first, std::size_t count,
                                             double t0, const Poles& poles)
{
    Eigen::Index columns = 0;
    for (std::complex<double> p : poles)
        columns += p.imag() > 0 ? 2 : p.imag() == 0 ? 1 : 0;
    const auto n = static_cast<Eigen::Index>(count);
    Eigen::MatrixXd a(n, columns);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double t = s.t_s[first + static_cast<std::size_t>(i)] - t0;
        Eigen::Index c = 0;
        for (std::complex<double> p : poles) {
            if (p.imag() < 0) continue;
            const double decay = std::exp(p.real() * t);
            a(i, c++) = decay * std::cos(p.imag() * t);
            if (p.imag() > 0) a(i, c++) = decay * std::sin(p.imag() * t);
        }
        b(i) = s.value[first + static_cast<std::size_t>(i)];
    }
    const Eigen::VectorXd x = a.colPivHouseholderQr().solve(b);
    std::vector<std::complex<double>> amplitude;
    Eigen::Index c = 0;
    for (std::complex<double> p : poles) {
        if (p.imag() < 0) {
            amplitude.emplace_back(0);
        } else if (p.imag() == 0) {
            amplitude.emplace_back(x(c++));
        } else {
            amplitude.emplace_back(x(c), -x(c + 1));
            c += 2;
        }
    }
    return amplitude;
}

double sum_at(const Poles& poles, const std::vector<std::complex<double>>& a, double t)
{
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < poles.size(); ++k)
        sum += a[k] * std::exp(poles[k] * t);
    return sum.real();
}

double largest_magnitude(const Signal& s)
{
    double peak = 0;
    for (double v : s.value)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The decaying terms' envelope: a static term does not fall, and the
// run's energy falls as if it were not there.
double envelope_at(const Poles& poles, const std::vector<std::complex<double>>& a, double t)
{
    double sum = 0;
    for (std::size_t k = 0; k < poles.size(); ++k)
        if (poles[k] != 0.0) sum += std::abs(a[k]) * std::exp(poles[k].real() * t);
    return sum;
}

} // namespace

ResonanceFit fit_resonances(std::span<const Signal> signals, double from_s,
                            const ResonanceRule& rule)
{
    ResonanceFit fit;
    if (signals.empty() || signals.front().t_s.size() < 2 || !(rule.f_max_hz > 0)) {
        fit.refusal = "no signals";
        return fit;
    }
    const double dt = interval_s(signals.front());
    Window w;
    w.count = SIZE_MAX;
    for (const Signal& s : signals) {
        if (s.t_s.size() < 2 || std::fabs(interval_s(s) - dt) > 1e-6 * dt) {
            fit.refusal = "the signals are not sampled alike";
            return fit;
        }
        const auto at = std::lower_bound(s.t_s.begin(), s.t_s.end(), from_s);
        w.first.push_back(static_cast<std::size_t>(at - s.t_s.begin()));
        w.count = std::min(w.count, static_cast<std::size_t>(s.t_s.end() - at));
    }
    fit.thinning = std::max(1, static_cast<int>(1 / (dt * 4 * rule.f_max_hz)));
    const auto d = static_cast<std::size_t>(fit.thinning);
    std::size_t thinned = w.count == 0 ? 0 : (w.count - 1) / d + 1;
    if (thinned > rule.most_samples) {
        const std::size_t skip = (thinned - rule.most_samples) * d;
        for (std::size_t& f : w.first)
            f += skip;
        w.count -= skip;
        thinned = rule.most_samples;
    }
    const std::size_t minimum = 4 * static_cast<std::size_t>(rule.most_terms) + 8;
    if (thinned < minimum) {
        fit.refusal = "too short a ring-down: " + std::to_string(thinned) + " samples of the " +
                      std::to_string(minimum) + " the fit needs";
        return fit;
    }
    const double t0 = signals.front().t_s[w.first.front()];
    fit.from_s = t0;
    fit.to_s = signals.front().t_s[w.first.front() + w.count - 1];

    // The check: the terms of the window's first part foresee the rest.
    const auto fitted_thinned = static_cast<std::size_t>(
        std::lround((1 - rule.held_out_share) * static_cast<double>(thinned)));
    const std::size_t fitted_count = (fitted_thinned - 1) * d + 1;
    Poles poles = pencil(signals, w, fit.thinning, fitted_thinned, dt, rule, fit.refusal);
    if (poles.empty()) return fit;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const Signal& s = signals[i];
        const std::vector<std::complex<double>> a =
            amplitudes(s, w.first[i], fitted_count, t0, poles);
        double error = 0;
        double square = 0;
        for (std::size_t j = w.first[i] + fitted_count; j < w.first[i] + w.count; ++j) {
            const double e = sum_at(poles, a, s.t_s[j] - t0) - s.value[j];
            error += e * e;
            square += s.value[j] * s.value[j];
        }
        fit.held_out_error =
            std::max(fit.held_out_error, square > 0 ? std::sqrt(error / square) : INFINITY);
    }
    if (!(fit.held_out_error <= rule.held_out_limit)) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "the fit misses the held-out samples by %.2g, more than %.2g",
                      fit.held_out_error, rule.held_out_limit);
        fit.refusal = text;
        return fit;
    }

    // The terms of the whole window.
    fit.poles = pencil(signals, w, fit.thinning, thinned, dt, rule, fit.refusal);
    if (fit.poles.empty()) return fit;
    for (std::size_t i = 0; i < signals.size(); ++i)
        fit.amplitudes.push_back(amplitudes(signals[i], w.first[i], w.count, t0, fit.poles));
    return fit;
}

double fitted_value(const ResonanceFit& fit, std::size_t signal, double t_s)
{
    return sum_at(fit.poles, fit.amplitudes.at(signal), t_s - fit.from_s);
}

double fitted_fall_db(std::span<const Signal> signals, const ResonanceFit& fit)
{
    double least = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < signals.size() && i < fit.amplitudes.size(); ++i) {
        const Signal& s = signals[i];
        const double peak = largest_magnitude(s);
        // A signal that never moved, or whose terms have all died, has
        // nothing left to fall.
        if (peak <= 0) continue;
        const double envelope =
            envelope_at(fit.poles, fit.amplitudes[i], s.t_s.back() - fit.from_s);
        if (envelope <= 0) continue;
        least = std::max(least, 20 * std::log10(envelope / peak));
    }
    return least;
}

std::optional<std::vector<Signal>> extended_signals(std::span<const Signal> signals,
                                                    const ResonanceFit& fit, double fall_db,
                                                    std::size_t most_samples)
{
    if (!fit.refusal.empty() || fit.amplitudes.size() != signals.size()) return std::nullopt;
    const double fall = std::pow(10.0, fall_db / 20);
    std::size_t total = 0;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const Signal& s = signals[i];
        const double dt = interval_s(s);
        const double peak = largest_magnitude(s);
        // The envelope only falls: the first sample below by bisection.
        auto above = [&](std::size_t n) {
            return envelope_at(fit.poles, fit.amplitudes[i],
                               s.t_s.back() + static_cast<double>(n) * dt - fit.from_s) >
                   fall * peak;
        };
        if (above(most_samples)) return std::nullopt;
        std::size_t low = 0;
        std::size_t high = most_samples;
        if (!above(0)) high = 0;
        while (high - low > 1) {
            const std::size_t mid = low + (high - low) / 2;
            (above(mid) ? low : high) = mid;
        }
        total = std::max(total, s.t_s.size() + high);
    }
    std::vector<Signal> out(signals.begin(), signals.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        Signal& s = out[i];
        const double dt = interval_s(signals[i]);
        const double last = s.t_s.back();
        const std::size_t added = total - s.t_s.size();
        for (std::size_t j = 1; j <= added; ++j) {
            const double t = last + static_cast<double>(j) * dt;
            s.t_s.push_back(t);
            s.value.push_back(fitted_value(fit, i, t));
        }
    }
    return out;
}

std::vector<Signal> signals_until(std::span<const Signal> signals, double t_s)
{
    std::vector<Signal> out;
    for (const Signal& s : signals) {
        const auto end = std::upper_bound(s.t_s.begin(), s.t_s.end(), t_s);
        const auto n = end - s.t_s.begin();
        out.push_back({{s.t_s.begin(), end}, {s.value.begin(), s.value.begin() + n}});
    }
    return out;
}
