// The extraction's time: a 12-section filter off its design, 1601 points
// over four bandwidths either side, written as a Touchstone file for the
// rational fit that scripts/bench runs beside it, then fitted here.
// Usage: zobran_extract_bench FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "extract/coupling_fit.h"
#include "response/network.h"

namespace {

// Chebyshev lowpass elements of a 0.1 dB ripple.
std::vector<double> chebyshev_g(int n)
{
    // For 0.1 dB, beta is ln coth(0.1 / 17.37), about 5.157, and with n = 12 gamma is sinh(5.157 /
    // 24), about 0.217.
    const double beta = std::log(1 / std::tanh(0.1 / 17.37));
    const double gamma = std::sinh(beta / (2 * n));
    // Filling with 1.0 also sets g[0], the source end, which nothing below writes; g[1] to g[n]
    // are the elements and g[n + 1] the load.
    std::vector<double> g(static_cast<std::size_t>(n) + 2, 1.0);
    auto a = [&](int k) { return std::sin((2 * k - 1) * std::numbers::pi / (2 * n)); };
    auto b = [&](int k) {
        const double s = std::sin(k * std::numbers::pi / n);
        return gamma * gamma + s * s;
    };
    g[1] = 2 * a(1) / gamma;
    // Must run upwards, since each element divides by the one before it.
    for (int k = 2; k <= n; ++k)
        g[static_cast<std::size_t>(k)] =
            4 * a(k - 1) * a(k) / (b(k - 1) * g[static_cast<std::size_t>(k) - 1]);
    const double c = 1 / std::tanh(beta / 4);
    // An even order needs an unequal load: for n = 12, coth(1.289) squared is about 1.355.
    g[static_cast<std::size_t>(n) + 1] = n % 2 == 1 ? 1 : c * c;
    return g;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zobran_extract_bench FILE [RUNS]\n");
        return 2;
    }
    // Text that is not a number reads as 0 and becomes one run, so the median below always has a
    // time to take.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr int n = 12;
    Network design;
    design.g = chebyshev_g(n);
    design.f_center_mhz = 1000;
    design.bandwidth_mhz = 50;
    design.qu = 2000;
    design.qe1 = design.g[0] * design.g[1];
    design.qen = design.g[n] * design.g[n + 1];
    // The filter as built: resonators a tenth of a bandwidth off, couplings
    // 10 % and external Qs 20 % off, half a metre of cable at each port.
    Network built = design;
    // The fixed seed repeats the same errors on each run; adding or reordering draws below changes
    // the filter being fitted.
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < n; ++i)
        built.detuning.push_back(0.2 * unit(random));
    for (int i = 1; i < n; ++i)
        built.coupling_ratio.push_back(1 + 0.1 * unit(random));
    built.qe1 *= 1 + 0.2 * unit(random);
    built.qen *= 1 + 0.2 * unit(random);
    const double delay_ns = 2.4;
    MeasuredResponse file;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "! 12 sections, 0.1 dB, 975-1025 MHz, as built\n# MHz S RI R 50\n");
    for (int p = 0; p < 1601; ++p) {
        const double f = 800 + 400.0 * p / 1600;
        const ResponsePoint r = response_at(built, f);
        // MHz times 1e-3 times ns gives cycles: 2.4 turns at 1000 MHz for one cable. Reflections
        // cross one port's cable twice and transmission crosses both once, so every parameter
        // takes l squared.
        const std::complex<double> l = std::polar(1.0, -2 * std::numbers::pi * f * 1e-3 * delay_ns);
        MeasuredPoint m;
        m.f_mhz = f;
        m.s11 = l * l * r.s11;
        m.s21 = l * l * r.s21;
        m.s12 = m.s21;
        m.s22 = l * l * r.s22;
        file.points.push_back(m);
        // Touchstone orders a two-port as S11, S21, S12, S22.
        std::fprintf(out, "%.6f %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g\n", f,
                     m.s11.real(), m.s11.imag(), m.s21.real(), m.s21.imag(), m.s12.real(),
                     m.s12.imag(), m.s22.real(), m.s22.imag());
    }
    // Closed before the timing starts, so no file output is counted.
    std::fclose(out);
    std::vector<double> ms;
    CouplingFit fit;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The fit is given the ideal design, not the detuned filter behind the points.
        fit = fit_coupled_resonators(file, FitRequest{design});
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // With an even number of runs the median printed is the upper middle one, ms[2] of four.
    std::sort(ms.begin(), ms.end());
    std::printf("coupling-matrix extraction, 12 sections, 1601 points: %8.1f ms"
                " (median of %d; %s, %d points used, max %.2g dB)\n",
                ms[ms.size() / 2], runs, fit.fits ? "fits" : "does not fit", fit.points_used,
                fit.max_db);
    return fit.fits ? 0 : 1;
}
