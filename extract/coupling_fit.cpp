// The chain of coupled resonators behind a measured two-port response.
//
// The model is the response's own: A = p U + [q] - j m, p = 1 / (FBW Qu)
// + j omega with omega = (f/f0 - f0/f) / FBW of the design, m(i, i) each
// resonator's detuning, m(i, i+1) the adjacent couplings, q = 1/qe1 and
// 1/qen at the ends, S11 = 1 - 2 q1 (A^-1)(1,1), S21 = 2 sqrt(q1 qn)
// (A^-1)(N,1), S22 = 1 - 2 qn (A^-1)(N,N). Each port adds a phase loading
// exp(-j (phi + 2 pi f tau)) once to its transmission and twice to its
// reflection: a delay tau (the cable) and a phase phi (the connector). The
// sign of S21 that the couplings' signs decide is one half turn of either
// port's phase, so it is fitted with them and never assumed.
//
// Combline rods (FitRequest's line) are lines shorted at their wall and
// loaded by capacitors, and the refinement's model is theirs: omega is the
// rod's susceptance over its slope parameter, 2 (x cot theta0 - cot(x
// theta0)) / (cot theta0 + theta0 / sin^2 theta0) / FBW with x = f / f0,
// each coupling m(i, i+1) cot(x theta0) / cot(theta0), each detuning (a
// change of the loading capacitance) m(i, i) x; the values are those at
// the centre. The start stays the lumped chain's.
//
// Where the request names the ends' feeds (the taps and the connectors'
// leads as built), q1 and qn are their values at the centre and the model's
// ends vary as the feeds do (set_feeds): a lead of some 190 ohms makes the
// external coupling fall by about 12 % for 10 % up in frequency, which
// tilts the skirts by a dB at 20 dB down.
//
// The fit runs in three steps:
//  1. The window: the passband is where |S21| comes within 10 dB of its
//     largest value near the design's band, joined to the designed band;
//     the window is that band widened to 2.5 times its width about its
//     middle and by 1.5 more in the lowpass frequency either side, where
//     the skirts of |S21| have fallen into the noise and |S11| carries the
//     ports' delays.
//  2. The start, which does not depend on the design's values: rational
//     fits by the Cauchy method (polynomials of degree N in the lowpass
//     frequency, in a Chebyshev basis, by linear least squares with
//     Sanathanan-Koerner reweighting, on a subset of the window's points).
//     S21 of a chain has no finite zeros and is minimum-phase, so an
//     all-pole fit of it cannot take up a delay that is not the file's: a
//     scan of the sum of both ports' delays finds it. Port 1's delay is the
//     one whose S11 is best a sum of partial fractions over those poles.
//     The poles again from S11, S21 and S22 together (one denominator),
//     then their residues: the poles are the eigenvalues of
//     -(sigma U + [q] - j m), S11's residues are the squares of the first
//     components of its eigenvectors times -2 q1 (summing to one), S22's
//     (or S21's over S11's) those of the last. The Lanczos recursion, in
//     its complex symmetric unconjugated form, makes a tridiagonal matrix of
//     the poles and either row: the standard synthesis of a chain from its
//     driving-point function, each half of the chain taken from the end
//     nearer it. Port 2's phase follows from S21 by a matched scan.
//     Beyond ten sections, where the refinement of that start leaves more
//     than the relaxed chain's noise, a second start: port 2's delay from
//     S22 as port 1's from S11, the poles moved by vector fitting's
//     relocation (a partial-fraction basis, which keeps a long chain's
//     high-Q poles apart) with the delays found again over them in turn,
//     and the chain by the recursion from both ends or either, the one
//     nearest the points kept; its relaxed chain is first fitted freely
//     to all the points.
//  3. The refinement: Levenberg-Marquardt least squares of the complex
//     differences of all the S-parameters used, over the window's points,
//     in all the chain's values and both ports' loadings at once, with the
//     Jacobian in closed form from the two columns of A^-1 (d A^-1 =
//     -A^-1 dA A^-1). It starts from the synthesized matrix as it is,
//     relaxed (complex couplings, a loss for each resonator: any rational
//     response of N poles), and draws it onto a chain by a penalty on those
//     freedoms raised stage by stage; then proximal stages and the plain
//     least squares of the chain. A chain that leaves more than the
//     rational fits over the start's poles leave of the points (about the
//     file's noise) draws the relaxed start again with each resonator's
//     loss held at zero or above, then tries the synthesized chain as it
//     is, with the design's loss, then the design's values; the best is
//     kept.
//
// Eigen is used without its stream output: the program links no C++
// streams.
#define EIGEN_NO_IO

#include "extract/coupling_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

namespace {

using Complex = std::complex<double>;
using std::size_t;

constexpr double two_pi = 2 * std::numbers::pi;
constexpr Complex j_unit(0, 1);

// Below this |S21| nowhere near the design's band holds a passband.
constexpr double no_passband_db = -40;
// The ports' reference impedance, which a lead transforms.
constexpr double source_ohms = 50;
// The passband's edges lie this far below the largest |S21|.
constexpr double passband_edge_db = -10;
// The window is the passband widened to this many times its width, and by
// this much more in the lowpass frequency on either side: room for
// resonators a bandwidth off the band's edge.
constexpr double window_widening = 2.5;
constexpr double window_margin = 1.5;
// The differences in dB are taken of magnitudes no smaller than this: below
// it a fixture's noise and leakage, not the filter, set the trace.
constexpr double compare_floor_db = -30;
// A chain fits where its |S| differ from the file's by no more than these.
constexpr double fit_max_db = 3.0;
constexpr double fit_rms_db = 0.3;
// S21's all-pole fit leaves out the points below this, where a fixture's
// noise may be as large as the filter's transmission.
constexpr double through_floor_db = -40;
// The range of port delays that the start scans, in ns: cables of a few
// metres either way of the reference planes.
constexpr double delay_scan_lower_ns = -2;
constexpr double delay_scan_upper_ns = 10;

// The passes of the poles' relocation in the second start, and the
// sections beyond which it is tried.
constexpr int relocation_passes = 5;
constexpr int relocation_rounds = 3;
constexpr int long_chain_sections = 10;

struct WindowPoint {
    double f_mhz = 0;
    double omega = 0;    // the design's lowpass frequency
    double w_rad_ns = 0; // 2 pi (f - f0), in rad/ns, for the ports' delays
    double x = 0;        // omega scaled to [-1, 1] over the window
    // The chain's own frequency variable and its couplings' scale here
    // (omega and 1 for the lumped chain): what the refinement's model sees,
    // where the start's rational fits see omega.
    double chain_omega = 0;
    double coupling_scale = 1;
    double detuning_scale = 1;
    // Each port's external coupling here over its value at the centre:
    // in the end resonator's diagonal (its conductance, and its
    // susceptance less the centre's), in the S-parameters' numerators (the
    // conductance alone); and the turn of the feed's phase.
    Complex port_admittance[2] = {1, 1};
    double port_conductance[2] = {1, 1};
    // -1 for a tapped port: its reflection turned over (set_feeds).
    double reflection_sign[2] = {1, 1};
    Complex port_turn[2] = {1, 1};
    Complex s11, s21, s12, s22;
};

// The chain's model by the rods the request names: combline rods change
// their susceptance and their couplings with frequency as shorted lines
// loaded by capacitors do, and so do interdigital rods where the request
// asks for them as lines (shorted at one end, open at the other, coupled
// across their far ends); the lumped chain for any other (the circuit
// model's).
bool dispersive(const FitRequest& request)
{
    return request.line.topology == Topology::combline || request.interdigital_as_lines;
}

// The ports' external couplings at the point's frequency over their values
// at the centre, by the feeds the request names: the lead's source
// admittance, and the tap's share of the rod's voltage at its open end,
// where the line model puts the resonator's node (the lumped chain's node
// is no point of a rod: there the share is left out). A tap loads
// its rod too: the rod's voltage is the line's, sin(beta z), where the tap
// draws no current, so the source Zs at the tap is the rod's own impedance
// there with the node shorted (tap_shorted_impedance) in series with Zs,
// seen through the share n^2: Y = n^2 / (Zs + Zt), exact for a rod of one
// velocity where the request names the rod's impedance (Feed::rod_ohms),
// Zt = 0 where it does not.
//
// A lossless feed from a source of R0 loads the end resonator with its
// source admittance Y = G + jB. The reflection at the resonator is then
// the power wave's, (1 - 2 G A^-1(1,1)) up to a turn (1 - 2 G A^-1 is
// (Y_L - Y*) / (Y_L + Y), Y_L the rest of the filter's), and since a
// lossless two-port maps every load's reflection to the connector as the
// power wave's magnitude, S11 = t^2 (1 - 2 G A^-1(1,1)) with the same turn
// t^2 for every load: (Y / |Y|)^2 times the ratio of the connector's
// reflection to the power wave's, -Y / Y*, with the node shorted. S21 takes
// t1 tn, 2 sqrt(G1 Gn) A^-1(N,1). For a lead that is a series reactance,
// that ratio is 1 and t the phase of Y.
//
// A tap connects its source across the rod, where the chain's ports are
// inverters: far from resonance the rod's shorted section shorts the tap
// and the connector sees -1 where the chain's port sees +1 (its reflection
// is the admittance form's, 1 - 2 G A^-1). A tapped port's reflection is
// turned over, so that the phase left to the ports' loadings is what the
// cables and connectors add, not a quarter turn of the model's; S21, which
// both forms give alike, keeps its sign.
void set_feeds(WindowPoint& w, const FitRequest& request)
{
    if (!request.feeds) return;
    const double f0 = request.design.f_center_mhz;
    for (size_t p = 0; p < 2; ++p) {
        const FitRequest::Feed& feed = (*request.feeds)[p];
        const bool lead = feed.lead_ohms > 0 && feed.lead_length_in > 0;
        const bool tap = dispersive(request) && feed.tap_height_in > 0 && feed.rod_length_in > 0;
        // The source's admittance carried to the end resonator's node at
        // f, and the turn of the connector's reflection: the source
        // through the lead to the tap, there in series with the tap's own
        // impedance with the node shorted, and the tap's share.
        auto source_at_node = [&](double f, Complex& turn) {
            const Complex ys =
                lead ? lead_source_admittance(source_ohms, feed.lead_ohms, feed.lead_length_in, f)
                     : Complex(1 / source_ohms);
            Complex shorted = 0; // the tap's impedance with the node shorted
            double share = 1;
            if (tap) {
                if (feed.rod_ohms > 0)
                    shorted = tap_shorted_impedance(feed.rod_ohms, feed.tap_height_in,
                                                    feed.rod_length_in, f);
                const double v = tap_voltage_ratio(feed.tap_height_in, feed.rod_length_in, f);
                const double v0 = tap_voltage_ratio(feed.tap_height_in, feed.rod_length_in, f0);
                share = v * v / (v0 * v0);
            }
            const Complex y = share * ys / (1.0 + ys * shorted);
            const Complex at_tap =
                lead ? lead_input_impedance(shorted, feed.lead_ohms, feed.lead_length_in, f)
                     : shorted;
            const Complex at_connector = (at_tap - source_ohms) / (at_tap + source_ohms);
            const Complex power_wave = -y / std::conj(y);
            turn = std::polar(1.0, std::arg(at_connector / power_wave) / 2 + std::arg(y));
            return y;
        };
        Complex turn0;
        const Complex y = source_at_node(w.f_mhz, w.port_turn[p]);
        const Complex y0 = source_at_node(f0, turn0);
        // The source's susceptance at the centre is the end resonator's
        // detuning term, which the chain scales as it scales every
        // detuning (a loading capacitance of combline rods grows as
        // f / f0): the port's term keeps what the feed adds beyond it.
        w.port_admittance[p] = (y - j_unit * (y0.imag() * w.detuning_scale)) / y0.real();
        w.port_conductance[p] = y.real() / y0.real();
        w.reflection_sign[p] = tap ? -1 : 1;
    }
}

// The chain's frequency variable at the point's frequency, its couplings'
// scale and its detunings' there. Everything is normalized by the slope
// parameter b of a rod tuned to the centre: a combline rod's susceptance
// over b is combline_dispersion's, in the lowpass frequency over FBW, and
// a rod detuned by its loading capacitance adds omega dC / b, which grows
// as x = f / f0 does: the detuning term m(i, i) is its value at the
// centre, times x; an interdigital rod's, detuned by its length, times
// interdigital_detuning_ratio (4 % more than x at 12 % from the centre,
// 10 % at 20 %), and it resonates alone as its length does.
void set_chain_frequency(WindowPoint& w, const FitRequest& request)
{
    w.chain_omega = w.omega;
    w.coupling_scale = 1;
    w.detuning_scale = 1;
    if (dispersive(request)) {
        const Network& design = request.design;
        const double fbw = design.bandwidth_mhz / design.f_center_mhz;
        const double x = w.f_mhz / design.f_center_mhz;
        const double theta0 = request.line.theta0;
        const ComblineDispersion d = combline_dispersion(theta0, x);
        w.chain_omega = d.susceptance_over_slope / fbw;
        const bool combline = request.line.topology == Topology::combline;
        w.coupling_scale = combline ? d.coupling_ratio : interdigital_coupling_ratio(theta0, x);
        w.detuning_scale = combline ? x : interdigital_detuning_ratio(theta0, x);
    }
    set_feeds(w, request);
}

// Where a resonator of the chain's detuning term resonates alone.
double chain_resonance_mhz(const FitRequest& request, double detuning)
{
    const Network& design = request.design;
    if (!dispersive(request))
        return frequency_at_omega(design.f_center_mhz, design.bandwidth_mhz, detuning);
    const double fbw = design.bandwidth_mhz / design.f_center_mhz;
    if (request.line.topology == Topology::combline)
        return design.f_center_mhz * combline_frequency_ratio(request.line.theta0, -detuning * fbw);
    // An interdigital rod detuned beyond any length (a resonator parked
    // at the window's edge of a wide band): where the lumped chain has it.
    const std::optional<double> x =
        interdigital_frequency_ratio(request.line.theta0, -detuning * fbw);
    return x ? design.f_center_mhz * *x
             : frequency_at_omega(design.f_center_mhz, design.bandwidth_mhz, detuning);
}

// The chain and the ports' loadings: phi at the design's centre.
struct Chain {
    std::vector<double> d; // detunings m(i, i)
    std::vector<double> m; // couplings m(i, i+1)
    double r1 = 1, rn = 1, sigma = 0;
    double tau[2] = {0, 0};
    double phi[2] = {0, 0};
    // The chain relaxed, where these are not empty: each coupling's
    // imaginary part and each resonator's loss beyond sigma, the freedoms
    // of any complex symmetric tridiagonal matrix, which any rational
    // response of N poles is.
    std::vector<double> mi, s;
};

bool relaxed(const Chain& c) { return !c.s.empty(); }

int parameter_count(int n, bool relaxed_chain)
{
    return 2 * n + 6 + (relaxed_chain ? 2 * n - 1 : 0);
}

std::vector<double> pack(const Chain& c)
{
    std::vector<double> p(c.d);
    p.insert(p.end(), c.m.begin(), c.m.end());
    p.insert(p.end(), {c.r1, c.rn, c.sigma, c.tau[0], c.phi[0], c.tau[1], c.phi[1]});
    p.insert(p.end(), c.mi.begin(), c.mi.end());
    p.insert(p.end(), c.s.begin(), c.s.end());
    return p;
}

Chain unpack(const std::vector<double>& p, int n)
{
    Chain c;
    if (p.size() > static_cast<size_t>(parameter_count(n, false))) {
        const auto base = p.begin() + parameter_count(n, false);
        c.mi.assign(base, base + n - 1);
        c.s.assign(base + n - 1, base + (2 * static_cast<std::ptrdiff_t>(n) - 1));
    }
    const auto un = static_cast<size_t>(n);
    c.d.assign(p.begin(), p.begin() + n);
    c.m.assign(p.begin() + n, p.begin() + (2 * static_cast<std::ptrdiff_t>(n) - 1));
    const size_t at = 2 * un - 1;
    c.r1 = p[at];
    c.rn = p[at + 1];
    c.sigma = p[at + 2];
    c.tau[0] = p[at + 3];
    c.phi[0] = p[at + 4];
    c.tau[1] = p[at + 5];
    c.phi[1] = p[at + 6];
    return c;
}

// Solves the complex symmetric tridiagonal A z = e(k) by elimination from
// both ends; A is the chain's at lowpass frequency omega.
struct Columns {
    std::vector<Complex> x; // A^-1 e1
    std::vector<Complex> y; // A^-1 eN
};

// 1 / z by its conjugate: the pivots of a loaded chain are far from both
// zero and the double range's ends, where the library's division would
// rescale.
Complex reciprocal(Complex z) { return std::conj(z) / std::norm(z); }

// The elimination of the complex symmetric tridiagonal A (diagonal a, off
// diagonal b), once for both columns: the reciprocal pivots and the
// multipliers.
void tridiagonal_factor(const std::vector<Complex>& a, const std::vector<Complex>& b,
                        std::vector<Complex>& inverse, std::vector<Complex>& multiplier)
{
    const size_t n = a.size();
    inverse.resize(n);
    multiplier.resize(n);
    inverse[0] = reciprocal(a[0]);
    for (size_t i = 1; i < n; ++i) {
        multiplier[i] = b[i - 1] * inverse[i - 1];
        inverse[i] = reciprocal(a[i] - b[i - 1] * multiplier[i]);
    }
}

// A z = e1 and A z = eN by the factors.
void both_columns(const std::vector<Complex>& b, const std::vector<Complex>& inverse,
                  const std::vector<Complex>& multiplier, std::vector<Complex>& x,
                  std::vector<Complex>& y)
{
    const size_t n = inverse.size();
    x.resize(n);
    y.assign(n, 0);
    x[0] = inverse[0];
    for (size_t i = 1; i < n; ++i)
        x[i] = -b[i - 1] * x[i - 1] * inverse[i];
    y[n - 1] = inverse[n - 1];
    for (size_t i = n - 1; i-- > 0;) {
        x[i] -= multiplier[i + 1] * x[i + 1];
        y[i] = -multiplier[i + 1] * y[i + 1];
    }
}

struct Evaluator {
    int n = 0;
    std::vector<Complex> a, b, inverse, multiplier;
    Columns col;

    void solve(const Chain& c, const WindowPoint& pt)
    {
        const auto un = static_cast<size_t>(n);
        a.resize(un);
        b.resize(un > 0 ? un - 1 : 0);
        const Complex p(c.sigma, pt.chain_omega);
        const bool free = relaxed(c);
        for (size_t i = 0; i < un; ++i)
            a[i] = p - j_unit * (c.d[i] * pt.detuning_scale) + (free ? c.s[i] : 0.0);
        a[0] += c.r1 * pt.port_admittance[0];
        a[un - 1] += c.rn * pt.port_admittance[1];
        for (size_t i = 0; i + 1 < un; ++i)
            b[i] = (-j_unit * c.m[i] + (free ? c.mi[i] : 0.0)) * pt.coupling_scale;
        tridiagonal_factor(a, b, inverse, multiplier);
        both_columns(b, inverse, multiplier, col.x, col.y);
    }
};

// The S-parameters of the chain at a point, the ports' loadings included.
struct ModelS {
    Complex s11, s21, s22;
};

Complex port_loading(const Chain& c, int port, double w_rad_ns)
{
    const auto at = static_cast<size_t>(port);
    return std::polar(1.0, -(c.phi[at] + w_rad_ns * c.tau[at]));
}

ModelS model_at(Evaluator& e, const Chain& c, const WindowPoint& pt)
{
    e.solve(c, pt);
    const auto un = static_cast<size_t>(e.n);
    const Complex l1 = port_loading(c, 0, pt.w_rad_ns) * pt.port_turn[0];
    const Complex l2 = port_loading(c, 1, pt.w_rad_ns) * pt.port_turn[1];
    const double g1 = c.r1 * pt.port_conductance[0];
    const double gn = c.rn * pt.port_conductance[1];
    ModelS s;
    s.s11 = pt.reflection_sign[0] * l1 * l1 * (1.0 - 2 * g1 * e.col.x[0]);
    s.s21 = l1 * l2 * (2 * std::sqrt(g1 * gn) * e.col.x[un - 1]);
    s.s22 = pt.reflection_sign[1] * l2 * l2 * (1.0 - 2 * gn * e.col.y[un - 1]);
    return s;
}

// The same, with the derivatives of the three in every parameter (in the
// order of pack).
void model_with_derivatives(Evaluator& e, const Chain& c, const WindowPoint& pt, ModelS& s,
                            std::vector<Complex>& d11, std::vector<Complex>& d21,
                            std::vector<Complex>& d22)
{
    e.solve(c, pt);
    const int n = e.n;
    const auto un = static_cast<size_t>(n);
    const auto& x = e.col.x;
    const auto& y = e.col.y;
    const Complex l1 = port_loading(c, 0, pt.w_rad_ns) * pt.port_turn[0];
    const Complex l2 = port_loading(c, 1, pt.w_rad_ns) * pt.port_turn[1];
    const Complex l11 = pt.reflection_sign[0] * l1 * l1;
    const Complex l21 = l1 * l2;
    const Complex l22 = pt.reflection_sign[1] * l2 * l2;
    const double g1 = c.r1 * pt.port_conductance[0];
    const double gn = c.rn * pt.port_conductance[1];
    const double root = std::sqrt(g1 * gn);
    const Complex bare11 = 1.0 - 2 * g1 * x[0];
    const Complex bare21 = 2 * root * x[un - 1];
    const Complex bare22 = 1.0 - 2 * gn * y[un - 1];
    s = {l11 * bare11, l21 * bare21, l22 * bare22};
    const auto np = static_cast<size_t>(parameter_count(n, relaxed(c)));
    d11.assign(np, 0);
    d21.assign(np, 0);
    d22.assign(np, 0);
    // The derivatives of x1 = (A^-1)(1,1), xn = (A^-1)(N,1) and
    // yn = (A^-1)(N,N) for dA, then of the S-parameters.
    auto put = [&](size_t k, Complex dx1, Complex dxn, Complex dyn) {
        d11[k] = l11 * (-2 * g1 * dx1);
        d21[k] = l21 * (2 * root * dxn);
        d22[k] = l22 * (-2 * gn * dyn);
    };
    const Complex jd = j_unit * pt.detuning_scale;
    for (size_t i = 0; i < un; ++i) // dA = -j scale e_i e_i^T
        put(i, jd * x[i] * x[i], jd * y[i] * x[i], jd * y[i] * y[i]);
    // A coupling's element is its value times the point's scale.
    const double scale = pt.coupling_scale;
    for (size_t i = 0; i + 1 < un; ++i) // dA = -j scale (e_i e_i+1^T + e_i+1 e_i^T)
        put(un + i, 2.0 * j_unit * scale * x[i] * x[i + 1],
            j_unit * scale * (y[i] * x[i + 1] + y[i + 1] * x[i]),
            2.0 * j_unit * scale * y[i] * y[i + 1]);
    const size_t at = 2 * un - 1;
    // q1 and qn: dA = the port's admittance at its corner, and the
    // numerators' own.
    const Complex y1 = pt.port_admittance[0];
    const Complex yn = pt.port_admittance[1];
    put(at, -y1 * x[0] * x[0], -y1 * y[0] * x[0], -y1 * y[0] * y[0]);
    d11[at] += l11 * (-2.0 * pt.port_conductance[0] * x[0]);
    d21[at] += l21 * (root / c.r1 * x[un - 1]);
    put(at + 1, -yn * x[un - 1] * x[un - 1], -yn * y[un - 1] * x[un - 1],
        -yn * y[un - 1] * y[un - 1]);
    d21[at + 1] += l21 * (root / c.rn * x[un - 1]);
    d22[at + 1] += l22 * (-2.0 * pt.port_conductance[1] * y[un - 1]);
    // sigma: dA = U
    Complex xx = 0;
    Complex yx = 0;
    Complex yy = 0;
    for (size_t i = 0; i < un; ++i) {
        xx += x[i] * x[i];
        yx += y[i] * x[i];
        yy += y[i] * y[i];
    }
    put(at + 2, -xx, -yx, -yy);
    const Complex w(0, -pt.w_rad_ns);
    d11[at + 3] = 2.0 * w * s.s11;
    d11[at + 4] = -2.0 * j_unit * s.s11;
    d21[at + 3] = w * s.s21;
    d21[at + 4] = -j_unit * s.s21;
    d21[at + 5] = w * s.s21;
    d21[at + 6] = -j_unit * s.s21;
    d22[at + 5] = 2.0 * w * s.s22;
    d22[at + 6] = -2.0 * j_unit * s.s22;
    if (!relaxed(c)) return;
    const size_t base = at + 7;
    for (size_t i = 0; i + 1 < un; ++i) // dA = scale (e_i e_i+1^T + e_i+1 e_i^T)
        put(base + i, -2.0 * scale * x[i] * x[i + 1], -scale * (y[i] * x[i + 1] + y[i + 1] * x[i]),
            -2.0 * scale * y[i] * y[i + 1]);
    for (size_t i = 0; i < un; ++i) // dA = e_i e_i^T
        put(base + un - 1 + i, -x[i] * x[i], -y[i] * x[i], -y[i] * y[i]);
}

struct Data {
    std::vector<WindowPoint> points;
    bool use_s22 = false;                       // S22 and S12 both
    double omega_lower = -50, omega_upper = 50; // the window
    double coupling_limit = 50;
    // A relaxed chain held passive: no resonator's own loss, sigma and its
    // part beyond it together, below zero.
    bool passive = false;
};

double cost_of(Evaluator& e, const Chain& c, const Data& data)
{
    double sum = 0;
    for (const WindowPoint& pt : data.points) {
        const ModelS s = model_at(e, c, pt);
        sum += std::norm(s.s11 - pt.s11) + std::norm(s.s21 - pt.s21);
        if (data.use_s22) sum += std::norm(s.s21 - pt.s12) + std::norm(s.s22 - pt.s22);
    }
    return sum;
}

// The refinement stays where a filter can be: loads positive, loss not
// negative, every resonator inside the window and no coupling beyond three
// times the design's largest. A resonator far out strongly coupled to its
// neighbours acts as a coupling between them, a false minimum that these
// bounds shut out.
void clamp_physical(Chain& c, const Data& data)
{
    constexpr double smallest = 1e-9;
    constexpr double largest = 50;
    c.r1 = std::clamp(c.r1, smallest, largest);
    c.rn = std::clamp(c.rn, smallest, largest);
    c.sigma = std::clamp(c.sigma, 0.0, 5.0);
    for (double& d : c.d)
        d = std::clamp(d, data.omega_lower, data.omega_upper);
    for (double& m : c.m)
        m = std::clamp(m, -data.coupling_limit, data.coupling_limit);
    for (double& m : c.mi)
        m = std::clamp(m, -data.coupling_limit, data.coupling_limit);
    for (double& s : c.s)
        s = std::clamp(s, data.passive ? -c.sigma : -5.0, 5.0);
}

// The relaxed chain made a chain: the mean of the resonators' own losses
// added to sigma, the imaginary parts of the couplings dropped.
Chain tied(Chain c)
{
    if (!relaxed(c)) return c;
    double mean = 0;
    for (double s : c.s)
        mean += s;
    c.sigma = std::max(c.sigma + mean / static_cast<double>(c.s.size()), 0.0);
    c.mi.clear();
    c.s.clear();
    return c;
}

// With mu > 0, each resonator's and coupling's distance from the anchor's
// counts too, mu times its square: a proximal step that keeps a refinement
// from a rough start from drifting into a chain with a resonator parted
// from the rest.
// With nu > 0, a relaxed chain's freedoms count nu times their squares:
// the larger nu, the nearer a chain.
Chain refine(const Chain& start, const Data& data, int n, double& cost, const Chain& anchor,
             double mu, int iterations, double nu = 0, double enough = 1e-13)
{
    const std::vector<double> anchored = pack(anchor);
    const auto first_free = static_cast<size_t>(parameter_count(n, false));
    auto prior = [&](const Chain& c) {
        const std::vector<double> p = pack(c);
        double sum = 0;
        for (size_t k = 0; k < static_cast<size_t>(2 * n - 1); ++k)
            sum += mu * (p[k] - anchored[k]) * (p[k] - anchored[k]);
        for (size_t k = first_free; k < p.size(); ++k)
            sum += nu * p[k] * p[k];
        return sum;
    };
    Evaluator e;
    e.n = n;
    const int np = parameter_count(n, relaxed(start));
    const auto unp = static_cast<size_t>(np);
    const int per_point = data.use_s22 ? 6 : 4;
    const auto rows = static_cast<Eigen::Index>(data.points.size()) * per_point;
    Eigen::MatrixXd jac(rows, np);
    Eigen::VectorXd res(rows);
    std::vector<Complex> d11;
    std::vector<Complex> d21;
    std::vector<Complex> d22;
    Chain c = start;
    clamp_physical(c, data);
    cost = cost_of(e, c, data) + prior(c);
    double lambda = 1;
    int stalls = 0;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        Eigen::Index r = 0;
        auto row = [&](const std::vector<Complex>& d, Complex diff) {
            for (size_t k = 0; k < unp; ++k) {
                const auto kk = static_cast<Eigen::Index>(k);
                jac(r, kk) = d[k].real();
                jac(r + 1, kk) = d[k].imag();
            }
            res(r) = diff.real();
            res(r + 1) = diff.imag();
            r += 2;
        };
        for (const WindowPoint& pt : data.points) {
            ModelS s;
            model_with_derivatives(e, c, pt, s, d11, d21, d22);
            row(d11, s.s11 - pt.s11);
            if (data.use_s22) {
                // S21 and S12 share the model's value: their two squares
                // are twice that of the difference from their mean, and a
                // constant.
                for (Complex& d : d21)
                    d *= std::numbers::sqrt2;
                row(d21, std::numbers::sqrt2 * (s.s21 - 0.5 * (pt.s21 + pt.s12)));
                row(d22, s.s22 - pt.s22);
            } else {
                row(d21, s.s21 - pt.s21);
            }
        }
        Eigen::MatrixXd h = Eigen::MatrixXd::Zero(np, np);
        h.selfadjointView<Eigen::Lower>().rankUpdate(jac.transpose());
        h = h.selfadjointView<Eigen::Lower>();
        Eigen::VectorXd g = jac.transpose() * res;
        const std::vector<double> p0 = pack(c);
        for (int k = 0; k < 2 * n - 1; ++k) {
            h(k, k) += mu;
            g(k) += mu * (p0[static_cast<size_t>(k)] - anchored[static_cast<size_t>(k)]);
        }
        for (int k = static_cast<int>(first_free); k < np; ++k) {
            h(k, k) += nu;
            g(k) += nu * p0[static_cast<size_t>(k)];
        }
        bool accepted = false;
        for (int tries = 0; tries < 12 && !accepted; ++tries) {
            Eigen::MatrixXd damped = h;
            for (int k = 0; k < np; ++k)
                damped(k, k) += lambda * std::max(h(k, k), 1e-30);
            Eigen::VectorXd step = damped.ldlt().solve(-g);
            // No step moves a resonator or a coupling by more than half
            // the passband at once: far steps leave the basin.
            double longest = 0;
            for (int k = 0; k < 2 * n - 1; ++k)
                longest = std::max(longest, std::abs(step(k)));
            if (longest > 0.5) step *= 0.5 / longest;
            std::vector<double> p1 = p0;
            for (size_t k = 0; k < unp; ++k)
                p1[k] += step(static_cast<Eigen::Index>(k));
            Chain trial = unpack(p1, n);
            clamp_physical(trial, data);
            const double trial_cost = cost_of(e, trial, data) + prior(trial);
            if (std::isfinite(trial_cost) && trial_cost < cost) {
                const double gain = (cost - trial_cost) / cost;
                c = trial;
                cost = trial_cost;
                lambda = std::max(lambda / 5, 1e-12);
                accepted = true;
                stalls = gain < enough ? stalls + 1 : 0;
            } else {
                lambda *= 8;
            }
        }
        if (!accepted || stalls >= 2 || cost == 0) break;
    }
    return c;
}

// ---------------------------------------------------------------- start

void chebyshev_row(double x, int degree, std::vector<double>& t)
{
    t.resize(static_cast<size_t>(degree) + 1);
    t[0] = 1;
    if (degree >= 1) t[1] = x;
    for (size_t k = 2; k <= static_cast<size_t>(degree); ++k)
        t[k] = 2 * x * t[k - 1] - t[k - 2];
}

Complex chebyshev_sum(const std::vector<Complex>& c, const std::vector<double>& t)
{
    Complex sum = 0;
    for (size_t k = 0; k < c.size(); ++k)
        sum += c[k] * t[k];
    return sum;
}

// The roots of a Chebyshev series: the eigenvalues of its colleague matrix.
std::vector<Complex> chebyshev_roots(std::vector<Complex> e)
{
    const int n = static_cast<int>(e.size()) - 1;
    const Complex leading = e.back();
    for (Complex& c : e)
        c /= leading;
    if (n == 1) return {-e[0]};
    Eigen::MatrixXcd c = Eigen::MatrixXcd::Zero(n, n);
    c(0, 1) = 1;
    for (int k = 1; k < n - 1; ++k) {
        c(k, k - 1) = 0.5;
        c(k, k + 1) = 0.5;
    }
    c(n - 1, n - 2) += 0.5;
    for (int k = 0; k < n; ++k)
        c(n - 1, k) -= e[static_cast<size_t>(k)] / 2.0;
    Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(c, false);
    std::vector<Complex> roots(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        roots[static_cast<size_t>(k)] = solver.eigenvalues()(k);
    return roots;
}

// S21 of a chain has no finite zeros: S21 = P / E, E of degree N in the
// lowpass frequency. It is minimum-phase, so its magnitude over the
// passband fixes its phase, and the phase left over is the ports' delays:
// an all-pole fit cannot take up a delay that is not the file's. The fit
// is the Cauchy method's linear least squares (E s21 = 1, E in the
// Chebyshev basis of x), weighted first by |S21| and then by 1 / |E| of the
// pass before (Sanathanan-Koerner); residual is sum |S21 - 1/E|^2.
struct AllPole {
    std::vector<Complex> e;
    double residual = std::numeric_limits<double>::infinity();
};

AllPole all_pole_fit(const std::vector<WindowPoint>& set, const std::vector<Complex>& v, int n)
{
    const auto m = static_cast<Eigen::Index>(set.size());
    std::vector<double> weight(set.size());
    for (size_t i = 0; i < set.size(); ++i)
        weight[i] = std::abs(v[i]);
    std::vector<double> t;
    AllPole best;
    Eigen::MatrixXcd lhs(m, n + 1);
    Eigen::VectorXcd rhs(m);
    for (int pass = 0; pass < 3; ++pass) {
        for (Eigen::Index i = 0; i < m; ++i) {
            const auto ui = static_cast<size_t>(i);
            chebyshev_row(set[ui].x, n, t);
            for (int k = 0; k <= n; ++k)
                lhs(i, k) = weight[ui] * v[ui] * t[static_cast<size_t>(k)];
            rhs(i) = weight[ui];
        }
        const Eigen::VectorXcd sol = lhs.householderQr().solve(rhs);
        AllPole fit;
        for (int k = 0; k <= n; ++k)
            fit.e.push_back(sol(k));
        double residual = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            chebyshev_row(set[i].x, n, t);
            const Complex den = chebyshev_sum(fit.e, t);
            residual += std::norm(v[i] - 1.0 / den);
            weight[i] = 1 / std::max(std::abs(den), 1e-300);
        }
        fit.residual = residual;
        if (!(residual >= best.residual)) best = fit;
    }
    if (!std::isfinite(best.residual)) best.residual = std::numeric_limits<double>::infinity();
    return best;
}

// The poles again, from all the S-parameters used at once with both ports'
// delays taken out: S11 = F11 / E, S21 = P / E, S22 = F22 / E, one E of
// degree N (the Cauchy method with a common denominator), each row weighted
// by 1 / |E| of the pass before, from the all-pole fit's E.
std::vector<Complex> joint_denominator(const std::vector<WindowPoint>& set, std::vector<Complex> e,
                                       const double tau[2], bool use_s22, int n)
{
    const auto m = static_cast<Eigen::Index>(set.size());
    const int blocks = use_s22 ? 3 : 2;
    const int numerators = (n + 1) + 1 + (use_s22 ? n + 1 : 0);
    const int unknowns = numerators + n; // E below its leading coefficient
    const Complex leading = e.back();
    for (Complex& c : e)
        c /= leading;
    std::vector<double> t;
    Eigen::MatrixXcd lhs = Eigen::MatrixXcd::Zero(blocks * m, unknowns);
    Eigen::VectorXcd rhs(blocks * m);
    for (int pass = 0; pass < 3; ++pass) {
        for (Eigen::Index i = 0; i < m; ++i) {
            const auto ui = static_cast<size_t>(i);
            const WindowPoint& pt = set[ui];
            chebyshev_row(pt.x, n, t);
            const double w = 1 / std::max(std::abs(chebyshev_sum(e, t)), 1e-300);
            const Complex l1 = std::polar(1.0, pt.w_rad_ns * tau[0]);
            const Complex l2 = std::polar(1.0, pt.w_rad_ns * tau[1]);
            const Complex values[3] = {pt.s11 * l1 * l1, pt.s21 * l1 * l2, pt.s22 * l2 * l2};
            for (int b = 0; b < blocks; ++b) {
                const Eigen::Index row = b * m + i;
                if (b == 0)
                    for (int k = 0; k <= n; ++k)
                        lhs(row, k) = w * t[static_cast<size_t>(k)];
                else if (b == 1)
                    lhs(row, n + 1) = w;
                else
                    for (int k = 0; k <= n; ++k)
                        lhs(row, n + 2 + k) = w * t[static_cast<size_t>(k)];
                const Complex v = values[b];
                for (int k = 0; k < n; ++k)
                    lhs(row, numerators + k) = -w * v * t[static_cast<size_t>(k)];
                rhs(row) = w * v * t[static_cast<size_t>(n)];
            }
        }
        const Eigen::VectorXcd sol = lhs.householderQr().solve(rhs);
        for (int k = 0; k < n; ++k)
            e[static_cast<size_t>(k)] = sol(numerators + k);
        e[static_cast<size_t>(n)] = 1;
    }
    return e;
}

// The poles moved to where S11, S21 and S22 (as used) with both ports'
// delays taken out are best sums of partial fractions over them: the
// relocation of vector fitting, sigma(s) = 1 + sum c_k / (s - p_k) fitted
// with sigma S = d + sum r_k / (s - p_k) for each S by linear least
// squares, and the zeros of sigma as the new poles. A partial-fraction
// basis keeps the high-Q poles of a long chain, which a polynomial basis
// of degree N places only to within their width.
std::vector<Complex> relocated_poles(const std::vector<WindowPoint>& set,
                                     std::vector<Complex> poles, const double tau[2], bool use_s22,
                                     int n, int passes)
{
    const auto m = static_cast<Eigen::Index>(set.size());
    const Eigen::Index blocks = use_s22 ? 3 : 2;
    const Eigen::Index per_block = n + 1;
    const Eigen::Index unknowns = blocks * per_block + n;
    std::vector<std::array<Complex, 3>> values(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const WindowPoint& pt = set[i];
        const Complex l1 = std::polar(1.0, pt.w_rad_ns * tau[0]);
        const Complex l2 = std::polar(1.0, pt.w_rad_ns * tau[1]);
        values[i] = {pt.s11 * l1 * l1, pt.s21 * l1 * l2, pt.s22 * l2 * l2};
    }
    Eigen::MatrixXcd lhs(blocks * m, unknowns);
    Eigen::VectorXcd rhs(blocks * m);
    for (int pass = 0; pass < passes; ++pass) {
        lhs.setZero();
        for (Eigen::Index i = 0; i < m; ++i) {
            const auto ui = static_cast<size_t>(i);
            const Complex s = j_unit * set[ui].omega;
            for (Eigen::Index b = 0; b < blocks; ++b) {
                const Eigen::Index row = b * m + i;
                const Complex v = values[ui][static_cast<size_t>(b)];
                lhs(row, b * per_block) = 1;
                for (int k = 0; k < n; ++k) {
                    const Complex basis = 1.0 / (s - poles[static_cast<size_t>(k)]);
                    lhs(row, b * per_block + 1 + k) = basis;
                    lhs(row, blocks * per_block + k) = -v * basis;
                }
                rhs(row) = v;
            }
        }
        const Eigen::VectorXcd sol = lhs.colPivHouseholderQr().solve(rhs);
        Eigen::MatrixXcd h = Eigen::MatrixXcd::Zero(n, n);
        for (int k = 0; k < n; ++k) {
            h(k, k) = poles[static_cast<size_t>(k)];
            for (int l = 0; l < n; ++l)
                h(k, l) -= sol(blocks * per_block + l);
        }
        Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(h, false);
        bool finite = solver.info() == Eigen::Success;
        std::vector<Complex> moved(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            Complex p = solver.eigenvalues()(k);
            // A pole of a passive chain lies left of the axis.
            moved[static_cast<size_t>(k)] = Complex(-std::abs(p.real()), p.imag());
            finite = finite && std::isfinite(p.real()) && std::isfinite(p.imag());
        }
        if (!finite) break;
        poles = moved;
    }
    return poles;
}

// The values of s21 (or s11) with a delay of tau taken out, once (twice).
std::vector<Complex> undelayed(const std::vector<WindowPoint>& set, double tau, bool reflection)
{
    std::vector<Complex> v(set.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = reflection ? set[i].s11 * std::polar(1.0, 2 * set[i].w_rad_ns * tau)
                          : set[i].s21 * std::polar(1.0, set[i].w_rad_ns * tau);
    return v;
}

// The minimum of f over [lower, upper]: a scan of the given step, then
// golden sections about the best.
template <class F> double scan_minimum(F f, double lower, double upper, double step, int most)
{
    const int steps = std::clamp(static_cast<int>(std::ceil((upper - lower) / step)), 4, most);
    const double h = (upper - lower) / steps;
    double best_at = lower;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= steps; ++i) {
        const double at = lower + h * i;
        const double value = f(at);
        if (value < best) {
            best = value;
            best_at = at;
        }
    }
    double lo = best_at - h;
    double hi = best_at + h;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = hi - golden * (hi - lo);
    double b = lo + golden * (hi - lo);
    double fa = f(a);
    double fb = f(b);
    for (int i = 0; i < 30; ++i) {
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - golden * (hi - lo);
            fa = f(a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + golden * (hi - lo);
            fb = f(b);
        }
    }
    const double at = (lo + hi) / 2;
    return f(at) <= best ? at : best_at;
}

// The tridiagonal matrix similar to the diagonal of poles whose first
// Lanczos vector has the squared components u2: the Lanczos recursion in the
// complex symmetric (unconjugated) form, with full reorthogonalization;
// false where it breaks down.
bool lanczos(const std::vector<Complex>& poles, const std::vector<Complex>& u2,
             std::vector<Complex>& alpha, std::vector<Complex>& beta)
{
    const size_t un = poles.size();
    std::vector<std::vector<Complex>> q;
    std::vector<Complex> u(un);
    for (size_t k = 0; k < un; ++k)
        u[k] = std::sqrt(u2[k]);
    q.push_back(u);
    alpha.assign(un, 0);
    beta.assign(un > 0 ? un - 1 : 0, 0);
    auto dot = [](const std::vector<Complex>& a, const std::vector<Complex>& b) {
        Complex sum = 0;
        for (size_t k = 0; k < a.size(); ++k)
            sum += a[k] * b[k];
        return sum;
    };
    for (size_t i = 0; i < un; ++i) {
        std::vector<Complex> z(un);
        for (size_t k = 0; k < un; ++k)
            z[k] = poles[k] * q[i][k];
        alpha[i] = dot(q[i], z);
        if (i + 1 == un) break;
        for (int pass = 0; pass < 2; ++pass)
            for (size_t l = 0; l <= i; ++l) {
                const Complex proj = dot(q[l], z);
                for (size_t k = 0; k < un; ++k)
                    z[k] -= proj * q[l][k];
            }
        const Complex b = std::sqrt(dot(z, z));
        if (!(std::abs(b) > 1e-12)) return false;
        beta[i] = b;
        for (Complex& zk : z)
            zk /= b;
        q.push_back(z);
    }
    return true;
}

// The chain whose S11 and S21 have these poles (in s = j omega), their
// residues at them fitted to the points with port 1's delay and the sum of
// both taken out; false where the recursion breaks down. S11's residues
// give the first components of the eigenvectors and S21's the last; the
// chain is built from each end by the Lanczos recursion, and each half is
// taken from the end that sees it best (from = 0), or the whole chain from
// port 1's end (1) or port 2's (2): a recursion carried across the whole
// chain is exact to its own end's reflection, a spliced one to neither.
bool chain_from_poles(const std::vector<WindowPoint>& set, const std::vector<Complex>& poles,
                      double tau1, double tau_sum, int n, bool use_s22, Chain& c, int from = 0)
{
    const std::vector<Complex> v = undelayed(set, tau1, true);
    const std::vector<Complex> v21 = undelayed(set, tau_sum, false);
    std::vector<Complex> v22(set.size());
    for (size_t i = 0; i < set.size(); ++i)
        v22[i] = set[i].s22 * std::polar(1.0, 2 * set[i].w_rad_ns * (tau_sum - tau1));
    // S11 = c0 + sum rho_k / (s - s_k), S21 = sum rho21_k / (s - s_k).
    const auto m = static_cast<Eigen::Index>(v.size());
    Eigen::MatrixXcd lhs(m, n + 1);
    Eigen::MatrixXcd rhs(m, 3);
    for (Eigen::Index i = 0; i < m; ++i) {
        const auto ui = static_cast<size_t>(i);
        const Complex s = j_unit * set[ui].omega;
        lhs(i, 0) = 1;
        for (int k = 0; k < n; ++k)
            lhs(i, k + 1) = 1.0 / (s - poles[static_cast<size_t>(k)]);
        rhs(i, 0) = v[ui];
        rhs(i, 1) = v21[ui];
        rhs(i, 2) = v22[ui];
    }
    const Eigen::MatrixXcd sol = lhs.colPivHouseholderQr().solve(rhs);
    const Complex c0 = sol(0, 0);
    Complex residue_sum = 0;
    for (int k = 0; k < n; ++k)
        residue_sum += sol(k + 1, 0);
    const Complex q1 = -residue_sum / (2.0 * c0);
    if (!(std::abs(q1) > 0) || !std::isfinite(std::abs(q1))) return false;
    const auto un = static_cast<size_t>(n);
    std::vector<Complex> first(un);
    std::vector<Complex> last(un);
    Complex last_sum = 0;
    // The last components from S22's residues where the file has S22, as
    // S11's give the first; else from S21's, over the first.
    Complex c22 = sol(0, 2);
    for (size_t k = 0; k < un; ++k) {
        const auto kk = static_cast<Eigen::Index>(k) + 1;
        first[k] = -sol(kk, 0) / (2.0 * q1 * c0);
        last[k] =
            use_s22 ? -sol(kk, 2) / c22 / 2.0 : sol(kk, 1) * sol(kk, 1) / (4.0 * q1 * first[k]);
        last_sum += last[k];
    }
    for (Complex& l : last)
        l /= last_sum;
    std::vector<Complex> alpha;
    std::vector<Complex> beta;
    std::vector<Complex> alpha_n;
    std::vector<Complex> beta_n;
    if (from != 2 && !lanczos(poles, first, alpha, beta)) return false;
    const bool from_both = n >= 2 && from != 1 && lanczos(poles, last, alpha_n, beta_n);
    if (from == 2 && !from_both) return false;
    if (from == 2) {
        alpha.assign(alpha_n.rbegin(), alpha_n.rend());
        beta.assign(beta_n.rbegin(), beta_n.rend());
    } else if (from_both) {
        for (size_t i = un / 2; i < un; ++i)
            alpha[i] = alpha_n[un - 1 - i];
        for (size_t i = (un - 1) / 2; i + 1 < un; ++i)
            beta[i] = beta_n[un - 2 - i];
    }
    // alpha(i) = j m(i,i) - q(i) - sigma, beta(i) = j m(i,i+1) up to sign.
    c.d.resize(un);
    c.m.resize(un - 1);
    for (size_t i = 0; i < un; ++i)
        c.d[i] = alpha[i].imag();
    for (size_t i = 0; i + 1 < un; ++i)
        c.m[i] = std::abs(beta[i]);
    c.r1 = std::abs(q1.real());
    if (n >= 3) {
        double sum = 0;
        for (size_t i = 1; i + 1 < un; ++i)
            sum += -alpha[i].real();
        c.sigma = std::max(sum / static_cast<double>(n - 2), 0.0);
    } else {
        c.sigma = std::max(-alpha[0].real() - c.r1, 0.0);
    }
    c.rn =
        from_both || (from == 1 && n >= 2) ? std::abs(last_sum) : -alpha[un - 1].real() - c.sigma;
    if (!(c.rn > 0.05 * c.r1)) c.rn = c.r1;
    // The relaxed chain that the recursion gives exactly: each coupling
    // -j beta (of positive real part) and each resonator's loss beyond
    // sigma.
    c.mi.resize(un - 1);
    c.s.resize(un);
    for (size_t i = 0; i + 1 < un; ++i) {
        Complex coupling = -j_unit * beta[i];
        if (coupling.real() < 0) coupling = -coupling;
        c.m[i] = coupling.real();
        c.mi[i] = coupling.imag();
    }
    for (size_t i = 0; i < un; ++i)
        c.s[i] = -alpha[i].real() - c.sigma - (i == 0 ? c.r1 : 0) - (i + 1 == un ? c.rn : 0);
    c.tau[0] = tau1;
    // A tapped port's reflection is the model's turned over (set_feeds).
    c.phi[0] = -std::arg(c0 * set.front().reflection_sign[0]) / 2;
    c.tau[1] = tau_sum - tau1;
    // S21 = exp(-j (phi1 + phi2)) 2 sqrt(q1 qn) j^(N-1) ... : the phase
    // of the sum of last components' squares is -2 (phi1 + phi2) less
    // (N - 1) half turns, up to a half turn that the match below decides.
    c.phi[1] = 0;
    const std::vector<double> values = pack(c);
    return std::ranges::all_of(values, [](double value) { return std::isfinite(value); });
}

// The least-squares residual of a port's reflection (S11, or S22 for port
// 1) with its delay taken out as c0 + sum rho_k / (s - s_k) over the given
// poles: no such sum takes up a delay that is not the file's. With port 2,
// S21 with tau, the sum of both delays, taken out; with 3, S12.
double fixed_pole_residual(const std::vector<WindowPoint>& set, const std::vector<Complex>& poles,
                           double tau, int n, int port = 0)
{
    std::vector<Complex> v = undelayed(set, tau, true);
    if (port == 1)
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = set[i].s22 * std::polar(1.0, 2 * set[i].w_rad_ns * tau);
    if (port == 2) v = undelayed(set, tau, false);
    if (port == 3)
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = set[i].s12 * std::polar(1.0, set[i].w_rad_ns * tau);
    const auto m = static_cast<Eigen::Index>(v.size());
    Eigen::MatrixXcd lhs(m, n + 1);
    Eigen::VectorXcd rhs(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        const auto ui = static_cast<size_t>(i);
        const Complex s = j_unit * set[ui].omega;
        lhs(i, 0) = 1;
        for (int k = 0; k < n; ++k)
            lhs(i, k + 1) = 1.0 / (s - poles[static_cast<size_t>(k)]);
        rhs(i) = v[ui];
    }
    const Eigen::VectorXcd sol = lhs.householderQr().solve(rhs);
    return (lhs * sol - rhs).squaredNorm();
}

// Port 2's delay and phase: S21 against the chain with port 1's loading,
// the delay that matches it best near the given one, then the phase of the
// match.
void port2_loading(Chain& c, const Data& data, int n, double around_ns, double span_ns,
                   double step_ns)
{
    Evaluator e;
    e.n = n;
    Chain bare = c;
    bare.tau[1] = 0;
    bare.phi[1] = 0;
    std::vector<Complex> product;
    for (const WindowPoint& pt : data.points) {
        const ModelS s = model_at(e, bare, pt);
        product.push_back(std::conj(s.s21) * pt.s21);
    }
    auto match = [&](double tau) {
        Complex sum = 0;
        for (size_t i = 0; i < product.size(); ++i)
            sum += product[i] * std::polar(1.0, data.points[i].w_rad_ns * tau);
        return sum;
    };
    c.tau[1] = scan_minimum([&](double tau) { return -std::abs(match(tau)); }, around_ns - span_ns,
                            around_ns + span_ns, step_ns, 2000);
    c.phi[1] = -std::arg(match(c.tau[1]));
}

// The start: the sum of the ports' delays from S21's all-pole fit, the
// poles with it; port 1's delay as the one whose chain from those poles
// fits S11 best; port 2's from S21. False where no chain comes of it.
// rational_floor: what the rational fits leave of all the window's
// points, each S-parameter used a sum of partial fractions over the
// start's poles with the delays taken out: what a chain that fits as well
// as any rational response of N poles leaves.
bool rational_start(const std::vector<WindowPoint>& set, const Data& data, int n, double centre,
                    double half_width, double window_mhz, double passband_mhz, Chain& start,
                    double& rational_floor, bool relocated = false)
{
    const double lower = 2 * delay_scan_lower_ns;
    const double upper = 2 * delay_scan_upper_ns;
    // S21's fit on the points where it stands above the noise: within 40 dB
    // of its largest value, and above -40 dB.
    double largest = 0;
    for (const WindowPoint& pt : set)
        largest = std::max(largest, std::abs(pt.s21));
    const double floor = std::max(0.01 * largest, std::pow(10.0, through_floor_db / 20));
    std::vector<WindowPoint> through;
    for (const WindowPoint& pt : set)
        if (std::abs(pt.s21) >= floor) through.push_back(pt);
    if (through.size() < 2 * static_cast<size_t>(n) + 2) through = set;
    auto s21_residual = [&](double tau) {
        const double r = all_pole_fit(through, undelayed(through, tau, false), n).residual;
        return r;
    };
    double sum = scan_minimum(s21_residual, lower, upper, 1 / (32 * passband_mhz * 1e-3), 600);
    const AllPole e = all_pole_fit(through, undelayed(through, sum, false), n);
    if (!std::isfinite(e.residual)) return false;
    std::vector<Complex> poles;
    for (Complex x : chebyshev_roots(e.e))
        poles.push_back(j_unit * (centre + half_width * x));
    auto s11_residual = [&](double tau1) { return fixed_pole_residual(set, poles, tau1, n); };
    double tau1 = scan_minimum(s11_residual, delay_scan_lower_ns, delay_scan_upper_ns,
                               1 / (12 * window_mhz * 1e-3), 600);
    // Where the file has S22, port 2's delay comes from it as port 1's
    // from S11, and the sum from the two: S21's all-pole fit takes up some
    // of a long cable's delay in its poles, and S22 sees twice the error
    // of the sum.
    auto s22_residual = [&](double tau2) { return fixed_pole_residual(set, poles, tau2, n, 1); };
    const bool from_s22 = relocated && data.use_s22;
    double tau2 = from_s22 ? scan_minimum(s22_residual, delay_scan_lower_ns, delay_scan_upper_ns,
                                          1 / (12 * window_mhz * 1e-3), 600)
                           : sum - tau1;
    double taus[2] = {tau1, tau2};
    poles.clear();
    for (Complex x : chebyshev_roots(joint_denominator(set, e.e, taus, data.use_s22, n)))
        poles.push_back(j_unit * (centre + half_width * x));
    // The relocated poles and the delays in turn: each delay is found
    // again over the poles relocated with the one before, which a delay's
    // error would otherwise limit.
    auto s21_fixed = [&](double tau) { return fixed_pole_residual(set, poles, tau, n, 2); };
    for (int round = 0; round < (relocated ? relocation_rounds : 1); ++round) {
        if (relocated)
            poles = relocated_poles(set, poles, taus, data.use_s22, n, relocation_passes);
        const double span = round == 0 ? 0.05 : 0.01;
        tau1 = scan_minimum(s11_residual, tau1 - span, tau1 + span, span / 5, 20);
        if (from_s22) {
            tau2 = scan_minimum(s22_residual, tau2 - span, tau2 + span, span / 5, 20);
            sum = tau1 + tau2;
        } else if (relocated) {
            sum = scan_minimum(s21_fixed, sum - span, sum + span, span / 5, 20);
        }
        taus[0] = tau1;
        taus[1] = sum - tau1;
    }
    rational_floor = fixed_pole_residual(data.points, poles, tau1, n) +
                     fixed_pole_residual(data.points, poles, sum, n, 2);
    if (data.use_s22)
        rational_floor += fixed_pole_residual(data.points, poles, sum - tau1, n, 1) +
                          fixed_pole_residual(data.points, poles, sum, n, 3);
    // The chain from both ends and from each: the one nearest the points
    // on the start's subset is kept.
    Data subset = data;
    subset.points = set;
    Evaluator ev;
    ev.n = n;
    double best = std::numeric_limits<double>::infinity();
    for (int from = 0; from <= (relocated && n >= 2 ? 2 : 0); ++from) {
        Chain c;
        if (!chain_from_poles(set, poles, tau1, sum, n, data.use_s22, c, from)) continue;
        port2_loading(c, data, n, sum - tau1, 0.02 / (passband_mhz * 1e-3),
                      0.002 / (passband_mhz * 1e-3));
        const double cost = cost_of(ev, c, subset);
        if (cost < best) {
            best = cost;
            start = c;
        }
    }
    return std::isfinite(best);
}

Chain design_start(const Network& design, int n)
{
    Chain c;
    const auto un = static_cast<size_t>(n);
    c.d.assign(un, 0);
    for (int jj = 1; jj < n; ++jj)
        c.m.push_back(coupling(design, jj));
    c.r1 = 1 / design.qe1;
    c.rn = std::isfinite(design.qen) && design.qen > 0 ? 1 / design.qen : c.r1;
    const double fbw = design.bandwidth_mhz / design.f_center_mhz;
    c.sigma = design.qu > 0 ? 1 / (fbw * design.qu) : 0;
    return c;
}

// ---------------------------------------------------------------- results

double db_floored(Complex s)
{
    return decibels(std::max(std::abs(s), std::pow(10.0, compare_floor_db / 20)));
}

void measure_fit(const Chain& c, const Data& data, int n, CouplingFit& fit)
{
    Evaluator e;
    e.n = n;
    double largest = 0;
    double sum = 0;
    int count = 0;
    auto add = [&](Complex model, Complex file) {
        const double d = std::abs(db_floored(model) - db_floored(file));
        largest = std::max(largest, d);
        sum += d * d;
        ++count;
    };
    for (const WindowPoint& pt : data.points) {
        const ModelS s = model_at(e, c, pt);
        add(s.s11, pt.s11);
        add(s.s21, pt.s21);
        if (data.use_s22) {
            add(s.s21, pt.s12);
            add(s.s22, pt.s22);
        }
    }
    fit.max_db = largest;
    fit.rms_db = count > 0 ? std::sqrt(sum / count) : 0;
}

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// A phase in radians to degrees in (-90, 90], and the half turns taken out.
double half_turn_wrapped_deg(double phase, int& half_turns)
{
    double wrapped = std::remainder(phase, std::numbers::pi);
    long turns = std::lround((phase - wrapped) / std::numbers::pi);
    if (wrapped <= -std::numbers::pi / 2) {
        wrapped += std::numbers::pi;
        turns -= 1;
    }
    half_turns += static_cast<int>(turns % 2);
    return wrapped * 180 / std::numbers::pi;
}

void fill_values(const Chain& c, const FitRequest& request, int n, CouplingFit& fit)
{
    const Network& design = request.design;
    const double f0 = design.f_center_mhz;
    const double fbw = design.bandwidth_mhz / f0;
    fit.resonator_mhz.clear();
    fit.k.clear();
    for (double d : c.d)
        fit.resonator_mhz.push_back(chain_resonance_mhz(request, d));
    for (double m : c.m)
        fit.k.push_back(fbw * std::abs(m));
    fit.qe_input = 1 / (c.r1 * fbw);
    fit.qe_output = 1 / (c.rn * fbw);
    fit.qu = c.sigma > 0 ? 1 / (c.sigma * fbw) : 0;
    int half_turns = 0;
    for (int port = 0; port < 2; ++port) {
        const auto at = static_cast<size_t>(port);
        fit.port_delay_ns[at] = c.tau[at];
        // The phase beyond the delay: the loading is exp(-j (phi + 2 pi f tau)).
        const double phase = c.phi[at] - two_pi * f0 * 1e-3 * c.tau[at];
        fit.port_phase_deg[at] = half_turn_wrapped_deg(phase, half_turns);
    }
    // A chain's couplings show their signs only in S21's, as a product: the
    // couplings are given as magnitudes, and their product's sign joins
    // the ports' half turns.
    for (double m : c.m)
        if (m < 0) ++half_turns;
    fit.s21_sign = half_turns % 2 == 0 ? 1 : -1; // of either sign
    fit.fitted = design;
    fit.fitted.qe1 = 1 / c.r1;
    fit.fitted.qen = 1 / c.rn;
    fit.fitted.qu = fit.qu;
    fit.fitted.detuning = c.d;
    fit.fitted.coupling_ratio.clear();
    for (int jj = 1; jj < n; ++jj) {
        const auto at = static_cast<size_t>(jj);
        fit.fitted.coupling_ratio.push_back(std::abs(c.m[at - 1]) *
                                            std::sqrt(design.g[at] * design.g[at + 1]));
    }
}

bool usable(const MeasuredPoint& p)
{
    for (Complex s : {p.s11, p.s21, p.s12, p.s22})
        if (!std::isfinite(s.real()) || !std::isfinite(s.imag())) return false;
    return std::isfinite(p.f_mhz) && p.f_mhz > 0;
}

} // namespace

CouplingFit fit_coupled_resonators(const MeasuredResponse& measured, const FitRequest& request)
{
    CouplingFit fit;
    const Network& design = request.design;
    const int n = resonators(design);
    const auto& pts = measured.points;
    fit.s22_used = !measured.s11_s21_only;
    fit.model = request.feeds && dispersive(request) ? FitModel::as_built
                : dispersive(request)                ? FitModel::lines
                                                     : FitModel::lumped;
    if (n < 1 || !(design.f_center_mhz > 0) || !(design.bandwidth_mhz > 0)) {
        fit.reason = "the design has no resonators to fit";
        return fit;
    }
    for (const MeasuredPoint& p : pts)
        if (!usable(p)) {
            fit.reason = "the file holds a value that is not a number";
            return fit;
        }
    for (size_t i = 1; i < pts.size(); ++i)
        if (!(pts[i].f_mhz > pts[i - 1].f_mhz)) {
            fit.reason = "the file's frequencies do not rise";
            return fit;
        }
    if (pts.size() < 3) {
        fit.reason = "the file holds too few points";
        return fit;
    }
    const double f0 = design.f_center_mhz;
    const double bw = design.bandwidth_mhz;
    const double fbw = bw / f0;
    auto omega_of = [&](double f) { return (f / f0 - f0 / f) / fbw; };

    // 1. The passband, near the design's band where the sweep holds it.
    size_t first = 0;
    size_t last = pts.size();
    {
        size_t a = pts.size();
        size_t b = 0;
        for (size_t i = 0; i < pts.size(); ++i)
            if (std::abs(omega_of(pts[i].f_mhz)) <= 5) {
                a = std::min(a, i);
                b = i + 1;
            }
        if (a < b) {
            first = a;
            last = b;
        }
    }
    size_t peak = first;
    for (size_t i = first; i < last; ++i)
        if (std::abs(pts[i].s21) > std::abs(pts[peak].s21)) peak = i;
    if (decibels(std::abs(pts[peak].s21)) < no_passband_db) {
        fit.reason = format("no passband in the file: |S21| is at most %.1f dB",
                            decibels(std::abs(pts[peak].s21)));
        return fit;
    }
    const double edge = std::abs(pts[peak].s21) * std::pow(10.0, passband_edge_db / 20);
    // The passband about the peak: points above the edge level, across dips
    // narrower than the design's bandwidth.
    size_t lower = peak;
    size_t upper = peak;
    for (size_t i = peak; i-- > 0;) {
        if (std::abs(pts[i].s21) >= edge)
            lower = i;
        else if (pts[lower].f_mhz - pts[i].f_mhz > bw)
            break;
    }
    for (size_t i = peak + 1; i < pts.size(); ++i) {
        if (std::abs(pts[i].s21) >= edge)
            upper = i;
        else if (pts[i].f_mhz - pts[upper].f_mhz > bw)
            break;
    }
    if (lower == 0 || upper + 1 == pts.size()) {
        fit.reason = format("the sweep ends inside the passband (%.6g to %.6g MHz): the file "
                            "does not show its edges",
                            pts[lower].f_mhz, pts[upper].f_mhz);
        return fit;
    }
    // The band is the measured passband and the design's together: a
    // filter far from its design may pass little, and its resonators lie
    // about the designed band.
    const double omega_a = std::min(omega_of(pts[lower].f_mhz), -1.0);
    const double omega_b = std::max(omega_of(pts[upper].f_mhz), 1.0);
    const double centre = (omega_a + omega_b) / 2;
    const double half_width = window_widening * (omega_b - omega_a) / 2 + window_margin;
    const double f_lo = frequency_at_omega(f0, bw, centre - half_width);
    const double f_hi = frequency_at_omega(f0, bw, centre + half_width);
    Data data;
    data.use_s22 = !measured.s11_s21_only;
    data.omega_lower = centre - half_width;
    data.omega_upper = centre + half_width;
    data.coupling_limit = 0;
    for (int jj = 1; jj < n; ++jj)
        data.coupling_limit = std::max(data.coupling_limit, 3 * coupling(design, jj));
    for (const MeasuredPoint& p : pts) {
        if (p.f_mhz < f_lo || p.f_mhz > f_hi) continue;
        WindowPoint w;
        w.f_mhz = p.f_mhz;
        w.omega = omega_of(p.f_mhz);
        w.w_rad_ns = two_pi * (p.f_mhz - f0) * 1e-3;
        set_chain_frequency(w, request);
        w.x = (w.omega - centre) / half_width;
        w.s11 = p.s11;
        w.s21 = p.s21;
        w.s12 = p.s12;
        w.s22 = p.s22;
        data.points.push_back(w);
    }
    fit.points_used = static_cast<int>(data.points.size());
    fit.window_lower_mhz = data.points.empty() ? 0 : data.points.front().f_mhz;
    fit.window_upper_mhz = data.points.empty() ? 0 : data.points.back().f_mhz;
    if (fit.points_used < 4 * n + 12) {
        fit.reason =
            format("too few points in the window (%.0f for %.0f resonators)", fit.points_used, n);
        return fit;
    }

    // 2. The start, on a subset of the window's points.
    std::vector<WindowPoint> set;
    {
        const size_t want = 24 * static_cast<size_t>(n) + 60;
        const size_t have = data.points.size();
        const size_t count = std::min(want, have);
        for (size_t i = 0; i < count; ++i)
            set.push_back(data.points[count == 1 ? 0 : i * (have - 1) / (count - 1)]);
    }
    const double window_mhz = fit.window_upper_mhz - fit.window_lower_mhz;
    const double passband_mhz = pts[upper].f_mhz - pts[lower].f_mhz;
    std::vector<Chain> starts;
    Chain rational;
    double rational_floor = std::numeric_limits<double>::infinity();
    if (rational_start(set, data, n, centre, half_width, window_mhz, passband_mhz, rational,
                       rational_floor))
        starts.push_back(rational);
    Chain from_design = design_start(design, n);
    if (!starts.empty()) {
        from_design.tau[0] = rational.tau[0];
        from_design.phi[0] = rational.phi[0];
        from_design.tau[1] = rational.tau[1];
        from_design.phi[1] = rational.phi[1];
    }

    // 3. The refinement, from the rational start and, where it does not
    // fit, from the design's values.
    Chain best;
    double best_cost = std::numeric_limits<double>::infinity();
    auto try_start = [&](const Chain& start, bool proximal) {
        double cost = 0;
        // Proximal stages, each anchored where the one before ended, then
        // the plain least squares.
        Evaluator e;
        e.n = n;
        Chain c = start;
        const double mu0 = cost_of(e, start, data) / (2 * n - 1);
        if (proximal)
            for (double mu : {mu0, mu0 / 10, mu0 / 100, mu0 / 1000}) {
                Chain anchor = c;
                c = refine(anchor, data, n, cost, anchor, mu, 8, 0, 1e-3);
            }
        c = refine(c, data, n, cost, c, 0, 200);
        if (cost < best_cost) {
            best_cost = cost;
            best = c;
        }
        measure_fit(best, data, n, fit);
        return fit.max_db <= fit_max_db && fit.rms_db <= fit_rms_db;
    };
    // From the rational start as the recursion gives it, relaxed: the
    // relaxed chain fits the file as its rational fit does, and a penalty
    // on its freedoms, raised stage by stage, draws it onto the nearest
    // chain while it keeps fitting.
    // The stages run on the start's subset of the points.
    Data subset = data;
    subset.points = set;
    // What the rational fits leave of the points is about the file's
    // noise, and so is what the synthesized, relaxed chain leaves where
    // the recursion is exact (the smaller of the two is taken: without
    // S22 the recursion takes port 2's end from S21's residues over S11's,
    // and a mode that S11 sees a millionth of is synthesized far from the
    // file). A chain that leaves much more than that stopped short, and
    // the other starts are tried.
    double floor_cost = rational_floor;
    auto try_relaxed = [&](Chain c, int free_iterations = 0, bool passive = false) {
        double cost = 0;
        const double points = static_cast<double>(subset.points.size());
        Evaluator e;
        e.n = n;
        // Where asked, the relaxed chain first fits the points as any
        // rational response of N poles may: no penalty.
        // Its stages then run on all the points: a narrow resonance of a
        // mode that the ports see little may fall between the subset's.
        // Passive: the stages hold each resonator's loss at zero or above.
        Data staged = free_iterations > 0 ? data : subset;
        staged.passive = passive;
        if (free_iterations > 0) c = refine(c, data, n, cost, c, 0, free_iterations, 0, 1e-6);
        floor_cost = std::min(floor_cost, cost_of(e, c, data));
        for (double nu : {1e-4, 1e-2, 1.0, 100.0})
            c = refine(c, staged, n, cost, c, 0, 10, nu * points, 1e-3);
        return try_start(tied(c), false);
    };
    auto done = [&](bool fitting) {
        return fitting && best_cost <= 2 * floor_cost + 1e-20 * fit.points_used;
    };
    bool fits = !starts.empty() && try_relaxed(starts[0]);
    // The relaxed chain may fit the points with a far end of negative
    // losses that no chain is near, where the ports see that end's modes
    // little: a chain of S11 and S21 alone, whose relaxed freedoms S11
    // alone decides, draws from such a start onto a chain with a resonator
    // parked at the window's edge. Drawn again, each resonator's loss held
    // at zero or above, it reaches the filter.
    if (!done(fits) && !starts.empty()) fits = try_relaxed(starts[0], 0, true) || fits;
    if (!done(fits) && !starts.empty()) fits = try_start(tied(starts[0]), true) || fits;
    // The loss is what the start knows least (the real parts of the
    // recursion's diagonal): the same start with the design's.
    if (!done(fits) && !starts.empty()) {
        Chain lossless = tied(starts[0]);
        lossless.sigma = from_design.sigma;
        fits = try_start(lossless, true) || fits;
    }
    // Beyond ten sections, where the first start left more than the
    // noise, a second rational start: port 2's delay from S22 where the
    // file has it, the poles relocated, the delays found again over them,
    // the chain from either end or both. There the first start's
    // polynomial of degree N places the high-Q poles only to within their
    // widths, and its sum of the delays from S21 alone, whose error S22
    // sees twice, may be off by a nanosecond in a noisy file. (Up to ten
    // sections the first start reaches the chain, and the second's freer
    // poles let a chain of one section more than the file's pass for it.)
    if (n > long_chain_sections && !done(fits)) {
        Chain second;
        double second_floor = 0;
        if (rational_start(set, data, n, centre, half_width, window_mhz, passband_mhz, second,
                           second_floor, true)) {
            floor_cost = std::min(floor_cost, second_floor);
            fits = try_relaxed(second, 30) || fits;
            if (!done(fits)) fits = try_start(tied(second), true) || fits;
        }
    }
    if (!done(fits)) try_start(from_design, true);
    measure_fit(best, data, n, fit);
    fits = fit.max_db <= fit_max_db && fit.rms_db <= fit_rms_db;
    fill_values(best, request, n, fit);
    fit.fits = fits;
    if (!fits)
        fit.reason = format("a chain of %.0f resonators does not describe the file: |S| differs "
                            "by up to %.1f dB (rms %.2f dB); a wrong number of sections or "
                            "cross couplings",
                            n, fit.max_db, fit.rms_db);
    return fit;
}
