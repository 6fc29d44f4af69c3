#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "housing/disc_end_table.h"
#include "housing/housing.h"
#include "housing/open_end.h"
#include "housing/open_end_field.h"
#include "rods/rod_physics.h"

namespace {

constexpr double pi = std::numbers::pi;

struct Box {
    const char* name;
    double t_over_b;
    double gap_over_b;
};

std::string box_name(const ::testing::TestParamInfo<Box>& info) { return info.param.name; }

class OpenEndMesh : public ::testing::TestWithParam<Box> {};

// Every cell halved changes C_end by well under 1 %: the base mesh, which
// the program uses, has converged.
TEST_P(OpenEndMesh, ConvergesWhenEveryCellIsHalved)
{
    const Box box = GetParam();
    const OpenEndField base = open_end_field(box.t_over_b, box.gap_over_b, 0);
    const OpenEndField fine = open_end_field(box.t_over_b, box.gap_over_b, 1);
    EXPECT_GT(fine.unknowns, 7 * base.unknowns);
    EXPECT_NEAR(base.excess / fine.excess, 1, 0.01);
    EXPECT_NEAR(base.per_length / fine.per_length, 1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenEndMesh,
                         ::testing::Values(Box{"ThinRod", 0.05, 0.5}, Box{"SmallGap", 0.25, 0.02},
                                           Box{"EighthInchGap", 0.25, 0.125},
                                           Box{"FarWall", 0.25, 1.0}, Box{"ThickRod", 0.6, 0.25}),
                         box_name);

// The program's value, the two meshes extrapolated, moves by less than
// 0.2 % when both meshes are refined once more; the base mesh alone is
// within 1.5 %.
TEST(OpenEndField, ExtrapolatesToWhatAFinerMeshGives)
{
    for (const Box box : {Box{"", 0.6, 0.25}, Box{"", 0.25, 0.5}}) {
        const double base = open_end_field(box.t_over_b, box.gap_over_b, 0).excess;
        const double fine = open_end_field(box.t_over_b, box.gap_over_b, 1).excess;
        const double finer = open_end_field(box.t_over_b, box.gap_over_b, 2).excess;
        const double extrapolated = open_end_excess_extrapolated(box.t_over_b, box.gap_over_b);
        EXPECT_NEAR(extrapolated / (finer + (finer - fine) / 3), 1, 0.002) << box.t_over_b;
        EXPECT_NEAR(base / extrapolated, 1, 0.015) << box.t_over_b;
    }
}

// Far from its end the rod carries the charge of a line charge between the
// planes, 2 pi epsilon0 / ln(4B / (pi T)) per unit length, the images' sum
// that holds for a thin rod (to a part in 10^4 at T = B / 4). The 2-D
// solve converges as the square of the cell size, so that two meshes
// extrapolate to it.
TEST(OpenEndField, CarriesTheThinRodsChargePerUnitLength)
{
    for (const double t : {0.1, 0.25}) {
        const double line_charge = 2 * pi / std::log(4 / (pi * t));
        const double base = open_end_field(t, 0.5, 0).per_length;
        const double fine = open_end_field(t, 0.5, 1).per_length;
        EXPECT_NEAR((fine + (fine - base) / 3) / line_charge, 1, 0.0015) << t;
    }
}

// The table the program reads agrees with the field solve between its
// nodes, across the rods and gaps it spans and beyond its gaps.
TEST(OpenEndCapacitance, IsTheFieldSolveBetweenTheTablesNodes)
{
    for (const Box box :
         {Box{"", 0.0061, 0.0069}, Box{"", 0.0237, 0.61}, Box{"", 0.083, 0.044},
          Box{"", 0.17, 0.29}, Box{"", 0.25, 0.5}, Box{"", 0.3, 0.0031}, Box{"", 0.41, 2.2},
          Box{"", 0.55, 0.093}, Box{"", 0.74, 0.95}, Box{"", 0.93, 0.021}}) {
        const double solve = open_end_excess_extrapolated(box.t_over_b, box.gap_over_b);
        EXPECT_NEAR(open_end_capacitance_pf(1, box.t_over_b, box.gap_over_b) /
                        (solve * epsilon0_pf_per_in),
                    1, 0.002)
            << box.t_over_b << " " << box.gap_over_b;
    }
}

// Across a gap small beside the rod, the end face and the wall are a
// parallel-plate capacitor, epsilon0 pi T^2 / 4 / gap, and the rim adds
// the field of the right-angled wedge between the rod's side and the
// wall, 2 epsilon0 / pi per unit length of rim and unit of ln(1 / gap):
// 4 epsilon0 a ln 2 more for every halving of the gap.
TEST(OpenEndCapacitance, BecomesTheParallelPlateAcrossASmallGap)
{
    const double b = 1;
    const double t = 0.25;
    const double a = t / 2;
    double last_ratio = 0;
    double last_rim = 0;
    for (const double gap_over_t : {0.08, 0.04, 0.02, 0.01}) {
        const double gap = gap_over_t * t;
        const double plates = epsilon0_pf_per_in * pi * t * t / 4 / gap;
        const double c_end = open_end_capacitance_pf(b, t, gap);
        const double ratio = c_end / plates;
        const double rim = c_end - plates;
        EXPECT_GT(ratio, 1) << gap;
        if (last_ratio > 0) {
            EXPECT_LT(ratio - 1, 0.65 * (last_ratio - 1)) << gap;
            const double wedge = 4 * epsilon0_pf_per_in * a * std::log(2.0);
            EXPECT_NEAR((rim - last_rim) / wedge, 1, 0.2) << gap;
        }
        last_ratio = ratio;
        last_rim = rim;
    }
    EXPECT_LT(last_ratio, 1.15);
}

// A quarter-wave rod cut for 999.2 MHz, B = 1 in, T = 0.25 in: shortened
// for its open end, it lands within 15 % of the full-wave solve's
// shortening at each gap.
struct FullWave {
    const char* name;
    double gap_in;
    double shortening_in;
};

std::string full_wave_name(const ::testing::TestParamInfo<FullWave>& info)
{
    return info.param.name;
}

class QuarterWaveRod : public ::testing::TestWithParam<FullWave> {};

TEST_P(QuarterWaveRod, ShortensAsTheFullWaveSolveDoes)
{
    const double b = 1;
    const double t = 0.25;
    const double f_mhz = 999.2;
    const double quarter_wave = rod_length_in(interdigital_line(), f_mhz);
    ASSERT_NEAR(quarter_wave, 2.9531, 1e-4);
    const double c_end = open_end_capacitance_pf(b, t, GetParam().gap_in);
    const double corrected =
        rod_length_corrected_in(quarter_wave, f_mhz, rod_impedance_ohms(b / t), c_end);
    const double shortening = quarter_wave - corrected;
    EXPECT_NEAR(shortening / GetParam().shortening_in, 1, 0.15) << shortening;
}

INSTANTIATE_TEST_SUITE_P(Table, QuarterWaveRod,
                         ::testing::Values(FullWave{"EighthInchGap", 0.125, 0.32},
                                           FullWave{"QuarterInchGap", 0.25, 0.23},
                                           FullWave{"HalfInchGap", 0.5, 0.195},
                                           FullWave{"InchGap", 1, 0.19}),
                         full_wave_name);

// The corrected rod, a line shorted at its far end with c_end across its
// open end, resonates where the open end's admittance
// j (omega C - cot(beta l) / Z0) vanishes: found by bisection in the
// frequency, it is the centre frequency.
double resonance_mhz(double quarter_wave, double f_center, double z0, double c_pf, double length)
{
    const auto admittance = [&](double f) {
        const double beta = pi / 2 / quarter_wave * f / f_center;
        return 2 * pi * f * 1e6 * c_pf * 1e-12 - 1 / (std::tan(beta * length) * z0);
    };
    double low = 0.5 * f_center;
    double high = f_center * quarter_wave / length * 0.999999;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (admittance(mid) < 0 ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

TEST(RodLengthCorrected, ResonatesAtTheCentreWithTheEndCapacitance)
{
    struct Case {
        double quarter_wave, f_mhz, z0, c_pf;
    };
    for (const Case c : {Case{2.9531, 999.2, 97.56, 0.17}, Case{20.35, 145, 97.56, 0.17},
                         Case{20.35, 145, 50, 3}, Case{1.5, 1967, 120, 0.05}}) {
        const double length = rod_length_corrected_in(c.quarter_wave, c.f_mhz, c.z0, c.c_pf);
        EXPECT_LT(length, c.quarter_wave);
        EXPECT_GT(length, 0);
        EXPECT_NEAR(resonance_mhz(c.quarter_wave, c.f_mhz, c.z0, c.c_pf, length) / c.f_mhz, 1, 1e-9)
            << c.c_pf;
    }
    EXPECT_DOUBLE_EQ(rod_length_corrected_in(2.9531, 999.2, 97.56, 0), 2.9531);
}

// The field scales with the box: C_end / B depends on T / B and gap / B.
TEST(OpenEndCapacitance, ScalesWithTheBox)
{
    const double inch = open_end_capacitance_pf(1, 0.25, 0.5);
    EXPECT_NEAR(open_end_capacitance_pf(2.5, 0.625, 1.25) / inch, 2.5, 1e-9);
}

// A wall a B or more beyond the end hardly matters: its influence falls as
// exp(-2 pi gap / B).
TEST(OpenEndCapacitance, FallsToTheLoneEndsAsTheWallRecedes)
{
    double last = INFINITY;
    for (const double gap : {0.1, 0.2, 0.4, 0.8, 1.6}) {
        const double c = open_end_capacitance_pf(1, 0.25, gap);
        EXPECT_LT(c, last) << gap;
        last = c;
    }
    EXPECT_NEAR(open_end_capacitance_pf(1, 0.25, 4) / open_end_capacitance_pf(1, 0.25, 1), 1,
                0.005);
}

TEST(OpenEndCapacitance, IsNoNumberForARodBeyondTheTableOrNoGap)
{
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 1, 0.5)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0.96, 0.5)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0.004, 0.5)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0, 0.5)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(0, 0, 0.5)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0.25, 0)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0.25, -1)));
    EXPECT_TRUE(std::isnan(open_end_capacitance_pf(1, 0.25, NAN)));
    EXPECT_FALSE(std::isnan(open_end_capacitance_pf(1, 0.005, 0.5)));
    EXPECT_FALSE(std::isnan(open_end_capacitance_pf(1, 0.95, 0.5)));
}

// A combline rod's end with its disc, a quarter of the rod thick.
EndShape disc_end(double t_over_b, double d_over_b, double gap_over_b)
{
    return {t_over_b, gap_over_b, d_over_b, disc_thickness_per_rod * t_over_b};
}

// Every cell halved moves the disc end's capacitance by well under 1 %,
// across discs from just beyond the rod to half way to the planes and
// gaps from a hair to a far wall.
TEST(DiscEndField, ConvergesWhenEveryCellIsHalved)
{
    struct Case {
        double t, d, gap;
    };
    for (const Case c : {Case{0.25, 0.3, 0.0118}, Case{0.25, 0.625, 0.004}, Case{0.1, 0.4, 0.05},
                         Case{0.5, 0.7, 0.3}, Case{0.32, 0.5, 1.0}}) {
        const OpenEndField base = open_end_field(disc_end(c.t, c.d, c.gap), 0);
        const OpenEndField fine = open_end_field(disc_end(c.t, c.d, c.gap), 1);
        EXPECT_GT(fine.unknowns, 7 * base.unknowns);
        EXPECT_NEAR(base.excess / fine.excess, 1, 0.01) << c.t << " " << c.d << " " << c.gap;
    }
}

// A disc no larger than the rod is the rod's own end.
TEST(DiscEndField, OfTheRodsOwnDiameterIsTheBareEnd)
{
    EXPECT_EQ(open_end_field(disc_end(0.25, 0.25, 0.02), 0).excess,
              open_end_field(0.25, 0.02, 0).excess);
}

// Across a gap small beside the disc, its face and the wall are a
// parallel-plate capacitor, epsilon0 pi D^2 / 4 / gap, and its rim adds
// the field of the right-angled wedge between the disc's side and the
// wall, 2 epsilon0 / pi per unit length of rim and unit of ln(1 / gap):
// 4 epsilon0 R ln 2 more for every halving of the gap, R the disc's
// radius. The solve and the table the program reads both come to it.
TEST(DiscEndCapacitance, BecomesTheParallelPlateWithTheRimsWedgeAcrossASmallGap)
{
    const double t = 0.25;
    for (const double d : {0.4, 0.6}) {
        const double r = d / 2;
        double last_ratio = 0;
        double last_rim = 0;
        for (const double gap_over_d : {0.04, 0.02, 0.01, 0.005}) {
            const double gap = gap_over_d * d;
            const double plates = epsilon0_pf_per_in * pi * d * d / 4 / gap;
            const double solve =
                open_end_excess_extrapolated(disc_end(t, d, gap)) * epsilon0_pf_per_in;
            const double c_end = disc_end_capacitance_pf(1, t, d, gap);
            EXPECT_NEAR(c_end / solve, 1, 0.003) << d << " " << gap;
            const double ratio = solve / plates;
            const double rim = solve - plates;
            EXPECT_GT(ratio, 1) << gap;
            if (last_ratio > 0) {
                EXPECT_LT(ratio - 1, 0.65 * (last_ratio - 1)) << gap;
                const double wedge = 4 * epsilon0_pf_per_in * r * std::log(2.0);
                EXPECT_NEAR((rim - last_rim) / wedge, 1, 0.2) << d << " " << gap;
            }
            last_ratio = ratio;
            last_rim = rim;
        }
        EXPECT_LT(last_ratio, 1.1) << d;
    }
}

// The table the program reads agrees with the field solve between its
// nodes, across the rods, discs and gaps it spans.
TEST(DiscEndCapacitance, IsTheFieldSolveBetweenTheTablesNodes)
{
    struct Case {
        double t, w, gap; // w: ln(D / T) over its largest
    };
    for (const Case c :
         {Case{0.031, 0.64, 0.0031}, Case{0.083, 0.07, 0.044}, Case{0.083, 0.2, 0.012},
          Case{0.17, 0.36, 0.29}, Case{0.25, 0.07, 0.0118}, Case{0.32, 0.79, 0.012},
          Case{0.41, 0.5, 1.1}, Case{0.55, 0.36, 0.093}, Case{0.74, 0.93, 0.021}}) {
        const double d = disc_over_b(c.t, c.w);
        const double solve = open_end_excess_extrapolated(disc_end(c.t, d, c.gap));
        EXPECT_NEAR(disc_end_capacitance_pf(1, c.t, d, c.gap) / (solve * epsilon0_pf_per_in), 1,
                    0.003)
            << c.t << " " << c.w << " " << c.gap;
    }
}

TEST(DiscEndCapacitance, IsNoNumberBeyondTheTablesRodsAndDiscs)
{
    EXPECT_TRUE(std::isnan(disc_end_capacitance_pf(1, 0.25, 0.2, 0.01)));  // smaller than the rod
    EXPECT_TRUE(std::isnan(disc_end_capacitance_pf(1, 0.25, 0.64, 0.01))); // beyond (B + T) / 2
    EXPECT_TRUE(std::isnan(disc_end_capacitance_pf(1, 0.85, 0.9, 0.01)));
    EXPECT_TRUE(std::isnan(disc_end_capacitance_pf(1, 0.25, 0.3, 0)));
    EXPECT_FALSE(std::isnan(disc_end_capacitance_pf(1, 0.25, 0.625, 0.01)));
    EXPECT_FALSE(std::isnan(disc_end_capacitance_pf(1, 0.25, 0.25, 0.01)));
}

} // namespace
