// The fit of combline rods against files made by a model of the test's
// own: coupled lines shorted at one wall, each loaded at its open end by a
// capacitor, solved as the nodal admittance matrix of the open ends. N
// round rods between the planes are N coupled TEM lines of one velocity:
// with Y the matrix of their characteristic admittances (each rod's own on
// the diagonal, minus each pair's mutual one beside it), shorted at z = 0
// and theta long, the admittance seen at the open ends is -j Y cot(theta),
// to which each rod's capacitor adds j omega C and its loss a conductance.
// The ports are conductances at the end rods' open ends.
//
// The known values the fit must read back are those of the lines: a rod's
// own resonance, where omega C = Y(i, i) cot(theta) with its neighbours
// held at zero; a pair's coupling at the centre, k = Ym cot(theta0) /
// sqrt(b_i b_j) with b the slope parameter (omega0 / 2) dB/domega of the
// rod tuned to the centre; each end's Qe = b / G at the centre.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "extract/coupling_fit.h"
#include "extract/measured.h"
#include "response/network.h"
#include "rods/rod_physics.h"
#include "tests/chebyshev_prototype.h"

namespace {

using Complex = std::complex<double>;
using std::size_t;
constexpr double pi = std::numbers::pi;
struct ComblineCase {
    const char* name;
    int n;
    double theta0_deg;
    double f_lower, f_upper;          // the design's band, MHz
    std::vector<double> offset_bw;    // each rod's resonance off the centre, in bandwidths
    std::vector<double> coupling_off; // each pair's coupling over the design's
    double qe_off[2];                 // each end's Qe over the design's
    double sweep_lower, sweep_upper;  // MHz
};

struct Lines {
    double f0 = 0, bw = 0, theta0 = 0;
    std::vector<double> y;     // each rod's own characteristic admittance, S
    std::vector<double> ym;    // each pair's mutual one
    std::vector<double> c;     // each rod's capacitor, F
    std::vector<double> slope; // each rod's slope parameter tuned to the centre
    double g[2] = {0, 0};      // the ports' conductances
    double qu = 3000;
    // What the fit must read back.
    std::vector<double> f_mhz, k;
    double qe[2] = {0, 0};
};

Network design_of(const ComblineCase& c)
{
    Network d;
    d.g = chebyshev_g(0.1, c.n);
    d.f_center_mhz = std::sqrt(c.f_lower * c.f_upper);
    d.bandwidth_mhz = c.f_upper - c.f_lower;
    d.qu = 3000;
    d.qe1 = d.g[0] * d.g[1];
    d.qen = d.g[static_cast<size_t>(c.n)] * d.g[static_cast<size_t>(c.n) + 1];
    return d;
}

// The lines that are the case's filter: rods of some 70 ohms, the end
// rods' a little lower (their wall), each capacitor the one that
// resonates its rod at the case's frequency.
Lines lines_of(const ComblineCase& c)
{
    const Network d = design_of(c);
    Lines l;
    l.f0 = d.f_center_mhz;
    l.bw = d.bandwidth_mhz;
    l.theta0 = c.theta0_deg * pi / 180;
    const double fbw = l.bw / l.f0;
    const double omega0 = 2 * pi * l.f0 * 1e6;
    const auto n = static_cast<size_t>(c.n);
    const double cot0 = 1 / std::tan(l.theta0);
    const double csc0 = 1 / std::sin(l.theta0);
    for (size_t i = 0; i < n; ++i) {
        const double z0 = (i == 0 || i + 1 == n) ? 66.0 : 71.0 + 1.5 * static_cast<double>(i);
        l.y.push_back(1 / z0);
        l.slope.push_back(l.y[i] / 2 * (cot0 + l.theta0 * csc0 * csc0));
        const double f = l.f0 + c.offset_bw.at(i) * l.bw;
        const double x = f / l.f0;
        l.c.push_back(l.y[i] / std::tan(l.theta0 * x) / (omega0 * x));
        l.f_mhz.push_back(f);
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const double k = c.coupling_off.at(i) * fbw / std::sqrt(d.g[i + 1] * d.g[i + 2]);
        l.k.push_back(k);
        l.ym.push_back(k * std::sqrt(l.slope[i] * l.slope[i + 1]) / cot0);
    }
    l.qe[0] = c.qe_off[0] * d.qe1 / fbw;
    l.qe[1] = c.qe_off[1] * d.qen / fbw;
    l.g[0] = l.slope.front() / l.qe[0];
    l.g[1] = l.slope.back() / l.qe[1];
    return l;
}

// The open ends' nodal admittance matrix, the ports' conductances with
// it, inverted: S11 = 2 G1 Z(1, 1) - 1, S21 = 2 sqrt(G1 GN) Z(N, 1).
MeasuredResponse file_of(const Lines& l, double lower, double upper, int points)
{
    const auto n = static_cast<Eigen::Index>(l.y.size());
    MeasuredResponse file;
    file.s11_s21_only = true;
    const Complex j(0, 1);
    for (int p = 0; p < points; ++p) {
        const double f = lower + (upper - lower) * p / (points - 1);
        const double omega = 2 * pi * f * 1e6;
        const double cot = 1 / std::tan(l.theta0 * f / l.f0);
        Eigen::MatrixXcd a = Eigen::MatrixXcd::Zero(n, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const auto ui = static_cast<size_t>(i);
            a(i, i) = -j * l.y[ui] * cot + j * omega * l.c[ui] + l.slope[ui] / l.qu;
            if (i + 1 < n) a(i, i + 1) = a(i + 1, i) = j * l.ym[ui] * cot;
        }
        a(0, 0) += l.g[0];
        a(n - 1, n - 1) += l.g[1];
        const Eigen::MatrixXcd z = a.partialPivLu().inverse();
        MeasuredPoint m;
        m.f_mhz = f;
        m.s11 = 2 * l.g[0] * z(0, 0) - 1.0;
        m.s21 = 2 * std::sqrt(l.g[0] * l.g[1]) * z(n - 1, 0);
        file.points.push_back(m);
    }
    return file;
}

class ComblineFit : public ::testing::TestWithParam<ComblineCase> {};

// Rods detuned by up to half a bandwidth, couplings off by up to 20 %,
// external Qs by up to 25 %, at 30 and 45 degrees, and at 60 degrees
// (where the rods' dispersion is the strongest) by a fifth of a bandwidth:
// every value read back.
const ComblineCase combline_cases[] = {
    {"example_as_designed", 3, 45, 960, 1040, {0, 0, 0}, {1, 1}, {1, 1}, 800, 1200},
    {"example_detuned", 3, 45, 960, 1040, {0.1, -0.05, 0.08}, {1.08, 1.07}, {0.92, 0.9}, 800, 1200},
    {"five_at_30_degrees",
     5,
     30,
     430,
     440,
     {0.3, -0.2, 0.1, -0.4, 0.2},
     {0.85, 1.1, 1.2, 0.9},
     {1.25, 0.8},
     400,
     470},
    {"four_detuned_at_45_degrees",
     4,
     45,
     1900,
     2100,
     {-0.5, 0.25, 0.0, 0.3},
     {1.15, 0.9, 1.05},
     {0.85, 1.1},
     1500,
     2500},
    {"four_at_60_degrees",
     4,
     60,
     1900,
     2100,
     {-0.2, 0.1, 0.0, 0.15},
     {1.1, 0.95, 1.05},
     {0.9, 1.1},
     1500,
     2500},
};

TEST_P(ComblineFit, ReadsBackTheLines)
{
    const ComblineCase& c = GetParam();
    const Lines l = lines_of(c);
    FitRequest request{design_of(c), combline_line(c.theta0_deg)};
    const CouplingFit fit =
        fit_coupled_resonators(file_of(l, c.sweep_lower, c.sweep_upper, 1201), request);
    EXPECT_TRUE(fit.fits) << fit.reason;
    EXPECT_LT(fit.rms_db, 0.01);
    ASSERT_EQ(fit.resonator_mhz.size(), l.f_mhz.size());
    for (size_t i = 0; i < l.f_mhz.size(); ++i)
        EXPECT_NEAR((fit.resonator_mhz[i] - l.f_mhz[i]) / l.bw, 0, 0.01) << "rod " << i + 1;
    for (size_t i = 0; i < l.k.size(); ++i)
        EXPECT_NEAR(fit.k[i] / l.k[i], 1, 0.01) << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / l.qe[0], 1, 0.01);
    EXPECT_NEAR(fit.qe_output / l.qe[1], 1, 0.01);
    EXPECT_NEAR(fit.qu / l.qu, 1, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Lines, ComblineFit, ::testing::ValuesIn(combline_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lumped chain does not describe the same lines: the dispersion of the
// rods is what the combline model adds.
TEST(ComblineFit, TheLumpedChainMissesTheLines)
{
    const ComblineCase& c = combline_cases[1];
    const CouplingFit fit =
        fit_coupled_resonators(file_of(lines_of(c), c.sweep_lower, c.sweep_upper, 1201),
                               FitRequest{design_of(c), interdigital_line()});
    EXPECT_GT(fit.rms_db, 0.3);
}

} // namespace
