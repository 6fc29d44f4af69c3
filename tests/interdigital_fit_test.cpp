// The fit of interdigital rods as built (FitRequest's feeds) against files
// made by a model of the test's own: N round rods between the planes as
// one homogeneous multiconductor TEM line l long, every mode at the speed
// of light, with Yc the matrix of its characteristic admittances. A
// section L long is the 2N-port
//     I_near = Yc (-j cot(beta L) V_near + j csc(beta L) V_far)
//     I_far  = Yc ( j csc(beta L) V_near - j cot(beta L) V_far),
// rod i grounded at the near end (z = 0) for even i and at the far end
// (z = l) for odd i, open at the other. The end rods are tapped h above
// their grounded end: the line is cut into sections at the taps' planes and
// solved by nodal analysis, every conductor's voltage at every plane a node
// (the grounded ends removed). Each tap is fed from a 50 ohm connector by
// a lead, a lossless line of its own impedance and length, as its ABCD
// matrix; cables of known delays lie outside the connectors. A rod made
// longer than the array carries the extra length at its open end as a
// line of its own admittance, Yc(i, i); a tuning screw is a capacitor
// there. Each rod's loss is a conductance at its open end.
//
// Yc is full: each rod's own admittance (some 70 ohms) on the diagonal,
// each neighbour's mutual one beside it (-(pi / 4) k of the rods' own, a
// few per cent), and the rods two and three apart coupled by 5 % and
// 0.25 % of that, as the field of a real array reaches past the next rod.
// The fit's model keeps the neighbours' couplings alone and carries the
// source's conductance to the open end by the tap's share of the unloaded
// rod's voltage, so it cannot be exact; what it must do is follow the file
// far more closely than the lumped chain does and read back the values the
// test's model gives at the centre:
//  - each rod's own resonance: where the susceptance at its open end, the
//    other rods' open ends held at zero, vanishes (the end rods with their
//    sources through the leads);
//  - each pair's coupling, Im Y(i, i+1) / sqrt(b_i b_i+1) of the open ends'
//    admittance matrix at the centre, b each rod's slope parameter (f / 2)
//    dB/df there, numerically, the end rods without their sources;
//  - each end's external Q: f / (2 Im f) of the natural frequency of the
//    end rod with its source through the lead and tap, the other rods'
//    open ends held at zero, which holds to every order in the loading.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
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
constexpr Complex j(0, 1);
// The speed of light, inches times MHz.
constexpr double light = 299.792458 / 0.0254;
constexpr double source_ohms = 50;

struct Lead {
    double ohms = 0, length_in = 0;
};

// A lead's inductive susceptance at the tap raises the end rod's
// resonance (by 0.8 of a bandwidth in the 3-rod filter below); a builder
// brings it back by a longer rod or a tuning screw at its open end.
enum class Ends { untuned, lengthened, screws };

struct InterdigitalCase {
    const char* name;
    int n;
    double ripple_db;
    double f_lower, f_upper; // the design's band, MHz
    double theta_deg;        // the array's electrical length at the centre
    Lead lead[2];
    double qe_off[2];   // each end's Qe over the design's
    int lengthened;     // the rod made 1 % longer, or -1
    Ends ends;          // how the end rods are brought to the centre with their feeds
    bool s22;           // the file holds S12 and S22
    double delay_ns[2]; // the cables outside the connectors
    bool symmetric;     // the array and its feeds mirror each other
    // The bounds below, times this: the fit keeps, of the chains its starts
    // end in, the one of least complex difference, which on a file its
    // model does not hold exactly need not be the one of least difference
    // in dB. On the 3-rod filters that is measured: rms 0.153 dB where the
    // ends are lengthened; from S11 and S21 alone with the ends left
    // untuned, rms 0.265 dB (the lumped chain 0.334), resonators 0.027
    // bandwidths off, an external Q 9.2 % off the ring's, the symmetric
    // couplings 1.9 % apart.
    double leeway = 1;
};

struct Rods {
    int n = 0;
    double f0 = 0, bw = 0;
    double length_in = 0;         // the array's length
    Eigen::MatrixXd yc;           // S
    std::vector<double> extra_in; // each rod's length beyond the array, at its open end
    std::vector<double> screw_f;  // each rod's tuning capacitance at its open end, F
    double tap_in[2] = {0, 0};    // above the end rod's grounded end
    Lead lead[2];
    double qu = 2000;
    double delay_ns[2] = {0, 0};
};

Network design_of(const InterdigitalCase& c)
{
    Network d;
    d.g = chebyshev_g(c.ripple_db, c.n);
    d.f_center_mhz = std::sqrt(c.f_lower * c.f_upper);
    d.bandwidth_mhz = c.f_upper - c.f_lower;
    d.qu = 2000;
    d.qe1 = d.g[0] * d.g[1];
    d.qen = d.g[static_cast<size_t>(c.n)] * d.g[static_cast<size_t>(c.n) + 1];
    return d;
}

// ------------------------------------------------------------ the circuit

// What the nodal matrix is asked for.
struct Setup {
    bool sources = true; // the leads and their connectors, with 50 ohms behind them
    bool loss = true;    // each rod's loss at its open end
};

struct Circuit {
    std::vector<double> planes;         // z of every plane, ascending
    std::vector<std::vector<int>> node; // [plane][rod]: the node, or -1 where grounded
    std::vector<int> open;              // each rod's open end
    int tap[2] = {-1, -1};              // the end rods' taps
    int connector[2] = {-1, -1};
    int nodes = 0;
    Eigen::MatrixXcd y;
};

bool grounded_near(int rod) { return rod % 2 == 0; }

// The plane of port p's tap: its height above the end rod's grounded end.
double tap_z(const Rods& r, int p)
{
    const int rod = p == 0 ? 0 : r.n - 1;
    return grounded_near(rod) ? r.tap_in[p] : r.length_in - r.tap_in[p];
}

void stamp(Eigen::MatrixXcd& y, int a, int b, Complex v)
{
    if (a >= 0 && b >= 0) y(a, b) += v;
}

// The nodal admittance matrix at the (complex) frequency f.
Circuit circuit_of(const Rods& r, Complex f_mhz, const Setup& s)
{
    Circuit c;
    const int n = r.n;
    c.planes = {0, tap_z(r, 0), tap_z(r, 1), r.length_in};
    std::sort(c.planes.begin(), c.planes.end());
    c.planes.erase(std::unique(c.planes.begin(), c.planes.end()), c.planes.end());
    const auto last = static_cast<int>(c.planes.size()) - 1;
    for (int p = 0; p <= last; ++p) {
        std::vector<int> row;
        for (int i = 0; i < n; ++i) {
            const bool ground = grounded_near(i) ? p == 0 : p == last;
            row.push_back(ground ? -1 : c.nodes++);
        }
        c.node.push_back(row);
    }
    for (int i = 0; i < n; ++i)
        c.open.push_back(
            c.node[static_cast<size_t>(grounded_near(i) ? last : 0)][static_cast<size_t>(i)]);
    for (int p = 0; p < 2; ++p) {
        const double z = tap_z(r, p);
        const auto plane = std::find(c.planes.begin(), c.planes.end(), z) - c.planes.begin();
        c.tap[p] = c.node[static_cast<size_t>(plane)][static_cast<size_t>(p == 0 ? 0 : n - 1)];
        if (s.sources) c.connector[p] = c.nodes++;
    }
    c.y = Eigen::MatrixXcd::Zero(c.nodes, c.nodes);
    const Complex beta = 2 * pi * f_mhz / light;
    for (int p = 0; p < last; ++p) {
        const double length =
            c.planes[static_cast<size_t>(p) + 1] - c.planes[static_cast<size_t>(p)];
        const Complex cot = 1.0 / std::tan(beta * length);
        const Complex csc = 1.0 / std::sin(beta * length);
        const auto& near = c.node[static_cast<size_t>(p)];
        const auto& far = c.node[static_cast<size_t>(p) + 1];
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                const double yab = r.yc(a, b);
                const auto ua = static_cast<size_t>(a);
                const auto ub = static_cast<size_t>(b);
                stamp(c.y, near[ua], near[ub], -j * cot * yab);
                stamp(c.y, near[ua], far[ub], j * csc * yab);
                stamp(c.y, far[ua], near[ub], j * csc * yab);
                stamp(c.y, far[ua], far[ub], -j * cot * yab);
            }
    }
    for (int i = 0; i < n; ++i) {
        const auto ui = static_cast<size_t>(i);
        const int o = c.open[ui];
        const double own = r.yc(i, i);
        // The rod's length beyond the array: an open line of its own.
        if (r.extra_in[ui] != 0) c.y(o, o) += j * own * std::tan(beta * r.extra_in[ui]);
        c.y(o, o) += j * (2 * pi * f_mhz * 1e6) * r.screw_f[ui];
        // Its loss: the conductance that gives the slope parameter of a
        // quarter-wave rod, (pi / 4) Yc(i, i), the unloaded Q.
        if (s.loss) c.y(o, o) += pi / 4 * own / r.qu;
    }
    if (s.sources)
        for (int p = 0; p < 2; ++p) {
            // The lead as its ABCD matrix, A = D = cos, B = j Z sin, C = j sin / Z,
            // made a two-port's admittances: [D / B, -1 / B; -1 / B, A / B].
            const Complex angle = beta * r.lead[p].length_in;
            const Complex a = std::cos(angle);
            const Complex b = j * r.lead[p].ohms * std::sin(angle);
            const int k = c.connector[p];
            const int t = c.tap[p];
            c.y(k, k) += a / b + 1 / source_ohms;
            c.y(t, t) += a / b;
            c.y(k, t) -= 1.0 / b;
            c.y(t, k) -= 1.0 / b;
        }
    return c;
}

// The admittance seen at rod i's open end, every other rod's open end held
// at zero, the other nodes free.
Complex open_end_admittance(const Rods& r, int i, Complex f_mhz, Setup s)
{
    const Circuit c = circuit_of(r, f_mhz, s);
    std::vector<int> kept;
    for (int k = 0; k < c.nodes; ++k) {
        const bool held = std::find(c.open.begin(), c.open.end(), k) != c.open.end() &&
                          k != c.open[static_cast<size_t>(i)];
        if (!held) kept.push_back(k);
    }
    const auto m = static_cast<Eigen::Index>(kept.size());
    Eigen::MatrixXcd y(m, m);
    Eigen::Index at = 0;
    for (Eigen::Index a = 0; a < m; ++a) {
        for (Eigen::Index b = 0; b < m; ++b)
            y(a, b) = c.y(kept[static_cast<size_t>(a)], kept[static_cast<size_t>(b)]);
        if (kept[static_cast<size_t>(a)] == c.open[static_cast<size_t>(i)]) at = a;
    }
    Eigen::VectorXcd e = Eigen::VectorXcd::Zero(m);
    e(at) = 1;
    return 1.0 / y.partialPivLu().solve(e)(at);
}

// The slope parameter (f / 2) dB/df at the open end, numerically.
double slope_parameter(const Rods& r, int i, double f, Setup s)
{
    const double h = f * 1e-5;
    const double b1 = open_end_admittance(r, i, f - h, s).imag();
    const double b2 = open_end_admittance(r, i, f + h, s).imag();
    return f / 2 * (b2 - b1) / (2 * h);
}

// Where the susceptance at the open end vanishes, by bisection.
double own_resonance_mhz(const Rods& r, int i)
{
    const Setup s{true, false};
    double lo = r.f0 * 0.85;
    double hi = r.f0 * 1.15;
    for (int step = 0; step < 60; ++step) {
        const double mid = (lo + hi) / 2;
        (open_end_admittance(r, i, mid, s).imag() < 0 ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// The end rod's external Q at the centre: its own slope parameter (no
// source, no loss) over the conductance its source puts at its open end.
double first_order_external_q(const Rods& r, int p)
{
    const int rod = p == 0 ? 0 : r.n - 1;
    const double b = slope_parameter(r, rod, r.f0, Setup{false, false});
    const double g = open_end_admittance(r, rod, r.f0, Setup{true, false}).real();
    return b / g;
}

// The end rod's external Q to every order in its loading: the natural
// frequency of the rod with its source, the other rods' open ends held at
// zero, by Newton's method: f / (2 Im f) of the ring.
double ring_external_q(const Rods& r, int p)
{
    const int rod = p == 0 ? 0 : r.n - 1;
    const Setup s{true, false};
    Complex f = r.f0;
    for (int step = 0; step < 40; ++step) {
        const Complex h = r.f0 * 1e-6;
        const Complex y = open_end_admittance(r, rod, f, s);
        const Complex dy =
            (open_end_admittance(r, rod, f + h, s) - open_end_admittance(r, rod, f - h, s)) /
            (2.0 * h);
        f -= y / dy;
    }
    return std::abs(f) / (2 * f.imag());
}

// The coupling of pair (i, i+1) at the centre: the open ends' admittance
// matrix with the other rods' open ends held at zero (the end rods
// without their sources), its mutual term over the two slope parameters.
double coupling_at_centre(const Rods& r, int i)
{
    const Setup s{false, false};
    const Circuit c = circuit_of(r, r.f0, s);
    // The two open ends' 2 x 2 impedance matrix, the others held, inverted.
    std::vector<int> kept;
    for (int k = 0; k < c.nodes; ++k) {
        const auto it = std::find(c.open.begin(), c.open.end(), k);
        const auto rod = static_cast<int>(it - c.open.begin());
        if (it == c.open.end() || rod == i || rod == i + 1) kept.push_back(k);
    }
    const auto m = static_cast<Eigen::Index>(kept.size());
    Eigen::MatrixXcd y(m, m);
    for (Eigen::Index a = 0; a < m; ++a)
        for (Eigen::Index b = 0; b < m; ++b)
            y(a, b) = c.y(kept[static_cast<size_t>(a)], kept[static_cast<size_t>(b)]);
    const Eigen::MatrixXcd z = y.inverse();
    Eigen::Index ai = 0;
    Eigen::Index aj = 0;
    for (Eigen::Index a = 0; a < m; ++a) {
        if (kept[static_cast<size_t>(a)] == c.open[static_cast<size_t>(i)]) ai = a;
        if (kept[static_cast<size_t>(a)] == c.open[static_cast<size_t>(i) + 1]) aj = a;
    }
    Eigen::Matrix2cd zz;
    zz << z(ai, ai), z(ai, aj), z(aj, ai), z(aj, aj);
    const Eigen::Matrix2cd yy = zz.inverse();
    const double bi = slope_parameter(r, i, r.f0, Setup{false, false});
    const double bj = slope_parameter(r, i + 1, r.f0, Setup{false, false});
    return std::abs(yy(0, 1).imag()) / std::sqrt(bi * bj);
}

// The S-parameters at the connectors, behind the cables.
MeasuredResponse file_of(const Rods& r, bool s22, double lower, double upper, int points)
{
    MeasuredResponse file;
    file.s11_s21_only = !s22;
    const Setup s{true, true};
    for (int p = 0; p < points; ++p) {
        const double f = lower + (upper - lower) * p / (points - 1);
        Circuit c = circuit_of(r, f, s);
        // The connectors' impedances without their 50 ohms.
        for (int q = 0; q < 2; ++q)
            c.y(c.connector[q], c.connector[q]) -= 1 / source_ohms;
        Eigen::MatrixXcd e = Eigen::MatrixXcd::Zero(c.nodes, 2);
        e(c.connector[0], 0) = 1;
        e(c.connector[1], 1) = 1;
        const Eigen::MatrixXcd v = c.y.partialPivLu().solve(e);
        Eigen::Matrix2cd z;
        z << v(c.connector[0], 0), v(c.connector[0], 1), v(c.connector[1], 0), v(c.connector[1], 1);
        const Eigen::Matrix2cd unit = Eigen::Matrix2cd::Identity();
        const Eigen::Matrix2cd sm = (z - source_ohms * unit) * (z + source_ohms * unit).inverse();
        const double w = 2 * pi * f * 1e-3; // rad/ns
        const Complex l1 = std::polar(1.0, -w * r.delay_ns[0]);
        const Complex l2 = std::polar(1.0, -w * r.delay_ns[1]);
        MeasuredPoint m;
        m.f_mhz = f;
        m.s11 = l1 * l1 * sm(0, 0);
        m.s21 = l1 * l2 * sm(1, 0);
        m.s12 = s22 ? l1 * l2 * sm(0, 1) : 0.0;
        m.s22 = s22 ? l2 * l2 * sm(1, 1) : 0.0;
        file.points.push_back(m);
    }
    return file;
}

// ------------------------------------------------------------ the cases

// The rods of a case: the design's couplings as mutual admittances, each
// tap where the slope over the source's conductance at the open end is
// the case's external Q, the end rods (where asked) lengthened or loaded
// by a capacitor so that their open ends' susceptance, with their sources,
// vanishes at the centre.
Rods rods_of(const InterdigitalCase& c)
{
    const Network d = design_of(c);
    Rods r;
    r.n = c.n;
    r.f0 = d.f_center_mhz;
    r.bw = d.bandwidth_mhz;
    r.length_in = c.theta_deg / 360 * light / r.f0;
    r.lead[0] = c.lead[0];
    r.lead[1] = c.lead[1];
    r.delay_ns[0] = c.delay_ns[0];
    r.delay_ns[1] = c.delay_ns[1];
    const auto n = static_cast<size_t>(c.n);
    const double fbw = r.bw / r.f0;
    std::vector<double> own(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t from_end = std::min(i, n - 1 - i);
        const double z0 = from_end == 0 ? 66.0
                          : c.symmetric ? 70.0 + 1.5 * static_cast<double>(from_end)
                                        : 69.0 + 1.5 * static_cast<double>(i);
        own[i] = 1 / z0;
    }
    std::vector<double> mutual(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double k = fbw / std::sqrt(d.g[i + 1] * d.g[i + 2]);
        mutual[i] = pi / 4 * k * std::sqrt(own[i] * own[i + 1]);
    }
    r.yc = Eigen::MatrixXd::Zero(c.n, c.n);
    for (size_t i = 0; i < n; ++i) {
        const auto a = static_cast<Eigen::Index>(i);
        r.yc(a, a) = own[i];
        if (i + 1 < n) r.yc(a, a + 1) = r.yc(a + 1, a) = -mutual[i];
        if (i + 2 < n)
            r.yc(a, a + 2) = r.yc(a + 2, a) = -0.05 * std::sqrt(mutual[i] * mutual[i + 1]);
        if (i + 3 < n)
            r.yc(a, a + 3) = r.yc(a + 3, a) =
                -0.0025 * std::cbrt(mutual[i] * mutual[i + 1] * mutual[i + 2]);
    }
    r.extra_in.assign(n, 0);
    r.screw_f.assign(n, 0);
    if (c.lengthened >= 0) r.extra_in[static_cast<size_t>(c.lengthened)] = 0.01 * r.length_in;
    const double target[2] = {c.qe_off[0] * d.qe1 / fbw, c.qe_off[1] * d.qen / fbw};
    r.tap_in[0] = r.tap_in[1] = 0.15 * r.length_in;
    for (int round = 0; round < 3; ++round) {
        for (int p = 0; p < 2; ++p) {
            double lo = 0.01 * r.length_in;
            double hi = 0.6 * r.length_in;
            for (int step = 0; step < 50; ++step) {
                r.tap_in[p] = (lo + hi) / 2;
                (first_order_external_q(r, p) > target[p] ? lo : hi) = r.tap_in[p];
            }
        }
        if (c.ends == Ends::untuned) break;
        for (int p = 0; p < 2; ++p) {
            const int rod = p == 0 ? 0 : c.n - 1;
            const auto at = static_cast<size_t>(rod);
            r.extra_in[at] = 0;
            r.screw_f[at] = 0;
            const double b = open_end_admittance(r, rod, r.f0, Setup{true, false}).imag();
            if (c.ends == Ends::screws)
                r.screw_f[at] = -b / (2 * pi * r.f0 * 1e6);
            else
                r.extra_in[at] = std::atan(-b / r.yc(rod, rod)) / (2 * pi * r.f0 / light);
        }
    }
    return r;
}

// The request as built: the taps, the rods' lengths and the leads.
FitRequest request_of(const InterdigitalCase& c, const Rods& r)
{
    FitRequest q{design_of(c), interdigital_line(), std::nullopt};
    std::array<FitRequest::Feed, 2> feeds;
    for (int p = 0; p < 2; ++p) {
        const auto rod = static_cast<size_t>(p == 0 ? 0 : r.n - 1);
        feeds[static_cast<size_t>(p)] = {r.tap_in[p], r.length_in + r.extra_in[rod], r.lead[p].ohms,
                                         r.lead[p].length_in};
    }
    q.feeds = feeds;
    q.interdigital_as_lines = true;
    return q;
}

MeasuredResponse file_of(const InterdigitalCase& c, const Rods& r)
{
    return file_of(r, c.s22, r.f0 - 4.5 * r.bw, r.f0 + 4.5 * r.bw, 1201);
}

// Leads of 150 to 200 ohms, 0.4 to 0.8 in; taps from 0.14 to 0.27 of the
// rod; the array a quarter wave at the centre, or a degree off; the full-
// wave example's filter with its ends left as the leads detune them; a rod
// 1 % long.
const InterdigitalCase interdigital_cases[] = {
    {"three_ends_lengthened",
     3,
     0.1,
     975,
     1025,
     90,
     {{190, 0.6}, {190, 0.6}},
     {1, 1},
     -1,
     Ends::lengthened,
     true,
     {0.35, 0.35},
     true,
     1.1},
    {"three_ends_untuned_s11_s21",
     3,
     0.1,
     960,
     1040,
     90,
     {{190, 0.6}, {190, 0.6}},
     {1, 1},
     -1,
     Ends::untuned,
     false,
     {0.2, 0.5},
     true,
     4},
    {"four_second_rod_long",
     4,
     0.1,
     1450,
     1550,
     90,
     {{150, 0.4}, {170, 0.5}},
     {1.05, 0.95},
     1,
     Ends::screws,
     true,
     {0.1, 0.8},
     false},
    {"four_at_91_degrees_s11_s21",
     4,
     0.2,
     950,
     1050,
     91,
     {{160, 0.5}, {160, 0.5}},
     {1, 1},
     -1,
     Ends::screws,
     false,
     {0.5, 0.5},
     true},
    {"six_at_89_degrees",
     6,
     0.1,
     430,
     450,
     89,
     {{200, 0.8}, {200, 0.8}},
     {1, 1},
     -1,
     Ends::screws,
     true,
     {1.2, 1.2},
     true},
};

class InterdigitalFit : public ::testing::TestWithParam<InterdigitalCase> {};

// The trace: the as-built model follows the file to 0.09 to 0.13 dB rms
// (the largest differences of |S11| and |S21| 0.57 to 1.0 dB, on the
// skirts), where the lumped chain leaves 0.18 to 0.33 dB rms (1.2 to
// 3.0 dB): 0.29 to 0.53 of the lumped chain's rms. The cables' delays come
// out 2 to 7 ps off at 1 to 1.5 GHz with S22 (27 ps at 440 MHz: up to
// 0.012 of a period at the centre either way); from S11 and S21 alone port 1's is
// 5 and 17 ps off, port 2's, which S21 alone carries, 8 and 66 ps. The
// lumped chain, which leaves out the leads, puts 50 to 190 ps of them into
// the cables.
//
// The ports' phases: a tap sees its rod as a short far from resonance (a
// reflection of -1, where the chain's inverter ports see +1), which the
// as-built model takes as a tapped port's: a cable alone reads as no phase
// (mod a half turn), the leads' own taken out, to within 12 degrees.
TEST_P(InterdigitalFit, FollowsTheFileMoreCloselyThanTheLumpedChain)
{
    const InterdigitalCase& c = GetParam();
    const Rods r = rods_of(c);
    ASSERT_EQ(Eigen::LLT<Eigen::MatrixXd>(r.yc).info(), Eigen::Success);
    const MeasuredResponse file = file_of(c, r);
    const CouplingFit fit = fit_coupled_resonators(file, request_of(c, r));
    const CouplingFit lumped =
        fit_coupled_resonators(file, FitRequest{design_of(c), interdigital_line(), std::nullopt});
    EXPECT_TRUE(fit.fits) << fit.reason;
    EXPECT_EQ(fit.model, FitModel::as_built);
    EXPECT_EQ(lumped.model, FitModel::lumped);
    EXPECT_EQ(fit.s22_used, c.s22);
    EXPECT_LT(fit.rms_db, 0.15 * c.leeway);
    EXPECT_LT(fit.max_db, 1.2 * c.leeway);
    EXPECT_LT(fit.rms_db, std::min(0.6 * c.leeway, 0.85) * lumped.rms_db)
        << "lumped " << lumped.rms_db;
    const double period_ns = 1e3 / r.f0;
    for (int p = 0; p < 2; ++p) {
        const auto at = static_cast<size_t>(p);
        const double allowed = c.s22 ? 0.015 : p == 0 ? 0.025 : 0.08;
        EXPECT_NEAR(fit.port_delay_ns[at], c.delay_ns[at], allowed * period_ns) << "port " << p + 1;
        EXPECT_LT(std::abs(std::remainder(fit.port_phase_deg[at], 180)), 12)
            << "port " << p + 1 << ": " << fit.port_phase_deg[at];
    }
}

// The values at the centre against the test's model's own:
//  - every resonator within 0.02 of a bandwidth (measured: 0.0004 to
//    0.006, and 0.009 and 0.016 in the filter whose end rods the leads
//    leave most of a bandwidth high), all a little high; the rod 1 % long
//    read as the lowest, within 0.005 bandwidths of f0 / 1.01 (0.0026);
//  - every coupling within 6 % (the end pairs read 1 to 5 % high, the
//    inner ones within 2 %);
//  - each external Q within 3 % of the loaded end rod's ring (0.2 to
//    2.7 % measured). The slope over the conductance at the open end, the
//    first-order value the taps were placed by, is 4 to 8 % above the
//    ring's: the source loads the rod at its tap;
//  - the one unloaded Q within 10 % of the rods' 2000 (1910 to 2001: the
//    loss is a conductance at each open end, whose share of a rod's slope
//    its feed, screw or length changes);
//  - a symmetric array read back symmetric: resonators within 0.005
//    bandwidths, couplings within 0.5 %, the two Qs within 2 % (equal
//    where S22 is used; 0.03 % and 1.2 % from S11 and S21 alone).
TEST_P(InterdigitalFit, ReadsBackTheRodsAtTheCentre)
{
    const InterdigitalCase& c = GetParam();
    const Rods r = rods_of(c);
    const CouplingFit fit = fit_coupled_resonators(file_of(c, r), request_of(c, r));
    ASSERT_EQ(fit.resonator_mhz.size(), static_cast<size_t>(c.n));
    ASSERT_EQ(fit.k.size(), static_cast<size_t>(c.n) - 1);
    for (int i = 0; i < c.n; ++i)
        EXPECT_NEAR((fit.resonator_mhz[static_cast<size_t>(i)] - own_resonance_mhz(r, i)) / r.bw, 0,
                    0.02 * c.leeway)
            << "rod " << i + 1;
    if (c.lengthened >= 0) {
        const auto low = std::min_element(fit.resonator_mhz.begin(), fit.resonator_mhz.end());
        EXPECT_EQ(low - fit.resonator_mhz.begin(), c.lengthened);
        EXPECT_NEAR((*low - r.f0 / 1.01) / r.bw, 0, 0.005 * c.leeway);
    }
    for (int i = 0; i + 1 < c.n; ++i)
        EXPECT_NEAR(fit.k[static_cast<size_t>(i)] / coupling_at_centre(r, i), 1, 0.06 * c.leeway)
            << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / ring_external_q(r, 0), 1, 0.03 * c.leeway);
    EXPECT_NEAR(fit.qe_output / ring_external_q(r, 1), 1, 0.03 * c.leeway);
    EXPECT_NEAR(fit.qu / r.qu, 1, 0.1 * c.leeway);
    if (!c.symmetric) return;
    const auto n = static_cast<size_t>(c.n);
    for (size_t i = 0; i < n / 2; ++i)
        EXPECT_NEAR((fit.resonator_mhz[i] - fit.resonator_mhz[n - 1 - i]) / r.bw, 0,
                    0.005 * c.leeway)
            << "rod " << i + 1;
    for (size_t i = 0; i < (n - 1) / 2; ++i)
        EXPECT_NEAR(fit.k[i] / fit.k[n - 2 - i], 1, 0.005 * c.leeway) << "pair " << i + 1;
    EXPECT_NEAR(fit.qe_input / fit.qe_output, 1, 0.02 * c.leeway);
}

INSTANTIATE_TEST_SUITE_P(Rods, InterdigitalFit, ::testing::ValuesIn(interdigital_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
