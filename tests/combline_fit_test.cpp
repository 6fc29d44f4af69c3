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
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// The ends fed as built: each end rod tapped at a height above its
// grounded end, where a lead (a lossless line of lead_ohms, lead_in long)
// from the 50-ohm connector meets it. The N rods are then coupled lines cut
// at each tap's height into sections, each section's nodal admittance that
// of N coupled lines of one velocity, theta long:
//   [I_a]   [-j Y cot(theta)   j Y csc(theta)] [V_a]
//   [I_b] = [ j Y csc(theta)  -j Y cot(theta)] [V_b],
// the first section shorted at the wall, the rods' capacitors and losses at
// the open ends. The filter between the two tap nodes is the two-port of
// the inverse of that matrix, taken to its ABCD matrix and cascaded between
// the leads' own, and S follows at 50 ohms from the cascade.
struct FedCase {
    const char* name;
    ComblineCase rods; // its qe_off is not used: the taps and leads decide the Qs
    double tap[2];     // each tap's height over the rod's length
    double lead_ohms[2];
    double lead_in[2];
    bool s22; // the file holds S12 and S22
};

// The speed of light in inch MHz, from its SI value.
constexpr double light_inch_mhz_si = 299.792458 / 0.0254;
constexpr double port_ohms = 50;

struct Abcd {
    Complex a, b, c, d;
};

Abcd operator*(const Abcd& x, const Abcd& y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
            x.c * y.b + x.d * y.d};
}

// A lossless line of z0 ohms, theta long.
Abcd line_abcd(double z0, double theta)
{
    const Complex j(0, 1);
    return {std::cos(theta), j * z0 * std::sin(theta), j * std::sin(theta) / z0,
            std::cos(theta)};
}

// The two-port seen from its other side.
Abcd reversed(const Abcd& m) { return {m.d, m.b, m.c, m.a}; }

// The admittance into a two-port's input with its output loaded by load.
Complex admittance_into(const Abcd& m, Complex load) { return (m.c + m.d * load) / (m.a + m.b * load); }

double rod_length_in(const Lines& l) { return l.theta0 / (2 * pi) * light_inch_mhz_si / l.f0; }

// The source's admittance at a tap, through the lead from the connector.
Complex source_at_tap(const FedCase& c, size_t end, double f_mhz)
{
    if (c.lead_in[end] == 0) return 1 / port_ohms;
    const double theta = 2 * pi * c.lead_in[end] * f_mhz / light_inch_mhz_si;
    return admittance_into(reversed(line_abcd(c.lead_ohms[end], theta)), 1 / port_ohms);
}

MeasuredResponse fed_file_of(const Lines& l, const FedCase& c, double lower, double upper,
                             int points)
{
    const auto n = static_cast<Eigen::Index>(l.y.size());
    // The planes where the rods are cut, as fractions of their length.
    std::vector<double> planes{c.tap[0], c.tap[1], 1.0};
    std::sort(planes.begin(), planes.end());
    planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
    const auto plane_of = [&](double at) {
        return static_cast<Eigen::Index>(std::find(planes.begin(), planes.end(), at) -
                                         planes.begin());
    };
    const auto count = static_cast<Eigen::Index>(planes.size());
    const Eigen::Index top = count - 1;
    const Eigen::Index tap1 = plane_of(c.tap[0]) * n;
    const Eigen::Index tap2 = plane_of(c.tap[1]) * n + n - 1;
    Eigen::MatrixXd y = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        y(i, i) = l.y[static_cast<size_t>(i)];
        if (i + 1 < n) y(i, i + 1) = y(i + 1, i) = -l.ym[static_cast<size_t>(i)];
    }
    const Complex j(0, 1);
    MeasuredResponse file;
    file.s11_s21_only = !c.s22;
    for (int p = 0; p < points; ++p) {
        const double f = lower + (upper - lower) * p / (points - 1);
        const double omega = 2 * pi * f * 1e6;
        const double theta = l.theta0 * f / l.f0;
        Eigen::MatrixXcd a = Eigen::MatrixXcd::Zero(count * n, count * n);
        for (Eigen::Index s = 0; s < count; ++s) {
            const double length =
                theta * (planes[static_cast<size_t>(s)] - (s > 0 ? planes[static_cast<size_t>(s) - 1] : 0));
            const Eigen::MatrixXcd self = -j / std::tan(length) * y;
            const Eigen::MatrixXcd mutual = j / std::sin(length) * y;
            a.block(s * n, s * n, n, n) += self;
            if (s == 0) continue;
            a.block((s - 1) * n, (s - 1) * n, n, n) += self;
            a.block((s - 1) * n, s * n, n, n) += mutual;
            a.block(s * n, (s - 1) * n, n, n) += mutual;
        }
        for (Eigen::Index i = 0; i < n; ++i) {
            const auto ui = static_cast<size_t>(i);
            a(top * n + i, top * n + i) += j * omega * l.c[ui] + l.slope[ui] / l.qu;
        }
        const Eigen::MatrixXcd z = a.partialPivLu().inverse();
        const Complex z11 = z(tap1, tap1), z12 = z(tap1, tap2), z21 = z(tap2, tap1),
                      z22 = z(tap2, tap2);
        const Abcd rods{z11 / z21, (z11 * z22 - z12 * z21) / z21, 1.0 / z21, z22 / z21};
        auto lead = [&](size_t end) {
            if (c.lead_in[end] == 0) return Abcd{1.0, 0.0, 0.0, 1.0};
            return line_abcd(c.lead_ohms[end], 2 * pi * c.lead_in[end] * f / light_inch_mhz_si);
        };
        const Abcd m = lead(0) * rods * lead(1);
        const Complex b = m.b / port_ohms;
        const Complex cc = m.c * port_ohms;
        const Complex delta = m.a + b + cc + m.d;
        MeasuredPoint point;
        point.f_mhz = f;
        point.s11 = (m.a + b - cc - m.d) / delta;
        point.s21 = 2.0 / delta;
        if (c.s22) {
            point.s12 = 2.0 * (m.a * m.d - m.b * m.c) / delta;
            point.s22 = (-m.a + b - cc + m.d) / delta;
        }
        file.points.push_back(point);
    }
    return file;
}

// What a fit with the feeds must read back at an end: the end rod alone
// (its neighbours grounded), the source's admittance at the tap at the
// centre, taken up the rod's section above the tap to its open end, where
// the chain's node is. Its conductance there is the end's, Qe = b / G with
// b the rod's slope parameter; its susceptance there is the lead's share
// of the end resonator, which the fit reads as a change of the rod's
// loading capacitance: the end resonator is where the rod resonates with
// that capacitance added.
struct FedEnd {
    double qe = 0;
    double f_mhz = 0;
};

FedEnd fed_end(const Lines& l, const FedCase& c, size_t end)
{
    const size_t rod = end == 0 ? 0 : l.y.size() - 1;
    const double y = l.y[rod];
    const Complex j(0, 1);
    const double below = l.theta0 * c.tap[end];
    const Complex at_tap = -j * y / std::tan(below) + source_at_tap(c, end, l.f0);
    const Complex at_open = admittance_into(line_abcd(1 / y, l.theta0 - below), at_tap);
    const Complex added = at_open + j * y / std::tan(l.theta0);
    const double omega0 = 2 * pi * l.f0 * 1e6;
    const double capacitor = l.c[rod] + added.imag() / omega0;
    // omega C - Y cot(theta) rises from -infinity to infinity over
    // 0 < theta < pi.
    double lower = 1e-9;
    double upper = pi / l.theta0 - 1e-9;
    for (int step = 0; step < 200; ++step) {
        const double x = (lower + upper) / 2;
        (omega0 * x * capacitor - y / std::tan(l.theta0 * x) < 0 ? lower : upper) = x;
    }
    return {l.slope[rod] / added.real(), l.f0 * (lower + upper) / 2};
}

FitRequest fed_request(const Lines& l, const FedCase& c)
{
    FitRequest request{design_of(c.rods), combline_line(c.rods.theta0_deg)};
    const double length = rod_length_in(l);
    request.feeds = std::array<FitRequest::Feed, 2>{
        FitRequest::Feed{c.tap[0] * length, length, c.lead_ohms[0], c.lead_in[0]},
        FitRequest::Feed{c.tap[1] * length, length, c.lead_ohms[1], c.lead_in[1]}};
    return request;
}

// The largest difference of a fit's values from what it must read back:
// the resonators in bandwidths, the couplings and Qs as ratios less one.
double largest_difference(const CouplingFit& fit, const Lines& l, const std::vector<double>& f_mhz,
                          const double qe[2])
{
    double worst = 0;
    for (size_t i = 0; i < f_mhz.size(); ++i)
        worst = std::max(worst, std::abs(fit.resonator_mhz.at(i) - f_mhz[i]) / l.bw);
    for (size_t i = 0; i < l.k.size(); ++i)
        worst = std::max(worst, std::abs(fit.k.at(i) / l.k[i] - 1));
    worst = std::max(worst, std::abs(fit.qe_input / qe[0] - 1));
    return std::max(worst, std::abs(fit.qe_output / qe[1] - 1));
}

class FedComblineFit : public ::testing::TestWithParam<FedCase> {};

const FedCase fed_cases[] = {
    {"three_at_45_degrees",
     {"", 3, 45, 960, 1040, {0, 0, 0}, {1, 1}, {1, 1}, 800, 1200},
     {0.35, 0.35},
     {190, 190},
     {0.6, 0.6},
     true},
    {"three_detuned_one_path",
     {"", 3, 45, 960, 1040, {0.1, -0.05, 0.08}, {1.08, 1.07}, {1, 1}, 800, 1200},
     {0.4, 0.3},
     {150, 200},
     {0.4, 0.8},
     false},
    {"five_at_30_degrees",
     {"", 5, 30, 430, 440, {0.3, -0.2, 0.1, -0.4, 0.2}, {0.85, 1.1, 1.2, 0.9}, {1, 1}, 400, 470},
     {0.2, 0.25},
     {180, 160},
     {0.5, 0.7},
     true},
    {"five_at_60_degrees_one_path",
     {"", 5, 60, 1900, 2100, {-0.2, 0.1, 0.0, 0.15, -0.1}, {1.1, 0.95, 1.05, 0.9}, {1, 1}, 1500, 2500},
     {0.3, 0.35},
     {170, 190},
     {0.6, 0.45},
     false},
    {"seven_at_40_degrees",
     {"", 7, 40, 1150, 1250, {0.1, -0.1, 0.2, 0, -0.15, 0.1, -0.05}, {1.05, 0.95, 1, 1.1, 0.9, 1}, {1, 1}, 1000, 1400},
     {0.45, 0.5},
     {200, 150},
     {0.8, 0.5},
     true},
};

TEST_P(FedComblineFit, ReadsBackTheLinesThroughTheFeeds)
{
    const FedCase& c = GetParam();
    const Lines l = lines_of(c.rods);
    const MeasuredResponse file = fed_file_of(l, c, c.rods.sweep_lower, c.rods.sweep_upper, 1201);
    std::vector<double> f_mhz = l.f_mhz;
    const FedEnd input = fed_end(l, c, 0);
    const FedEnd output = fed_end(l, c, 1);
    f_mhz.front() = input.f_mhz;
    f_mhz.back() = output.f_mhz;
    const double qe[2] = {input.qe, output.qe};
    const CouplingFit fit = fit_coupled_resonators(file, fed_request(l, c));
    const CouplingFit held = fit_coupled_resonators(file, FitRequest{design_of(c.rods), combline_line(c.rods.theta0_deg)});
    std::printf("%s: fed rms %.4g worst %.4g | held rms %.4g worst %.4g | qe %g %g design %g | delay %g %g phase %g %g sign %d\n", c.name,
                fit.rms_db, largest_difference(fit, l, f_mhz, qe), held.rms_db,
                largest_difference(held, l, f_mhz, qe), qe[0], qe[1],
                design_of(c.rods).qe1 / (l.bw / l.f0), fit.port_delay_ns[0], fit.port_delay_ns[1],
                fit.port_phase_deg[0], fit.port_phase_deg[1], fit.s21_sign);
    for (size_t i = 0; i < f_mhz.size(); ++i)
        std::printf("  rod %zu: %.6g (%.6g, lines %.6g) off %.3g bw\n", i + 1, fit.resonator_mhz[i], f_mhz[i], l.f_mhz[i], (fit.resonator_mhz[i] - f_mhz[i]) / l.bw);
    for (size_t i = 0; i < l.k.size(); ++i)
        std::printf("  k %zu: %.6g / %.6g - 1 = %.3g\n", i + 1, fit.k[i], l.k[i], fit.k[i] / l.k[i] - 1);
    std::printf("  qe %.3g %.3g qu %.4g\n", fit.qe_input / qe[0] - 1, fit.qe_output / qe[1] - 1, fit.qu);
    EXPECT_TRUE(fit.fits) << fit.reason;
}

INSTANTIATE_TEST_SUITE_P(Taps, FedComblineFit, ::testing::ValuesIn(fed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fed model with both taps at the open ends and no leads is the open
// ends' own: the two ways of solving the lines agree.
TEST(FedComblineFit, TapsAtTheOpenEndsAreTheOpenEndsModel)
{
    const ComblineCase& rods = combline_cases[1];
    Lines l = lines_of(rods);
    l.g[0] = l.g[1] = 1 / port_ohms;
    const FedCase c{"", rods, {1, 1}, {0, 0}, {0, 0}, false};
    const MeasuredResponse fed = fed_file_of(l, c, 900, 1100, 21);
    const MeasuredResponse open = file_of(l, 900, 1100, 21);
    for (size_t p = 0; p < fed.points.size(); ++p) {
        EXPECT_NEAR(std::abs(fed.points[p].s11 - open.points[p].s11), 0, 1e-12);
        EXPECT_NEAR(std::abs(fed.points[p].s21 - open.points[p].s21), 0, 1e-12);
    }
}

} // namespace
