/*
 * Checks the computed filter response against references found in other ways: the closed
 * Butterworth and Chebyshev formulas, conservation of power, numerical slopes of the phase and a
 * general matrix solution. Further tests cover the choice of the unloaded Q and the frequency
 * sweeps. A test first runs electrical_design, which fills the shared design; designed_network and
 * default_sweep then work from that state, so they must come after it and before the next design.
 * Frequencies are in MHz throughout, and a Q of 0 stands for a lossless network.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "response/network.h"
#include "response/summary.h"
#include "response/sweep.h"
#include "response/unloaded_q.h"
#include "tests/response_designs.h"

namespace {

using Complex = std::complex<double>;

// Negative where the filter attenuates, so a loss or an attenuation is this value with its sign
// turned.
double s21_db(const Network& network, double f)
{
    return decibels(std::abs(response_at(network, f).s21));
}

// 3.0103 dB, not 3: the tests compare closely enough to tell the two apart.
const double half_power_db = 10 * std::log10(2.0);

// With loss the 3 dB points lie 3 dB below the top of the passband, which
// a fine sampling of the band finds, not at -3 dB: the loss moves them in.
TEST(Summary, ThreeDbPointsOfALossyFilterAreBelowThePassbandsTop)
{
    electrical_design(0.1f, 5, 140, 150);
    const Network network = designed_network(200);
    double top = -1000;
    // Steps of 0.0005 MHz over the band. The top has to be searched for, since with loss it is no
    // longer 0 dB.
    for (int i = 0; i <= 20'000; ++i)
        top = std::max(top, s21_db(network, 140 + 10.0 * i / 20'000));
    ASSERT_LT(top, -1); // a loss that tells the two levels apart
    const ResponseSummary s = response_summary(network, false, design.f_lower, design.f_upper, {});
    EXPECT_NEAR(s21_db(network, s.f_3db_lower_mhz), top - 3, 1e-5);
    EXPECT_NEAR(s21_db(network, s.f_3db_upper_mhz), top - 3, 1e-5);
    // Outermost: beyond them the response stays below that level.
    for (double beyond : {0.01, 0.1, 1.0, 10.0}) {
        EXPECT_LT(s21_db(network, s.f_3db_lower_mhz - beyond), top - 3);
        EXPECT_LT(s21_db(network, s.f_3db_upper_mhz + beyond), top - 3);
    }
}

class Butterworth : public ::testing::TestWithParam<DesignCase> {};

TEST_P(Butterworth, IsHalfPowerAtBothBandEdges)
{
    const Network network = lossless_design(GetParam());
    // At an edge omega is 1, so |S21|^2 = 1 / (1 + 1) for any number of sections.
    EXPECT_NEAR(s21_db(network, design.f_lower), -half_power_db, 1e-4);
    EXPECT_NEAR(s21_db(network, design.f_upper), -half_power_db, 1e-4);
    const ResponseSummary s = response_summary(network, false, design.f_lower, design.f_upper, {});
    // The response falls steadily from 0 dB at the centre to the edges, so its whole variation in
    // the band is the half-power loss.
    EXPECT_NEAR(s.ripple_db, half_power_db, 1e-4);
    EXPECT_NEAR(s.loss_at_center_db, 0, 1e-9);
    // 3 dB below the top lies just inside the edges, at
    // omega^(2N) = 10^0.3 - 1 of |S21|^2 = 1 / (1 + omega^(2N)).
    EXPECT_GT(s.f_3db_lower_mhz, design.f_lower);
    // The margin shrinks with N: omega is 0.9976 for one section, but 0.99992 for 29, where the
    // point all but touches the edge.
    EXPECT_LT(s.f_3db_upper_mhz, design.f_upper);
    EXPECT_NEAR(s21_db(network, s.f_3db_lower_mhz), -3, 1e-6);
    EXPECT_NEAR(s21_db(network, s.f_3db_upper_mhz), -3, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, Butterworth,
                         ::testing::Values(DesignCase{"OneSection", 0, 1, 140, 150},
                                           DesignCase{"TwoSections", 0, 2, 400, 440},
                                           DesignCase{"ThreeSections", 0, 3, 140, 150},
                                           DesignCase{"EightSections", 0, 8, 1000, 1010},
                                           DesignCase{"TwentyNineSections", 0, 29, 140, 150}),
                         case_name);

// The lossless Chebyshev response, |S21|^2 = 1 / (1 + eps^2 T_N(omega)^2),
// for |omega| of 1 or more.
double chebyshev_outside_db(double ripple_db, int n, double omega)
{
    // For 0.1 dB this is 10^0.01 - 1 = 0.0233. At omega = 1 the cosh term is 1, and the result is
    // exactly minus the ripple.
    const double eps2 = std::pow(10, ripple_db / 10) - 1;
    // The sign of omega can be dropped because T_N is squared; acosh needs an argument of 1 or
    // more.
    const double t = std::cosh(n * std::acosh(std::abs(omega)));
    return -10 * std::log10(1 + eps2 * t * t);
}

// The bandpass frequency mapped to the lowpass one: 0 at the centre, -1 and 1 at the band edges.
// For 140 to 150 MHz the centre is the geometric mean, 144.914, and 155 MHz gives (155^2 - 21000)
// / (155 * 10) = 1.95.
double omega_at(const Network& network, double f)
{
    const double f0 = network.f_center_mhz;
    return (f / f0 - f0 / f) / (network.bandwidth_mhz / f0);
}

class Chebyshev : public ::testing::TestWithParam<DesignCase> {};

TEST_P(Chebyshev, RipplesByTheEnteredRippleAndMeetsItAtTheBandEdges)
{
    const DesignCase& c = GetParam();
    const Network network = lossless_design(c);
    EXPECT_NEAR(s21_db(network, design.f_lower), -c.ripple_db, 1e-4);
    EXPECT_NEAR(s21_db(network, design.f_upper), -c.ripple_db, 1e-4);
    const ResponseSummary s = response_summary(network, false, design.f_lower, design.f_upper,
                                               {design.f_lower - 5, design.f_upper + 5});
    EXPECT_NEAR(s.ripple_db, c.ripple_db, 1e-4);
    // Without loss, what is not transmitted is reflected. For 0.1 dB of ripple that is 1 -
    // 10^-0.01 = 0.0228 of the power, a return loss of 16.4 dB, and the band edges are among the
    // worst points.
    const double edge_return_loss = -10 * std::log10(1 - std::pow(10, -c.ripple_db / 10));
    EXPECT_NEAR(s.min_return_loss_db, edge_return_loss, 1e-3);
    // Below 3 dB of ripple the 3 dB points lie outside the band.
    EXPECT_LT(s.f_3db_lower_mhz, design.f_lower);
    EXPECT_GT(s.f_3db_upper_mhz, design.f_upper);
    // The level is -3 dB itself, since the peaks of a lossless response reach 0 dB.
    EXPECT_NEAR(s21_db(network, s.f_3db_lower_mhz), -3, 1e-6);
    EXPECT_NEAR(s21_db(network, s.f_3db_upper_mhz), -3, 1e-6);
    // Both frequencies lie outside the band, where the reference formula holds. It gives a
    // negative level, hence the turned sign of the attenuation.
    for (const Rejection& r : s.rejection)
        EXPECT_NEAR(-r.attenuation_db,
                    chebyshev_outside_db(c.ripple_db, c.sections, omega_at(network, r.f_mhz)), 1e-3)
            << r.f_mhz;
}

// Odd and even orders behave differently at the centre: T_N(0) is 0 for odd N, a peak of the
// response, and 1 or -1 for even N, a full ripple down.
INSTANTIATE_TEST_SUITE_P(Table, Chebyshev,
                         ::testing::Values(DesignCase{"OddTenthDb", 0.1f, 5, 140, 150},
                                           DesignCase{"EvenTenthDb", 0.1f, 4, 140, 150},
                                           DesignCase{"EvenHalfDb", 0.5f, 4, 100, 110},
                                           DesignCase{"OddOneDb", 1, 7, 430, 440},
                                           DesignCase{"EvenOneDb", 1, 2, 50, 52},
                                           DesignCase{"OneSection", 0.5f, 1, 140, 150},
                                           DesignCase{"TwentyNineSections", 0.01f, 29, 140, 150},
                                           DesignCase{"TwentyEightSections", 0.2f, 28, 900, 960}),
                         case_name);

TEST(LosslessResponse, ConservesPowerAtBothPorts)
{
    for (const DesignCase& c : {DesignCase{"", 0, 3, 140, 150}, DesignCase{"", 0.5f, 4, 100, 110},
                                DesignCase{"", 0.1f, 29, 140, 150}}) {
        const Network network = lossless_design(c);
        for (double f : default_sweep()) {
            const ResponsePoint r = response_at(network, f);
            // std::norm is the squared magnitude, so these are powers. Both ports use the same
            // s21, as the network passes equally in both directions.
            EXPECT_NEAR(std::norm(r.s11) + std::norm(r.s21), 1, 1e-12) << c.sections << " " << f;
            EXPECT_NEAR(std::norm(r.s22) + std::norm(r.s21), 1, 1e-12) << c.sections << " " << f;
        }
    }
}

// Odd orders only: with an even order the centre is at a ripple minimum, and the ripple would add
// to the dissipation that is estimated here.
TEST(LossyResponse, MidbandLossIsCohnsEstimateForOddOrders)
{
    const double qu = 2000;
    for (const DesignCase& c :
         {DesignCase{"", 0, 3, 140, 150}, DesignCase{"", 0, 5, 140, 150},
          DesignCase{"", 0.1f, 3, 140, 150}, DesignCase{"", 0.1f, 5, 140, 150},
          DesignCase{"", 0.5f, 7, 400, 440}, DesignCase{"", 0.01f, 9, 1000, 1150}}) {
        electrical_design(c);
        const Network network = designed_network(qu);
        double sum = 0;
        // From 1 to N, since g[0] belongs to the source and not to a resonator.
        for (int j = 1; j <= c.sections; ++j)
            sum += network.g[static_cast<std::size_t>(j)];
        const double fbw = network.bandwidth_mhz / network.f_center_mhz;
        // 4.343 is 10 / ln 10. For three Butterworth sections from 140 to 150 MHz the g values 1,
        // 2 and 1 add up to 4, so the estimate is 4.343 * 4 / (0.0690 * 2000) = 0.126 dB.
        const double estimate = 4.343 * sum / (fbw * qu);
        // The estimate is linear in the loss and holds only while that is small; beyond, the 2
        // percent allowed below would not be a fair measure.
        ASSERT_LT(estimate, 0.3) << c.sections;
        const double loss = -s21_db(network, network.f_center_mhz);
        EXPECT_NEAR(loss, estimate, 0.02 * estimate) << c.ripple_db << " dB, N = " << c.sections;
    }
}

// The phase of a ratio of two values of S, as the change from a to b.
double phase_step(Complex a, Complex b) { return std::arg(b / a); }

TEST(GroupDelay, IsTheSlopeOfThePhase)
{
    electrical_design(0.1f, 5, 140, 150);
    for (double qu : {0.0, 500.0}) {
        const Network network = designed_network(qu);
        for (double f : {130.0, 140.0, 142.5, 144.9, 147.0, 150.0, 165.0}) {
            const double h = 1e-4; // MHz
            const ResponsePoint below = response_at(network, f - h);
            const ResponsePoint above = response_at(network, f + h);
            // The two points lie 2h = 200 Hz apart, or 1257 rad/s.
            const double d_omega = 2 * M_PI * 2 * h * 1e6; // rad/s
            // The delay is minus the slope of the phase. Taking the angle of the ratio, not the
            // difference of two angles, avoids a jump of 2 pi where the phase wraps.
            const double s21_delay = -phase_step(below.s21, above.s21) / d_omega * 1e9;
            const double s11_delay = -phase_step(below.s11, above.s11) / d_omega * 1e9;
            const ResponsePoint at = response_at(network, f);
            // The fixed part of the tolerance keeps the bound above rounding where the delay
            // itself is close to 0.
            EXPECT_NEAR(at.group_delay_ns, s21_delay, 1e-6 * std::abs(s21_delay) + 1e-9)
                << qu << " " << f;
            EXPECT_NEAR(s11_group_delay_ns(network, f), s11_delay,
                        1e-6 * std::abs(s11_delay) + 1e-9)
                << qu << " " << f;
        }
    }
}

// The three corners of A^-1 by Gaussian elimination with partial pivoting on
// the full complex matrix.
struct Corners {
    Complex first_first;
    Complex last_first;
    Complex last_last;
};

// Solves a x = b. Both are taken by value, because the elimination overwrites them. The matrix
// must be square, of the size of b, and not singular.
std::vector<Complex> solve(std::vector<std::vector<Complex>> a, std::vector<Complex> b)
{
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        // The largest remaining entry of the column becomes the divisor, which keeps rounding
        // errors from growing. The right side is swapped along with its row.
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const Complex factor = a[r][col] / a[col][col];
            for (std::size_t k = col; k < n; ++k)
                a[r][k] -= factor * a[col][k];
            b[r] -= factor * b[col];
        }
    }
    std::vector<Complex> x(n);
    // Back substitution from the last row up; the test before the decrement lets the unsigned
    // index stop after 0.
    for (std::size_t i = n; i-- > 0;) {
        Complex sum = b[i];
        for (std::size_t k = i + 1; k < n; ++k)
            sum -= a[i][k] * x[k];
        x[i] = sum / a[i][i];
    }
    return x;
}

// The reference for response_at: it builds the whole coupling matrix A and takes the S values from
// the first and last columns of its inverse. It fills only the three S values, not the group
// delay.
ResponsePoint solved_response(const Network& network, double f)
{
    const auto n = static_cast<std::size_t>(resonators(network));
    const double f0 = network.f_center_mhz;
    const double fbw = network.bandwidth_mhz / f0;
    // The real part is the dissipation, the imaginary part omega. A Q of 0 means lossless and must
    // not reach the division.
    const Complex p((network.qu > 0 ? 1 / (fbw * network.qu) : 0), (f / f0 - f0 / f) / fbw);
    std::vector<std::vector<Complex>> a(n, std::vector<Complex>(n));
    for (std::size_t i = 0; i < n; ++i) {
        a[i][i] = p;
        if (i + 1 < n) {
            // Index i counts resonators from 0 but g counts them from 1, so the coupling of the
            // first two uses g[1] and g[2].
            const Complex m(0, -1 / std::sqrt(network.g[i + 1] * network.g[i + 2]));
            a[i][i + 1] = m;
            a[i + 1][i] = m;
        }
    }
    // The loads are added, not assigned: with one resonator both fall on the same element, and its
    // dissipation must stay in it.
    a[0][0] += 1 / network.qe1;
    a[n - 1][n - 1] += 1 / network.qen;
    std::vector<Complex> first(n);
    std::vector<Complex> last(n);
    // Solving for a unit vector gives the matching column of the inverse.
    first[0] = 1;
    last[n - 1] = 1;
    const std::vector<Complex> column_first = solve(a, first);
    const std::vector<Complex> column_last = solve(a, last);
    ResponsePoint r;
    // A check by hand: one lossless resonator at its centre with both external Q values q has A =
    // 2 / q, so the inverse is q / 2, s11 is 1 - 1 = 0 and s21 is 1.
    r.s11 = 1.0 - 2 / network.qe1 * column_first[0];
    r.s21 = 2 / std::sqrt(network.qe1 * network.qen) * column_first[n - 1];
    r.s22 = 1.0 - 2 / network.qen * column_last[n - 1];
    return r;
}

TEST(Recurrences, AgreeWithAGeneralSolveOnGeneratedDesigns)
{
    // A fixed seed, so a failing trial number names the same design at the next run. Adding or
    // moving a draw changes the designs that follow.
    std::mt19937 random(14);
    std::uniform_real_distribution<float> ripple(0, 1.5f);
    std::uniform_int_distribution<int> sections(1, 29);
    std::uniform_real_distribution<float> f_lower(10, 2000);
    std::uniform_real_distribution<float> width(0.005f, 0.3f);
    std::uniform_real_distribution<double> qu(0, 5000);
    for (int trial = 0; trial < 200; ++trial) {
        // Ripple 0, the Butterworth case, is set in every fourth trial, as the random range would
        // hardly ever hit it.
        const float r = trial % 4 == 0 ? 0 : ripple(random);
        const float fl = f_lower(random);
        // A braced list is evaluated from left to right, so the number of sections is drawn before
        // the width.
        const DesignCase c{"", r, static_cast<std::int16_t>(sections(random)), fl,
                           fl * (1 + width(random))};
        electrical_design(c);
        const Network network = designed_network(trial % 2 == 0 ? 0 : qu(random));
        const std::vector<double> sweep = default_sweep();
        // Each point costs two full eliminations, so only every 50th is compared.
        for (std::size_t i = 0; i < sweep.size(); i += 50) {
            const ResponsePoint got = response_at(network, sweep[i]);
            const ResponsePoint want = solved_response(network, sweep[i]);
            const std::string where = "trial " + std::to_string(trial) +
                                      ", N = " + std::to_string(c.sections) +
                                      ", f = " + std::to_string(sweep[i]);
            EXPECT_LT(std::abs(got.s11 - want.s11), 1e-12) << where;
            EXPECT_LT(std::abs(got.s21 - want.s21), 1e-12) << where;
            EXPECT_LT(std::abs(got.s22 - want.s22), 1e-12) << where;
        }
    }
}

TEST(Recurrences, KeepTheirRatiosWhereTheMinorsLeaveTheDoubleRange)
{
    // A band only 1 kHz wide makes omega huge far away from it.
    electrical_design(0.1f, 29, 140, 140.001f);
    const Network network = designed_network(0);
    // |p| is about 1e12 here: the determinant is far beyond 1e308.
    const ResponsePoint r = response_at(network, 1e9);
    EXPECT_TRUE(std::isfinite(r.group_delay_ns));
    EXPECT_NEAR(std::abs(r.s11), 1, 1e-12);
    // Exactly 0: the true value is below the smallest double. Its level in dB must still be
    // finite, as the next check asks.
    EXPECT_EQ(std::abs(r.s21), 0);
    EXPECT_TRUE(std::isfinite(decibels(std::abs(r.s21))));
}

TEST(UnloadedQ, EnteredEstimatedOrLossless)
{
    electrical_design(0, 3, 140, 150);
    // choose_qu takes no dimensions, so an estimate finds them in the shared design.
    design.ground_spacing = 1;
    design.rod_diameter = 0.25f;
    const QuChoice entered = choose_qu(1200, true);
    EXPECT_EQ(entered.qu, 1200);
    EXPECT_FALSE(entered.estimated);
    // An entered 0 is an answer, lossless, and is not replaced by an estimate.
    EXPECT_EQ(choose_qu(0, true).qu, 0);
    const QuChoice estimate = choose_qu(std::nullopt, true);
    EXPECT_TRUE(estimate.estimated);
    // (1 / 2.1613e-4 in) ln(16 / pi) / 5 for B = 1 in, T = 0.25 in at 144.914 MHz.
    EXPECT_NEAR(estimate.qu, 1507.0, 1.0);
    // The skin depth shrinks as 1 / sqrt(f).
    EXPECT_NEAR(estimated_qu(1, 0.25, 4 * 144.91377) / estimate.qu, 2, 1e-6);
    // With neither an entered value nor leave to estimate, the choice falls back to lossless.
    const QuChoice none = choose_qu(std::nullopt, false);
    EXPECT_EQ(none.qu, 0);
    EXPECT_FALSE(none.estimated);
}

TEST(Sweep, DefaultReachesTwoBandwidthsBeyondTheBandAndStaysAboveZero)
{
    electrical_design(0.1f, 5, 140, 150);
    std::vector<double> f = default_sweep();
    ASSERT_EQ(f.size(), 1001U);
    // Two bandwidths of 10 MHz on each side: 140 - 20 and 150 + 20. The 1000 steps are then 0.05
    // MHz each, which puts point 400 on the lower edge.
    EXPECT_DOUBLE_EQ(f.front(), 120);
    EXPECT_DOUBLE_EQ(f.back(), 170);
    EXPECT_NEAR(f[400], 140, 1e-9);
    // Two bandwidths of 90 MHz below 10 would be negative. The sweep then starts one step above
    // zero, and 1001 steps of 280 / 1001 MHz end at 280.
    electrical_design(0.1f, 5, 10, 100);
    f = default_sweep();
    ASSERT_EQ(f.size(), 1001U);
    EXPECT_GT(f.front(), 0);
    EXPECT_DOUBLE_EQ(f.front(), f[1] - f[0]);
    EXPECT_DOUBLE_EQ(f.back(), 280);
}

// The reflection zeros found as the minima of |S11| of the lossless
// network on a grid far finer than any sweep; between every two adjacent
// ones the default sweep has at least ten points, for any N.
TEST(Sweep, DefaultResolvesEveryTwoAdjacentReflectionZeros)
{
    for (int n : {2, 3, 5, 9, 15, 22, 29}) {
        electrical_design(0.1f, static_cast<std::int16_t>(n), 140, 150);
        const Network network = designed_network(0);
        const int fine = 400'000;
        std::vector<double> zeros;
        double before2 = 1;
        double before = 1;
        for (int i = 0; i <= fine; ++i) {
            const double f = 140 + 10.0 * i / fine;
            const double reflected = std::abs(response_at(network, f).s11);
            // The sample before this one is a minimum if it is below its left neighbour and not
            // above its right one; the unequal comparisons count two equal lowest samples once.
            // From i = 2 on, all three values are real samples and not the starting 1s.
            if (i >= 2 && before < before2 && before <= reflected)
                zeros.push_back(140 + 10.0 * (i - 1) / fine);
            before2 = before;
            before = reflected;
        }
        // A Chebyshev filter of N sections has N reflection zeros in its band; a miss here would
        // make the gaps below meaningless.
        ASSERT_EQ(zeros.size(), static_cast<std::size_t>(n)) << n;
        // The outermost zeros crowd together as N grows: for 29 sections they are about 0.06 MHz
        // apart, where the 0.05 MHz step of the five-section sweep would put two points at most.
        // The sweep therefore has to get finer with N.
        const std::vector<double> sweep = default_sweep();
        for (std::size_t k = 1; k < zeros.size(); ++k) {
            const auto between = std::count_if(sweep.begin(), sweep.end(), [&](double f) {
                return f > zeros[k - 1] && f < zeros[k];
            });
            EXPECT_GE(between, 10) << "N = " << n << ", zeros " << k << " and " << k + 1;
        }
    }
}

TEST(Sweep, BetweenTwoFrequencies)
{
    const std::optional<std::vector<double>> f = sweep_between(100, 200, 5);
    ASSERT_TRUE(f);
    // Five points make four steps, each (200 - 100) / 4 = 25, with both ends included.
    EXPECT_EQ(*f, (std::vector<double>{100, 125, 150, 175, 200}));
    // Refused are a start that is not above 0, an end that is not above the start, a single point,
    // and ends that are not finite numbers.
    EXPECT_FALSE(sweep_between(0, 200, 5));
    EXPECT_FALSE(sweep_between(-1, 200, 5));
    EXPECT_FALSE(sweep_between(200, 100, 5));
    EXPECT_FALSE(sweep_between(100, 100, 5));
    EXPECT_FALSE(sweep_between(100, 200, 1));
    EXPECT_FALSE(sweep_between(100, INFINITY, 5));
    EXPECT_FALSE(sweep_between(NAN, 200, 5));
    // More points than doubles between the two ends.
    EXPECT_FALSE(sweep_between(100, std::nextafter(100.0, 200.0), 3));
}

} // namespace
