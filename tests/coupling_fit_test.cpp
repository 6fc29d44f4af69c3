// The coupled-resonator fit against files made by a model of the test's
// own: a chain filter of known resonator frequencies, couplings, external
// and unloaded Qs, solved as the dense coupling matrix's inverse, behind
// cables of known delays, with noise and with S12 and S22 left out as a
// one-path analyser leaves them.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "extract/coupling_fit.h"
#include "extract/measured.h"
#include "response/network.h"
#include "tests/chebyshev_prototype.h"

namespace {

using Complex = std::complex<double>;
using std::size_t;

Network design_of(double ripple_db, int n, double f0, double bw)
{
    Network d;
    d.g = chebyshev_g(ripple_db, n);
    d.f_center_mhz = f0;
    d.bandwidth_mhz = bw;
    d.qu = 2000;
    d.qe1 = d.g[0] * d.g[1];
    d.qen = d.g[static_cast<size_t>(n)] * d.g[static_cast<size_t>(n) + 1];
    return d;
}

// The filter a file is made of, in physical terms.
struct Filter {
    double f0 = 0, fbw = 0;                   // the normalization of its matrix
    std::vector<double> f_mhz;                // each resonator alone
    std::vector<double> k;                    // adjacent couplings, signed
    std::vector<std::array<double, 3>> cross; // (i, j, k) couplings beyond the chain
    double qe_in = 0, qe_out = 0, qu = 0;
    double delay_ns[2] = {0, 0};
};

struct FileMaking {
    int points = 801;
    double lower_mhz = 0, upper_mhz = 0;
    double noise_db = -400; // rms of complex noise on every value
    bool s11_s21_only = false;
    unsigned seed = 1;
};

// S = U - 2 sqrt(R) A^-1 sqrt(R) with A = (1 / (FBW Qu) + j omega) U + R - j M
// over the two ports, by a dense LU solve of the N x N matrix.
MeasuredResponse file_of(const Filter& filter, const FileMaking& making)
{
    const int n = static_cast<int>(filter.f_mhz.size());
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        const double f = filter.f_mhz[static_cast<size_t>(i)];
        m(i, i) = (f / filter.f0 - filter.f0 / f) / filter.fbw;
    }
    for (int i = 0; i + 1 < n; ++i)
        m(i, i + 1) = m(i + 1, i) = filter.k[static_cast<size_t>(i)] / filter.fbw;
    for (const auto& c : filter.cross) {
        const auto i = static_cast<int>(c[0]);
        const auto jj = static_cast<int>(c[1]);
        m(i, jj) = m(jj, i) = c[2] / filter.fbw;
    }
    const double r1 = 1 / (filter.qe_in * filter.fbw);
    const double rn = 1 / (filter.qe_out * filter.fbw);
    std::mt19937 noise_random(making.seed);
    std::normal_distribution<double> gauss(0, std::pow(10.0, making.noise_db / 20) / std::sqrt(2));
    auto noise = [&] { return Complex(gauss(noise_random), gauss(noise_random)); };
    std::mt19937 spacing_random(making.seed + 7);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    MeasuredResponse file;
    file.s11_s21_only = making.s11_s21_only;
    for (int p = 0; p < making.points; ++p) {
        // Unevenly spaced points, as a segmented sweep gives them.
        const double at = (p + (p > 0 && p + 1 < making.points ? jitter(spacing_random) : 0)) /
                          (making.points - 1);
        const double f = making.lower_mhz + (making.upper_mhz - making.lower_mhz) * at;
        const double omega = (f / filter.f0 - filter.f0 / f) / filter.fbw;
        Eigen::MatrixXcd a =
            Complex(1 / (filter.fbw * filter.qu), omega) * Eigen::MatrixXcd::Identity(n, n) -
            Complex(0, 1) * m;
        a(0, 0) += r1;
        a(n - 1, n - 1) += rn;
        const Eigen::MatrixXcd inverse = a.partialPivLu().inverse();
        const double w = 2 * std::numbers::pi * f * 1e-3; // rad/ns
        const Complex l1 = std::polar(1.0, -w * filter.delay_ns[0]);
        const Complex l2 = std::polar(1.0, -w * filter.delay_ns[1]);
        MeasuredPoint point;
        point.f_mhz = f;
        point.s11 = l1 * l1 * (1.0 - 2 * r1 * inverse(0, 0)) + noise();
        point.s21 = l1 * l2 * (2 * std::sqrt(r1 * rn) * inverse(n - 1, 0)) + noise();
        if (!making.s11_s21_only) {
            point.s12 = l1 * l2 * (2 * std::sqrt(r1 * rn) * inverse(0, n - 1)) + noise();
            point.s22 = l2 * l2 * (1.0 - 2 * rn * inverse(n - 1, n - 1)) + noise();
        }
        file.points.push_back(point);
    }
    return file;
}

// The designed filter in physical terms.
Filter filter_of(const Network& design)
{
    Filter f;
    const int n = resonators(design);
    f.f0 = design.f_center_mhz;
    f.fbw = design.bandwidth_mhz / design.f_center_mhz;
    f.f_mhz.assign(static_cast<size_t>(n), design.f_center_mhz);
    for (int i = 1; i < n; ++i)
        f.k.push_back(f.fbw / std::sqrt(design.g[static_cast<size_t>(i)] *
                                        design.g[static_cast<size_t>(i) + 1]));
    f.qe_in = design.qe1 / f.fbw;
    f.qe_out = design.qen / f.fbw;
    f.qu = design.qu;
    return f;
}

constexpr double metre_of_cable_ns = 1 / (0.7 * 0.299792458); // velocity factor 0.7

struct Case {
    int n = 0;
    double ripple_db = 0;
    double f0 = 0;
    double fbw = 0;
    Network design;
    Filter filter;
    FileMaking making;
    int s21_sign = 1;
};

// A filter far from its design: its resonators off by up to shift
// bandwidths together and each by up to spread bandwidths more, couplings
// off by up to 30 %, external Qs by up to 40 %, an unloaded Q of 300 to
// 10 000, cables of 0 to 1 m, and either coupling sign.
//
// Resonators detuned each by up to a whole bandwidth at random make modes
// that live on a few resonators inside the chain: a resonator a bandwidth
// or two from its neighbours (a lowpass detuning of 2 to 4 against
// couplings of about 0.5) passes on a fraction of its field to each, so
// that its mode's share at a port falls by that fraction per resonator
// between. It is seen through its neighbours, but faintly: in twenty such
// chains of 12 sections the weakest mode's peak in |S11|, |S21| or |S22|
// lay 35 to 140 dB below the passband (half of them more than 80 dB; by
// the eigenvectors of the chain's matrix), in twenty of 8 sections 0 to
// 64 dB below, in twenty of 4 sections less than 24 dB below. No fit recovers a mode below a file's
// noise, and one near the noise only to within it. So the tables with
// resonators detuned each by a bandwidth are of chains short enough for
// the file to show every mode (2 to 8 sections noise-free, 2 to 4 at
// -50 dB), and the longer chains are detuned together by up to a bandwidth
// and each by a quarter more.
Case random_case(std::mt19937& random, int n, bool noisy, bool s11_s21_only, double spread,
                 double shift_bw = 1)
{
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> part(0, 1);
    Case c;
    c.n = n;
    c.ripple_db = 0.01 + 0.49 * part(random);
    c.f0 = 200 + 2800 * part(random);
    c.fbw = 0.02 + 0.06 * part(random);
    c.design = design_of(c.ripple_db, n, c.f0, c.fbw * c.f0);
    c.filter = filter_of(c.design);
    const double bw = c.fbw * c.f0;
    const double shift = shift_bw * bw * unit(random);
    for (double& f : c.filter.f_mhz)
        f += shift + spread * bw * unit(random);
    const bool opposite = part(random) < 0.5; // interdigital against combline
    for (double& k : c.filter.k)
        k *= (1 + 0.3 * unit(random)) * (opposite ? -1 : 1);
    c.s21_sign = opposite && n % 2 == 0 ? -1 : 1;
    c.filter.qe_in *= 1 + 0.4 * unit(random);
    c.filter.qe_out *= 1 + 0.4 * unit(random);
    c.filter.qu = 300 * std::pow(10000.0 / 300, part(random));
    c.filter.delay_ns[0] = metre_of_cable_ns * part(random);
    c.filter.delay_ns[1] = metre_of_cable_ns * part(random);
    c.making.lower_mhz = c.f0 - 4.5 * bw;
    c.making.upper_mhz = c.f0 + 4.5 * bw;
    c.making.noise_db = noisy ? -50 : -400;
    c.making.s11_s21_only = s11_s21_only;
    c.making.seed = static_cast<unsigned>(random());
    return c;
}

// Chains of 2 to most sections, each twice: with S12 and S22 and without.
// Noise-free, the table with common detuning runs to 12 sections, among them
// an 11-section chain without S22 whose mode at port 2's end lies 46 dB
// below the passband, seen in S11 at a millionth of its share: its relaxed
// chain is drawn onto the filter only when no resonator's loss may go
// below zero; a second draw of the same table (another seed) checks that
// the fit is not one draw's.
std::vector<Case> case_table(bool noisy, double spread, int most, double shift_bw = 1,
                             unsigned seed = 0)
{
    std::mt19937 random(seed != 0 ? seed : noisy ? 27 : 2027);
    std::vector<Case> cases;
    for (int n = 2; n <= most; ++n)
        for (int repeat = 0; repeat < 2; ++repeat)
            cases.push_back(random_case(random, n, noisy, repeat == 1, spread, shift_bw));
    return cases;
}

// within: of the bandwidth, the couplings and the Qs; delay_within in ns;
// trace_within of |S21|.
void expect_recovered(const Case& c, double within, double qu_within, double delay_within,
                      double trace_within)
{
    const MeasuredResponse file = file_of(c.filter, c.making);
    const CouplingFit fit = fit_coupled_resonators(file, FitRequest{c.design});
    SCOPED_TRACE("N " + std::to_string(c.n) + ", f0 " + std::to_string(c.f0) + " MHz, FBW " +
                 std::to_string(c.fbw) + ", Qu " + std::to_string(c.filter.qu) +
                 (c.making.s11_s21_only ? ", S11 and S21 only" : ""));
    ASSERT_TRUE(fit.fits) << fit.reason;
    EXPECT_TRUE(fit.reason.empty());
    EXPECT_EQ(fit.s22_used, !c.making.s11_s21_only);
    const double bw = c.fbw * c.f0;
    ASSERT_EQ(fit.resonator_mhz.size(), c.filter.f_mhz.size());
    ASSERT_EQ(fit.k.size(), c.filter.k.size());
    for (size_t i = 0; i < c.filter.f_mhz.size(); ++i)
        EXPECT_NEAR(fit.resonator_mhz[i], c.filter.f_mhz[i], within * bw) << "resonator " << i + 1;
    for (size_t i = 0; i < c.filter.k.size(); ++i)
        EXPECT_NEAR(fit.k[i] / std::abs(c.filter.k[i]), 1, within) << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / c.filter.qe_in, 1, within);
    EXPECT_NEAR(fit.qe_output / c.filter.qe_out, 1, within);
    EXPECT_NEAR(fit.qu / c.filter.qu, 1, qu_within);
    // The cables: their delays, no phase beyond them, and S21's sign.
    for (int port = 0; port < 2; ++port) {
        EXPECT_NEAR(fit.port_delay_ns[port], c.filter.delay_ns[port], delay_within)
            << "port " << port + 1;
        // The phase at zero frequency, beyond the delay, as far as the
        // delay's own error carries it.
        EXPECT_NEAR(fit.port_phase_deg[port], 0, 400 * c.f0 * 1e-3 * delay_within)
            << "port " << port + 1;
    }
    EXPECT_EQ(fit.s21_sign, c.s21_sign);
    // The window holds the passband and lies within the sweep.
    EXPECT_GE(fit.window_lower_mhz, c.making.lower_mhz);
    EXPECT_LE(fit.window_upper_mhz, c.making.upper_mhz);
    EXPECT_LT(fit.window_lower_mhz,
              *std::min_element(c.filter.f_mhz.begin(), c.filter.f_mhz.end()));
    EXPECT_GT(fit.window_upper_mhz,
              *std::max_element(c.filter.f_mhz.begin(), c.filter.f_mhz.end()));
    EXPECT_GT(fit.points_used, 100);
    // The fitted network is the fit: its response, loaded by the ports,
    // is the file's.
    const double first = fit.window_lower_mhz;
    const double last = fit.window_upper_mhz;
    for (const MeasuredPoint& p : file.points) {
        if (p.f_mhz < first || p.f_mhz > last) continue;
        const ResponsePoint r = response_at(fit.fitted, p.f_mhz);
        EXPECT_NEAR(std::abs(r.s21), std::abs(p.s21), trace_within) << p.f_mhz << " MHz";
    }
    EXPECT_LE(fit.max_db, 3.0);
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << "N " << c.n << ", f0 " << c.f0 << " MHz, FBW " << c.fbw;
}

class NoiseFreeFile : public ::testing::TestWithParam<Case> {};

TEST_P(NoiseFreeFile, GivesTheFilterBack) { expect_recovered(GetParam(), 1e-6, 1e-6, 1e-6, 1e-6); }

INSTANTIATE_TEST_SUITE_P(ChainFilters, NoiseFreeFile,
                         ::testing::ValuesIn(case_table(false, 0.25, 12)));
INSTANTIATE_TEST_SUITE_P(ChainFiltersOtherDraw, NoiseFreeFile,
                         ::testing::ValuesIn(case_table(false, 0.25, 12, 1, 777)));
// Every resonator detuned on its own by up to a bandwidth.
INSTANTIATE_TEST_SUITE_P(DetunedApart, NoiseFreeFile,
                         ::testing::ValuesIn(case_table(false, 1, 8, 0, 2031)));

class NoisyFile : public ::testing::TestWithParam<Case> {};

TEST_P(NoisyFile, GivesTheFilterBackWithinItsNoise)
{
    expect_recovered(GetParam(), 0.01, 0.1, 0.05, 0.02);
}

INSTANTIATE_TEST_SUITE_P(ChainFilters, NoisyFile, ::testing::ValuesIn(case_table(true, 0.25, 12)));
INSTANTIATE_TEST_SUITE_P(DetunedApart, NoisyFile,
                         ::testing::ValuesIn(case_table(true, 1, 4, 0, 31)));

// Files no chain of the design's resonators describes.
struct Misfit {
    const char* what;
    int design_n;
    int file_n;
    std::vector<std::array<double, 3>> cross; // as fractions of the chain's couplings
    bool reflect_all = false;
    const char* words;
};

class FileThatDoesNotFit : public ::testing::TestWithParam<Misfit> {};

TEST_P(FileThatDoesNotFit, IsSaidInWords)
{
    const Misfit& misfit = GetParam();
    const double f0 = 1000;
    const double bw = 50;
    const Network design = design_of(0.1, misfit.design_n, f0, bw);
    Filter filter = filter_of(design_of(0.1, misfit.file_n, f0, bw));
    for (const auto& c : misfit.cross)
        filter.cross.push_back({c[0], c[1], c[2] * bw / f0});
    if (misfit.reflect_all) filter.f_mhz.assign(filter.f_mhz.size(), 3 * f0);
    filter.delay_ns[0] = 1;
    filter.delay_ns[1] = 2;
    FileMaking making;
    making.points = 401;
    making.lower_mhz = f0 - 4 * bw;
    making.upper_mhz = f0 + 4 * bw;
    making.noise_db = -50;
    const CouplingFit fit = fit_coupled_resonators(file_of(filter, making), FitRequest{design});
    EXPECT_FALSE(fit.fits);
    EXPECT_NE(fit.reason.find(misfit.words), std::string::npos) << fit.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileThatDoesNotFit,
    ::testing::Values(Misfit{"NoPassband", 5, 5, {}, true, "no passband"},
                      Misfit{"OneSectionMore", 4, 5, {}, false, "does not describe"},
                      Misfit{"OneSectionLess", 6, 5, {}, false, "does not describe"},
                      Misfit{"TwoSectionsMore", 3, 5, {}, false, "does not describe"},
                      // A quadruplet's cross coupling: two zeros beside the band.
                      Misfit{"CrossCoupled", 4, 4, {{0, 3, -0.12}}, false, "does not describe"},
                      Misfit{"Trisection", 5, 5, {{1, 3, 0.25}}, false, "does not describe"}),
    [](const ::testing::TestParamInfo<Misfit>& info) { return std::string(info.param.what); });

// A single resonator, both ports on it: the chain of one.
TEST(SingleResonator, GivesItsResonanceAndBothQs)
{
    const Network design = design_of(0.1, 1, 500, 10);
    Filter filter = filter_of(design);
    filter.f_mhz[0] = 503;
    filter.qe_in *= 1.2;
    filter.qe_out *= 0.9;
    filter.qu = 1000;
    filter.delay_ns[0] = 2;
    filter.delay_ns[1] = 3;
    FileMaking making;
    // One 0.1 dB section passes far beyond its ripple band.
    making.lower_mhz = 250;
    making.upper_mhz = 1000;
    const CouplingFit fit = fit_coupled_resonators(file_of(filter, making), FitRequest{design});
    ASSERT_TRUE(fit.fits) << fit.reason;
    ASSERT_EQ(fit.resonator_mhz.size(), 1u);
    EXPECT_NEAR(fit.resonator_mhz[0], 503, 1e-6);
    EXPECT_NEAR(fit.qe_input / filter.qe_in, 1, 1e-6);
    EXPECT_NEAR(fit.qe_output / filter.qe_out, 1, 1e-6);
    EXPECT_NEAR(fit.qu / filter.qu, 1, 1e-6);
    EXPECT_TRUE(fit.k.empty());
}

// A sweep that ends inside the passband shows no edge to fit.
TEST(FileThatDoesNotFit, EndsInsideThePassband)
{
    const Network design = design_of(0.1, 5, 1000, 50);
    FileMaking making;
    making.lower_mhz = 990;
    making.upper_mhz = 1200;
    const CouplingFit fit =
        fit_coupled_resonators(file_of(filter_of(design), making), FitRequest{design});
    EXPECT_FALSE(fit.fits);
    EXPECT_NE(fit.reason.find("inside the passband"), std::string::npos) << fit.reason;
}

// A chain whose end resonators are nodes fed through leads: a lossless
// line of lead_ohms, lead_in long, from each 50-ohm connector to the end
// resonator, cascaded as its ABCD matrix with the chain's two-port. The
// chain is the matrix above scaled so that 50 ohms at an end node loads it
// by q (the node's admittance is A / (50 q) siemens there); between its two
// end nodes it is the two-port of the inverse of A without the ports'
// terms. Seen from the node, the connector is the source admittance Ys
// through the lead, so the node is loaded by q 50 Ys: at the centre an
// external coupling of q 50 Re Ys and a detuning of -q 50 Im Ys, the
// values the fit must read back, which the filter's own are set from.
struct FedChain {
    const char* name;
    int n;
    double f0, fbw;
    std::vector<double> offset_bw; // each resonator's effective offset, in bandwidths
    double qe_off[2];              // each end's effective Qe over the design's
    double lead_ohms[2];
    double lead_in[2];
    double cable_m[2];
    bool s22;
};

struct Abcd {
    Complex a, b, c, d;
};

Abcd operator*(const Abcd& x, const Abcd& y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
            x.c * y.b + x.d * y.d};
}

constexpr double light_inch_mhz_si = 299.792458 / 0.0254;

Abcd lead_abcd(const FedChain& c, size_t end, double f_mhz)
{
    const double theta = 2 * std::numbers::pi * c.lead_in[end] * f_mhz / light_inch_mhz_si;
    const Complex j(0, 1);
    const double z = c.lead_ohms[end];
    return {std::cos(theta), j * z * std::sin(theta), j * std::sin(theta) / z, std::cos(theta)};
}

// The connector's 50 ohms through the lead, seen from the node.
Complex source_through_lead(const FedChain& c, size_t end, double f_mhz)
{
    const Abcd m = lead_abcd(c, end, f_mhz);
    return (m.c + m.a / 50.0) / (m.d + m.b / 50.0);
}

// The chain the fit must read back (its effective values at the centre)
// and the filter's own end terms that give them.
struct FedFilter {
    Network design;
    Filter effective;
    double q[2] = {0, 0}; // the chain's own at its ends, 50 ohms at the node
    double end_detuning[2] = {0, 0};
};

FedFilter fed_filter_of(const FedChain& c)
{
    FedFilter f;
    f.design = design_of(0.1, c.n, c.f0, c.fbw * c.f0);
    f.effective = filter_of(f.design);
    for (size_t i = 0; i < f.effective.f_mhz.size(); ++i)
        f.effective.f_mhz[i] += c.offset_bw.at(i) * c.fbw * c.f0;
    f.effective.qe_in *= c.qe_off[0];
    f.effective.qe_out *= c.qe_off[1];
    for (int port = 0; port < 2; ++port)
        f.effective.delay_ns[port] = metre_of_cable_ns * c.cable_m[port];
    const double qe[2] = {f.effective.qe_in, f.effective.qe_out};
    const double fe[2] = {f.effective.f_mhz.front(), f.effective.f_mhz.back()};
    for (size_t end = 0; end < 2; ++end) {
        const Complex ys = source_through_lead(c, end, c.f0);
        f.q[end] = 1 / (qe[end] * c.fbw) / (50 * ys.real());
        f.end_detuning[end] = (fe[end] / c.f0 - c.f0 / fe[end]) / c.fbw + f.q[end] * 50 * ys.imag();
    }
    return f;
}

MeasuredResponse fed_chain_file(const FedChain& c, const FedFilter& filter, int points)
{
    const Filter& e = filter.effective;
    const int n = c.n;
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        const double f = e.f_mhz[static_cast<size_t>(i)];
        m(i, i) = (f / e.f0 - e.f0 / f) / e.fbw;
    }
    m(0, 0) = filter.end_detuning[0];
    m(n - 1, n - 1) = filter.end_detuning[1];
    for (int i = 0; i + 1 < n; ++i)
        m(i, i + 1) = m(i + 1, i) = e.k[static_cast<size_t>(i)] / e.fbw;
    const double bw = c.fbw * c.f0;
    MeasuredResponse file;
    file.s11_s21_only = !c.s22;
    for (int p = 0; p < points; ++p) {
        const double f = c.f0 - 4.5 * bw + 9 * bw * p / (points - 1);
        const double omega = (f / e.f0 - e.f0 / f) / e.fbw;
        const Eigen::MatrixXcd a =
            Complex(1 / (e.fbw * e.qu), omega) * Eigen::MatrixXcd::Identity(n, n) -
            Complex(0, 1) * m;
        const Eigen::MatrixXcd inverse = a.partialPivLu().inverse();
        const Complex z11 = 50 * filter.q[0] * inverse(0, 0);
        const Complex z22 = 50 * filter.q[1] * inverse(n - 1, n - 1);
        const Complex z21 = 50 * std::sqrt(filter.q[0] * filter.q[1]) * inverse(n - 1, 0);
        const Abcd chain{z11 / z21, (z11 * z22 - z21 * z21) / z21, 1.0 / z21, z22 / z21};
        const Abcd out = lead_abcd(c, 1, f);
        const Abcd t = lead_abcd(c, 0, f) * chain * Abcd{out.d, out.b, out.c, out.a};
        const Complex delta = t.a + t.b / 50.0 + t.c * 50.0 + t.d;
        const double w = 2 * std::numbers::pi * f * 1e-3; // rad/ns
        const Complex l1 = std::polar(1.0, -w * e.delay_ns[0]);
        const Complex l2 = std::polar(1.0, -w * e.delay_ns[1]);
        MeasuredPoint point;
        point.f_mhz = f;
        point.s11 = l1 * l1 * (t.a + t.b / 50.0 - t.c * 50.0 - t.d) / delta;
        point.s21 = l1 * l2 * 2.0 / delta;
        if (c.s22) {
            point.s12 = l1 * l2 * 2.0 * (t.a * t.d - t.b * t.c) / delta;
            point.s22 = l2 * l2 * (-t.a + t.b / 50.0 - t.c * 50.0 + t.d) / delta;
        }
        file.points.push_back(point);
    }
    return file;
}

class FedChainFile : public ::testing::TestWithParam<FedChain> {};

// Leads of 150 to 200 ohms, 0.4 to 0.8 in, at 400 MHz to 2.5 GHz, behind
// cables of up to a metre: the lumped chain takes the lead alone (its node
// is no point of a rod), and there the fit's feed is exact.
const FedChain fed_chains[] = {
    {"three",
     3,
     1000,
     0.08,
     {0.1, -0.05, 0.08},
     {0.9, 1.1},
     {190, 190},
     {0.6, 0.6},
     {0.3, 0.5},
     true},
    {"five_one_path",
     5,
     2500,
     0.03,
     {0.3, -0.2, 0.1, -0.4, 0.2},
     {1.2, 0.85},
     {150, 200},
     {0.4, 0.8},
     {1, 0},
     false},
    {"eight",
     8,
     400,
     0.05,
     {0.1, 0.2, -0.1, 0, 0.15, -0.2, 0.05, 0},
     {1.1, 0.95},
     {200, 170},
     {0.8, 0.5},
     {0, 0.7},
     true},
};

TEST_P(FedChainFile, GivesTheChainAsTheNodeSeesIt)
{
    const FedChain& c = GetParam();
    const FedFilter filter = fed_filter_of(c);
    const MeasuredResponse file = fed_chain_file(c, filter, 801);
    FitRequest request{filter.design, interdigital_line(), {}};
    request.feeds =
        std::array<FitRequest::Feed, 2>{FitRequest::Feed{0, 0, c.lead_ohms[0], c.lead_in[0], 0},
                                        FitRequest::Feed{0, 0, c.lead_ohms[1], c.lead_in[1], 0}};
    const CouplingFit fit = fit_coupled_resonators(file, request);
    const Filter& e = filter.effective;
    ASSERT_TRUE(fit.fits) << fit.reason;
    ASSERT_EQ(fit.resonator_mhz.size(), e.f_mhz.size());
    const double bw = c.fbw * c.f0;
    for (size_t i = 0; i < e.f_mhz.size(); ++i)
        EXPECT_NEAR(fit.resonator_mhz[i], e.f_mhz[i], 1e-6 * bw) << "resonator " << i + 1;
    for (size_t i = 0; i < e.k.size(); ++i)
        EXPECT_NEAR(fit.k[i] / e.k[i], 1, 1e-6) << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / e.qe_in, 1, 1e-6);
    EXPECT_NEAR(fit.qe_output / e.qe_out, 1, 1e-6);
    EXPECT_NEAR(fit.qu / e.qu, 1, 1e-6);
    for (int port = 0; port < 2; ++port) {
        EXPECT_NEAR(fit.port_delay_ns[port], e.delay_ns[port], 1e-6) << "port " << port + 1;
        // The ends are nodes, S11 = 2 G Z - 1 the chain's reflection turned
        // over: a quarter turn at each port, known to a half turn.
        EXPECT_NEAR(std::abs(std::remainder(fit.port_phase_deg[port], 180)), 90, 1e-4)
            << "port " << port + 1;
    }
    // Without the feeds the same file is a worse chain.
    const CouplingFit held =
        fit_coupled_resonators(file, FitRequest{filter.design, interdigital_line(), {}});
    EXPECT_GT(held.rms_db, 0.01);
    EXPECT_GT(
        std::max(std::abs(held.qe_input / e.qe_in - 1), std::abs(held.qe_output / e.qe_out - 1)),
        1e-3);
}

INSTANTIATE_TEST_SUITE_P(Leads, FedChainFile, ::testing::ValuesIn(fed_chains),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
