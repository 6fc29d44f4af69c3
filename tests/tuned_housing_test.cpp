// The housing of a full-wave run, from the analytic housing and the
// dimensions the tuning loop gave the run: turned back into the full-wave
// model's geometry it is the run's to the bit, after one step and after a
// step from a stepped geometry, as the loop makes them; with the analytic
// dimensions it is the analytic housing; a combline rod's loading is what
// a line model of the rod needs to resonate where the run's rod does.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "em/housing_geometry.h"
#include "housing/housing.h"
#include "tune/tune.h"
#include "tune/tuned_housing.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double light_in_mhz = 11802.852; // inch MHz

const double f0 = std::sqrt(960.0 * 1040.0);

// The 3-section, 0.1 dB, 960-1040 MHz example, B = 1 in, T = 0.25 in,
// its taps fed through the default leads.
Housing example_housing(const RodLine& line)
{
    const double g[5] = {1, 1.0315851, 1.1474388, 1.0315851, 1};
    const double fbw = 80 / f0;
    HousingInputs in;
    in.line = line;
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = f0;
    for (int j = 1; j < 3; ++j) {
        const double k = fbw / std::sqrt(g[j] * g[j + 1]);
        in.centre_spacings_in.push_back(
            centre_spacing_over_b(potential_ratio_for_coupling(line, k), 0.25));
    }
    in.qe_input = g[0] * g[1] / fbw;
    in.qe_output = g[3] * g[4] / fbw;
    in.tap_lead_diameter_in = default_tap_lead_in;
    return design_housing(in);
}

// Dimensions the loop might have given: every rod, spacing and tap moved by
// a different amount.
TuneDimensions made_up(const TuneDimensions& a)
{
    TuneDimensions d = a;
    const double length_moves[3] = {0.012, -0.007, 0.021};
    for (std::size_t i = 0; i < d.rod_length_in.size(); ++i)
        d.rod_length_in[i] *= 1 + length_moves[i % 3] / 3;
    d.spacing_in.at(0) *= 1.031;
    d.spacing_in.at(1) *= 0.984;
    d.tap_input_in *= 0.93;
    d.tap_output_in *= 1.05;
    return d;
}

void expect_same_geometry(const EmGeometry& a, const EmGeometry& b)
{
    EXPECT_EQ(a.width_in, b.width_in);
    EXPECT_EQ(a.plane_spacing_in, b.plane_spacing_in);
    EXPECT_EQ(a.length_in, b.length_in);
    ASSERT_EQ(a.rods.size(), b.rods.size());
    for (std::size_t i = 0; i < a.rods.size(); ++i) {
        SCOPED_TRACE("rod " + std::to_string(i + 1));
        EXPECT_EQ(a.rods[i].x_in, b.rods[i].x_in);
        EXPECT_EQ(a.rods[i].grounded, b.rods[i].grounded);
        EXPECT_EQ(a.rods[i].length_in, b.rods[i].length_in);
        EXPECT_EQ(a.rods[i].diameter_in, b.rods[i].diameter_in);
        EXPECT_EQ(a.rods[i].load_pf, b.rods[i].load_pf);
        EXPECT_EQ(a.rods[i].disc_diameter_in, b.rods[i].disc_diameter_in);
        EXPECT_EQ(a.rods[i].disc_thickness_in, b.rods[i].disc_thickness_in);
    }
    ASSERT_EQ(a.ports.size(), b.ports.size());
    for (std::size_t p = 0; p < a.ports.size(); ++p) {
        EXPECT_EQ(a.ports[p].rod, b.ports[p].rod);
        EXPECT_EQ(a.ports[p].height_in, b.ports[p].height_in);
        EXPECT_EQ(a.ports[p].ohms, b.ports[p].ohms);
        EXPECT_EQ(a.ports[p].excited, b.ports[p].excited);
        EXPECT_EQ(a.ports[p].lead_diameter_in, b.ports[p].lead_diameter_in);
    }
}

struct Case {
    const char* name;
    RodLine line;
};

class TunedHousing : public testing::TestWithParam<Case> {};

// The loop steps from its best run, itself a stepped geometry: the tuned
// housing of either step is the step's geometry, and keeps the rods'
// walls, the box's width and height and both end walls' distances.
TEST_P(TunedHousing, IsTheRunsGeometry)
{
    const Housing analytic = example_housing(GetParam().line);
    const EmGeometry start = *housing_geometry(analytic, 50);
    const EmGeometry first = with_dimensions(start, made_up(dimensions_of(start)));
    const EmGeometry second = with_dimensions(first, made_up(dimensions_of(first)));
    for (const EmGeometry* run : {&first, &second}) {
        const std::optional<Housing> tuned = tuned_housing(analytic, *run, f0);
        ASSERT_TRUE(tuned);
        expect_same_geometry(*housing_geometry(*tuned, 50), *run);
        EXPECT_EQ(tuned->inside_width_in, analytic.inside_width_in);
        EXPECT_EQ(tuned->rods.front().x_in, analytic.end_wall_in);
        EXPECT_NEAR(tuned->inside_length_in - tuned->rods.back().x_in, analytic.end_wall_in, 1e-14);
        for (std::size_t i = 0; i < tuned->rods.size(); ++i)
            EXPECT_EQ(tuned->rods[i].grounded, analytic.rods[i].grounded);
    }
}

// The analytic dimensions give back the analytic housing: the gaps, the
// loading and the leads found again from the geometry are the design's.
TEST_P(TunedHousing, OfTheAnalyticDimensionsIsTheAnalyticHousing)
{
    const Housing analytic = example_housing(GetParam().line);
    const std::optional<Housing> same =
        tuned_housing(analytic, *housing_geometry(analytic, 50), f0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->inside_length_in, analytic.inside_length_in);
    for (std::size_t i = 0; i < analytic.rods.size(); ++i) {
        SCOPED_TRACE("rod " + std::to_string(i + 1));
        const RodPlace& a = analytic.rods[i];
        const RodPlace& b = same->rods[i];
        EXPECT_EQ(b.x_in, a.x_in);
        EXPECT_EQ(b.length_in, a.length_in);
        EXPECT_EQ(b.tap_height_in, a.tap_height_in);
        ASSERT_EQ(b.disc_gap_in.has_value(), a.disc_gap_in.has_value());
        if (a.disc_gap_in) {
            EXPECT_NEAR(*b.disc_gap_in, *a.disc_gap_in, 1e-15);
            EXPECT_NEAR(*b.loading_capacitance_pf, *a.loading_capacitance_pf,
                        1e-9 * *a.loading_capacitance_pf);
            EXPECT_NEAR(*b.capacitance_to_add_pf, *a.capacitance_to_add_pf, 1e-9);
        }
        ASSERT_EQ(b.tap_lead_ohms.has_value(), a.tap_lead_ohms.has_value());
        if (a.tap_lead_ohms) {
            EXPECT_NEAR(*b.tap_lead_ohms, *a.tap_lead_ohms, 1e-9);
            EXPECT_NEAR(*b.tap_susceptance_s, *a.tap_susceptance_s, 1e-12);
        }
        EXPECT_FALSE(b.tap_lengthening_in);
    }
}

INSTANTIATE_TEST_SUITE_P(Topologies, TunedHousing,
                         testing::Values(Case{"interdigital", interdigital_line()},
                                         Case{"combline", combline_line(45)}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The frequency at which a line of impedance z0 and length_in, shorted at
// one end and loaded by c_pf at the other, resonates: tan(beta l) =
// 1 / (omega z0 C), by bisection below the quarter wave.
double loaded_line_mhz(double z0, double length_in, double c_pf)
{
    const auto excess = [&](double f) {
        const double beta_l = 2 * pi * f * length_in / light_in_mhz;
        return std::tan(beta_l) * 2 * pi * f * 1e6 * z0 * c_pf * 1e-12 - 1;
    };
    double lo = 1;
    double hi = light_in_mhz / (4 * length_in) * (1 - 1e-12);
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (excess(mid) > 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

// A combline middle rod lengthened into its gap is loaded by its disc
// across the narrower gap: the line model of the rod with the tuned
// housing's capacitance resonates lower than the design's centre, as far
// as its greater length and greater capacitance together take it, and the
// analytic rod with its own resonates at the centre.
TEST(TunedHousingLoading, IsTheDiscAcrossTheRunsGap)
{
    const Housing analytic = example_housing(combline_line(45));
    const EmGeometry start = *housing_geometry(analytic, 50);
    TuneDimensions d = dimensions_of(start);
    const double gap = analytic.inside_width_in - d.rod_length_in[1];
    d.rod_length_in[1] += gap / 4; // the gap three quarters of the analytic one
    const Housing tuned = *tuned_housing(analytic, with_dimensions(start, d), f0);
    const RodPlace& a = analytic.rods[1];
    const RodPlace& t = tuned.rods[1];
    EXPECT_NEAR(*t.disc_gap_in, 0.75 * gap, 1e-15);
    EXPECT_NEAR(t.length_in + *t.disc_gap_in, analytic.inside_width_in, 1e-15);
    EXPECT_GT(*t.loading_capacitance_pf, *a.loading_capacitance_pf);
    const double z0 = analytic.rod_impedance_ohms;
    EXPECT_NEAR(loaded_line_mhz(z0, a.length_in, *a.loading_capacitance_pf) / f0, 1, 1e-6);
    const double longer = loaded_line_mhz(z0, t.length_in, *a.loading_capacitance_pf);
    const double tuned_f = loaded_line_mhz(z0, t.length_in, *t.loading_capacitance_pf);
    EXPECT_LT(longer, f0);
    EXPECT_LT(tuned_f, longer);
}

// A geometry of other rods, or without a port on each end rod, has no
// housing.
TEST(TunedHousingRefusal, NeedsTheHousingsRodsAndPorts)
{
    const Housing analytic = example_housing(interdigital_line());
    EmGeometry g = *housing_geometry(analytic, 50);
    EmGeometry fewer = g;
    fewer.rods.pop_back();
    EXPECT_FALSE(tuned_housing(analytic, fewer, f0));
    EmGeometry one_port = g;
    one_port.ports.pop_back();
    EXPECT_FALSE(tuned_housing(analytic, one_port, f0));
    EmGeometry moved = g;
    moved.ports[1].rod = 1;
    EXPECT_FALSE(tuned_housing(analytic, moved, f0));
}

} // namespace
