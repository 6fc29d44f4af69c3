/*
 * Checks the tap and tuning calculations against each other, against the report's own tap and
 * against quoted numbers. A test first builds a design in the global design; the networks,
 * prototype taps and tuning steps are then derived from it. Tap positions are fractions of the rod
 * length and are converted to an external Q and back. The effect of a tap or an end load is judged
 * by the passband ripple of the resulting network.
 */
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "response/network.h"
#include "response/summary.h"
#include "response/tap_q.h"
#include "response/tuning.h"
#include "tests/response_designs.h"

namespace {

// In order: a name, the ripple in dB, the sections and the two band edges in MHz. The name is
// empty where no table needs it.
const DesignCase butterworth_3{"", 0, 3, 140, 150};
const DesignCase chebyshev_5{"", 0.1f, 5, 140, 150};
const DesignCase chebyshev_4{"", 0.5f, 4, 100, 110};
const RodLine quarter_wave = interdigital_line();

// The network comes by value, so clearing qu here leaves the caller's copy as it was. The band
// edges come from the global design, which must still be the one the network was made from.
double lossless_ripple(Network network)
{
    network.qu = 0;
    return response_summary(network, false, design.f_lower, design.f_upper, {}).ripple_db;
}

TEST(TapExternalQ, AndItsInverseRoundTrip)
{
    for (double z0 : {40.0, 77.0, 97.5619, 140.0}) {
        for (double t : {0.01, 0.0995, 0.113, 0.5, 0.9, 1.0}) {
            const std::optional<double> back =
                tap_for_external_q(quarter_wave, z0, tap_external_q(quarter_wave, z0, t));
            ASSERT_TRUE(back) << z0 << " " << t;
            EXPECT_NEAR(*back, t, 1e-12 * t + 1e-15) << z0 << " " << t;
        }
    }
}

// The open end gives the lowest external Q, here pi / 4 * 50 / 97.5619 = 0.4025. Requests below
// it, at zero or negative, or with a negative impedance, yield an empty result, so callers have to
// test it before use.
TEST(TapExternalQ, NoTapReachesAQBelowTheOpenEnds)
{
    const double z0 = 97.5619;
    const double open_end = M_PI / 4 * 50 / z0; // the tap at the open end
    EXPECT_NEAR(tap_external_q(quarter_wave, z0, 1), open_end, 1e-15);
    EXPECT_FALSE(tap_for_external_q(quarter_wave, z0, open_end * 0.999));
    EXPECT_FALSE(tap_for_external_q(quarter_wave, z0, 0));
    EXPECT_FALSE(tap_for_external_q(quarter_wave, z0, -5));
    EXPECT_FALSE(tap_for_external_q(quarter_wave, -z0, 20));
}

TEST(PrototypeTaps, AgreeWithTheReportsTapWhereItsSmallAngleFormHolds)
{
    // Here g(1) c = 1: the report's external Q, 1 / frac_bw, is the prototype's.
    built_design(butterworth_3, 1, 0.25f);
    const PrototypeTaps taps = prototype_taps(quarter_wave, design.z0_rod);
    ASSERT_TRUE(taps.input && taps.output);
    // The tap is about 0.106 of the length, an angle of about 0.167 radians. The sine is about 0.5
    // % smaller than the angle there, which fits the 1 % allowed.
    EXPECT_NEAR(*taps.input / design.tap_fraction, 1, 0.01);
    EXPECT_NEAR(*taps.output / design.tap_fraction, 1, 0.01);
    EXPECT_NEAR(*taps.input, *taps.output, 1e-6);
}

TEST(PrototypeTaps, DifferFromTheReportsTapAndItsRipple)
{
    built_design(chebyshev_5, 1, 0.25f);
    const PrototypeTaps taps = prototype_taps(quarter_wave, design.z0_rod);
    // This is g(1) over the plain fractional bandwidth, 1.146813 / 0.069007 = 16.6. The report's
    // tap comes out near 1 / frac_bw = 12.8 instead, because frac_bw includes the bandwidth ratio
    // and g(1) is left out.
    EXPECT_NEAR(taps.qe_input, 16.6, 0.05);
    ASSERT_TRUE(taps.input);
    EXPECT_NEAR(*taps.input, 0.0995, 0.0005);
    EXPECT_NEAR(design.tap_fraction, 0.1130, 0.00005);
    EXPECT_NEAR(tap_external_q(quarter_wave, design.z0_rod, design.tap_fraction), 12.9, 0.05);

    EXPECT_NEAR(lossless_ripple(designed_network(0)), 0.1, 1e-4);
    EXPECT_NEAR(lossless_ripple(tapped_network(0, quarter_wave, design.z0_rod, design.tap_fraction,
                                               design.tap_fraction)),
                0.55, 0.01);
}

TEST(PrototypeTaps, EvenOrderChebyshevLoadsItsOutputThroughBothEndElements)
{
    built_design(chebyshev_4, 1, 0.25f);
    const PrototypeTaps taps = prototype_taps(quarter_wave, design.z0_rod);
    ASSERT_TRUE(taps.input && taps.output);
    // g(N) g(N+1) = g(0) g(1): the two ends take the same tap, not the one
    // that g(N) alone, the element table's end value of row N, would give.
    EXPECT_NEAR(*taps.output / *taps.input, 1, 1e-6);
    // Bandwidth over center, not frac_bw, which also carries the bandwidth ratio for a ripple
    // design. The cast makes the division a double one.
    const double fbw = static_cast<double>(design.bandwidth) / design.f_center;
    const std::optional<double> end_value_tap =
        tap_for_external_q(quarter_wave, design.z0_rod, element(design.g, 4) / fbw);
    ASSERT_TRUE(end_value_tap);
    // The Q from g(4) alone is 0.841864 / 1.670306, about half. The Q falls roughly with the
    // square of a small tap fraction, so this tap lies some 40 % further along.
    EXPECT_GT(*end_value_tap / *taps.output - 1, 0.1);

    const Network designed = designed_network(0);
    EXPECT_NEAR(lossless_ripple(designed), 0.5, 1e-4);
    Network end_value_load = designed;
    // Just the output load differs from the designed network, so the added ripple comes from it
    // alone.
    end_value_load.qen = designed.g[4];
    EXPECT_GT(lossless_ripple(end_value_load) - 0.5, 0.1);
}

class TuningTable : public ::testing::TestWithParam<DesignCase> {};

// The table's delays are compared with those of the designed network cut down to each step's
// resonators, at the center frequency. The tolerance is relative, since the delays grow with the
// number of resonators.
TEST_P(TuningTable, IsTheTruncatedMatrixsOwnReflectedGroupDelay)
{
    electrical_design(GetParam());
    const std::vector<TuningStep> table = tuning_table();
    const Network designed = designed_network(0);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(GetParam().sections));
    for (const TuningStep& step : table) {
        const Network truncated = truncated_network(designed, step.resonators);
        const double delay = s11_group_delay_ns(truncated, designed.f_center_mhz);
        EXPECT_NEAR(step.s11_group_delay_ns / delay, 1, 1e-9) << step.resonators;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TuningTable,
                         ::testing::Values(DesignCase{"ButterworthOdd", 0, 3, 140, 150},
                                           DesignCase{"ButterworthEven", 0, 6, 400, 420},
                                           DesignCase{"ChebyshevOdd", 0.1f, 5, 140, 150},
                                           DesignCase{"ChebyshevEven", 0.5f, 4, 100, 110},
                                           DesignCase{"ChebyshevLong", 0.2f, 28, 900, 960}),
                         case_name);

TEST(TuningTable, OfTheFiveSectionTenthDbDesign)
{
    electrical_design(chebyshev_5);
    const std::vector<TuningStep> table = tuning_table();
    ASSERT_EQ(table.size(), 5U);
    // These match sums of alternate elements times 4 / (2 pi * 10 MHz), or 63.66 ns. Step one has
    // g(1): 1.146813 gives 73.01. Step two has g(2): 1.371212 gives 87.29. Step five has g(1) +
    // g(3) + g(5) = 4.268629, which gives 271.75.
    EXPECT_NEAR(table[0].s11_group_delay_ns, 73.01, 0.005);
    EXPECT_NEAR(table[1].s11_group_delay_ns, 87.29, 0.005);
    EXPECT_NEAR(table[4].s11_group_delay_ns, 271.75, 0.01);
}

} // namespace
