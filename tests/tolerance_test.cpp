// The tolerance trials against what is known without them: a filter built
// without errors is the designed one; one error of a known size moves its
// coupling, resonance or external Q as a line model of the rods says; the
// percentiles of a one-resonator filter follow from its one draw; and the
// results do not depend on the number of threads.
#include <sched.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "housing/housing.h"
#include "housing/open_end.h"
#include "housing/open_end_field.h"
#include "response/summary.h"
#include "response/tap_q.h"
#include "tests/response_designs.h"
#include "tests/tolerance_plans.h"
#include "tolerance/parallel.h"
#include "tolerance/trials.h"

namespace {

constexpr double pi = std::numbers::pi;

const DesignCase one_section{"OneSection", 0, 1, 140, 150};
const DesignCase butterworth_3{"ButterworthThree", 0, 3, 140, 150};
const DesignCase chebyshev_5{"ChebyshevFive", 0.1f, 5, 140, 150};

// The plan of a design with B = 1 and T = 0.25, interdigital unless said,
// tapped at the prototype's taps. The errors enter as ratios, so the
// interdigital spacings serve combline rods as well.
TolerancePlan plan_of(const DesignCase& c, double qu, const RodLine& line = interdigital_line())
{
    return tolerance_plan_of(c, line, qu);
}

TrialSettings settings(int trials, int threads = 4)
{
    TrialSettings s;
    s.trials = trials;
    s.threads = threads;
    return s;
}

class ZeroTolerances : public ::testing::TestWithParam<DesignCase> {};

TEST_P(ZeroTolerances, GiveTheDesignedFiguresAtEveryPercentile)
{
    const TolerancePlan plan = plan_of(GetParam(), 1500);
    const ResponseSummary designed =
        response_summary(plan.designed, false, plan.f_lower_mhz, plan.f_upper_mhz, {});
    TrialSettings s = settings(50);
    s.spec_return_loss_db = designed.min_return_loss_db;
    const ToleranceResults r = tolerance_results(plan, Tolerances{}, s);
    const double shift =
        (designed.f_3db_lower_mhz + designed.f_3db_upper_mhz) / 2 - plan.designed.f_center_mhz;
    const double bandwidth = designed.f_3db_upper_mhz - designed.f_3db_lower_mhz;
    for (const auto& [p, value] :
         {std::pair{r.ripple_db, designed.ripple_db},
          std::pair{r.min_return_loss_db, designed.min_return_loss_db},
          std::pair{r.centre_shift_mhz, shift}, std::pair{r.bandwidth_3db_mhz, bandwidth}}) {
        EXPECT_EQ(p.p5, value);
        EXPECT_EQ(p.p50, value);
        EXPECT_EQ(p.p95, value);
    }
    EXPECT_EQ(r.yield, 1.0);
    EXPECT_TRUE(r.sensitivity.empty());
    EXPECT_EQ(r.tuning_range_mhz, std::vector<double>(static_cast<std::size_t>(design.sections)));
}

INSTANTIATE_TEST_SUITE_P(Table, ZeroTolerances,
                         ::testing::Values(one_section, butterworth_3, chebyshev_5), case_name);

// ln coth(x), written as the definition reads.
double log_coth(double x) { return std::log(std::cosh(x) / std::sinh(x)); }

TEST(SpacingError, MovesItsCouplingByTheClosedFormsDerivativeAndNoOther)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const double b = plan.dimensions.ground_spacing;
    const double c = plan.dimensions.centre_spacing[1]; // pair 2, 3
    // k is proportional to ln coth(pi C / 2B); its relative derivative in C:
    const double derivative = -(pi / b) / (std::sinh(pi * c / b) * log_coth(pi * c / (2 * b)));
    const double error = 1e-7;
    DimensionErrors e = no_errors(5);
    e.spacing[1] = error;
    const Network built = built_network(plan, e);
    const double change = coupling(built, 2) / coupling(plan.designed, 2) - 1;
    EXPECT_NEAR(change / error, derivative, 1e-6 * std::abs(derivative));
    for (int j : {1, 3, 4})
        EXPECT_EQ(coupling(built, j), coupling(plan.designed, j)) << j;
    EXPECT_EQ(built.qe1, plan.designed.qe1);
    EXPECT_EQ(built.qen, plan.designed.qen);
    EXPECT_EQ(built.detuning, std::vector<double>(5, 0.0));
}

// |S21| in dB of a network at f.
double s21_db(const Network& n, double f) { return decibels(std::abs(transmission_at(n, f))); }

// The frequency of the largest |S21| in [a, c], by golden-section search.
double peak_mhz(const Network& n, double a, double c)
{
    const double r = (std::sqrt(5.0) - 1) / 2;
    for (int i = 0; i < 200 && c - a > 1e-10; ++i) {
        const double x1 = c - r * (c - a);
        const double x2 = a + r * (c - a);
        (s21_db(n, x1) > s21_db(n, x2) ? c : a) = (s21_db(n, x1) > s21_db(n, x2) ? x2 : x1);
    }
    return (a + c) / 2;
}

TEST(LengthError, DetunesItsResonatorByF0DlOverLToFirstOrder)
{
    const TolerancePlan plan = plan_of(one_section, 0);
    const double f0 = plan.designed.f_center_mhz;
    const double l = plan.dimensions.rod_length;
    for (double dl : {1e-3, -1e-3, 2e-4}) {
        DimensionErrors e = no_errors(1);
        e.length[0] = dl;
        const Network built = built_network(plan, e);
        // The one resonator passes all at its resonance.
        const double peak = peak_mhz(built, f0 - 1, f0 + 1);
        EXPECT_NEAR(peak - f0, -f0 * dl / l, 2 * f0 * (dl / l) * (dl / l) + 1e-6) << dl;
    }
}

// The external Q of a shorted line of impedance z0, a quarter wave long at
// f0, tapped at the fraction t of its length from the short with a 50 ohm
// source: 50 times the susceptance slope (omega0 / 2) dB/domega of the two
// line sections in parallel at the tap, by a central difference.
double line_model_qe(double z0, double t)
{
    auto susceptance = [&](double theta) {
        return (std::tan(theta * (1 - t)) - 1 / std::tan(theta * t)) / z0;
    };
    const double theta0 = pi / 2;
    const double h = 1e-5;
    const double slope = (susceptance(theta0 + h) - susceptance(theta0 - h)) / (2 * h);
    return 50 * theta0 / 2 * slope;
}

double rod_z0(double b, double t) { return 138 * std::log10(4 * b / (pi * t)); }

TEST(DiameterError, ChangesTheTapsQeAsTheLineModelSays)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const FilterDimensions& d = plan.dimensions;
    const double t_in = d.tap_height_input / d.rod_length;
    for (double error : {0.01, -0.02}) {
        DimensionErrors e = no_errors(5);
        e.diameter[0] = error;
        const Network built = built_network(plan, e);
        const double expected =
            line_model_qe(rod_z0(d.ground_spacing, d.rod_diameter + error), t_in) /
            line_model_qe(rod_z0(d.ground_spacing, d.rod_diameter), t_in);
        EXPECT_NEAR(built.qe1 / plan.designed.qe1, expected, 1e-8) << error;
        EXPECT_EQ(built.qen, plan.designed.qen);
        // The first pair couples through the mean of its two diameters.
        const double b = d.ground_spacing;
        const double mean = d.rod_diameter + error / 2;
        EXPECT_NEAR(coupling(built, 1) / coupling(plan.designed, 1),
                    log_coth(pi * d.rod_diameter / (4 * b)) / log_coth(pi * mean / (4 * b)), 1e-12);
        EXPECT_EQ(coupling(built, 2), coupling(plan.designed, 2));
    }
}

// The resonance of a shorted line of impedance z0 and electrical length
// theta at f0, loaded at its open end by the capacitance that resonates a
// line of z0_designed and theta0 at f0: where omega C z0 = cot(theta f/f0),
// by bisection on f.
double loaded_line_resonance(double f0, double theta0, double z0_designed, double theta, double z0)
{
    const double omega_c = 1 / (std::tan(theta0) * z0_designed) / f0; // omega C, per MHz
    auto excess = [&](double f) { return 1 / std::tan(theta * f / f0) - f * omega_c * z0; };
    double lo = f0 / 2;
    double hi = std::min(2 * f0, 0.999 * pi / theta * f0);
    for (int i = 0; i < 200; ++i)
        (excess((lo + hi) / 2) > 0 ? lo : hi) = (lo + hi) / 2;
    return (lo + hi) / 2;
}

TEST(DiameterError, DetunesAComblineRodWhoseCapacitanceIsHeld)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0, combline_line(45));
    const FilterDimensions& d = plan.dimensions;
    const double f0 = plan.designed.f_center_mhz;
    const double z0 = rod_z0(d.ground_spacing, d.rod_diameter);
    for (const auto& [diameter, length] : {std::pair{0.002, 0.0}, std::pair{-0.003, 0.01}}) {
        const double expected =
            loaded_line_resonance(f0, pi / 4, z0, pi / 4 * (d.rod_length + length) / d.rod_length,
                                  rod_z0(d.ground_spacing, d.rod_diameter + diameter));
        EXPECT_NEAR(built_resonance_mhz(plan, length, diameter), expected, 1e-9 * f0)
            << diameter << " " << length;
    }
    // A thicker rod, of lower impedance, needs a higher frequency to
    // resonate with the same capacitance.
    EXPECT_GT(built_resonance_mhz(plan, 0, 0.002), f0);
    // A quarter-wave rod resonates where its length says, whatever its
    // impedance.
    EXPECT_EQ(built_resonance_mhz(plan_of(chebyshev_5, 0), 0, 0.002), f0);
}

// A quarter-wave rod cut short for its open end's capacitance resonates as
// a shorted line of its cut length loaded by that capacitance, held when
// the rod is cut a little longer or shorter still; the capacitance makes
// up for the missing line, so the detuning is nearly the quarter wave's.
TEST(LengthError, DetunesARodCutShortForItsOpenEndAsItsLoadedLine)
{
    TolerancePlan plan = plan_of(chebyshev_5, 0);
    FilterDimensions& d = plan.dimensions;
    d.corrected_length = 0.99 * d.rod_length;
    const double f0 = plan.designed.f_center_mhz;
    const double z0 = rod_z0(d.ground_spacing, d.rod_diameter);
    const double theta = pi / 2 * 0.99;
    for (double error : {0.01, -0.02}) {
        const double expected = loaded_line_resonance(
            f0, theta, z0, theta * (*d.corrected_length + error) / *d.corrected_length, z0);
        EXPECT_NEAR(built_resonance_mhz(plan, error, 0), expected, 1e-9 * f0) << error;
        EXPECT_NEAR(built_resonance_mhz(plan, error, 0) - f0, -f0 * error / d.rod_length,
                    2e-3 * f0 * std::abs(error) / d.rod_length)
            << error;
    }
}

// The resonance of a shorted line l inches long, of impedance z0, loaded at
// its open end by c_pf: where cot(beta l) = omega C Z0, beta = omega / c,
// by bisection below the quarter wave.
double capacitor_loaded_resonance_mhz(double l, double z0, double c_pf)
{
    const double light_in_per_us = 299.792458 / 0.0254;
    auto excess = [&](double f) {
        const double beta_l = 2 * pi * f * l / light_in_per_us;
        return 1 / std::tan(beta_l) - 2 * pi * f * 1e6 * c_pf * 1e-12 * z0;
    };
    double lo = 1e-6;
    double hi = light_in_per_us / (4 * l);
    for (int i = 0; i < 200; ++i)
        (excess((lo + hi) / 2) > 0 ? lo : hi) = (lo + hi) / 2;
    return (lo + hi) / 2;
}

// The open end's capacitance in pF from the field solve itself, not its
// table: epsilon0 = 8.8541878128 pF/m.
double solved_open_end_pf(double b, double t, double gap)
{
    return open_end_excess_extrapolated(t / b, gap / b) * 8.8541878128 * 0.0254 * b;
}

struct OpenEndCase {
    const char* name;
    double length_error;
    double diameter_error;
};

// A rod's open end, in the housing, is a capacitance of its own diameter
// and of the gap its length leaves to the wall: a rod cut long by e
// narrows the gap by e. The trial's resonance, against a capacitor-loaded
// line whose capacitance is the field solve's at the built diameter and
// gap, as the built rod's over the designed rod's resonance: that of a
// quarter-wave rod cut short for its open end, whose loading is all the
// open end's, and of a combline rod, whose capacitance added at the open
// end is held. The capacitance held instead would be off by many times the
// bound.
TEST(OpenEnd, DetunesARodByItsCapacitanceAtTheBuiltDiameterAndGap)
{
    const OpenEndCase cases[] = {
        {"long", 0.05, 0}, {"short", -0.08, 0}, {"thick", 0, 0.01}, {"thin long", 0.03, -0.02}};
    for (const RodLine& line : {interdigital_line(), combline_line(45)}) {
        TolerancePlan plan = plan_of(chebyshev_5, 0, line);
        FilterDimensions& d = plan.dimensions;
        const double f0 = plan.designed.f_center_mhz;
        const double b = d.ground_spacing;
        const double t = d.rod_diameter;
        const double gap = 0.5;
        d.open_gap = gap;
        const double c_end = solved_open_end_pf(b, t, gap);
        const bool combline = line.topology == Topology::combline;
        // The line the rod is, and what loads it at f0: the capacitance the
        // quarter-wave rod was shortened for, or cot(theta0) / (omega0 Z0).
        double length = d.rod_length;
        double loading = c_end;
        if (combline) {
            loading = 1 / std::tan(pi / 4) / (2 * pi * f0 * 1e6 * rod_z0(b, t)) * 1e12;
        } else {
            d.corrected_length = rod_length_corrected_in(d.rod_length, f0, rod_z0(b, t),
                                                         open_end_capacitance_pf(b, t, gap));
            length = *d.corrected_length;
        }
        const double designed = capacitor_loaded_resonance_mhz(length, rod_z0(b, t), loading);
        for (const OpenEndCase& c : cases) {
            const double built_t = t + c.diameter_error;
            const double built_loading =
                loading - c_end + solved_open_end_pf(b, built_t, gap - c.length_error);
            const double expected =
                f0 *
                capacitor_loaded_resonance_mhz(length + c.length_error, rod_z0(b, built_t),
                                               built_loading) /
                designed;
            const double held = f0 *
                                capacitor_loaded_resonance_mhz(length + c.length_error,
                                                               rod_z0(b, built_t), loading) /
                                designed;
            const double found = built_resonance_mhz(plan, c.length_error, c.diameter_error);
            EXPECT_NEAR(found, expected, 1e-6 * f0) << c.name << " combline " << combline;
            EXPECT_GT(std::abs(held - expected), 20e-6 * f0) << c.name << " combline " << combline;
        }
    }
}

TEST(TapError, ChangesItsEndsQeAsTheLineModelSays)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const FilterDimensions& d = plan.dimensions;
    const double z0 = rod_z0(d.ground_spacing, d.rod_diameter);
    const double h = d.tap_height_output;
    DimensionErrors e = no_errors(5);
    e.tap_output = 0.05;
    const Network built = built_network(plan, e);
    EXPECT_NEAR(built.qen / plan.designed.qen,
                line_model_qe(z0, (h + 0.05) / d.rod_length) / line_model_qe(z0, h / d.rod_length),
                1e-8);
    EXPECT_EQ(built.qe1, plan.designed.qe1);
}

TEST(LengthError, OfAnEndRodKeepsItsTapsHeight)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const FilterDimensions& d = plan.dimensions;
    const double z0 = rod_z0(d.ground_spacing, d.rod_diameter);
    DimensionErrors e = no_errors(5);
    e.length[0] = 0.2;
    const Network built = built_network(plan, e);
    EXPECT_NEAR(built.qe1 / plan.designed.qe1,
                line_model_qe(z0, d.tap_height_input / (d.rod_length + 0.2)) /
                    line_model_qe(z0, d.tap_height_input / d.rod_length),
                1e-8);
    EXPECT_EQ(built.qen, plan.designed.qen);
}

TEST(Trials, GiveTheSameResultsWithOneThreadAndWithEight)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 1500);
    const Tolerances t{0.002, 0.001, 0.005, 0.003};
    TrialSettings one = settings(200, 1);
    one.spec_return_loss_db = 20;
    TrialSettings eight = one;
    eight.threads = 8;
    const ToleranceResults a = tolerance_results(plan, t, one);
    const ToleranceResults b = tolerance_results(plan, t, eight);
    for (const auto& [p, q] : {std::pair{a.ripple_db, b.ripple_db},
                               std::pair{a.min_return_loss_db, b.min_return_loss_db},
                               std::pair{a.centre_shift_mhz, b.centre_shift_mhz},
                               std::pair{a.bandwidth_3db_mhz, b.bandwidth_3db_mhz}}) {
        EXPECT_EQ(p.p5, q.p5);
        EXPECT_EQ(p.p50, q.p50);
        EXPECT_EQ(p.p95, q.p95);
    }
    EXPECT_EQ(a.yield, b.yield);
    ASSERT_EQ(a.sensitivity.size(), b.sensitivity.size());
    for (std::size_t i = 0; i < a.sensitivity.size(); ++i) {
        EXPECT_EQ(a.sensitivity[i].dimension.kind, b.sensitivity[i].dimension.kind);
        EXPECT_EQ(a.sensitivity[i].dimension.index, b.sensitivity[i].dimension.index);
        EXPECT_EQ(a.sensitivity[i].min_return_loss_change_db,
                  b.sensitivity[i].min_return_loss_change_db);
    }
    EXPECT_EQ(a.tuning_range_mhz, b.tuning_range_mhz);
    const std::vector<double> sweep{139, 145, 151};
    const ResponseBand band_one = response_band(plan, t, one, sweep);
    const ResponseBand band_eight = response_band(plan, t, eight, sweep);
    EXPECT_EQ(band_one.s21_low_db, band_eight.s21_low_db);
    EXPECT_EQ(band_one.s11_high_db, band_eight.s11_high_db);
}

TEST(Trials, OfOneResonatorWithALengthErrorShiftItsCentreAsTheDrawsSay)
{
    const TolerancePlan plan = plan_of(one_section, 0);
    const double f0 = plan.designed.f_center_mhz;
    const double l = plan.dimensions.rod_length;
    const double x = 0.05;
    const ToleranceResults zero = tolerance_results(plan, Tolerances{}, settings(1));
    const double designed_shift = zero.centre_shift_mhz.p50;
    const ToleranceResults r = tolerance_results(plan, Tolerances{0, 0, x, 0}, settings(20000, 8));
    auto shift_at = [&](double e) { return designed_shift + f0 * l / (l + e) - f0; };
    // The shift falls as e grows; a percentile of 20 000 uniform draws lies
    // within 0.04 X of its place at five standard errors.
    const double sampling = 0.04 * x * f0 / l;
    EXPECT_NEAR(r.centre_shift_mhz.p5, shift_at(0.9 * x), sampling);
    EXPECT_NEAR(r.centre_shift_mhz.p50, shift_at(0), sampling);
    EXPECT_NEAR(r.centre_shift_mhz.p95, shift_at(-0.9 * x), sampling);
    // The screw takes out the larger side of the detuning, at |e| = 0.95 X.
    ASSERT_EQ(r.tuning_range_mhz.size(), 1u);
    EXPECT_NEAR(r.tuning_range_mhz[0], f0 * l / (l - 0.95 * x) - f0, sampling);
}

TEST(Trials, RankTheDimensionsWorstFirst)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const ToleranceResults r =
        tolerance_results(plan, Tolerances{0.002, 0, 0.005, 0}, settings(20));
    ASSERT_EQ(r.sensitivity.size(), 4u + 5u);
    for (std::size_t i = 1; i < r.sensitivity.size(); ++i)
        EXPECT_LE(r.sensitivity[i - 1].min_return_loss_change_db,
                  r.sensitivity[i].min_return_loss_change_db);
    // Off by plus or by minus, a dimension makes the match no better than
    // designed; the symmetric design's mirrored rods rank alike.
    auto change_of = [&](DimensionKind kind, int index) {
        for (const Sensitivity& s : r.sensitivity)
            if (s.dimension.kind == kind && s.dimension.index == index)
                return s.min_return_loss_change_db;
        return 1.0;
    };
    for (int i = 1; i <= 5; ++i)
        EXPECT_LT(change_of(DimensionKind::length, i), 0) << i;
    EXPECT_NEAR(change_of(DimensionKind::length, 1), change_of(DimensionKind::length, 5), 1e-3);
    EXPECT_NEAR(change_of(DimensionKind::spacing, 1), change_of(DimensionKind::spacing, 4), 1e-3);
}

TEST(TrialErrors, LieWithinTheirTolerancesUniformlyAndRepeat)
{
    const Tolerances t{0.002, 0, 0.005, 0.001};
    int inner_half = 0;
    int count = 0;
    for (std::uint64_t trial = 0; trial < 2000; ++trial) {
        const DimensionErrors e = trial_errors(5, t, 7, trial);
        EXPECT_EQ(e.diameter, std::vector<double>(5, 0.0));
        for (double s : e.spacing) {
            ASSERT_LT(std::abs(s), t.spacing);
            if (std::abs(s) < t.spacing / 2) ++inner_half;
            ++count;
        }
        for (std::size_t i = 0; i < e.length.size(); ++i) {
            ASSERT_LT(std::abs(e.length[i]), t.length);
            const RodErrors alone = trial_rod_errors(5, t, 7, trial, static_cast<int>(i) + 1);
            EXPECT_EQ(e.length[i], alone.length);
            EXPECT_EQ(e.diameter[i], alone.diameter);
        }
        ASSERT_LT(std::abs(e.tap_input), t.tap);
    }
    EXPECT_NEAR(static_cast<double>(inner_half) / count, 0.5, 0.02);
    EXPECT_EQ(trial_errors(5, t, 7, 3).spacing, trial_errors(5, t, 7, 3).spacing);
    EXPECT_NE(trial_errors(5, t, 7, 3).spacing, trial_errors(5, t, 7, 4).spacing);
    EXPECT_NE(trial_errors(5, t, 7, 3).spacing, trial_errors(5, t, 8, 3).spacing);
}

struct RankCase {
    std::vector<double> values;
    Percentiles expected;
};

TEST(NearestRank, TakesTheValueAtRankCeilPN)
{
    auto ascending = [](int n) {
        std::vector<double> v;
        for (int i = n; i >= 1; --i)
            v.push_back(i);
        return v;
    };
    const std::vector<RankCase> cases{
        {{4}, {4, 4, 4}},
        {ascending(3), {1, 2, 3}},
        {ascending(20), {1, 10, 19}},
        {ascending(21), {2, 11, 20}},
        {ascending(100), {5, 50, 95}},
        {ascending(1000), {50, 500, 950}},
    };
    for (const RankCase& c : cases) {
        const Percentiles p = nearest_rank_percentiles(c.values);
        EXPECT_EQ(p.p5, c.expected.p5) << c.values.size();
        EXPECT_EQ(p.p50, c.expected.p50) << c.values.size();
        EXPECT_EQ(p.p95, c.expected.p95) << c.values.size();
    }
}

struct BuildableCase {
    Tolerances tolerances;
    std::optional<ToleranceKind> refused;
};

TEST(UnbuildableTolerance, IsTheFirstWhoseWorstCaseCannotBeMade)
{
    const TolerancePlan plan = plan_of(chebyshev_5, 0);
    const FilterDimensions& d = plan.dimensions;
    double narrowest = 1e9;
    for (double c : d.centre_spacing)
        narrowest = std::min(narrowest, c - d.rod_diameter);
    const std::vector<BuildableCase> cases{
        {{}, std::nullopt},
        {{0.002, 0.001, 0.005, 0.002}, std::nullopt},
        {{0, 0.25, 0, 0}, ToleranceKind::diameter},
        {{narrowest, 0, 0, 0}, ToleranceKind::spacing},
        {{narrowest * 0.95, narrowest * 0.1, 0, 0}, ToleranceKind::spacing},
        {{0, 0, d.rod_length, 0}, ToleranceKind::length},
        {{0, 0, 0, d.tap_height_input}, ToleranceKind::tap},
        {{0, 0, d.rod_length - d.tap_height_input, 0}, ToleranceKind::tap},
    };
    for (const BuildableCase& c : cases)
        EXPECT_EQ(unbuildable_tolerance(d, c.tolerances), c.refused)
            << c.tolerances.spacing << " " << c.tolerances.diameter << " " << c.tolerances.length
            << " " << c.tolerances.tap;
    // In a housing, a rod cut long must stay off the wall its open end faces.
    FilterDimensions housed = d;
    housed.open_gap = 0.05;
    const std::vector<BuildableCase> housed_cases{
        {{0, 0, 0.049, 0}, std::nullopt},
        {{0, 0, 0.05, 0}, ToleranceKind::open_gap},
    };
    for (const BuildableCase& c : housed_cases)
        EXPECT_EQ(unbuildable_tolerance(housed, c.tolerances), c.refused)
            << c.tolerances.spacing << " " << c.tolerances.diameter << " " << c.tolerances.length
            << " " << c.tolerances.tap;
}

TEST(ResponseBand, OfNoErrorsIsTheDesignedTrace)
{
    const TolerancePlan plan = plan_of(butterworth_3, 1500);
    const std::vector<double> sweep{130, 141, 145, 149, 160};
    const ResponseBand band = response_band(plan, Tolerances{}, settings(30), sweep);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const ResponsePoint p = response_at(plan.designed, sweep[i]);
        EXPECT_EQ(band.s21_low_db[i], decibels(std::abs(p.s21)));
        EXPECT_EQ(band.s21_high_db[i], decibels(std::abs(p.s21)));
        EXPECT_EQ(band.s11_low_db[i], decibels(std::abs(p.s11)));
        EXPECT_EQ(band.s11_high_db[i], decibels(std::abs(p.s11)));
    }
    const ResponseBand spread =
        response_band(plan, Tolerances{0.002, 0.002, 0.01, 0.005}, settings(30), sweep);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        EXPECT_LT(spread.s21_low_db[i], spread.s21_high_db[i]) << sweep[i];
        EXPECT_LT(spread.s11_low_db[i], spread.s11_high_db[i]) << sweep[i];
    }
}

TEST(ForEachIndex, DoesEveryIndexOnceOnAnyNumberOfThreads)
{
    for (int threads : {1, 3, 64}) {
        std::vector<std::atomic<int>> done(40);
        for_each_index(40, threads, [&](int i) { ++done[static_cast<std::size_t>(i)]; });
        for (const std::atomic<int>& d : done)
            EXPECT_EQ(d.load(), 1) << threads;
    }
}

TEST(CpusOfAffinityMask, CountsTheCpusTheProcessMayRunOnNotTheMachines)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(cpus_of_affinity_mask(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(cpus_of_affinity_mask(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(ForEachIndex, RaisesAFailureInTheCallingThread)
{
    auto failing = [](int i) {
        if (i == 17) throw std::runtime_error("out of memory");
    };
    EXPECT_THROW(for_each_index(40, 4, failing), std::runtime_error);
}

} // namespace

namespace {

// The largest and smallest of a measure over [f1, f2] by brute force: 2000
// samples a resonator, the best refined by golden sections between its
// neighbours.
template <class Measure>
std::pair<double, double> fine_extremes(const Measure& measure, double f1, double f2, int n)
{
    const int samples = 2000 * n + 1;
    auto refined = [&](int i, double sign) {
        double a = f1 + (f2 - f1) * std::max(i - 1, 0) / (samples - 1);
        double c = f1 + (f2 - f1) * std::min(i + 1, samples - 1) / (samples - 1);
        double best = sign * measure(f1 + (f2 - f1) * i / (samples - 1));
        for (int k = 0; k < 100; ++k) {
            const double x1 = c - 0.618 * (c - a);
            const double x2 = a + 0.618 * (c - a);
            const double v1 = sign * measure(x1);
            const double v2 = sign * measure(x2);
            best = std::max({best, v1, v2});
            (v1 > v2 ? c : a) = v1 > v2 ? x2 : x1;
        }
        return sign * best;
    };
    int largest = 0;
    int smallest = 0;
    std::vector<double> v(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        v[static_cast<std::size_t>(i)] = measure(f1 + (f2 - f1) * i / (samples - 1));
        if (v[static_cast<std::size_t>(i)] > v[static_cast<std::size_t>(largest)]) largest = i;
        if (v[static_cast<std::size_t>(i)] < v[static_cast<std::size_t>(smallest)]) smallest = i;
    }
    return {refined(largest, 1), refined(smallest, -1)};
}

struct GuidedCase {
    DesignCase design{};
    double qu = 0;
    RodLine line;
    Tolerances tolerances;
    // The least share of the trials the guided search must answer alone.
    double guided_share = 0;
};

} // namespace

// The guided search of the trials' figures against the sampled one, over
// random trials of the tests' designs, Chebyshev and Butterworth, lossless
// and lossy, near their design and far from it: the same figures within
// 1e-4 dB and 1e-6 MHz, but for the rare trial where the sampled search
// misses a narrow extreme, which the guided one finds as a brute-force
// search does; and on Chebyshev designs near their design, the guided
// search's own answer for nearly every trial.
TEST(GuidedBandFigures, AgreeWithTheSampledSearchOverRandomTrials)
{
    const Tolerances near{0.002, 0.001, 0.005, 0.003};
    const Tolerances far{0.02, 0.01, 0.1, 0.05};
    const DesignCase chebyshev_29{"ChebyshevTwentyNine", 0.1f, 29, 140, 150};
    const DesignCase butterworth_29{"ButterworthTwentyNine", 0, 29, 140, 150};
    const DesignCase chebyshev_9_wide{"ChebyshevNineWide", 0.5f, 9, 100, 200};
    const GuidedCase cases[] = {
        {one_section, 1500, interdigital_line(), near, 0.9},
        {butterworth_3, 1500, interdigital_line(), near, 0},
        {chebyshev_5, 0, interdigital_line(), near, 0.9},
        {chebyshev_5, 1500, interdigital_line(), near, 0.9},
        // Combline rods' losses move the lossy extremes of a short filter
        // about, which the sampled search then answers.
        {chebyshev_5, 1500, combline_line(45), near, 0.4},
        {chebyshev_5, 1500, interdigital_line(), far, 0},
        {chebyshev_9_wide, 800, interdigital_line(), near, 0.9},
        {chebyshev_29, 1500, interdigital_line(), near, 0.9},
        {chebyshev_29, 0, interdigital_line(), near, 0.9},
        {chebyshev_29, 1500, interdigital_line(), far, 0},
        {butterworth_29, 1500, interdigital_line(), near, 0},
    };
    for (const GuidedCase& c : cases) {
        const TolerancePlan plan = plan_of(c.design, c.qu, c.line);
        const BandGuide guide = band_guide(plan.designed, plan.f_lower_mhz, plan.f_upper_mhz);
        const int n = c.design.sections;
        const int trials = n > 10 ? 600 : 400;
        int guided = 0;
        int missed_by_sampling = 0;
        for (int trial = 0; trial < trials; ++trial) {
            const Network built = built_network(
                plan, trial_errors(n, c.tolerances, 11, static_cast<std::uint64_t>(trial)));
            const BandFigures fast = guided_band_figures(built, guide);
            const BandFigures sampled =
                sampled_band_figures(built, plan.f_lower_mhz, plan.f_upper_mhz);
            const std::string where = std::string(c.design.name) + " Qu " + std::to_string(c.qu) +
                                      " trial " + std::to_string(trial);
            // Where the sampled search misses an extreme between its
            // samples (a narrow ripple at a band edge), the guided one
            // finds it: both against a brute-force search.
            if (std::abs(fast.ripple_db - sampled.ripple_db) > 1e-4 ||
                std::abs(fast.min_return_loss_db - sampled.min_return_loss_db) > 1e-4) {
                Network lossless = built;
                lossless.qu = 0;
                const auto [top, bottom] =
                    fine_extremes([&](double f) { return s21_db(lossless, f); }, plan.f_lower_mhz,
                                  plan.f_upper_mhz, n);
                const double fine_return_loss =
                    -fine_extremes(
                         [&](double f) { return decibels(std::abs(reflection_at(built, f))); },
                         plan.f_lower_mhz, plan.f_upper_mhz, n)
                         .first;
                EXPECT_NEAR(fast.ripple_db, top - bottom, 1e-4) << where;
                EXPECT_NEAR(fast.min_return_loss_db, fine_return_loss, 1e-4) << where;
                ++missed_by_sampling;
            }
            EXPECT_NEAR(fast.f_3db_lower_mhz, sampled.f_3db_lower_mhz, 1e-6) << where;
            EXPECT_NEAR(fast.f_3db_upper_mhz, sampled.f_3db_upper_mhz, 1e-6) << where;
            if (!fast.ripple_sampled && !fast.band_sampled && !fast.lower_3db_sampled &&
                !fast.upper_3db_sampled)
                ++guided;
        }
        EXPECT_GE(guided, c.guided_share * trials) << c.design.name << " Qu " << c.qu;
        // Rarely.
        EXPECT_LE(missed_by_sampling, trials / 50) << c.design.name << " Qu " << c.qu;
    }
}
