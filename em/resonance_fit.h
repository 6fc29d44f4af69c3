// The ring-down of a run's port signals as a sum of a few damped
// resonances, and the signals carried on by that sum.
//
// Once the pulse has passed, what a lossless housing loaded by its ports
// leaves at the probes is its natural response: a sum of complex
// exponentials A_k e^(s_k t), the same s_k in every signal of the run, the
// slowest ones the filter's own resonances. The matrix pencil finds them:
// the signals' samples, thinned to a rate still four times their highest
// frequency, as one stacked Hankel matrix whose largest singular values
// say how many terms the signals hold; the shift between the rows of its
// leading right singular vectors has the e^(s_k dt) as its eigenvalues.
// The amplitudes of each signal are then the least-squares fit at its own
// samples (the currents are sampled half a step after the voltages).
//
// The fit is trusted only where it foresees what it did not see: the
// terms fitted to the first part of the window must give the rest of it
// within the rule's error, there must be few of them, and every one must
// decay, but for a static field the lossless box keeps, a term of zero
// frequency held as it is. A signal that is not a few resonances (noise, a pulse still
// running) is refused, never extended.
#pragma once

#include <complex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "em/signals.h"

struct ResonanceRule {
    double f_max_hz = 0;            // the highest frequency the signals hold
    double singular_tail = 1e-3;    // the rms of the singular values left out, relative
    int most_terms = 16;            // complex exponentials; a real signal's come in pairs
    double held_out_share = 0.25;   // the end of the window kept out of the check's fit
    double held_out_limit = 1e-2;   // the rms error allowed there, relative to the signals'
    std::size_t most_samples = 900; // thinned samples in the window, the latest kept
};

struct ResonanceFit {
    std::string refusal; // empty when the fit holds; else why not, in words
    double from_s = 0;   // the window, and the time the amplitudes are taken at
    double to_s = 0;
    std::vector<std::complex<double>> poles;                   // s_k, 1/s
    std::vector<std::vector<std::complex<double>>> amplitudes; // [signal][k], at from_s
    double held_out_error = 0; // rms, relative to the held-out samples' rms
    int thinning = 1;          // every how many samples the pencil took
};

// The terms of the signals after from_s up to their last sample (all
// sampled at one interval, each at its own times).
ResonanceFit fit_resonances(std::span<const Signal> signals, double from_s,
                            const ResonanceRule& rule);

// Signal i's fitted sum at t.
double fitted_value(const ResonanceFit& fit, std::size_t signal, double t_s);

// How far the fit's envelope (the sum of its terms' magnitudes) of the
// signals at their last sample lies below each signal's largest magnitude,
// in dB: the least fall of all the signals.
double fitted_fall_db(std::span<const Signal> signals, const ResonanceFit& fit);

// The signals carried on past their last sample by the fit, at their own
// interval, until the fit's envelope (the sum of its terms' magnitudes) of
// every signal has fallen fall_db below that signal's largest magnitude,
// as a run ended by its energy's fall would have them. All end at the same
// sample count. None where that takes more than most_samples samples.
std::optional<std::vector<Signal>> extended_signals(std::span<const Signal> signals,
                                                    const ResonanceFit& fit, double fall_db,
                                                    std::size_t most_samples);

// The signals up to t_s, each cut at its last sample not later.
std::vector<Signal> signals_until(std::span<const Signal> signals, double t_s);
