/*
 * Finds the frequency at which a recorded signal rings, and supplies the line resonance and pulse
 * length that a caller sets it against. ringing_frequency_mhz windows the signal's tail, scans its
 * spectrum on an even grid, then narrows the bracket around the strongest point.
 */
#include "em/calibration.h"

#include <cmath>
#include <numbers>

#include "rods/rod_physics.h"

double line_resonance_mhz(double length_in) { return light_inch_mhz / (2 * length_in); }

double pulse_length_s(double fc_mhz) { return 9 / (std::numbers::pi * fc_mhz * 1e6); }

namespace {

Signal hann_windowed(const Signal& s, double start_s)
{
    Signal w;
    for (std::size_t i = 0; i < s.t_s.size(); ++i)
        if (s.t_s[i] >= start_s) {
            w.t_s.push_back(s.t_s[i]);
            w.value.push_back(s.value[i]);
        }
    // The weights depend on the number of samples kept, so the trimming comes first; they fall to
    // zero at both ends.
    const double n = static_cast<double>(w.t_s.size());
    for (std::size_t i = 0; i < w.value.size(); ++i)
        w.value[i] *= 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (n - 1));
    return w;
}

double magnitude_at(const Signal& s, double f_mhz) { return std::abs(spectrum_at(s, f_mhz * 1e6)); }

} // namespace

std::optional<double> ringing_frequency_mhz(const Signal& s, double start_s, double f_low_mhz,
                                            double f_high_mhz)
{
    const Signal w = hann_windowed(s, start_s);
    if (w.t_s.size() < 16) return std::nullopt;
    constexpr int grid = 400;
    const double step = (f_high_mhz - f_low_mhz) / grid;
    int best = 0;
    double best_value = -1;
    for (int i = 0; i <= grid; ++i) {
        const double v = magnitude_at(w, f_low_mhz + i * step);
        if (v > best_value) {
            best_value = v;
            best = i;
        }
    }
    // The best point's neighbours bracket the peak, clamped to the range: 800 to 1200 MHz gives 1
    // MHz steps and a bracket of at most 2 MHz.
    double a = f_low_mhz + std::max(best - 1, 0) * step;
    double b = f_low_mhz + std::min(best + 1, grid) * step;
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // Each pass keeps about 0.618 of the bracket, on the side of the larger magnitude.
    while (b - a > 1e-7 * b) {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (magnitude_at(w, c) > magnitude_at(w, d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2;
}
