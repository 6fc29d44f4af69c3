/*
 * Checks the filter synthesis from the bottom up: first the single-precision helper functions,
 * then the lowpass prototype, then the couplings computed from it. Inputs and results of the later
 * two pass through the global design, so a test sets its fields or calls a set-up helper, runs the
 * calculation and reads the fields back. Expected values are decimal texts checked by rounds_to,
 * or exact singles where the last bit matters. Tables of inputs that must fail go through
 * expect_fault with the message each one gives. Some tests run a second design on top of the first
 * to pin down which old values stay.
 */
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "design_state.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"
#include "synthesis/numeric_functions.h"
#include "tests/design_values.h"
#include "tests/fault_expect.h"

namespace {

// The expected value is text rather than a number, so the trailing zeros of an entry such as
// "1.000000" are kept.
struct FunctionCase {
    const char* name;
    float (*function)(float);
    float argument;
    const char* value;
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

class NumericFunctions : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(NumericFunctions, GiveTheirQuotedValues)
{
    const FunctionCase& c = GetParam();
    EXPECT_TRUE(rounds_to(c.function(c.argument), c.value));
}

// The single nearest to e, written out in full; it lies slightly below e itself.
const float e_single = 2.71828174591064453125f;

// The ripple entries agree with sqrt(10^(dB / 10) - 1). For 3 dB, 10^0.3 is 1.99526, and the root
// of 0.99526 is 0.9976283.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericFunctions,
    ::testing::Values(FunctionCase{"RippleEpsOfThree", calc_ripple_eps, 3, "0.9976283"},
                      FunctionCase{"RippleEpsOfATenth", calc_ripple_eps, 0.1f, "0.1526204"},
                      FunctionCase{"RippleEpsOfOne", calc_ripple_eps, 1, "0.5088471"},
                      FunctionCase{"CothOfOne", calc_coth, 1, "1.313035"},
                      FunctionCase{"AcothOfTwo", calc_acoth, 2, "0.5493062"},
                      FunctionCase{"AsinOfAHalf", calc_asin, 0.5f, "0.5235988"},
                      FunctionCase{"Log10OfE", calc_log10, e_single, "0.4342945"},
                      FunctionCase{"SinhOfOne", calc_sinh, 1, "1.175201"},
                      FunctionCase{"CoshOfOne", calc_cosh, 1, "1.543081"}),
    [](const ::testing::TestParamInfo<FunctionCase>& info) {
        // The name becomes part of the test's own name, so within a table it has to be unique and
        // made of letters and digits.
        return std::string(info.param.name);
    });

// The first three results have to be hit to the last bit. The round trip through coth and acoth
// collects rounding on its way, so it is held to the quoted digits instead.
TEST(NumericFunctions, ExactValues)
{
    EXPECT_EQ(calc_ripple_eps(0), 0.0f);
    EXPECT_EQ(calc_acosh(1), 0.0f);
    EXPECT_EQ(calc_log10(100), 2.0f);
    EXPECT_TRUE(rounds_to(calc_acoth(calc_coth(1)), "1.000000"));
}

// Being volatile, it is read when the test runs, so the compiler cannot work out the call's
// argument in advance.
volatile float tiny = 1e-30f; // so close to 0 that e^x and e^-x are equal

class NumericFunctionFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(NumericFunctionFaults, EndTheProgramAtTheFailingOperation) { expect_fault(GetParam()); }

// The messages fit the usual closed forms. For acoth, (x + 1) / (x - 1) has a zero divisor at 1
// but is itself zero at -1, where the logarithm fails instead. For asin, sqrt(1 - x * x) is a zero
// divisor at both ends and the root of a negative number beyond them. cosh(100) is about 1.3E43,
// while a single ends near 3.4E38.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericFunctionFaults,
    ::testing::Values(
        FaultCase{"CothOfZero", [] { calc_coth(0); }, "Division by zero"},
        FaultCase{"CothCloseToZero", [] { calc_coth(tiny); }, "Division by zero"},
        FaultCase{"AcothOfOne", [] { calc_acoth(1); }, "Division by zero"},
        FaultCase{"AcothOfMinusOne", [] { calc_acoth(-1); }, "Illegal function call"},
        FaultCase{"AcothInsideOne", [] { calc_acoth(0.5f); }, "Illegal function call"},
        FaultCase{"AsinOfOne", [] { calc_asin(1); }, "Division by zero"},
        FaultCase{"AsinOfMinusOne", [] { calc_asin(-1); }, "Division by zero"},
        FaultCase{"AsinAboveOne", [] { calc_asin(1.5f); }, "Illegal function call"},
        FaultCase{"AsinBelowMinusOne", [] { calc_asin(-2); }, "Illegal function call"},
        FaultCase{"Log10OfZero", [] { calc_log10(0); }, "Illegal function call"},
        FaultCase{"Log10OfNegative", [] { calc_log10(-1); }, "Illegal function call"},
        FaultCase{"RippleEpsOfNegative", [] { calc_ripple_eps(-0.5f); }, "Illegal function call"},
        FaultCase{"AcoshInsideOne", [] { calc_acosh(0.5f); }, "Illegal function call"},
        FaultCase{"AcoshOfMinusOne", [] { calc_acosh(-1); }, "Illegal function call"},
        FaultCase{"AcoshBelowMinusOne", [] { calc_acosh(-2); }, "Illegal function call"},
        FaultCase{"ResultBeyondSingle", [] { calc_cosh(100); }, "Overflow"}),
    fault_case_name);

// A named single of the design state and the value it should round to.
struct Quoted {
    // A pointer to member lets one table name different fields; the test applies it to the global
    // design.
    float DesignState::*field;
    const char* value;
};

// The list g has sections + 2 entries, since it includes both terminations; five sections need
// seven texts.
struct PrototypeCase {
    const char* name;
    float ripple_db;
    std::int16_t sections;
    std::vector<const char*> g; // g(0) to g(N + 1)
    std::vector<Quoted> values;
};

// The prototype of a fresh design with the given inputs.
void prototype_for(float ripple_db, std::int16_t sections)
{
    // The inputs are set after this call and before lowpass_prototype, which takes no arguments
    // and works on the global design.
    fresh_design();
    design.ripple_db = ripple_db;
    design.sections = sections;
    lowpass_prototype();
}

void PrintTo(const PrototypeCase& c, std::ostream* os) { *os << c.name; }

class Prototype : public ::testing::TestWithParam<PrototypeCase> {};

// The length of the case's list decides how many elements are compared, so elements beyond g(N +
// 1) go unchecked here. The at() call throws if the design holds fewer than the list asks for.
TEST_P(Prototype, GivesTheQuotedElementValuesAndIntermediates)
{
    const PrototypeCase& c = GetParam();
    prototype_for(c.ripple_db, c.sections);
    for (std::size_t j = 0; j < c.g.size(); ++j)
        EXPECT_TRUE(rounds_to(design.g.at(j), c.g[j])) << "g(" << j << ")";
    // Fields that a case does not list are not checked; the Butterworth cases quote just the
    // bandwidth ratio.
    for (const Quoted& q : c.values)
        EXPECT_TRUE(rounds_to(design.*q.field, q.value));
}

// The five-section case shows the chain: 0.9976283 / 0.1526204 gives eps_ratio 6.536664, its acosh
// is 2.564671, and cosh(2.564671 / 5) is the bandwidth ratio 1.134460. With one section nothing is
// divided away, so the bandwidth ratio equals eps_ratio. Even-order ripple designs end in a value
// other than 1: for four sections at 0.5 dB it is 1.408565 squared, 1.984056.
INSTANTIATE_TEST_SUITE_P(
    Table, Prototype,
    ::testing::Values(
        PrototypeCase{"Butterworth2",
                      0,
                      2,
                      {"1", "1.414214", "1.414213", "1"},
                      {{&DesignState::bw_ratio, "1"}}},
        PrototypeCase{"Butterworth3",
                      0,
                      3,
                      {"1", "1", "2", "0.9999999", "1"},
                      {{&DesignState::bw_ratio, "1"}}},
        PrototypeCase{"Chebyshev01dB5",
                      0.1f,
                      5,
                      {"1", "1.146813", "1.371212", "1.975003", "1.371212", "1.146813", "1"},
                      {{&DesignState::eps_ripple, "0.1526204"},
                       {&DesignState::eps_3db, "0.9976283"},
                       {&DesignState::eps_ratio, "6.536664"},
                       {&DesignState::acosh_ratio, "2.564671"},
                       {&DesignState::bw_ratio, "1.134460"},
                       {&DesignState::log10_e, "0.4342945"},
                       {&DesignState::coth_term, "173.7197"},
                       {&DesignState::beta, "5.157443"},
                       {&DesignState::gamma, "0.5389143"}}},
        PrototypeCase{"Chebyshev05dB4",
                      0.5f,
                      4,
                      {"1", "1.670306", "1.192565", "2.366115", "0.841864", "1.984056"},
                      {{&DesignState::bw_ratio, "1.092822"},
                       {&DesignState::beta, "3.548270"},
                       {&DesignState::gamma, "0.4582196"},
                       {&DesignState::coth_quarter_beta, "1.408565"}}},
        PrototypeCase{"Chebyshev05dB1",
                      0.5f,
                      1,
                      {"1", "0.698623", "1"},
                      {{&DesignState::bw_ratio, "2.855985"},
                       {&DesignState::eps_ratio, "2.855985"},
                       {&DesignState::gamma, "2.862775"}}},
        PrototypeCase{"Chebyshev3dB3",
                      3,
                      3,
                      {"1", "3.348735", "0.711700", "3.348735", "1"},
                      {{&DesignState::acosh_ratio, "0"}}}),
    [](const ::testing::TestParamInfo<PrototypeCase>& info) {
        return std::string(info.param.name);
    });

// The sine comes out near 0.5 - 2^-24, and doubling it gives 1 - 2^-23.
TEST(Prototype, ThreeSectionButterworthEndsOneUnitInTheLastPlaceBelowOne)
{
    prototype_for(0, 3);
    // The single-rounded pi lies above pi, so the sine of 5/6 of it is low.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(design.g[3]), 0x3F7FFFFEu);
    // The same single as the bit pattern, in decimal. It is two representable steps below 1,
    // because singles just below 1 lie half as far apart as those just above it.
    EXPECT_EQ(design.g[3], 0.99999988079071044921875f);
}

// At 3 dB the design's ripple factor is the very number it is compared with, so their ratio is
// exactly 1. Then acosh(1) is 0 and cosh(0) is 1, whatever the number of sections.
TEST(Prototype, ThreeDecibelsGiveABandwidthRatioOfExactlyOne)
{
    prototype_for(3, 3);
    EXPECT_EQ(design.eps_ratio, 1.0f);
    EXPECT_EQ(design.bw_ratio, 1.0f);
}

TEST(Prototype, TheLastSineOfAnEqualRippleDesignIsSquaredWithoutAFault)
{
    prototype_for(0.1f, 5);
    // sin(pi rounded to single) is about -8.742278E-8; its square vanishes
    // against gamma squared.
    float gamma_squared = design.gamma * design.gamma;
    // Gamma is 0.5389143 here, so its square is about 0.29043. The square of the sine is about
    // 7.6E-15, far below the spacing of singles at that size.
    EXPECT_NEAR(design.cheb_b[5], gamma_squared, 1e-6f);
    EXPECT_GT(design.cheb_b[5], 0.0f);
}

// The second call works on the state the first one left. A five-section result would change both
// the elements and the bandwidth ratio of 1, so equality shows that neither was written.
TEST(Prototype, ANegativeRippleLeavesTheLastDesignsValues)
{
    prototype_for(0, 3);
    std::vector<float> g = design.g;
    design.ripple_db = -1;
    design.sections = 5;
    lowpass_prototype();
    EXPECT_EQ(design.g, g);
    EXPECT_EQ(design.bw_ratio, 1.0f);
}

// Three sections write g(0) to g(4), so the comparison starts at 5. Code that reads g must
// therefore stop at g(N + 1), since what follows can belong to an earlier, larger design.
TEST(Prototype, ASmallerDesignLeavesTheElementsBeyondIt)
{
    prototype_for(0.1f, 29);
    std::vector<float> g = design.g;
    design.ripple_db = 0;
    design.sections = 3;
    lowpass_prototype();
    for (std::size_t j = 5; j < g.size(); ++j)
        EXPECT_EQ(design.g[j], g[j]) << j;
}

class PrototypeFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrototypeFaults, EndTheProgram) { expect_fault(GetParam()); }

// Above 3 dB the ratio of ripple factors falls below 1, outside the range of acosh. At 800 dB the
// power is 10^80, too large for a single. At 1E-20 dB the power rounds to 1, which leaves a ripple
// factor of zero to divide by. With no sections a nonzero acosh is divided by zero, but at 3 dB it
// is 0 / 0, which is reported as an overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, PrototypeFaults,
    ::testing::Values(
        FaultCase{"RippleAboveThreeDecibels", [] { prototype_for(3.5f, 3); },
                  "Illegal function call"},
        FaultCase{"RippleBeyondTheSingleRange", [] { prototype_for(800, 3); }, "Overflow"},
        FaultCase{"RippleTooSmallForTheFactor", [] { prototype_for(1e-20f, 3); },
                  "Division by zero"},
        FaultCase{"NoSectionsWithARipple", [] { prototype_for(0.5f, 0); }, "Division by zero"},
        FaultCase{"NoSectionsWithThreeDecibels", [] { prototype_for(3, 0); }, "Overflow"}),
    fault_case_name);

// The center is the geometric mean, sqrt(140 * 150) = 144.91377, and 10 / 144.91377 gives the
// fractional bandwidth 0.06900655. The couplings are 1 / sqrt(1 * 2) = 0.7071068.
TEST(Couplings, ThreeSectionButterworthFrom140To150MHz)
{
    electrical_design(0, 3, 140, 150);
    EXPECT_TRUE(rounds_to(design.f_center, "144.91377"));
    EXPECT_EQ(design.bandwidth, 10.0f);
    EXPECT_TRUE(rounds_to(design.frac_bw, "0.06900655"));
    EXPECT_TRUE(rounds_to(design.end_k[1], "1.0000"));
    // The last element is just below 1, so its reciprocal is just above; four decimals would hide
    // the difference between the two ends.
    EXPECT_TRUE(rounds_to(design.end_k[3], "1.0000001"));
    EXPECT_GT(design.end_k[3], 1.0f);
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 1, 2), "0.7071068"));
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 2, 3), "0.7071068"));
}

// With ripple the bandwidth ratio enters as well. The fractional bandwidth is 0.06900655 *
// 1.134460 = 0.07828521, and the end value is 1 / (1.146813 * 1.134460) = 0.7686.
TEST(Couplings, FiveSectionChebyshevFrom140To150MHz)
{
    electrical_design(0.1f, 5, 140, 150);
    EXPECT_TRUE(rounds_to(design.frac_bw, "0.07828521"));
    EXPECT_TRUE(rounds_to(design.end_k[1], "0.7686"));
    EXPECT_TRUE(rounds_to(design.end_k[5], "0.7686"));
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 1, 2), "0.70293"));
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 2, 3), "0.53564"));
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 3, 4), "0.53564"));
    EXPECT_TRUE(rounds_to(pair_cell(design.k_coupling, 4, 5), "0.70293"));
}

// An even-order ripple design tells the two apart. With g(4) the value is 1 / (0.841864 *
// 1.092822) = 1.0869; with g(5), 1.984056, it would be about 0.461.
TEST(Couplings, TheLastEndValueUsesGOfNNotGOfNPlusOne)
{
    electrical_design(0.5f, 4, 100, 110);
    EXPECT_TRUE(rounds_to(design.end_k[1], "0.5478"));
    EXPECT_TRUE(rounds_to(design.end_k[4], "1.0869"));
}

// The last end value is stored at index N, which is 0 here, so end_k needs a place 0. Zero
// sections get this far because the ripple is zero; with a ripple of 0.5 dB the prototype already
// faults.
TEST(Couplings, NoSectionsWriteEndValueZero)
{
    electrical_design(0, 0, 140, 150);
    EXPECT_EQ(design.end_k[1], 1.0f);
    EXPECT_EQ(design.end_k[0], 1.0f);
}

// The second design is run step by step on the state of the first, with the prototype before the
// couplings that read it. Three sections have the pairs (1, 2) and (2, 3), so pair (20, 21) keeps
// its old value.
TEST(Couplings, ASmallerDesignLeavesTheCouplingsBeyondIt)
{
    electrical_design(0.1f, 29, 140, 150);
    float far_pair = pair_cell(design.k_coupling, 20, 21);
    design.ripple_db = 0;
    design.sections = 3;
    lowpass_prototype();
    compute_couplings();
    EXPECT_EQ(pair_cell(design.k_coupling, 20, 21), far_pair);
}

class CouplingFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CouplingFaults, EndTheProgramBeforeTheTable) { expect_fault(GetParam()); }

// Two zero edges give 0 / 0, reported as an overflow; one zero edge leaves a nonzero bandwidth
// over a zero center. The product of -3E38 and 3E38 is not itself an overflow: the root of a
// negative number is what fails. In the widest band the center is only about 7E-4, so the quotient
// goes far beyond 3.4E38.
INSTANTIATE_TEST_SUITE_P(
    Table, CouplingFaults,
    ::testing::Values(FaultCase{"BothEdgesZero", [] { electrical_design(0, 3, 0, 0); }, "Overflow"},
                      FaultCase{"OneEdgeZero", [] { electrical_design(0, 3, 0, 150); },
                                "Division by zero"},
                      FaultCase{"ProductNegative", [] { electrical_design(0, 3, -3e38f, 3e38f); },
                                "Illegal function call"},
                      FaultCase{"FractionalBandwidthBeyondSingle",
                                [] { electrical_design(0, 3, 1e-45f, 3.4e38f); }, "Overflow"},
                      FaultCase{"NoPrototypeYet",
                                [] {
                                    // The band is set by hand and lowpass_prototype is left out,
                                    // so the couplings meet a state without element values.
                                    fresh_design();
                                    design.sections = 3;
                                    design.f_lower = 140;
                                    design.f_upper = 150;
                                    compute_couplings();
                                },
                                "Division by zero"}),
    fault_case_name);

} // namespace
