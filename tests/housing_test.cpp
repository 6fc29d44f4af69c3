#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "housing/housing.h"
#include "housing/open_end.h"
#include "housing/units.h"

namespace {

constexpr long double pi = std::numbers::pi_v<long double>;

// The potential on a thin rod midway between planes b apart, from its own
// unit line charge, by the planes' mode sum: the free part at the rod's
// radius, and what the grounded end walls add, which is harmonic on the
// rod and so taken at its centre. walls 0: none; 1: one at distance h;
// 2: one each side at distance h.
long double rod_potential(long double b, long double t, long double h, int walls)
{
    long double sum = 0;
    // Even modes vanish at the middle plane. The 2000 terms suffice because the free part falls as
    // e^(-k t / 2): even for the thinnest rod here, t = 0.05 b, the last term is about e^-314.
    for (int n = 1; n < 4000; n += 2) { // sin^2(n pi / 2) = 1 for odd n
        const long double k = n * pi / b;
        long double mode = std::exp(-k * t / 2) / (2 * k);
        // One grounded wall acts as an image of opposite charge at distance 2h.
        if (walls == 1) mode -= std::exp(-2 * k * h) / (2 * k);
        // Two walls give an endless row of images of alternating sign, whose sum is 1 - tanh(k h)
        // = 2 (e^(-2kh) - e^(-4kh) + ...), at first order twice the effect of one wall.
        if (walls == 2) mode -= (1 - std::tanh(k * h)) / (2 * k);
        sum += 2 / b * mode;
    }
    return sum;
}

// For the same charge, the ratio of potentials is the ratio of impedances. It is below 1 and rises
// towards 1 as the wall moves away.
long double modelled_ratio(long double b, long double t, long double h, int walls)
{
    return rod_potential(b, t, h, walls) / rod_potential(b, t, h, 0);
}

// The smallest wall distance the model allows, by bisection.
long double modelled_least_wall(long double b, long double t, int walls)
{
    // The bracket runs from a wall touching the rod, where the change is above 1%, to one ten
    // spacings off, where it is negligible. hi stays on the side that meets the limit, so hi is
    // what is returned.
    long double lo = t / 2;
    long double hi = 10 * b;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (1 - modelled_ratio(b, t, mid, walls) > 0.01L ? lo : hi) = mid;
    }
    return hi;
}

struct Geometry {
    double b;
    double t;
};

class EndWall : public testing::TestWithParam<Geometry> {};

TEST_P(EndWall, DefaultIsTheLeastDistanceThatChangesTheEndRodByOnePercent)
{
    const auto [b, t] = GetParam();
    for (int walls : {1, 2}) {
        const double h = default_end_wall_in(b, t, walls);
        const long double least = modelled_least_wall(b, t, walls);
        // The default may exceed the model's least distance by a millionth but may not fall short
        // of it beyond rounding.
        EXPECT_GE(h, least * (1 - 1e-12L)) << walls;
        EXPECT_LE(h, least * (1 + 1e-6L)) << walls;
        EXPECT_LE(1 - wall_impedance_ratio(h, b, t, walls), 0.01) << walls;
        // The very next double below h already breaks the limit, so h is the least double that
        // keeps it.
        EXPECT_GT(1 - wall_impedance_ratio(std::nextafter(h, 0.0), b, t, walls), 0.01) << walls;
        // Compared well inside the limit as well, so that the whole formula is tested and not just
        // the point where it crosses 1%.
        EXPECT_NEAR(wall_impedance_ratio(0.6 * h, b, t, walls),
                    modelled_ratio(b, t, 0.6L * h, walls), 1e-12)
            << walls;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, EndWall,
                         testing::Values(Geometry{1, 0.25}, Geometry{1, 0.05}, Geometry{0.5, 0.375},
                                         Geometry{2.5, 0.5}));

// Four spacings make five rods, alike from both ends, with B = 1 and T = 0.25 inch; several
// expected values below are worked out for these two.
HousingInputs five_rods(RodLine line)
{
    HousingInputs in;
    in.line = line;
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = 144.9;
    in.centre_spacings_in = {0.9, 1.2, 1.25, 1.2};
    in.qe_input = 14.1;
    in.qe_output = 14.1;
    return in;
}

TEST(Housing, RodsStandFromTheDatumBySpacings)
{
    for (const RodLine& line : {interdigital_line(), combline_line(45)}) {
        const Housing h = design_housing(five_rods(line));
        ASSERT_EQ(h.rods.size(), 5U);
        EXPECT_EQ(h.rods.front().x_in, h.end_wall_in);
        EXPECT_NEAR(h.rods.back().x_in - h.rods.front().x_in, 0.9 + 1.2 + 1.25 + 1.2, 1e-12);
        EXPECT_NEAR(h.inside_length_in, h.rods.back().x_in + h.end_wall_in, 1e-12);
        EXPECT_EQ(h.inside_height_in, 1);
        const bool combline = line.topology == Topology::combline;
        // A combline rod's open gap is its disc's.
        if (!combline) {
            EXPECT_EQ(h.open_gap_in, 0.5);
        }
        EXPECT_NEAR(h.inside_width_in,
                    h.rods.front().length_in + h.rods.front().disc_gap_in.value_or(h.open_gap_in),
                    1e-12);
        for (const RodPlace& rod : h.rods) {
            const bool near = line.topology == Topology::combline || rod.rod % 2 == 1;
            EXPECT_EQ(rod.grounded, near ? Wall::near : Wall::far) << rod.rod;
            EXPECT_EQ(rod.tap_height_in.has_value(), rod.rod == 1 || rod.rod == 5) << rod.rod;
            EXPECT_EQ(rod.disc_gap_in.has_value(), line.topology == Topology::combline);
        }
    }
}

// The external Q of a tapped line by its own model: the susceptance at the
// tap of the shorted stub below it and the one above, ended by the loading
// capacitance that resonates the rod (none for a quarter wave),
// differentiated numerically, over the source's conductance.
double line_model_qe(double z0, double theta0, double tap_fraction)
{
    // x is the frequency relative to resonance. At x = 1 the upper part with its load equals the
    // cotangent of the lower part, so the sum is zero for any tap.
    const auto susceptance = [&](double x) {
        const double below = tap_fraction * theta0 * x;
        const double above = std::tan((1 - tap_fraction) * theta0 * x);
        // For a quarter wave cos(theta0) is zero and so is the load; at 45 degrees it is simply x.
        const double load = x * std::cos(theta0) / std::sin(theta0); // its susceptance times Z0
        return ((load + above) / (1 - load * above) - 1 / std::tan(below)) / z0;
    };
    const double dx = 1e-6;
    const double slope = (susceptance(1 + dx) - susceptance(1 - dx)) / (2 * dx);
    // Qe is half the slope over the conductance, and dividing by 1/50 siemens is multiplying by
    // 50.
    return slope / 2 * 50;
}

double line_model_tap(double z0, double theta0, double qe)
{
    // Qe falls as the tap climbs from the grounded end, so too high a Qe moves the lower limit up.
    // The range leaves out 0, where the shorted stub's cotangent is infinite.
    double lo = 1e-6;
    double hi = 1 - 1e-9;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (line_model_qe(z0, theta0, mid) > qe ? lo : hi) = mid;
    }
    return lo;
}

TEST(Housing, CloserEndWallMovesTheTapAsTheEndRodsImpedanceSays)
{
    for (const RodLine& line : {interdigital_line(), combline_line(45)}) {
        HousingInputs in = five_rods(line);
        for (double wall : {0.2, 0.35, 0.5}) {
            in.end_wall_in = wall;
            const Housing h = design_housing(in);
            // Without walls the impedance is 138 log10(4B / (pi T)), which is 138 log10(16 / pi) =
            // 97.6 ohms here; the wall's ratio then lowers it.
            const double z0 = static_cast<double>(modelled_ratio(1, 0.25, wall, 1)) * 138 *
                              std::log10(16 / std::numbers::pi);
            EXPECT_NEAR(h.end_rod_impedance_ohms, z0, 1e-9 * z0);
            const double tap = line_model_tap(z0, line.theta0, in.qe_input);
            EXPECT_NEAR(*h.rods.front().tap_height_in / h.rod_length_in, tap, 1e-6) << wall;
        }
    }
}

// A combline rod is one geometry: grounded on the near wall, its disc's
// face its gap from the far wall, and that gap's capacitance (the disc
// end's field solve) resonates the line of the rod's length at the centre:
// found again here by bisection on the line model, the rod's admittance
// j (omega C - cot(beta l) / Z0) at the open end.
double combline_resonance_mhz(double f_center, double designed_length, double theta0, double z0,
                              double c_pf, double length)
{
    const auto admittance = [&](double f) {
        const double beta = theta0 / designed_length * f / f_center;
        return 2 * std::numbers::pi * f * 1e6 * c_pf * 1e-12 - 1 / (std::tan(beta * length) * z0);
    };
    double low = 0.3 * f_center;
    double high = f_center * 2.9;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (admittance(mid) < 0 ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

TEST(Housing, ComblineRodsResonateWithTheirDiscsAcrossTheirGaps)
{
    for (const std::optional<double> disc : {std::optional<double>(), std::optional(0.5)}) {
        HousingInputs in = five_rods(combline_line(45));
        in.disc_diameter_in = disc;
        const Housing h = design_housing(in);
        EXPECT_FALSE(h.open_end_capacitance_pf.has_value());
        for (const RodPlace& rod : h.rods) {
            ASSERT_TRUE(rod.disc_gap_in && rod.loading_capacitance_pf) << rod.rod;
            EXPECT_NEAR(rod.length_in + *rod.disc_gap_in, h.inside_width_in, 1e-12);
            EXPECT_EQ(*rod.loading_capacitance_pf,
                      disc_end_capacitance_pf(1, 0.25, h.disc_diameter_in, *rod.disc_gap_in));
            const bool end_rod = rod.rod == 1 || rod.rod == 5;
            const double z0 = end_rod ? h.end_rod_impedance_ohms : h.rod_impedance_ohms;
            EXPECT_NEAR(combline_resonance_mhz(144.9, h.rod_length_in, in.line.theta0, z0,
                                               *rod.loading_capacitance_pf, rod.length_in),
                        144.9, 1e-6)
                << rod.rod;
        }
        // The rods without the wall keep the designed length; the open gap
        // is theirs.
        EXPECT_NEAR(h.rods.at(2).length_in, h.rod_length_in, 1e-12);
        EXPECT_NEAR(*h.rods.at(2).disc_gap_in, h.open_gap_in, 1e-12);
    }
}

// 11 pF at 145 MHz: a rod-sized end would need a hair's gap (some 0.03
// mm), so the disc grows until the smallest gap is the least, and the
// least's own option moves it.
TEST(Housing, ComblineDiscGrowsUntilTheSmallestGapIsTheLeast)
{
    HousingInputs in = five_rods(combline_line(45));
    in.min_gap_in = 0.001 / 25.4;
    const Housing rod_sized = design_housing(in);
    EXPECT_EQ(rod_sized.disc_choice, DiscChoice::rod);
    EXPECT_EQ(rod_sized.disc_diameter_in, 0.25);
    EXPECT_NEAR(*rod_sized.rods.at(2).loading_capacitance_pf, 11, 0.5);
    EXPECT_NEAR(*rod_sized.rods.at(2).disc_gap_in * 25.4, 0.03, 0.01);

    for (const double least_mm : {0.05, 0.1}) {
        in.min_gap_in = least_mm / 25.4;
        const Housing h = design_housing(in);
        EXPECT_EQ(h.disc_choice, DiscChoice::enlarged);
        EXPECT_GT(h.disc_diameter_in, 0.25);
        EXPECT_LE(h.disc_diameter_in, h.largest_disc_in);
        double smallest = 1;
        for (const RodPlace& rod : h.rods)
            smallest = std::min(smallest, *rod.disc_gap_in);
        EXPECT_NEAR(smallest / *in.min_gap_in, 1, 1e-6) << least_mm;
    }
    // 0.3 mm, the default, asks more than the largest disc gives.
    in.min_gap_in.reset();
    const Housing h = design_housing(in);
    EXPECT_EQ(h.min_gap_in, 0.3 / 25.4);
    EXPECT_EQ(h.disc_choice, DiscChoice::largest);
    EXPECT_EQ(h.disc_diameter_in, h.largest_disc_in);
    EXPECT_LT(*h.rods.at(2).disc_gap_in, h.min_gap_in);
}

// The largest disc's rim keeps a quarter of the rods' clearance from each
// plane and each end wall and half of it from the neighbour's rim,
// whichever binds.
TEST(Housing, LargestDiscClearsThePlanesTheWallsAndTheNeighbours)
{
    struct Case {
        double b, t, wall;
        std::vector<double> spacings;
        double largest;
    };
    for (const Case& c : {Case{1, 0.25, 1, {2, 2}, 0.625}, Case{1, 0.25, 0.4, {2}, 0.425},
                          Case{1, 0.25, 1, {2, 0.8}, 0.425}, Case{1, 0.25, 1, {}, 0.625}}) {
        const double d = largest_disc_in(c.b, c.t, c.wall, c.spacings);
        EXPECT_NEAR(d, c.largest, 1e-12);
        const double clearance = (c.b - c.t) / 4;
        EXPECT_GE((c.b - d) / 2, clearance - 1e-12);
        EXPECT_GE(c.wall - d / 2, clearance - 1e-12);
        for (const double s : c.spacings)
            EXPECT_GE(s - d, 2 * clearance - 1e-12);
    }
}

TEST(Housing, OneRodHasAWallEachSide)
{
    HousingInputs in = five_rods(interdigital_line());
    in.centre_spacings_in.clear();
    const Housing h = design_housing(in);
    ASSERT_EQ(h.rods.size(), 1U);
    // A single rod has both walls beside it, so the default is the one for two walls. That is
    // farther off, because two walls disturb the rod more than one at the same distance.
    EXPECT_EQ(h.end_wall_in, default_end_wall_in(1, 0.25, 2));
    EXPECT_GT(h.end_wall_in, default_end_wall_in(1, 0.25, 1));
    EXPECT_EQ(h.inside_length_in, 2 * h.end_wall_in);
    EXPECT_TRUE(h.rods.front().tap_height_in);
}

TEST(Housing, RodsBeyondTheOpenEndsTableKeepTheQuarterWave)
{
    for (const RodLine& line : {interdigital_line(), combline_line(45)}) {
        HousingInputs in = five_rods(line);
        // A rod of 0.97 between planes 1 inch apart lies outside the table. The design still
        // succeeds, leaving the correction and everything derived from it empty.
        in.rod_diameter_in = 0.97;
        const Housing h = design_housing(in);
        EXPECT_FALSE(h.open_end_capacitance_pf.has_value());
        EXPECT_FALSE(h.rod_length_corrected_in.has_value());
        EXPECT_EQ(h.inside_width_in, h.rod_length_in + h.open_gap_in);
        for (const RodPlace& rod : h.rods) {
            EXPECT_EQ(rod.length_in, h.rod_length_in);
            EXPECT_FALSE(rod.capacitance_to_add_pf.has_value());
            EXPECT_FALSE(rod.disc_gap_in.has_value());
        }
    }
}

TEST(Housing, InterdigitalRodsAreShortenedForTheirOpenEnds)
{
    HousingInputs in = five_rods(interdigital_line());
    const Housing corrected = design_housing(in);
    ASSERT_TRUE(corrected.open_end_capacitance_pf && corrected.rod_length_corrected_in);
    // About 0.19 inch for B = 1, T = 0.25 and a gap of B / 2.
    EXPECT_NEAR(corrected.rod_length_in - *corrected.rod_length_corrected_in, 0.195, 0.03);
    EXPECT_EQ(corrected.inside_width_in, *corrected.rod_length_corrected_in + 0.5);
    // The taps are measured on the quarter wave.
    in.end_correction = false;
    const Housing quarter = design_housing(in);
    EXPECT_FALSE(quarter.rod_length_corrected_in.has_value());
    EXPECT_EQ(quarter.rods.front().length_in, quarter.rod_length_in);
    EXPECT_EQ(quarter.rods.front().tap_height_in, corrected.rods.front().tap_height_in);
}

TEST(Units, ConvertExactlyAt25Point4)
{
    EXPECT_EQ(inches_from(25.4, LengthUnit::mm), 1.0);
    EXPECT_EQ(in_unit(1, LengthUnit::mm), 25.4);
    EXPECT_EQ(static_cast<float>(inches_from(6.35, LengthUnit::mm)), 0.25f);
    EXPECT_EQ(inches_from(0.3, LengthUnit::inch), 0.3);
    EXPECT_EQ(length_text(1.5, LengthUnit::inch), "1.5000 Ins.");
    EXPECT_EQ(length_text(1.5, LengthUnit::mm), "38.10 mm");
    // The last argument adds a third decimal to millimetres: 0.001 inch is 0.0254 mm, shown as
    // 0.025 with it and 0.03 without.
    EXPECT_EQ(length_text(0.001, LengthUnit::mm, true), "0.025 mm");
    EXPECT_EQ(length_text(0.001, LengthUnit::mm), "0.03 mm");
    EXPECT_EQ(drawing_length_text(0.25, LengthUnit::inch), "0.250");
    EXPECT_EQ(drawing_length_text(0.25, LengthUnit::mm), "6.35");
}

} // namespace

namespace {

constexpr double free_space_ohms = 376.730313668;

// The lead from the connector is a thin round wire midway between the
// planes at the tap height above the grounded wall: the planes' mode sum
// of its own line charge with the wall's, times the free space impedance.
TEST(TapLead, ImpedanceIsTheModeSumOfAWireBesideTheWall)
{
    struct Case {
        double d, height;
    };
    for (const Case c : {Case{0.05, 0.3}, Case{0.05, 0.7}, Case{0.03, 0.5}, Case{0.08, 1.5}}) {
        const double field =
            free_space_ohms * static_cast<double>(rod_potential(1, c.d, c.height, 1));
        EXPECT_NEAR(lead_impedance_ohms(1, c.d, c.height) / field, 1, 2e-3)
            << c.d << " " << c.height;
    }
    // A 50-ohm line of PTFE around an SMA pin: a hole of about 4.2 mm.
    EXPECT_NEAR(connector_hole_diameter_in(1.27 / 25.4) * 25.4, 4.19, 0.01);
}

using Complex = std::complex<double>;

// The end rod as a chain of lines, by their transmission matrices: the
// source of 50 ohms through the lead to the tap, the shorted section below
// and the open section above ended by the open end's capacitance, at a
// complex frequency; the admittance the tap sees from all three.
Complex tap_admittance(double f_mhz_re, double f_mhz_im, double z0, double height, double length,
                       double c_end_pf, double lead_ohms, double lead_length)
{
    const Complex j(0, 1);
    const Complex f(f_mhz_re, f_mhz_im);
    const Complex beta = 2 * std::numbers::pi * f / 11802.852;
    // The source seen through the lead: Zin = (A Zs + B) / (C Zs + D).
    const Complex a = std::cos(beta * lead_length);
    const Complex b = j * lead_ohms * std::sin(beta * lead_length);
    const Complex c = j * std::sin(beta * lead_length) / lead_ohms;
    const Complex source = (c * 50.0 + a) / (a * 50.0 + b);
    const Complex shorted = 1.0 / (j * z0 * std::tan(beta * height));
    const Complex load = j * 2.0 * std::numbers::pi * f * 1e6 * c_end_pf * 1e-12;
    const Complex t = std::tan(beta * (length - height));
    // The capacitance's admittance carried down the section: Y0 (YL + j Y0 t) / (Y0 + j YL t).
    const Complex y0 = 1.0 / z0;
    const Complex open = y0 * (load + j * y0 * t) / (y0 + j * load * t);
    return source + shorted + open;
}

// Its natural frequency near f0 by the secant method.
Complex ring(double f0, double z0, double height, double length, double c_end, double lead,
             double lead_length)
{
    Complex x0(f0, f0 / 25);
    Complex x1(f0 * 1.001, f0 / 24);
    auto y = [&](Complex f) {
        return tap_admittance(f.real(), f.imag(), z0, height, length, c_end, lead, lead_length);
    };
    for (int i = 0; i < 200 && std::abs(x1 - x0) > 1e-12 * f0; ++i) {
        const Complex next = x1 - y(x1) * (x1 - x0) / (y(x1) - y(x0));
        x0 = x1;
        x1 = next;
    }
    return x1;
}

TEST(TapLead, EndRodRingsAtTheCentreWithTheDesignedExternalQ)
{
    for (double f0 : {144.9, 999.2}) {
        HousingInputs in = five_rods(interdigital_line());
        in.f_center_mhz = f0;
        in.qe_input = 12.88;
        in.qe_output = 14.1;
        in.tap_lead_diameter_in = 0.05;
        const Housing h = design_housing(in);
        for (const RodPlace& rod : h.rods) {
            if (rod.rod != 1 && rod.rod != 5) {
                EXPECT_EQ(rod.length_in, *h.rod_length_corrected_in);
                continue;
            }
            const double height = *rod.tap_height_in;
            const double c_end =
                open_end_capacitance_pf(1, 0.25, h.inside_width_in - rod.length_in);
            const Complex f = ring(f0, h.end_rod_impedance_ohms, height, rod.length_in, c_end,
                                   lead_impedance_ohms(1, 0.05, height), h.end_wall_in - 0.125);
            EXPECT_NEAR(std::abs(f) / f0, 1, 1e-9) << f0 << " rod " << rod.rod;
            const double qe = rod.rod == 1 ? 12.88 : 14.1;
            EXPECT_NEAR(std::abs(f) / (2 * f.imag()) / qe, 1, 1e-8) << f0 << " rod " << rod.rod;
            EXPECT_GT(rod.length_in, *h.rod_length_corrected_in);
            EXPECT_NEAR(*rod.tap_lead_ohms, lead_impedance_ohms(1, 0.05, height), 1e-12);
        }
        // The lead matters several times less at 145 MHz.
        if (f0 < 200)
            EXPECT_LT(h.rods.front().length_in / *h.rod_length_corrected_in, 1.02);
        else
            EXPECT_GT(h.rods.front().length_in / *h.rod_length_corrected_in, 1.05);
    }
}

// Combline rods' taps take the lead's conductance and susceptance into
// their height, and the end rods' gaps close by what the lead's
// susceptance asks: the end rod with its disc's capacitance at its gap,
// fed through the lead, rings at the centre with the designed external Q
// (the chain of lines above); the other rods keep the loading's length.
TEST(TapLead, CombLineEndRodsRingAtTheCentreThroughTheirLeads)
{
    HousingInputs in = five_rods(combline_line(45));
    in.f_center_mhz = 999.2;
    in.qe_input = 12.88;
    in.qe_output = 14.1;
    const Housing point = design_housing(in);
    in.tap_lead_diameter_in = 0.05;
    const Housing lead = design_housing(in);
    EXPECT_GT(*lead.rods.front().tap_height_in, *point.rods.front().tap_height_in);
    for (const RodPlace& rod : lead.rods) {
        const RodPlace& bare = point.rods.at(static_cast<std::size_t>(rod.rod - 1));
        if (rod.rod != 1 && rod.rod != 5) {
            EXPECT_NEAR(rod.length_in / bare.length_in, 1, 1e-12) << rod.rod;
            continue;
        }
        const double height = *rod.tap_height_in;
        const double gap = lead.inside_width_in - rod.length_in;
        EXPECT_NEAR(*rod.disc_gap_in, gap, 1e-12);
        const double c_end = disc_end_capacitance_pf(1, 0.25, lead.disc_diameter_in, gap);
        const Complex f = ring(999.2, lead.end_rod_impedance_ohms, height, rod.length_in, c_end,
                               lead_impedance_ohms(1, 0.05, height), lead.end_wall_in - 0.125);
        EXPECT_NEAR(std::abs(f) / 999.2, 1, 1e-9) << "rod " << rod.rod;
        const double qe = rod.rod == 1 ? 12.88 : 14.1;
        EXPECT_NEAR(std::abs(f) / (2 * f.imag()) / qe, 1, 1e-8) << "rod " << rod.rod;
        // The lead's susceptance would raise the rod's resonance: the
        // disc's gap gives it more capacitance than a point tap's rod.
        EXPECT_NEAR(*rod.loading_capacitance_pf, c_end, 1e-12 * c_end);
        EXPECT_GT(c_end, 1.01 * *bare.loading_capacitance_pf) << rod.rod;
    }
    EXPECT_FALSE(lead.rods.front().tap_lengthening_in);
}

} // namespace
