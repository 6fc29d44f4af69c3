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
    ComblineCase rods; // its qe_off sets the Qs that the taps are placed for
    double lead_ohms[2];
    double lead_in[2];
    bool s22;      // the file holds S12 and S22
    double within; // the values' bound, below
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
    return {std::cos(theta), j * z0 * std::sin(theta), j * std::sin(theta) / z0, std::cos(theta)};
}

// The lead of an end at f_mhz, from the connector to the tap.
Abcd lead_abcd(const FedCase& c, size_t end, double f_mhz)
{
    if (c.lead_in[end] == 0) return {1.0, 0.0, 0.0, 1.0};
    return line_abcd(c.lead_ohms[end], 2 * pi * c.lead_in[end] * f_mhz / light_inch_mhz_si);
}

// The source's admittance at a tap: the connector's 50 ohms through the
// lead, seen from the tap's side (the lead turned round: A and D change
// places), I = C V + D I_out with I_out = V_out / 50.
Complex source_at_tap(const FedCase& c, size_t end, double f_mhz)
{
    const Abcd m = lead_abcd(c, end, f_mhz);
    return (m.c + m.a / port_ohms) / (m.d + m.b / port_ohms);
}

double rod_length_in(const Lines& l) { return l.theta0 / (2 * pi) * light_inch_mhz_si / l.f0; }

// The rods' nodal admittance matrix at f_mhz, cut at both taps (heights
// over the rod's length): the nodes plane by plane, rod by rod, the open
// ends last; tap_node the two taps' nodes.
struct RodNodes {
    Eigen::MatrixXcd a;
    Eigen::Index tap_node[2] = {0, 0};
    Eigen::Index open_ends = 0; // the first open end's node
};

RodNodes rod_nodes(const Lines& l, const double tap[2], double f_mhz, bool lossy)
{
    const auto n = static_cast<Eigen::Index>(l.y.size());
    std::vector<double> planes{tap[0], tap[1], 1.0};
    std::sort(planes.begin(), planes.end());
    planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
    const auto plane_of = [&](double at) {
        return static_cast<Eigen::Index>(std::find(planes.begin(), planes.end(), at) -
                                         planes.begin());
    };
    const auto count = static_cast<Eigen::Index>(planes.size());
    Eigen::MatrixXd y = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        y(i, i) = l.y[static_cast<size_t>(i)];
        if (i + 1 < n) y(i, i + 1) = y(i + 1, i) = -l.ym[static_cast<size_t>(i)];
    }
    const Complex j(0, 1);
    const double theta = l.theta0 * f_mhz / l.f0;
    RodNodes r;
    r.a = Eigen::MatrixXcd::Zero(count * n, count * n);
    double below = 0;
    for (Eigen::Index s = 0; s < count; ++s) {
        const double length = theta * (planes[static_cast<size_t>(s)] - below);
        below = planes[static_cast<size_t>(s)];
        const Eigen::MatrixXcd self = (-j / std::tan(length)) * y;
        const Eigen::MatrixXcd mutual = (j / std::sin(length)) * y;
        r.a.block(s * n, s * n, n, n) += self;
        if (s == 0) continue; // shorted at the wall
        r.a.block((s - 1) * n, (s - 1) * n, n, n) += self;
        r.a.block((s - 1) * n, s * n, n, n) += mutual;
        r.a.block(s * n, (s - 1) * n, n, n) += mutual;
    }
    r.open_ends = (count - 1) * n;
    const double omega = 2 * pi * f_mhz * 1e6;
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto ui = static_cast<size_t>(i);
        r.a(r.open_ends + i, r.open_ends + i) +=
            j * omega * l.c[ui] + (lossy ? l.slope[ui] / l.qu : 0.0);
    }
    r.tap_node[0] = plane_of(tap[0]) * n;
    r.tap_node[1] = plane_of(tap[1]) * n + n - 1;
    return r;
}

MeasuredResponse fed_file_of(const Lines& l, const FedCase& c, const double tap[2], double lower,
                             double upper, int points)
{
    MeasuredResponse file;
    file.s11_s21_only = !c.s22;
    for (int p = 0; p < points; ++p) {
        const double f = lower + (upper - lower) * p / (points - 1);
        const RodNodes r = rod_nodes(l, tap, f, true);
        const Eigen::MatrixXcd z = r.a.partialPivLu().inverse();
        const Eigen::Index t1 = r.tap_node[0];
        const Eigen::Index t2 = r.tap_node[1];
        const Complex z11 = z(t1, t1);
        const Complex z12 = z(t1, t2);
        const Complex z21 = z(t2, t1);
        const Complex z22 = z(t2, t2);
        const Abcd rods{z11 / z21, (z11 * z22 - z12 * z21) / z21, 1.0 / z21, z22 / z21};
        const Abcd lead2 = lead_abcd(c, 1, f);
        const Abcd m = lead_abcd(c, 0, f) * rods * Abcd{lead2.d, lead2.b, lead2.c, lead2.a};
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

// What a fit with the feeds must read back at an end: the admittance at
// the end rod's open end at the centre, the other open ends held at zero
// (the chain's resonator alone), with the source at the tap less without
// it. Its conductance there is the end's, Qe = b / G with b the rod's
// slope parameter; its susceptance is the source's share of the end
// resonator, which the fit reads as a change of the rod's loading
// capacitance: the end resonator is where the rod resonates with that
// capacitance added.
struct FedEnd {
    double qe = 0;
    double f_mhz = 0;
};

FedEnd fed_end(const Lines& l, const FedCase& c, const double tap[2], size_t end)
{
    const auto n = static_cast<Eigen::Index>(l.y.size());
    const Eigen::Index rod = end == 0 ? 0 : n - 1;
    auto at_open_end = [&](bool fed) {
        RodNodes r = rod_nodes(l, tap, l.f0, false);
        if (fed) r.a(r.tap_node[end], r.tap_node[end]) += source_at_tap(c, end, l.f0);
        const Eigen::MatrixXcd z = r.a.partialPivLu().inverse();
        const Eigen::MatrixXcd open = z.block(r.open_ends, r.open_ends, n, n).inverse();
        return open(rod, rod);
    };
    const Complex added = at_open_end(true) - at_open_end(false);
    const auto u = static_cast<size_t>(rod);
    const double y = l.y[u];
    const double omega0 = 2 * pi * l.f0 * 1e6;
    const double capacitor = l.c[u] + added.imag() / omega0;
    // omega C - Y cot(theta) rises from -infinity to infinity over
    // 0 < theta < pi.
    double lower = 1e-9;
    double upper = pi / l.theta0 - 1e-9;
    for (int step = 0; step < 200; ++step) {
        const double x = (lower + upper) / 2;
        (omega0 * x * capacitor - y / std::tan(l.theta0 * x) < 0 ? lower : upper) = x;
    }
    return {l.slope[u] / added.real(), l.f0 * (lower + upper) / 2};
}

// The taps placed for the case's Qs by the model's own ends: a tap higher
// up the rod takes a larger share of its voltage and loads it more.
std::array<double, 2> taps_of(const Lines& l, const FedCase& c)
{
    double tap[2] = {0.5, 0.5};
    for (size_t end = 0; end < 2; ++end) {
        double lower = 0.01;
        double upper = 0.99;
        for (int step = 0; step < 60; ++step) {
            tap[end] = (lower + upper) / 2;
            (fed_end(l, c, tap, end).qe > l.qe[end] ? lower : upper) = tap[end];
        }
    }
    return {tap[0], tap[1]};
}

// An end rod's impedance as the tap sees it: the inverse of the lines'
// characteristic admittance matrix, at the rod's own place.
double rod_ohms(const Lines& l, size_t end)
{
    const auto n = static_cast<Eigen::Index>(l.y.size());
    Eigen::MatrixXd y = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        y(i, i) = l.y[static_cast<size_t>(i)];
        if (i + 1 < n) y(i, i + 1) = y(i + 1, i) = -l.ym[static_cast<size_t>(i)];
    }
    const Eigen::MatrixXd z = y.inverse();
    return end == 0 ? z(0, 0) : z(n - 1, n - 1);
}

FitRequest fed_request(const Lines& l, const FedCase& c, const std::array<double, 2>& tap)
{
    FitRequest request{design_of(c.rods), combline_line(c.rods.theta0_deg), {}};
    const double length = rod_length_in(l);
    request.feeds = std::array<FitRequest::Feed, 2>{
        FitRequest::Feed{tap[0] * length, length, c.lead_ohms[0], c.lead_in[0], rod_ohms(l, 0)},
        FitRequest::Feed{tap[1] * length, length, c.lead_ohms[1], c.lead_in[1], rod_ohms(l, 1)}};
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

// Three to seven rods at 30 to 60 degrees, leads of 150 to 200 ohms and
// 0.4 to 0.8 in, each tap placed for its end's Qe (they land at 0.16 to
// 0.61 of the rod). The fit's feed is exact for an end rod alone (the tap
// in series with the rod's own impedance there, seen through its share),
// and the couplings are the lines': what is left is the lines' own link of
// the two taps, a coupling of the ports past the chain through the rods'
// sections below the taps, which falls with each rod between them (for
// the three rods at the centre 2.1e-3 of the chain's unit, complex,
// against their neighbours' 0.92). Its
// measured share of the largest difference (resonators in bandwidths,
// couplings and Qs as ratios), with the rms of the fit in dB: three rods
// 1.1e-3 and 3.6e-3 (0.14 and 0.10 dB), five at 60 degrees 1.3e-4 and, in
// the narrower band, 5.4e-6, five at 30 degrees and seven 1.3e-9 and
// 5.0e-9 (3e-7 and 1e-7 dB). With the tap's share alone (Feed::rod_ohms
// 0) the same files give 2.7 %, 2.5 %, 1.1 % (the narrower five), 0.31 %
// and 1.9 % (the seven), the five of the wider band a local minimum; held
// couplings (no feeds) 0.7 to 18 % and 0.01 to 0.5 dB, the narrower five
// a local minimum.
const FedCase fed_cases[] = {
    {"three_at_45_degrees",
     {"", 3, 45, 960, 1040, {0, 0, 0}, {1, 1}, {1, 1}, 800, 1200},
     {190, 190},
     {0.6, 0.6},
     true,
     0.003},
    {"three_detuned_one_path",
     {"", 3, 45, 960, 1040, {0.1, -0.05, 0.08}, {1.08, 1.07}, {0.92, 0.9}, 800, 1200},
     {150, 200},
     {0.4, 0.8},
     false,
     0.01},
    {"five_at_30_degrees",
     {"",
      5,
      30,
      430,
      440,
      {0.3, -0.2, 0.1, -0.4, 0.2},
      {0.85, 1.1, 1.2, 0.9},
      {1.25, 0.8},
      400,
      470},
     {180, 160},
     {0.5, 0.7},
     true,
     1e-6},
    {"five_at_60_degrees_one_path",
     {"",
      5,
      60,
      1900,
      2100,
      {-0.2, 0.1, 0.0, 0.15, -0.1},
      {1.1, 0.95, 1.05, 0.9},
      {0.9, 1.1},
      1500,
      2500},
     {170, 190},
     {0.6, 0.45},
     false,
     5e-4},
    {"five_narrower_at_60_degrees_one_path",
     {"",
      5,
      60,
      1950,
      2050,
      {-0.2, 0.1, 0.0, 0.15, -0.1},
      {1.1, 0.95, 1.05, 0.9},
      {0.9, 1.1},
      1700,
      2300},
     {170, 190},
     {0.6, 0.45},
     false,
     2e-5},
    {"seven_at_40_degrees",
     {"", 7, 40, 1150, 1250, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {1, 1}, 1000, 1400},
     {200, 150},
     {0.8, 0.5},
     true,
     1e-6},
};

TEST_P(FedComblineFit, ReadsBackTheLinesThroughTheFeeds)
{
    const FedCase& c = GetParam();
    const Lines l = lines_of(c.rods);
    const std::array<double, 2> tap = taps_of(l, c);
    const MeasuredResponse file =
        fed_file_of(l, c, tap.data(), c.rods.sweep_lower, c.rods.sweep_upper, 1201);
    std::vector<double> f_mhz = l.f_mhz;
    const FedEnd input = fed_end(l, c, tap.data(), 0);
    const FedEnd output = fed_end(l, c, tap.data(), 1);
    f_mhz.front() = input.f_mhz;
    f_mhz.back() = output.f_mhz;
    const double qe[2] = {input.qe, output.qe};
    const CouplingFit fit = fit_coupled_resonators(file, fed_request(l, c, tap));
    SCOPED_TRACE("taps at " + std::to_string(tap[0]) + " and " + std::to_string(tap[1]) +
                 " of the rod");
    ASSERT_TRUE(fit.fits) << fit.reason;
    EXPECT_EQ(fit.model, FitModel::as_built);
    EXPECT_EQ(fit.s22_used, c.s22);
    ASSERT_EQ(fit.resonator_mhz.size(), f_mhz.size());
    for (size_t i = 0; i < f_mhz.size(); ++i)
        EXPECT_NEAR((fit.resonator_mhz[i] - f_mhz[i]) / l.bw, 0, c.within) << "rod " << i + 1;
    for (size_t i = 0; i < l.k.size(); ++i)
        EXPECT_NEAR(fit.k[i] / l.k[i], 1, c.within) << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / qe[0], 1, c.within);
    EXPECT_NEAR(fit.qe_output / qe[1], 1, c.within);
    EXPECT_NEAR(fit.qu / l.qu, 1, 100 * c.within);
    for (int port = 0; port < 2; ++port) {
        // The leads' delay is the feeds', none left to the ports, and no
        // phase either, known to a half turn: the rods' open ends are
        // nodes (S11 = 2 G Z - 1), as the fit takes a tapped port.
        EXPECT_NEAR(fit.port_delay_ns[port], 0, 10 * c.within) << "port " << port + 1;
        EXPECT_NEAR(std::remainder(fit.port_phase_deg[port], 180), 0,
                    std::max(0.01, 1000 * c.within))
            << "port " << port + 1;
    }
    // The same file fitted as if its ends' couplings held over the window:
    // the feeds are what the fit needed.
    const CouplingFit held = fit_coupled_resonators(
        file, FitRequest{design_of(c.rods), combline_line(c.rods.theta0_deg), {}});
    EXPECT_GT(held.rms_db, 3 * fit.rms_db + 0.005);
    const double fed_worst = largest_difference(fit, l, f_mhz, qe);
    const double held_worst = largest_difference(held, l, f_mhz, qe);
    EXPECT_GT(held_worst, std::max(0.005, 10 * fed_worst));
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
    const FedCase c{"", rods, {0, 0}, {0, 0}, false, 0};
    const double tap[2] = {1, 1};
    const MeasuredResponse fed = fed_file_of(l, c, tap, 900, 1100, 21);
    const MeasuredResponse open = file_of(l, 900, 1100, 21);
    for (size_t p = 0; p < fed.points.size(); ++p) {
        EXPECT_NEAR(std::abs(fed.points[p].s11 - open.points[p].s11), 0, 1e-12);
        EXPECT_NEAR(std::abs(fed.points[p].s21 - open.points[p].s21), 0, 1e-12);
    }
}

} // namespace
