// The tuning loop on fine models written here: a chain of coupled
// resonators of the test's own, whose resonances, couplings and external
// Qs follow the housing's dimensions by laws of their own (a quarter-wave
// rod with its own end extension, an exponential coupling of its own slope,
// a power law of the tap), with the distortions a full-wave model shows
// against the rods' physics: every rod a little off, the end rods shifted
// and their external Q raised by the leads, the couplings a few per cent
// off. The loop knows none of it; it must find the dimensions that give
// the design.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <numbers>

#include "em/geometry.h"
#include "em/housing_geometry.h"
#include "housing/housing.h"
#include "tune/tune.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double light = 11802.852; // inch MHz

// The example: 3 sections, 0.1 dB, 960-1040 MHz, B = 1 in, T = 0.25 in.
Network example_network()
{
    Network n;
    n.g = {1, 1.0315851, 1.1474388, 1.0315851, 1};
    n.f_center_mhz = std::sqrt(960.0 * 1040.0);
    n.bandwidth_mhz = 80;
    n.qe1 = n.g[0] * n.g[1];
    n.qen = n.g[3] * n.g[4];
    return n;
}

// The example's design on the rods' line, and the inputs of its housing:
// B = 1 in, T = 0.25 in, the spacings and taps of the designed couplings
// and external Qs.
TuneDesign example_on(const RodLine& line)
{
    TuneDesign d;
    d.line = line;
    d.ground_spacing_in = 1;
    d.rod_diameter_in = 0.25;
    d.design = example_network();
    return d;
}

HousingInputs example_housing_inputs(const TuneDesign& d)
{
    const double fbw = d.design.bandwidth_mhz / d.design.f_center_mhz;
    HousingInputs in;
    in.line = d.line;
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = d.design.f_center_mhz;
    for (int j = 1; j < 3; ++j) {
        const double k = fbw / std::sqrt(d.design.g[j] * d.design.g[j + 1]);
        in.centre_spacings_in.push_back(
            centre_spacing_over_b(potential_ratio_for_coupling(d.line, k), 0.25));
    }
    in.qe_input = d.design.qe1 / fbw;
    in.qe_output = d.design.qen / fbw;
    return in;
}

TuneDesign example_design()
{
    TuneDesign d = example_on(interdigital_line());
    const Housing h = design_housing(example_housing_inputs(d));
    d.end_rod_impedance_ohms = h.end_rod_impedance_ohms;
    d.start = *housing_geometry(h, 50);
    return d;
}

// The fine model's own chain: what its laws give for a geometry.
struct Chain {
    std::vector<double> f_mhz, k;
    double qe[2] = {0, 0};
};

// An extraction that reads the fine model's last chain exactly, whatever
// the response: the loop alone is tested.
Extraction ideal_extraction(const Chain& last)
{
    return [&last](const MeasuredResponse&, const FitRequest&) {
        CouplingFit fit;
        fit.fits = true;
        fit.resonator_mhz = last.f_mhz;
        fit.k = last.k;
        fit.qe_input = last.qe[0];
        fit.qe_output = last.qe[1];
        return fit;
    };
}

struct Distortion {
    double length_offset = 0;    // every rod resonates this much higher, relative
    double lead_shift = 0;       // the end rods a further relative shift at their taps
    double lead_qe = 1;          // the taps' external Q scaled
    double coupling_scale = 1;   // pair 1's coupling scaled; pair 2's by its inverse
    double coupling_slope = 1;   // of ln k with the spacing, against pi / B
    double neighbour_pull = 0;   // a resonance moved by its neighbours' couplings
    bool fixed_coupling = false; // pair 1 never changes with its spacing
};

// The laws of the fine model, referred to the start geometry: a rod
// resonates as a quarter wave with an end extension that puts the start's
// rods length_offset high; a tap's lead moves its rod by lead_shift in
// proportion to the tap's height; k falls as exp(-slope pi s / B) from
// its design value scaled; Qe goes as the height to the power -1.8,
// scaled; a resonator is pulled down by neighbour_pull times its
// neighbours' excess couplings.
Chain fine_chain(const TuneDesign& d, const Distortion& x, const EmGeometry& g)
{
    const TuneTargets t = tune_targets(d.design);
    const double f0 = d.design.f_center_mhz;
    const std::size_t n = g.rods.size();
    Chain c;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const double s0 = d.start.rods[j + 1].x_in - d.start.rods[j].x_in;
        const double s = g.rods[j + 1].x_in - g.rods[j].x_in;
        const double scale = j == 0 ? x.coupling_scale : 1 / x.coupling_scale;
        const double moved = x.fixed_coupling && j == 0 ? 0 : s - s0;
        c.k.push_back(t.k[j] * scale * std::exp(-x.coupling_slope * pi * moved / 1.0));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double extension =
            light / (4 * f0 * (1 + x.length_offset)) - d.start.rods[i].length_in;
        double f = light / (4 * (g.rods[i].length_in + extension));
        for (int p = 0; p < 2; ++p) {
            const EmPort& port = g.ports[static_cast<std::size_t>(p)];
            if (static_cast<std::size_t>(port.rod) != i) continue;
            const double h0 = d.start.ports[static_cast<std::size_t>(p)].height_in;
            f *= 1 + x.lead_shift * port.height_in / h0;
        }
        double pull = 0;
        if (i > 0) pull += c.k[i - 1] - t.k[i - 1];
        if (i + 1 < n) pull += c.k[i] - t.k[i];
        c.f_mhz.push_back(f * (1 - x.neighbour_pull * pull));
    }
    const double qe_design[2] = {t.qe_input, t.qe_output};
    for (int p = 0; p < 2; ++p) {
        const double h0 = d.start.ports[static_cast<std::size_t>(p)].height_in;
        const double h = g.ports[static_cast<std::size_t>(p)].height_in;
        c.qe[p] = qe_design[p] * x.lead_qe * std::pow(h0 / h, 1.8);
    }
    return c;
}

// The chain's two-port response by a dense solve of the loaded coupling
// matrix A = j Omega U + R - j M, with each resonator's frequency on the
// diagonal as -j (f_i / f0 - f0 / f_i) / FBW.
MeasuredResponse chain_response(const TuneDesign& d, const Chain& c)
{
    const double f0 = d.design.f_center_mhz;
    const double fbw = d.design.bandwidth_mhz / f0;
    const int n = static_cast<int>(c.f_mhz.size());
    const std::complex<double> j(0, 1);
    MeasuredResponse m;
    for (int point = 0; point <= 400; ++point) {
        const double f = 860 + 300.0 * point / 400;
        const double omega = (f / f0 - f0 / f) / fbw;
        Eigen::MatrixXcd a = Eigen::MatrixXcd::Zero(n, n);
        for (int i = 0; i < n; ++i) {
            const double fi = c.f_mhz[static_cast<std::size_t>(i)];
            a(i, i) = j * (omega - (fi / f0 - f0 / fi) / fbw);
            if (i + 1 < n) a(i, i + 1) = a(i + 1, i) = -j * c.k[static_cast<std::size_t>(i)] / fbw;
        }
        const double q1 = 1 / (c.qe[0] * fbw);
        const double qn = 1 / (c.qe[1] * fbw);
        a(0, 0) += q1;
        a(n - 1, n - 1) += qn;
        const Eigen::MatrixXcd inverse = a.inverse();
        MeasuredPoint p;
        p.f_mhz = f;
        p.s11 = 1.0 - 2 * q1 * inverse(0, 0);
        p.s22 = 1.0 - 2 * qn * inverse(n - 1, n - 1);
        p.s21 = p.s12 = 2 * std::sqrt(q1 * qn) * inverse(n - 1, 0);
        m.points.push_back(p);
    }
    return m;
}

// The fine model and an ideal instrument: the extraction reads back the
// chain the model last made, exactly.
struct FineOfTest {
    TuneDesign design;
    Distortion distortion;
    Chain last;
    int runs = 0;
    int stop_at = 0;    // a run that gives no response, 0 for none
    int glitch_at = 0;  // a run whose external Qs come out 30 % high, 0 for none
    bool noisy = false; // each run's values off by a draw of their own

    FineModel model()
    {
        return [this](const EmGeometry& g, int run) -> std::optional<MeasuredResponse> {
            ++runs;
            if (run == stop_at) return std::nullopt;
            EXPECT_STREQ(geometry_fault(g), "");
            last = fine_chain(design, distortion, g);
            if (run == glitch_at)
                for (double& qe : last.qe)
                    qe *= 1.3;
            if (noisy) {
                // A fixed sequence in [-1, 1), a different place each value.
                unsigned state = 2463534242u + static_cast<unsigned>(run) * 7919u;
                auto draw = [&state] {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    return static_cast<double>(state % 20001u) / 10000.0 - 1;
                };
                for (double& f : last.f_mhz)
                    f += 0.003 * design.design.bandwidth_mhz * draw();
                for (double& k : last.k)
                    k *= 1 + 0.005 * draw();
                for (double& qe : last.qe)
                    qe *= 1 + 0.005 * draw();
            }
            return chain_response(design, last);
        };
    }
    Extraction ideal() const { return ideal_extraction(last); }
};

struct ConvergenceCase {
    const char* name;
    Distortion distortion;
    int most_runs_needed;
};

class TuneConvergence : public ::testing::TestWithParam<ConvergenceCase> {};

// The leads as the issue measured them on the example (end rods 1.4 %
// high, external Q 14 % high, couplings within 3 %), every rod 0.6 % high,
// a slope of the coupling 7 % off the rods' physics and resonances pulled
// by their neighbours.
const ConvergenceCase convergence_cases[] = {
    {"undistorted", {}, 1},
    {"lengths_offset", {0.006, 0, 1, 1, 1, 0, false}, 2},
    {"leads", {0.006, 0.014, 1.14, 1, 1, 0, false}, 5},
    {"leads_couplings", {0.006, 0.014, 1.14, 1.03, 0.93, 0, false}, 5},
    {"leads_couplings_neighbours", {0.006, 0.014, 1.14, 1.03, 0.93, 0.5, false}, 5},
    {"a_wire_lead", {0.01, 0.02, 2.9, 1.05, 0.9, 0.5, false}, 5},
};

TEST_P(TuneConvergence, ReachesTheDesignWithinItsRuns)
{
    const ConvergenceCase& c = GetParam();
    FineOfTest fine{example_design(), c.distortion, {}, 0, 0};
    std::vector<int> seen;
    const TuneResult r =
        tune_geometry(fine.design, 5, fine.model(), fine.ideal(),
                      [&](const TuneResult& so_far) { seen.push_back(so_far.runs.back().run); });
    ASSERT_TRUE(r.converged) << "stopped after " << r.runs.size() << " runs";
    EXPECT_EQ(r.stop, TuneStop::converged);
    EXPECT_LE(static_cast<int>(r.runs.size()), c.most_runs_needed);
    EXPECT_EQ(static_cast<int>(seen.size()), static_cast<int>(r.runs.size()));
    // The last run's dimensions, given to the fine model, are the design's.
    const Chain last = fine_chain(fine.design, c.distortion, r.runs.back().geometry);
    const TuneTargets t = tune_targets(fine.design.design);
    for (double f : last.f_mhz)
        EXPECT_NEAR(f, t.resonator_mhz[0], 0.01 * t.bandwidth_mhz);
    for (std::size_t j = 0; j < last.k.size(); ++j)
        EXPECT_NEAR(last.k[j] / t.k[j], 1, 0.01);
    EXPECT_NEAR(last.qe[0] / t.qe_input, 1, 0.02);
    EXPECT_NEAR(last.qe[1] / t.qe_output, 1, 0.02);
    // The first correction is the rods' physics, the later ones Broyden's.
    for (std::size_t i = 0; i + 1 < r.runs.size(); ++i)
        EXPECT_EQ(r.runs[i].next, i == 0 ? TuneStep::rods_physics : TuneStep::broyden);
    EXPECT_EQ(r.runs.back().next, TuneStep::none);
}

INSTANTIATE_TEST_SUITE_P(Distortions, TuneConvergence, ::testing::ValuesIn(convergence_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A coupling that no spacing changes cannot be corrected: the loop uses
// its runs and says it did not converge, with each run's differences.
TEST(Tune, ACouplingThatCannotBeReachedIsNotConverged)
{
    Distortion x{0.006, 0.014, 1.14, 1.1, 1, 0, true};
    FineOfTest fine{example_design(), x, {}, 0, 0};
    const TuneResult r = tune_geometry(fine.design, 5, fine.model(), fine.ideal());
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.stop, TuneStop::runs_used);
    ASSERT_EQ(r.runs.size(), 5U);
    EXPECT_EQ(fine.runs, 5);
    for (const TuneRun& run : r.runs)
        EXPECT_NEAR(run.differences.coupling_error.at(0), 0.1, 1e-9) << "run " << run.run;
}

// A fine model that stops (a failure, a signal) ends the loop with the
// runs it completed: the last one's geometry is what the caller keeps.
TEST(Tune, AStoppedRunKeepsTheRunsBefore)
{
    FineOfTest fine{example_design(), {0.006, 0.014, 1.14, 1.03, 0.93, 0.5, false}, {}, 0, 3};
    const TuneResult r = tune_geometry(fine.design, 5, fine.model(), fine.ideal());
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.stop, TuneStop::fine_stopped);
    ASSERT_EQ(r.runs.size(), 2U);
    EXPECT_EQ(r.runs[1].run, 2);
    EXPECT_NE(r.runs[1].geometry.rods[0].length_in, r.runs[0].geometry.rods[0].length_in);
}

// A run that comes out far worse than the one before (here its external
// Qs 30 % high, once) teaches the loop but is not built on: every later
// step starts from the best run, the glitch is never the best, and the
// loop still reaches the design, if in more runs.
TEST(Tune, AWorseRunIsNotBuiltOn)
{
    FineOfTest fine{example_design(), {0.006, 0.014, 1.14, 1.03, 0.93, 0.5, false}, {}, 0, 0};
    fine.glitch_at = 3;
    const TuneResult r = tune_geometry(fine.design, 10, fine.model(), fine.ideal());
    ASSERT_GE(r.runs.size(), 4U);
    EXPECT_GT(tune_merit(r.runs[2].differences), tune_merit(r.runs[1].differences));
    EXPECT_EQ(r.runs[2].step_from, 2);
    for (const TuneRun& run : r.runs) {
        if (run.next == TuneStep::none) continue;
        EXPECT_LE(tune_merit(r.runs.at(static_cast<std::size_t>(run.step_from - 1)).differences),
                  tune_merit(run.differences));
    }
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.best, static_cast<int>(r.runs.size()) - 1);
}

// The fine model's own noise (a full-wave mesh that moves with the
// dimensions), here up to 0.3 % of the bandwidth on each resonator and
// 0.5 % on each coupling and external Q, a different draw each run: the
// loop still reaches the tolerances in its runs.
TEST(Tune, ConvergesThroughNoiseBelowTheTolerances)
{
    FineOfTest fine{example_design(), {0.006, 0.014, 1.14, 1.03, 0.93, 0.5, false}, {}, 0, 0};
    fine.noisy = true;
    const TuneResult r = tune_geometry(fine.design, 5, fine.model(), fine.ideal());
    EXPECT_TRUE(r.converged) << "stopped after " << r.runs.size() << " runs";
}

// A response the fit does not describe ends the loop after that run, with
// the fit's reason.
TEST(Tune, AResponseThatDoesNotFitEndsTheLoop)
{
    FineOfTest fine{example_design(), {0.006, 0, 1, 1, 1, 0, false}, {}, 0, 0};
    const Extraction no_fit = [](const MeasuredResponse&, const FitRequest&) {
        CouplingFit fit;
        fit.reason = "no passband in the sweep";
        return fit;
    };
    const TuneResult r = tune_geometry(fine.design, 5, fine.model(), no_fit);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.stop, TuneStop::no_fit);
    EXPECT_EQ(r.reason, "no passband in the sweep");
    EXPECT_EQ(r.runs.size(), 1U);
}

// The loop's geometry moves only what it tunes: the rods' spacings move
// the later rods and the far end wall with them, and nothing else changes.
TEST(Tune, TheDimensionsMoveOnlyWhatTheyName)
{
    const EmGeometry g = example_design().start;
    TuneDimensions d = dimensions_of(g);
    ASSERT_EQ(d.rod_length_in.size(), 3U);
    ASSERT_EQ(d.spacing_in.size(), 2U);
    d.spacing_in[0] += 0.1;
    d.rod_length_in[2] -= 0.05;
    d.tap_output_in += 0.02;
    const EmGeometry moved = with_dimensions(g, d);
    EXPECT_EQ(moved.rods[0].x_in, g.rods[0].x_in);
    EXPECT_NEAR(moved.rods[1].x_in - g.rods[1].x_in, 0.1, 1e-12);
    EXPECT_NEAR(moved.rods[2].x_in - g.rods[2].x_in, 0.1, 1e-12);
    EXPECT_NEAR(moved.width_in - g.width_in, 0.1, 1e-12);
    EXPECT_NEAR(moved.rods[2].length_in - g.rods[2].length_in, -0.05, 1e-12);
    EXPECT_NEAR(moved.ports[1].height_in - g.ports[1].height_in, 0.02, 1e-12);
    EXPECT_EQ(moved.ports[0].height_in, g.ports[0].height_in);
    EXPECT_EQ(moved.length_in, g.length_in);
    EXPECT_EQ(moved.plane_spacing_in, g.plane_spacing_in);
}

// With the end rods' leads in the coarse model, an end rod's length and
// tap come from its resonance and external Q together: the line model of
// a tapped rod, rung at another length and tap height, gives back that
// length and height, which the point tap's formulas alone would not.
TEST(Tune, TheEndRodsThroughTheirLeadsAreInvertedTogether)
{
    TuneDesign d = example_design();
    TappedRod rod;
    rod.z0 = d.end_rod_impedance_ohms;
    rod.length_in = d.start.rods[0].length_in;
    rod.tap_height_in = d.start.ports[0].height_in;
    rod.open_end_pf = 0.2;
    rod.lead_ohms = 190;
    rod.lead_length_in = 0.6;
    d.input_rod = rod;
    d.output_rod = rod;
    TappedRod moved = rod;
    moved.length_in += 0.03;
    moved.tap_height_in += 0.05;
    const std::optional<std::complex<double>> ring =
        tapped_rod_resonance_mhz(moved, d.design.f_center_mhz);
    ASSERT_TRUE(ring);
    const double f = std::abs(*ring);
    const double qe = f / (2 * ring->imag());
    const TuneTargets t = tune_targets(d.design);
    const std::optional<std::vector<double>> x =
        coarse_dimensions(d, {f, t.resonator_mhz[1], f}, t.k, qe, qe);
    ASSERT_TRUE(x);
    EXPECT_NEAR(x->at(0), moved.length_in, 1e-6);
    EXPECT_NEAR(x->at(2), moved.length_in, 1e-6);
    EXPECT_NEAR(x->at(5), moved.tap_height_in, 1e-6);
    EXPECT_NEAR(x->at(6), moved.tap_height_in, 1e-6);
    // Without the leads each alone: the tap from the point tap's formula.
    d.input_rod.reset();
    const std::optional<std::vector<double>> point =
        coarse_dimensions(d, {f, t.resonator_mhz[1], f}, t.k, qe, qe);
    ASSERT_TRUE(point);
    EXPECT_GT(std::fabs(point->at(5) - moved.tap_height_in), 0.01);
}

// ---- Combline rods -----------------------------------------------------

// The combline example at 45 degrees, its end rods fed through leads as
// the housing builds them, and the coarse model's line of each tapped end
// rod as the command line forms it.
TuneDesign combline_design()
{
    TuneDesign d = example_on(combline_line(45));
    HousingInputs in = example_housing_inputs(d);
    in.tap_lead_diameter_in = default_tap_lead_in;
    const Housing h = design_housing(in);
    d.end_rod_impedance_ohms = h.end_rod_impedance_ohms;
    d.rod_impedance_ohms = h.rod_impedance_ohms;
    d.start = *housing_geometry(h, 50);
    for (int end = 0; end < 2; ++end) {
        const RodPlace& place = end == 0 ? h.rods.front() : h.rods.back();
        TappedRod rod;
        rod.z0 = h.end_rod_impedance_ohms;
        rod.length_in = place.length_in;
        rod.tap_height_in = *place.tap_height_in;
        rod.open_end_pf = *place.loading_capacitance_pf;
        rod.lead_ohms = *place.tap_lead_ohms;
        rod.lead_length_in = h.tap_lead_length_in;
        (end == 0 ? d.input_rod : d.output_rod) = rod;
    }
    return d;
}

// A combline rod of the fine model: a shorted line of z0 ohms loaded by a
// capacitance of the test's own law of the gap, a parallel plate of the
// disc's face and a fringe, C = eps0 A / gap + C_f; its resonance the root
// of omega z0 C = cot(beta L) by bisection in f.
double fine_combline_resonance_mhz(double z0, double length_in, double gap_in, double disc_in,
                                   double fringe_pf)
{
    const double eps0_pf_per_in = 8.8541878128 * 0.0254;
    const double c_pf = eps0_pf_per_in * pi * disc_in * disc_in / 4 / gap_in + fringe_pf;
    auto excess = [&](double f) {
        const double beta = 2 * pi * f / light;
        return 2 * pi * f * 1e6 * z0 * c_pf * 1e-12 - 1 / std::tan(beta * length_in);
    };
    double lo = 100;
    double hi = light / (4 * length_in) * 0.999;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (excess(mid) > 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

// The fine model's combline chain: each rod resonates by the test's law of
// its gap in the box's inside width, its fringe set so that the start's
// rods resonate length_offset high (every rod a little off), the end rods
// shifted by their leads in proportion to the tap's height; the
// couplings and external Qs by the laws of fine_chain.
Chain fine_combline_chain(const TuneDesign& d, const Distortion& x, const EmGeometry& g)
{
    Chain c = fine_chain(d, x, g);
    const double f0 = d.design.f_center_mhz;
    const double z0 = 80; // the test's rods, not the housing's
    for (std::size_t i = 0; i < g.rods.size(); ++i) {
        const EmRod& start = d.start.rods[i];
        const double disc = end_diameter_in(start);
        // The fringe that puts the start's rod at f0 (1 + length_offset).
        const double f_start = f0 * (1 + x.length_offset);
        const double beta = 2 * pi * f_start / light;
        const double c_start_pf =
            1 / (std::tan(beta * start.length_in) * 2 * pi * f_start * 1e6 * z0) * 1e12;
        const double eps0_pf_per_in = 8.8541878128 * 0.0254;
        const double plate =
            eps0_pf_per_in * pi * disc * disc / 4 / (d.start.length_in - start.length_in);
        const double fringe = c_start_pf - plate;
        double f = fine_combline_resonance_mhz(z0, g.rods[i].length_in,
                                               g.length_in - g.rods[i].length_in, disc, fringe);
        for (int p = 0; p < 2; ++p) {
            const EmPort& port = g.ports[static_cast<std::size_t>(p)];
            if (static_cast<std::size_t>(port.rod) != i) continue;
            const double h0 = d.start.ports[static_cast<std::size_t>(p)].height_in;
            f *= 1 + x.lead_shift * port.height_in / h0;
        }
        c.f_mhz[i] = f;
    }
    return c;
}

// The passband of combline rods of the given chain values at the centre,
// built as the test's own lines: N coupled lines shorted at one wall, 70
// ohms each, every one loaded at its open end by the capacitor that
// resonates it alone at its frequency, the pairs by the mutual admittance
// Ym = k sqrt(b_i b_j) / cot(theta0) (b the slope parameter of a rod tuned
// to the centre), the ports conductances b / Qe at the end rods' open
// ends; the admittance at the open ends is -j Y cot(theta) + j omega C.
struct Passband {
    double centre_mhz = 0, bandwidth_mhz = 0, return_loss_db = 0, ripple_db = 0;
};

Passband combline_lines_passband(const TuneTargets& t, double f0, double theta0)
{
    const std::size_t n = t.resonator_mhz.size();
    const double y0 = 1 / 70.0;
    const double cot0 = 1 / std::tan(theta0);
    const double slope = y0 / 2 * (cot0 + theta0 / std::pow(std::sin(theta0), 2));
    std::vector<double> c;
    for (double f : t.resonator_mhz)
        c.push_back(y0 / std::tan(theta0 * f / f0) / (2 * pi * f * 1e6));
    const double g1 = slope / t.qe_input;
    const double gn = slope / t.qe_output;
    const std::complex<double> j(0, 1);
    double lower = 0;
    double upper = 0;
    double reflection = 0;
    double loss = 0;
    for (int p = 0; p <= 8000; ++p) {
        const double f = 880 + 240.0 * p / 8000;
        const double cot = 1 / std::tan(theta0 * f / f0);
        Eigen::MatrixXcd a =
            Eigen::MatrixXcd::Zero(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const auto ii = static_cast<Eigen::Index>(i);
            a(ii, ii) = -j * y0 * cot + j * 2.0 * pi * f * 1e6 * c[i];
            if (i + 1 < n) a(ii, ii + 1) = a(ii + 1, ii) = j * t.k[i] * slope / cot0 * cot;
        }
        a(0, 0) += g1;
        a(static_cast<Eigen::Index>(n) - 1, static_cast<Eigen::Index>(n) - 1) += gn;
        const Eigen::MatrixXcd z = a.inverse();
        const double s11 = std::abs(2 * g1 * z(0, 0) - 1.0);
        const double s21 =
            std::abs(2 * std::sqrt(g1 * gn) * z(static_cast<Eigen::Index>(n) - 1, 0));
        const double s21_db = 20 * std::log10(s21);
        if (s21_db > -3) {
            if (lower == 0) lower = f;
            upper = f;
        }
        if (f >= 960 && f <= 1040) {
            reflection = std::max(reflection, s11);
            loss = std::max(loss, -s21_db);
        }
    }
    return {std::sqrt(lower * upper), upper - lower, -20 * std::log10(reflection), loss};
}

// The loop's combline targets pass the circuit model's band (centre
// 999.20 MHz, 3 dB bandwidth 111.06 MHz, return loss 16.43 dB, ripple
// 0.10 dB) on the test's own lines; the design's own values at the centre
// on the same lines do not. The lines here are tapped at a point (the
// design without its leads), whose external Qs hold over the band: with
// leads the targets are those of the lines fed through them.
TEST(Tune, TheComblineTargetsPassTheCircuitModelsBand)
{
    TuneDesign d = combline_design();
    d.input_rod.reset();
    d.output_rod.reset();
    const double f0 = d.design.f_center_mhz;
    const Passband tuned = combline_lines_passband(tune_targets(d), f0, d.line.theta0);
    EXPECT_NEAR(tuned.centre_mhz / 999.20, 1, 0.001);
    EXPECT_NEAR(tuned.bandwidth_mhz / 111.06, 1, 0.01);
    EXPECT_GT(tuned.return_loss_db, 14);
    EXPECT_LT(tuned.ripple_db, 0.2);
    const Passband plain = combline_lines_passband(tune_targets(d.design), f0, d.line.theta0);
    EXPECT_LT(plain.centre_mhz / 999.20, 0.996);
    EXPECT_LT(plain.return_loss_db, 11);
}

class ComblineTuneConvergence : public ::testing::TestWithParam<ConvergenceCase> {};

// The combline example's coarse model at the design's own values is the
// housing as designed: every rod's length (its disc gap) and both taps.
TEST(Tune, TheComblineCoarseModelOfTheDesignIsItsHousing)
{
    const TuneDesign d = combline_design();
    const TuneTargets t = tune_targets(d.design);
    const std::optional<std::vector<double>> x =
        coarse_dimensions(d, t.resonator_mhz, t.k, t.qe_input, t.qe_output);
    ASSERT_TRUE(x);
    const TuneDimensions start = dimensions_of(d.start);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(x->at(i), start.rod_length_in[i], 1e-6) << "rod " << i + 1;
    EXPECT_NEAR(x->at(3), start.spacing_in[0], 1e-9);
    EXPECT_NEAR(x->at(5), start.tap_input_in, 1e-6);
    EXPECT_NEAR(x->at(6), start.tap_output_in, 1e-6);
    // A rod resonating 1 % higher is shorter: its gap wider, its disc's
    // capacitance smaller, by less than a tenth of the 1 % of its length
    // that a rod without its disc would need.
    const std::optional<std::vector<double>> high =
        coarse_dimensions(d, {t.resonator_mhz[0], t.resonator_mhz[1] * 1.01, t.resonator_mhz[2]},
                          t.k, t.qe_input, t.qe_output);
    ASSERT_TRUE(high);
    const double shorter = start.rod_length_in[1] - high->at(1);
    EXPECT_GT(shorter, 0);
    EXPECT_LT(shorter, 0.1 * 0.01 * start.rod_length_in[1]);
}

TEST_P(ComblineTuneConvergence, ReachesTheDesignWithinItsRuns)
{
    const ConvergenceCase& c = GetParam();
    const TuneDesign design = combline_design();
    Chain last;
    const FineModel fine = [&](const EmGeometry& g, int) -> std::optional<MeasuredResponse> {
        EXPECT_STREQ(geometry_fault(g), "");
        last = fine_combline_chain(design, c.distortion, g);
        return chain_response(design, last);
    };
    const Extraction ideal = ideal_extraction(last);
    const TuneResult r = tune_geometry(design, 5, fine, ideal);
    ASSERT_TRUE(r.converged) << "stopped after " << r.runs.size() << " runs";
    EXPECT_LE(static_cast<int>(r.runs.size()), c.most_runs_needed);
    const Chain tuned = fine_combline_chain(design, c.distortion, r.runs.back().geometry);
    const TuneTargets t = tune_targets(design);
    for (std::size_t i = 0; i < tuned.f_mhz.size(); ++i)
        EXPECT_NEAR(tuned.f_mhz[i], t.resonator_mhz[i], 0.01 * t.bandwidth_mhz);
    for (std::size_t j = 0; j < tuned.k.size(); ++j)
        EXPECT_NEAR(tuned.k[j] / t.k[j], 1, 0.01);
}

// The combline example as the full-wave runs found it: rods 0.9 % high,
// couplings 8 % strong, external Qs 8 % low. Even a fine model that is the
// coarse one takes runs: the loop's targets are not the design's values.
const ConvergenceCase combline_cases[] = {
    {"undistorted", {}, 3},
    {"rods_high", {0.009, 0, 1, 1, 1, 0, false}, 3},
    {"as_run", {0.009, 0.003, 0.92, 1.08, 0.93, 0.5, false}, 5},
};

INSTANTIATE_TEST_SUITE_P(Combline, ComblineTuneConvergence, ::testing::ValuesIn(combline_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through the real fit, once it describes the test's chain: the same loop
// on the response alone.
TEST(Tune, ConvergesThroughTheFitOfTheResponse)
{
    FineOfTest fine{example_design(), {0.006, 0.014, 1.14, 1.03, 0.93, 0.5, false}, {}, 0, 0};
    const CouplingFit probe = fit_coupled_resonators(
        chain_response(fine.design, fine_chain(fine.design, fine.distortion, fine.design.start)),
        FitRequest{fine.design.design});
    if (!probe.fits) GTEST_SKIP() << "the fit describes no chain yet: " << probe.reason;
    const TuneResult r = tune_geometry(fine.design, 5, fine.model());
    EXPECT_TRUE(r.converged) << "stopped after " << r.runs.size() << " runs: " << r.reason;
}

} // namespace
