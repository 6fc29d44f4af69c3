// The rods' physics against models of its own: the field of line charges
// between two grounded planes summed over their images, and rods as
// transmission lines, chains of many short sections whose ABCD matrices
// are multiplied out, loaded, tapped and coupled as built.
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rods/rod_physics.h"

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

// ---- The field of line charges between two planes, by images ----------

// An alternating series sum of term(n) for n = 1, 2, ..., from its partial
// sums averaged pairwise again and again, which takes the oscillation out.
double alternating_sum(const std::function<double(int)>& term)
{
    constexpr int terms = 4000;
    constexpr int levels = 24;
    std::vector<double> partial;
    double sum = 0;
    for (int n = 1; n <= terms; ++n) {
        sum += term(n);
        if (n > terms - levels - 1) partial.push_back(sum);
    }
    for (int level = 0; level < levels; ++level)
        for (std::size_t i = 0; i + 1 < partial.size() - static_cast<std::size_t>(level); ++i)
            partial[i] = (partial[i] + partial[i + 1]) / 2;
    return partial.front();
}

// The potential of a unit line charge midway between planes 1 apart, in
// units of q / (2 pi eps), at (x, y): the charge at the origin and its
// images at (0, n) of sign (-1)^n, each distance taken over |n| so that
// the sum converges.
double image_potential(double x, double y)
{
    const double own = -std::log(std::hypot(x, y));
    return own - alternating_sum([&](int n) {
               const double sign = n % 2 == 0 ? 1 : -1;
               const double above = std::hypot(x, y - n) / n;
               const double below = std::hypot(x, y + n) / n;
               return sign * (std::log(above) + std::log(below));
           });
}

// The potential coefficient at a distance r on the middle plane, taken
// against the planes' own potential.
double potential_coefficient(double r) { return image_potential(r, 0) - image_potential(0, 0.5); }

// P12 / P11 of two rods of diameter t_over_b at c_over_b, by the images.
double image_potential_ratio(double c_over_b, double t_over_b)
{
    return potential_coefficient(c_over_b) / potential_coefficient(t_over_b / 2);
}

TEST(ImageField, IsThePotentialOfTheClosedForm)
{
    for (double r : {0.01, 0.125, 0.5, 1.0, 2.0})
        EXPECT_NEAR(potential_coefficient(r), std::log(1 / std::tanh(pi * r / 2)), 1e-12) << r;
}

// ---- Rods as transmission lines ----------------------------------------

struct Abcd {
    Complex a, b, c, d;
};

Abcd times(const Abcd& x, const Abcd& y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
            x.c * y.b + x.d * y.d};
}

// A line of admittance y and electrical length theta as a chain of many
// short sections, multiplied out by repeated squaring of one section.
Abcd line_section(double y, double theta)
{
    constexpr int doublings = 14; // 16384 sections
    const double step = theta / (1 << doublings);
    Abcd m{std::cos(step), Complex(0, std::sin(step) / y), Complex(0, y * std::sin(step)),
           std::cos(step)};
    for (int i = 0; i < doublings; ++i)
        m = times(m, m);
    return m;
}

// The admittance looking into a line from its far end loaded by load.
Complex admittance_through(const Abcd& m, Complex load)
{
    // The matrix runs from the input towards the load: V1 = a V2 + b I2,
    // I1 = c V2 + d I2, with I2 = load V2.
    return (m.c + m.d * load) / (m.a + m.b * load);
}

// A rod of impedance z0 shorted at one end, theta long, seen from the
// other end, with a load at the fraction t from the short.
Complex rod_admittance(double z0, double theta, double t = 0, Complex tap_load = 0)
{
    const double y = 1 / z0;
    const Complex at_tap = admittance_through(line_section(y, t * theta), 1e30) + tap_load;
    return admittance_through(line_section(y, (1 - t) * theta), at_tap);
}

// omega C in siemens of a capacitance in pF at f MHz.
double capacitor_susceptance(double c_pf, double f_mhz)
{
    return 2 * pi * f_mhz * 1e6 * c_pf * 1e-12;
}

struct RodCase {
    const char* name;
    double theta_deg;
    double z0;
    double f_mhz;
};

void PrintTo(const RodCase& c, std::ostream* os) { *os << c.name; }

class ComblineRod : public ::testing::TestWithParam<RodCase> {};

// The susceptance of the shorted line and the capacitor at the open end.
double total_susceptance(const RodCase& c, double f_mhz, double length_ratio = 1)
{
    const RodLine line = combline_line(c.theta_deg);
    const double theta = line.theta0 * f_mhz / c.f_mhz * length_ratio;
    return rod_admittance(c.z0, theta).imag() +
           capacitor_susceptance(loading_capacitance_pf(line, c.z0, c.f_mhz), f_mhz);
}

// The slope parameter (omega0 / 2) dB/domega of the line model with its
// capacitor, by a central difference.
double line_slope_parameter(const RodCase& c)
{
    const double h = 1e-4 * c.f_mhz;
    return c.f_mhz / 4 * (total_susceptance(c, c.f_mhz + h) - total_susceptance(c, c.f_mhz - h)) /
           h;
}

TEST_P(ComblineRod, LoadingCapacitanceResonatesTheRodAtTheCentre)
{
    EXPECT_NEAR(total_susceptance(GetParam(), GetParam().f_mhz) * GetParam().z0, 0, 1e-9);
}

// The external Q of the formula against the line's own: the susceptance
// slope (omega0 / 2) dB/domega of the rod and its capacitor at the open
// end over the conductance that the tap's load gives there. The load is
// weak (a thousand times 50 ohms), where the formula's first order is the
// line's; its Q is then a thousand times that of 50 ohms.
TEST_P(ComblineRod, TapsExternalQIsTheLineModelsSlopeOverItsConductance)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    constexpr double weakening = 1000;
    const double h = 1e-5;
    const double slope =
        (total_susceptance(c, c.f_mhz * (1 + h)) - total_susceptance(c, c.f_mhz * (1 - h))) /
        (2 * h) / 2;
    for (double t : {0.05, 0.18, 0.5, 0.9, 1.0}) {
        const double conductance =
            rod_admittance(c.z0, line.theta0, t, 1 / (50 * weakening)).real();
        const double line_q = slope / conductance / weakening;
        EXPECT_NEAR(tap_external_q(line, c.z0, t) / line_q, 1, 1e-6) << t;
    }
}

TEST_P(ComblineRod, TapForAnExternalQIsItsInverseUpToTheOpenEnd)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    for (double t : {0.01, 0.1, 0.5, 0.99, 1.0}) {
        const std::optional<double> back =
            tap_for_external_q(line, c.z0, tap_external_q(line, c.z0, t));
        ASSERT_TRUE(back) << t;
        EXPECT_NEAR(*back, t, 1e-12) << t;
        EXPECT_LE(*back, 1.0);
    }
    // Below the open end's Q no tap reaches: none beyond the rod.
    EXPECT_FALSE(tap_for_external_q(line, c.z0, tap_external_q(line, c.z0, 1) * 0.999));
    EXPECT_FALSE(tap_for_external_q(line, c.z0, 0));
}

// The next zero of the susceptance above the centre, by the line model.
TEST_P(ComblineRod, SpuriousPassbandIsTheNextRootOfItsEquation)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    const double f = spurious_passband_mhz(line, c.f_mhz);
    const double x = f / c.f_mhz;
    EXPECT_NEAR(x / std::tan(line.theta0) * std::tan(x * line.theta0), 1, 1e-9);
    // The line model's susceptance changes sign there, and nowhere between
    // the centre and there but at its poles, where it jumps.
    EXPECT_LT(total_susceptance(c, f * (1 - 1e-7)) * total_susceptance(c, f * (1 + 1e-7)), 0);
    int zeros = 0;
    double before = total_susceptance(c, c.f_mhz * 1.001);
    for (double g = c.f_mhz * 1.002; g < f * 0.999; g += c.f_mhz * 0.001) {
        const double now = total_susceptance(c, g);
        // A zero goes from below to above; a pole the other way.
        if (before < 0 && now > 0) ++zeros;
        before = now;
    }
    EXPECT_EQ(zeros, 0);
}

TEST_P(ComblineRod, DetunedFrequencyIsWhereTheLongerOrShorterRodResonates)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    EXPECT_NEAR(detuned_frequency_mhz(line, c.f_mhz, 1), c.f_mhz, 1e-9 * c.f_mhz);
    for (double ratio : {0.9, 0.99, 0.999, 1.001, 1.01, 1.1}) {
        const double f = detuned_frequency_mhz(line, c.f_mhz, ratio);
        EXPECT_LT(total_susceptance(c, f * (1 - 1e-9), ratio) *
                      total_susceptance(c, f * (1 + 1e-9), ratio),
                  0)
            << ratio;
        // A longer rod resonates lower, a shorter one higher.
        EXPECT_EQ(f<c.f_mhz, ratio> 1) << ratio;
    }
}

// A length that is not a number has no resonance, and the search for it
// ends.
// Away from the centre: the rod as a line of many sections with its
// capacitor, its susceptance over the slope parameter that differences of
// the same line model give at the centre; the coupling from two coupled
// rods' even and odd admittances, (Yo - Ye) / 2 at the open ends of lines
// shorted at their wall, against its value at the centre.
TEST_P(ComblineRod, DispersionIsTheLineModelsAwayFromTheCentre)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    const double slope = line_slope_parameter(c);
    const double kv = 0.05;
    auto mutual = [&](double f) {
        const double theta = line.theta0 * f / c.f_mhz;
        const double even = rod_admittance(c.z0 / (1 - kv), theta).imag();
        const double odd = rod_admittance(c.z0 / (1 + kv), theta).imag();
        return (odd - even) / 2;
    };
    for (double x : {0.7, 0.9, 0.99, 1.0, 1.05, 1.3}) {
        const ComblineDispersion d = combline_dispersion(line.theta0, x);
        EXPECT_NEAR(d.susceptance_over_slope, total_susceptance(c, x * c.f_mhz) / slope, 1e-6) << x;
        EXPECT_NEAR(d.coupling_ratio, mutual(x * c.f_mhz) / mutual(c.f_mhz), 1e-6) << x;
    }
    // Where the rod is a quarter wave long the rods do not couple.
    EXPECT_NEAR(combline_dispersion(line.theta0, pi / 2 / line.theta0).coupling_ratio, 0, 1e-12);
}

// A rod whose capacitance is changed by delta b / omega0 resonates where
// the line model with that capacitor does.
TEST_P(ComblineRod, DetunedByItsCapacitanceResonatesWhereTheLineModelDoes)
{
    const RodCase& c = GetParam();
    const RodLine line = combline_line(c.theta_deg);
    const double slope = line_slope_parameter(c);
    for (double delta : {-0.08, -0.01, 0.0, 0.02, 0.1}) {
        const double added_pf = delta * slope / (2 * pi * c.f_mhz * 1e6) * 1e12;
        const double x = combline_frequency_ratio(line.theta0, delta);
        const double f = x * c.f_mhz;
        EXPECT_NEAR((total_susceptance(c, f) + capacitor_susceptance(added_pf, f)) * c.z0, 0, 1e-8)
            << delta;
        EXPECT_EQ(delta > 0, x < 1) << delta;
    }
}

TEST(ComblineRodDetuning, OfALengthThatIsNotANumberEnds)
{
    EXPECT_TRUE(std::isnan(detuned_frequency_mhz(combline_line(45), 100, std::nan(""))));
    EXPECT_TRUE(std::isnan(spurious_passband_mhz(combline_line(std::nan("")), 100)));
}

TEST_P(ComblineRod, LengthIsTheElectricalLengthsShareOfTheWavelength)
{
    const RodCase& c = GetParam();
    EXPECT_DOUBLE_EQ(rod_length_in(combline_line(c.theta_deg), c.f_mhz),
                     11802.852 / c.f_mhz * c.theta_deg / 360);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComblineRod,
    ::testing::Values(RodCase{"Thirty", 30, 97.5619, 144.91377},
                      RodCase{"FortyFive", 45, 97.5619, 144.91377},
                      RodCase{"Sixty", 60, 62.3, 1000}, RodCase{"SeventyFive", 75, 130, 2.5},
                      RodCase{"Ten", 10, 77, 433}, RodCase{"Eighty", 80, 50, 10000}),
    [](const ::testing::TestParamInfo<RodCase>& info) { return std::string(info.param.name); });

// Quarter-wave rods without a capacitor: the interdigital resonator.
TEST(InterdigitalRod, ResonatesAgainAtThreeTimesAndDetunesByItsLength)
{
    const RodLine line = interdigital_line();
    const double z0 = 97.5619;
    auto susceptance = [&](double x, double ratio) {
        return rod_admittance(z0, pi / 2 * x * ratio).imag();
    };
    EXPECT_NEAR(susceptance(1, 1) * z0, 0, 1e-9);
    EXPECT_EQ(spurious_passband_mhz(line, 144.91377), 3 * 144.91377);
    EXPECT_NEAR(susceptance(3, 1) * z0, 0, 1e-9);
    EXPECT_EQ(loading_capacitance_pf(line, z0, 144.91377), 0);
    for (double ratio : {0.95, 1.02}) {
        const double x = detuned_frequency_mhz(line, 144.91377, ratio) / 144.91377;
        EXPECT_NEAR(susceptance(x, ratio) * z0, 0, 1e-9) << ratio;
    }
    EXPECT_DOUBLE_EQ(rod_length_in(line, 144.91377), 11802.852 / 144.91377 / 4);
}

// The weak tap's Q of the quarter-wave line model is the interdigital
// formula's, the limit theta0 = 90 degrees of the combline one.
TEST(InterdigitalRod, TapsExternalQIsTheLineModelsAndTheCombinesLimit)
{
    const RodLine line = interdigital_line();
    const double z0 = 97.5619;
    constexpr double weakening = 1000;
    const double h = 1e-5;
    auto b = [&](double x) { return rod_admittance(z0, pi / 2 * x).imag(); };
    const double slope = (b(1 + h) - b(1 - h)) / (2 * h) / 2;
    for (double t : {0.0995, 0.113, 0.5}) {
        const double conductance = rod_admittance(z0, pi / 2, t, 1 / (50 * weakening)).real();
        EXPECT_NEAR(tap_external_q(line, z0, t) / (slope / conductance / weakening), 1, 1e-6);
        EXPECT_NEAR(tap_external_q(combline_line(90), z0, t) / tap_external_q(line, z0, t), 1,
                    1e-15);
        EXPECT_NEAR(tap_external_q(line, z0, t),
                    pi / 4 * 50 / z0 / std::pow(std::sin(t * pi / 2), 2), 1e-12);
    }
}

// ---- Coupling ----------------------------------------------------------

// The even and odd resonances of two coupled combline rods, each loaded
// by the capacitor that resonates one rod of the mean admittance at the
// centre: k = (fo^2 - fe^2) / (fo^2 + fe^2) for a small kv.
double line_model_coupling(double theta0, double kv)
{
    const double y = 0.01;
    const double ye = y * (1 - kv);
    const double yo = y * (1 + kv);
    const double c = y / std::tan(theta0); // omega0 C, omega0 = 1
    // omega C = Y cot(theta0 omega): the root in (0, pi / (2 theta0)).
    auto resonance = [&](double ym) {
        double lo = 1e-9;
        double hi = pi / 2 / theta0;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (ym / std::tan(theta0 * mid) - c * mid > 0 ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    };
    const double fe = resonance(ye);
    const double fo = resonance(yo);
    return (fo * fo - fe * fe) / (fo * fo + fe * fe);
}

class ComblineCoupling : public ::testing::TestWithParam<double> {};

// The factor that the potential ratio asks for over the coupling is the
// line model's kv / k to first order in kv.
TEST_P(ComblineCoupling, FactorIsTheLineModelsFirstOrder)
{
    const double theta_deg = GetParam();
    const RodLine line = combline_line(theta_deg);
    const double kv = 1e-6;
    const double k = line_model_coupling(line.theta0, kv);
    EXPECT_NEAR(potential_ratio_for_coupling(line, 1) * k / kv, 1, 1e-5) << theta_deg;
    EXPECT_NEAR(coupling_for_potential_ratio(line, potential_ratio_for_coupling(line, 0.05)), 0.05,
                1e-15);
}

// The spacing's P12 / P11, by the images, is the kv that the coupling
// kBW asks for: kBW (2 theta0 + sin 2 theta0) / (2 sin 2 theta0).
TEST_P(ComblineCoupling, SpacingsPotentialRatioIsTheKvTheCouplingAsksFor)
{
    const RodLine line = combline_line(GetParam());
    const double two_theta = 2 * line.theta0;
    const double factor = (two_theta + std::sin(two_theta)) / (2 * std::sin(two_theta));
    // The scaled couplings of a few designs and rods of a few thicknesses,
    // down to rods far thinner than any built, whose term coth(pi T / 4B)
    // nears 1 / x.
    for (double k_bw : {0.0488, 0.055029, 0.0419328, 0.002, 0.12}) {
        for (double t_over_b : {0.05, 0.25, 0.4, 1e-7, 1e-20, 1e-30}) {
            const double kv = k_bw * factor;
            if (kv >= 0.9) continue;
            const double ratio = potential_ratio_for_coupling(line, k_bw);
            const double c_over_b = centre_spacing_over_b(ratio, t_over_b);
            EXPECT_NEAR(image_potential_ratio(c_over_b, t_over_b), kv, 1e-9 * kv)
                << k_bw << " " << t_over_b;
            EXPECT_NEAR(potential_ratio(c_over_b, t_over_b), kv, 1e-12 * kv);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ComblineCoupling, ::testing::Values(30.0, 45.0, 60.0, 75.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "Theta" + std::to_string(static_cast<int>(info.param));
                         });

// Short rods couple as kv itself; rods near a quarter wave hardly at all,
// so the potential ratio they need grows without bound. Only the external
// Q of a tap meets the interdigital rods' at 90 degrees.
TEST(ComblineCoupling, FactorsLimitsAtBothEnds)
{
    for (double theta_deg : {1e-3, 1e-2, 0.1}) {
        const double factor = potential_ratio_for_coupling(combline_line(theta_deg), 1);
        EXPECT_NEAR(factor, 1, 2 * std::pow(theta_deg * degree, 2)) << theta_deg;
        EXPECT_GT(factor, 1);
    }
    double before = potential_ratio_for_coupling(combline_line(89), 1);
    for (double gap : {1e-1, 1e-2, 1e-3, 1e-4}) {
        const double factor = potential_ratio_for_coupling(combline_line(90 - gap), 1);
        EXPECT_GT(factor, 5 * before) << gap;
        // (pi / 2) / (2 sin 2 theta0) near 90 degrees.
        EXPECT_NEAR(factor * 4 * gap * degree / pi, 1, 1e-3) << gap;
        before = factor;
    }
    EXPECT_NE(potential_ratio_for_coupling(combline_line(89.9), 1),
              potential_ratio_for_coupling(interdigital_line(), 1));
}

// Shorter rods couple more strongly: for the same coupling they stand
// farther apart.
TEST(ComblineCoupling, ShorterRodsStandFartherApart)
{
    double before =
        centre_spacing_over_b(potential_ratio_for_coupling(combline_line(10), 0.055), 0.25);
    for (double theta_deg : {20.0, 30.0, 45.0, 60.0, 75.0, 80.0}) {
        const double c_over_b = centre_spacing_over_b(
            potential_ratio_for_coupling(combline_line(theta_deg), 0.055), 0.25);
        EXPECT_LT(c_over_b, before) << theta_deg;
        before = c_over_b;
    }
}

TEST(RodImpedance, IsTheRoundRodBetweenPlanes)
{
    EXPECT_DOUBLE_EQ(rod_impedance_ohms(4), 138 * std::log10(4 / (pi * 0.25)));
}

} // namespace

namespace {

// A source seen through a lead, by the lead's transmission matrix, and a
// tap beside a susceptance by the tapped line's own susceptance slope.
TEST(TapLead, SourceThroughTheLeadIsTheLinesTransmissionMatrix)
{
    const std::complex<double> j(0, 1);
    for (double lead : {50.0, 120.0, 190.0}) {
        for (double length : {0.1, 0.64, 3.0}) {
            const double theta = 2 * std::numbers::pi * length * 999.2 / light_inch_mhz;
            const std::complex<double> a = std::cos(theta);
            const std::complex<double> b = j * lead * std::sin(theta);
            const std::complex<double> c = j * std::sin(theta) / lead;
            const std::complex<double> d = std::cos(theta);
            const std::complex<double> z = (a * 50.0 + b) / (c * 50.0 + d);
            const std::complex<double> y = lead_source_admittance(50, lead, length, 999.2);
            EXPECT_NEAR(std::abs(y * z - 1.0), 0, 1e-12) << lead << " " << length;
        }
    }
    EXPECT_NEAR(std::abs(lead_source_admittance(50, 50, 0.64, 999.2) - 0.02), 0, 1e-15);
}

// A quarter-wave rod with a susceptance b beside its tap: the line model's
// root of the tap's susceptance, the shorted section below with b and the
// open one above, gives the lengthening; Qe is the slope of a shorted
// section of the loaded angle over the conductance.
TEST(TapLead, LengtheningResonatesTheRodWithTheTapsSusceptance)
{
    const double z0 = 96.6;
    const double f = 999.2;
    const double quarter = light_inch_mhz / f / 4;
    const double beta = std::numbers::pi / 2 / quarter;
    for (double height : {0.3, 0.7, 1.2}) {
        for (double b : {-0.02, -0.009, 0.004}) {
            const double length = quarter + tap_lengthening_in(z0, f, height, b);
            const double at_tap =
                -1 / std::tan(beta * height) / z0 + b + std::tan(beta * (length - height)) / z0;
            EXPECT_NEAR(at_tap * z0, 0, 1e-12) << height << " " << b;
            // The loaded angle u: cot u = cot(beta h) - Z0 b.
            const double u = std::atan2(1, 1 / std::tan(beta * height) - z0 * b);
            const double qe = tap_external_q(interdigital_line(), z0, height / quarter, 125, b);
            auto stub = [&](double x) {
                return (-1 / std::tan(u * x) + std::tan((std::numbers::pi / 2 - u) * x)) / z0;
            };
            const double slope = (stub(1 + 1e-6) - stub(1 - 1e-6)) / 2e-6;
            EXPECT_NEAR(qe / (slope / 2 * 125), 1, 1e-7);
            const std::optional<double> back =
                tap_for_external_q(interdigital_line(), z0, qe, 125, b);
            ASSERT_TRUE(back);
            EXPECT_NEAR(*back * quarter, height, 1e-9);
        }
    }
}

} // namespace
