/*
 * Checks the layout stage of a filter design: rod spacing, the tap point, and the accuracy warning
 * with its question to the user. The functions under test take no arguments and work on the shared
 * design object, so each test first fills it through spaced_design or tap_for and then reads the
 * results back from it. The order matters: the electrical design comes before space_rods, and both
 * come before the centre-line conversion, the tap point or the accuracy check. Bad dimensions are
 * expected to end the program with a named fault, which the LayoutFaults table lists.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "design_state.h"
#include "layout/accuracy_check.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "tests/design_values.h"
#include "tests/fault_expect.h"
#include "tests/redirected_console.h"

namespace {

// A Butterworth design, by default of three sections from 140 to 150 MHz,
// spaced for the given ground-plane spacing and rod diameter.
void spaced_design(float ground_spacing, float rod_diameter, std::int16_t sections = 3,
                   float f_lower = 140, float f_upper = 150)
{
    electrical_design(0, sections, f_lower, f_upper);
    // Set before space_rods, which takes their ratio: 1 / 0.25 gives a b_over_t of 4.
    design.ground_spacing = ground_spacing;
    design.rod_diameter = rod_diameter;
    space_rods();
}

TEST(RodSpacing, QuarterInchRodsBetweenPlanesAnInchApart)
{
    spaced_design(1, 0.25f);
    EXPECT_EQ(design.b_over_t, 4.0f);
    EXPECT_TRUE(rounds_to(design.rod_coth, "5.15824"));
    EXPECT_TRUE(rounds_to(design.rod_acoth, "1.73005"));
    // Three sections make two neighbouring pairs, counted from 1. The scaled coupling is the
    // fractional bandwidth times the normalized one: 10 / sqrt(140 * 150) = 0.069007, times
    // 0.70711, is 0.048795.
    for (int j : {1, 2}) {
        EXPECT_TRUE(rounds_to(design.scaled_k[j], "0.048795")) << j;
        EXPECT_TRUE(rounds_to(pair_cell(design.spacing, j, j + 1), "1.10139")) << j;
    }
    centre_line_conversion();
    EXPECT_TRUE(rounds_to(pair_cell(design.spacing, 1, 2), "1.10139"));
}

// The spacing itself grows, from 1.10139 for quarter-inch rods to 1.26393 here. Less the diameter,
// though, what remains shrinks from 0.85139 to 0.76393.
TEST(RodSpacing, ThickerRodsSitCloser)
{
    spaced_design(1, 0.5f);
    EXPECT_EQ(design.b_over_t, 2.0f);
    EXPECT_TRUE(rounds_to(pair_cell(design.spacing, 1, 2), "1.26393"));
    spaced_design(1, 0.3f);
    EXPECT_TRUE(rounds_to(pair_cell(design.spacing, 2, 3), "1.13766"));
}

// The scaled values go to scaled_k and k_coupling keeps the normalized ones, so a second pass
// starts from the same numbers. Scaling in place would turn 0.048795 into about 0.00337.
TEST(RodSpacing, ARepeatedPassScalesTheNormalizedCouplingsAgain)
{
    spaced_design(1, 0.25f);
    PairMatrix first = design.spacing;
    std::vector<float> scaled = design.scaled_k;
    PairMatrix normalized = design.k_coupling;
    space_rods();
    EXPECT_EQ(design.spacing.cells, first.cells);
    EXPECT_EQ(design.scaled_k, scaled);
    EXPECT_EQ(design.k_coupling.cells, normalized.cells);
}

// With no pair to space, the ratio 2 / 0.25 = 8 is still computed, while rod_coth and the coupling
// stay 0.
TEST(RodSpacing, OneSectionHasNoPairButItsRatio)
{
    spaced_design(2, 0.25f, 1);
    EXPECT_EQ(design.b_over_t, 8.0f);
    EXPECT_EQ(design.rod_coth, 0.0f);
    EXPECT_EQ(design.scaled_k[1], 0.0f);
}

TEST(TapPoint, QuarterInchRodsBetweenPlanesAnInchApart)
{
    spaced_design(1, 0.25f);
    centre_line_conversion();
    tap_point();
    // This is log10(4 / (pi * 0.25)) = log10(5.093), and 138 times it gives the 97.5619 of z0_rod.
    EXPECT_TRUE(rounds_to(design.log_term, "0.70697"));
    EXPECT_TRUE(rounds_to(design.z0_rod, "97.5619"));
    EXPECT_TRUE(rounds_to(design.tap_q, "36.0023"));
    EXPECT_TRUE(rounds_to(design.asin_term, "0.1063000"));
    EXPECT_TRUE(rounds_to(design.tap_fraction, "0.1061005"));
}

// Fills just the fields the tap faults need and skips the electrical design, so frac_bw can take
// values such as 0 or 100 directly.
void tap_for(float ground_spacing, float rod_diameter, float frac_bw)
{
    fresh_design();
    design.sections = 1;
    design.ground_spacing = ground_spacing;
    design.rod_diameter = rod_diameter;
    design.frac_bw = frac_bw;
    tap_point();
}

class LayoutFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LayoutFaults, EndTheProgram) { expect_fault(GetParam()); }

// The expected texts tell apart cases that look alike: 1 / 0 is a division by zero, but 0 / 0 is
// an overflow. A ground spacing of 0 over 0.25 is a legal ratio of 0, so that fault comes from a
// later step. For a rod of 2 between planes 1 apart, 4 / (2 * pi) = 0.637 has a negative
// logarithm.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutFaults,
    ::testing::Values(
        FaultCase{"RodDiameterZero", [] { spaced_design(1, 0); }, "Division by zero"},
        FaultCase{"BothDimensionsZero", [] { spaced_design(0, 0); }, "Overflow"},
        FaultCase{"GroundSpacingZeroWithPairs", [] { spaced_design(0, 0.25f); },
                  "Division by zero"},
        FaultCase{"OneNegativeDimension", [] { spaced_design(-1, 0.25f); },
                  "Illegal function call"},
        FaultCase{"NoBandwidth", [] { spaced_design(1, 0.25f, 3, 140, 140); }, "Division by zero"},
        FaultCase{"NegativeBandwidth", [] { spaced_design(1, 0.25f, 3, 150, 140); },
                  "Illegal function call"},
        FaultCase{"TapOfANegativeDimension", [] { tap_for(1, -0.25f, 0.069f); },
                  "Illegal function call"},
        FaultCase{"TapOfARodThickerThanFourOverPiPlanes", [] { tap_for(1, 2, 0.069f); },
                  "Illegal function call"},
        FaultCase{"TapWithoutBandwidth", [] { tap_for(1, 0.25f, 0); }, "Division by zero"},
        FaultCase{"TapOfAWideBand", [] { tap_for(1, 0.25f, 100); }, "Illegal function call"}),
    fault_case_name);

// What the check shows and decides, for a geometry and an answer.
struct CheckCase {
    const char* name;
    float rod_diameter;
    float set_spacing; // C/B of both pairs when not 0
    const char* answer;
    const char* shown;
    Accuracy outcome;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const std::string advice = "\r\nIncrease ratio of T / B\r\n" + std::string(accuracy_prompt);

class AccuracyCheck : public RedirectedInput, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(AccuracyCheck, WarnsForEveryFailedConditionAndAsks)
{
    const CheckCase& c = GetParam();
    spaced_design(1, c.rod_diameter);
    // Overwrites the spacings only after spaced_design has run, since space_rods would replace
    // them.
    if (c.set_spacing != 0) {
        pair_cell(design.spacing, 1, 2) = c.set_spacing;
        pair_cell(design.spacing, 2, 3) = c.set_spacing;
    }
    // The answer has to be queued before the check runs, because the check reads it while it is
    // being called.
    type(std::string(c.answer) + "\n");
    end_input();
    EXPECT_EQ(accuracy_check(), c.outcome);
    std::string expected = c.shown;
    // With no warning there is no advice and no question, so the queued answer must not be echoed
    // either.
    if (!expected.empty()) expected += advice + c.answer + "\r\n";
    EXPECT_EQ(shown(), expected);
}

const float bound = 0.75f; // 3 T / B for a quarter-inch rod between planes an inch apart

INSTANTIATE_TEST_SUITE_P(
    Table, AccuracyCheck,
    ::testing::Values(
        CheckCase{"BothConditionsHold", 0.25f, 0, "", "", Accuracy::go_on},
        CheckCase{"ASpacingAtTheBoundHolds", 0.25f, bound, "", "", Accuracy::go_on},
        CheckCase{"ASpacingBelowTheBoundFails", 0.25f, std::nextafter(bound, 0.0f), "",
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet\r\n"
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet\r\n",
                  Accuracy::go_on},
        CheckCase{"HalfInchRodsFailBoth", 0.5f, 0, "t",
                  "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .5  )\r\n"
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet\r\n"
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet\r\n",
                  Accuracy::re_enter},
        CheckCase{"ThreeTenthsFailOnlyTheRatio", 0.3f, 0, " T ",
                  "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .3  )\r\n",
                  Accuracy::re_enter},
        CheckCase{"AnyOtherAnswerGoesOn", 0.3f, 0, "TT",
                  "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .3  )\r\n",
                  Accuracy::go_on}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

} // namespace
