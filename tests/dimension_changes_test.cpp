// The dimension changes against what they are for: a filter built with
// known errors, its chain read as the fit would read it, then changed as
// they say and built again, is the designed filter; a combline rod loaded
// with the capacitance change resonates at the design's frequency in a
// line model of the rod.
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "extract/dimension_changes.h"
#include "housing/housing.h"
#include "response/tap_q.h"
#include "tests/response_designs.h"
#include "tests/tolerance_plans.h"

namespace {

constexpr double pi = std::numbers::pi;

// The plan of a design with B = 1 and T = 0.25, tapped at the prototype's
// taps, as the command line forms it.
TolerancePlan plan_of(const DesignCase& c, const RodLine& line, double qu)
{
    return tolerance_plan_of(c, line, qu);
}

// What the fit reads of a network: where each resonator alone resonates,
// each coupling as k, each external Q.
CouplingFit fit_of(const Network& n, double coupling_sign)
{
    CouplingFit fit;
    fit.fits = true;
    const double fbw = n.bandwidth_mhz / n.f_center_mhz;
    const int rods = resonators(n);
    for (int i = 0; i < rods; ++i)
        fit.resonator_mhz.push_back(frequency_at_omega(n.f_center_mhz, n.bandwidth_mhz,
                                                       n.detuning.empty() ? 0 : n.detuning[i]));
    for (int j = 1; j < rods; ++j)
        fit.k.push_back(coupling_sign * fbw * coupling(n, j));
    fit.qe_input = n.qe1 / fbw;
    fit.qe_output = n.qen / fbw;
    fit.qu = n.qu;
    fit.fitted = n;
    return fit;
}

// Errors of up to a bandwidth's detuning, about 30 % of coupling and 40 %
// of external Q, drawn from the seed.
DimensionErrors errors_of(const TolerancePlan& plan, unsigned seed)
{
    std::mt19937 draw(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    const FilterDimensions& d = plan.dimensions;
    const double fbw = plan.designed.bandwidth_mhz / plan.designed.f_center_mhz;
    DimensionErrors e = no_errors(resonators(plan.designed));
    for (double& l : e.length)
        l = unit(draw) * fbw * d.rod_length;
    for (double& s : e.spacing)
        s = unit(draw) * 0.1 * d.ground_spacing;
    e.tap_input = unit(draw) * 0.2 * d.tap_height_input;
    e.tap_output = unit(draw) * 0.2 * d.tap_height_output;
    return e;
}

double s21_db(const Network& n, double f) { return decibels(std::abs(response_at(n, f).s21)); }

// The largest difference in |S21| over the passband and half a bandwidth
// either side of it.
double largest_s21_difference_db(const Network& a, const Network& b)
{
    const double bw = a.bandwidth_mhz;
    const double lo = design.f_lower - bw / 2;
    const double hi = design.f_upper + bw / 2;
    double worst = 0;
    for (int i = 0; i <= 2000; ++i) {
        const double f = lo + (hi - lo) * i / 2000;
        worst = std::max(worst, std::abs(s21_db(a, f) - s21_db(b, f)));
    }
    return worst;
}

struct ChangeCase {
    const char* name;
    DesignCase design;
    bool combline;
    bool cut_short; // an interdigital rod cut short for its open end
    unsigned seed;
};

class AppliedChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AppliedChanges, GiveBackTheDesignedResponse)
{
    const ChangeCase& c = GetParam();
    TolerancePlan plan = plan_of(c.design, c.combline ? combline_line(40) : interdigital_line(), 0);
    if (c.cut_short) plan.dimensions.corrected_length = 0.93 * plan.dimensions.rod_length;
    DimensionErrors e = errors_of(plan, c.seed);
    const Network built = built_network(plan, e);
    ASSERT_GT(largest_s21_difference_db(built, plan.designed), 1); // far from its design

    ChangeInputs in;
    in.plan = plan;
    const DimensionChanges changes = dimension_changes(in, fit_of(built, c.combline ? -1 : 1));

    const auto rods = static_cast<std::size_t>(resonators(plan.designed));
    ASSERT_EQ(changes.resonators.size(), rods);
    ASSERT_EQ(changes.couplings.size(), rods - 1);
    for (std::size_t i = 0; i < rods; ++i) {
        ASSERT_TRUE(changes.resonators[i].length_change_in);
        // A rod that resonates low is cut shorter.
        EXPECT_EQ(*changes.resonators[i].length_change_in < 0,
                  changes.resonators[i].offset_mhz < 0);
        e.length[i] += *changes.resonators[i].length_change_in;
    }
    for (std::size_t j = 0; j + 1 < rods; ++j) {
        ASSERT_TRUE(changes.couplings[j].spacing_change_in);
        EXPECT_GT(changes.couplings[j].ratio, 0);
        e.spacing[j] += *changes.couplings[j].spacing_change_in;
    }
    ASSERT_TRUE(changes.tap_change_input_in && changes.tap_change_output_in);
    e.tap_input += *changes.tap_change_input_in;
    e.tap_output += *changes.tap_change_output_in;
    const Network corrected = built_network(plan, e);
    EXPECT_LT(largest_s21_difference_db(corrected, plan.designed), 0.01);
    // The response after the changes is the designed one.
    EXPECT_LT(largest_s21_difference_db(changes.after, plan.designed), 1e-9);
}

const ChangeCase change_cases[] = {
    {"Interdigital3", {"", 0.1f, 3, 960, 1040}, false, false, 1},
    {"Interdigital5CutShort", {"", 0.1f, 5, 140, 150}, false, true, 2},
    {"Interdigital8", {"", 0.5f, 8, 1900, 2000}, false, false, 3},
    {"Combline4", {"", 0.1f, 4, 400, 420}, true, false, 4},
    {"Combline7", {"", 0.01f, 7, 140, 150}, true, false, 5},
};

INSTANTIATE_TEST_SUITE_P(Table, AppliedChanges, ::testing::ValuesIn(change_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rod grounded at one end and loaded at the other by C: its open end's
// susceptance w C - cot(theta0 f / f0) / Z0, 0 where it resonates.
double loaded_rod_susceptance(double theta0, double z0, double f0_mhz, double f_mhz, double c_pf)
{
    const double w = 2 * pi * f_mhz * 1e6;
    return w * c_pf * 1e-12 - 1 / (std::tan(theta0 * f_mhz / f0_mhz) * z0);
}

TEST(CapacitanceChange, ResonatesTheRodAtTheDesignsFrequency)
{
    const double theta0 = 40 * pi / 180;
    TolerancePlan plan = plan_of({"", 0.1f, 4, 400, 420}, combline_line(40), 0);
    const double f0 = plan.designed.f_center_mhz;
    const double z0 =
        rod_impedance_ohms(plan.dimensions.ground_spacing / plan.dimensions.rod_diameter);
    ChangeInputs in;
    in.plan = plan;
    in.rod_impedance_ohms.assign(4, z0);
    const double b = plan.dimensions.ground_spacing;
    const double t = plan.dimensions.rod_diameter;
    const double disc = (b + t) / 2;
    const double drawn_pf = disc_end_capacitance_pf(b, t, disc, 0.02 * b);
    in.loading_pf.assign(4, drawn_pf);
    in.disc_diameter_in = disc;
    CouplingFit fit = fit_of(plan.designed, 1);
    fit.resonator_mhz = {f0 - 20, f0 - 2, f0 + 3, f0 + 25};
    const DimensionChanges changes = dimension_changes(in, fit);
    for (const ResonatorChange& r : changes.resonators) {
        SCOPED_TRACE(r.f_mhz);
        // The capacitance the rod has now: the line model resonates at f.
        const double w = 2 * pi * r.f_mhz * 1e6;
        const double now_pf = 1e12 / (std::tan(theta0 * r.f_mhz / f0) * z0 * w);
        ASSERT_NEAR(loaded_rod_susceptance(theta0, z0, f0, r.f_mhz, now_pf), 0, 1e-15);
        ASSERT_TRUE(r.capacitance_change_pf);
        const double slope = 2 * pi * f0 * 1e6 * 1e-12; // of the susceptance, per pF
        EXPECT_NEAR(loaded_rod_susceptance(theta0, z0, f0, f0, now_pf + *r.capacitance_change_pf) /
                        slope,
                    0, 1e-9);
        // A rod that resonates high takes more capacitance: a narrower gap,
        // whose end with its disc has the capacitance it had and the change.
        EXPECT_EQ(*r.capacitance_change_pf > 0, r.offset_mhz > 0);
        ASSERT_TRUE(r.disc_gap_in);
        EXPECT_EQ(*r.disc_gap_in<0.02 * b, r.offset_mhz> 0);
        const double want = drawn_pf + *r.capacitance_change_pf;
        EXPECT_NEAR(disc_end_capacitance_pf(b, t, disc, *r.disc_gap_in), want, 1e-9 * want);
    }
}

TEST(TapChange, IsNoneWhereTheTapWouldLieBeyondTheOpenEnd)
{
    TolerancePlan plan = plan_of({"", 0.1f, 3, 960, 1040}, interdigital_line(), 0);
    ChangeInputs in;
    in.plan = plan;
    CouplingFit fit = fit_of(plan.designed, 1);
    // An external Q far above the design's asks for a tap far lower, which
    // is there; one far below asks for a tap above the open end.
    fit.qe_input *= 100;
    fit.qe_output /= 100;
    const DimensionChanges changes = dimension_changes(in, fit);
    ASSERT_TRUE(changes.tap_change_input_in);
    EXPECT_GT(*changes.tap_change_input_in, 0);
    EXPECT_FALSE(changes.tap_change_output_in);
    // The response after keeps the end it cannot correct as fitted.
    EXPECT_DOUBLE_EQ(changes.after.qen, plan.designed.qen / 100);
    EXPECT_DOUBLE_EQ(changes.after.qe1, plan.designed.qe1);
}

} // namespace
