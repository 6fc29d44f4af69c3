// The full-wave check's parts alone: the model file read back by an
// independent XML reader, the mesh's grading, the transform against
// signals whose spectra are known in closed form, openEMS's progress lines
// and the search of the PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "em/calibration.h"
#include "em/em_check.h"
#include "em/housing_geometry.h"
#include "em/mesh.h"
#include "em/model_xml.h"
#include "em/openems_run.h"
#include "em/signals.h"
#include "housing/housing.h"
#include "rods/rod_physics.h"
#include "tests/process_run.h"

namespace {

using json = nlohmann::json;

// Housings as the housing library lays them out.
EmGeometry three_interdigital()
{
    // Two spacings make three rods. The geometry is dereferenced at once, so these inputs must
    // stay within what housing_geometry can describe.
    HousingInputs in;
    in.line = interdigital_line();
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = 998.75;
    in.centre_spacings_in = {0.89968413, 0.89968413};
    in.qe_input = 10.3;
    in.qe_output = 8.9; // another tap height at the output
    return *housing_geometry(design_housing(in), 50);
}

// Three spacings make four rods, the comb-line counterpart of the housing above, with equal
// loading at both ends.
EmGeometry four_combline()
{
    HousingInputs in;
    in.line = combline_line(45);
    in.ground_spacing_in = 0.875;
    in.rod_diameter_in = 0.1875;
    in.f_center_mhz = 1000;
    in.centre_spacings_in = {0.61, 0.67, 0.61};
    in.qe_input = 12;
    in.qe_output = 12;
    return *housing_geometry(design_housing(in), 50);
}

// The 1 GHz combline example, whose rod-sized end would need a gap below
// the least, so that the rods carry discs.
EmGeometry three_combline_with_discs()
{
    HousingInputs in;
    in.line = combline_line(45);
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = 999.2;
    in.centre_spacings_in = {0.8143, 0.8143};
    in.qe_input = 12.9;
    in.qe_output = 12.9;
    return *housing_geometry(design_housing(in), 50);
}

MeshRule rule_of(int cells)
{
    MeshRule r;
    r.cells_across_rod = cells;
    r.max_cell_in = 0.45;
    return r;
}

// Puts the XML through a separate Python program and returns what that program understood as JSON,
// so a mistake shared by writer and reader in C++ cannot hide. The process id in the name keeps
// test processes running side by side from overwriting each other's file.
json read_back(const std::string& xml)
{
    const std::string path = testing::TempDir() + "em_model_" + std::to_string(getpid()) + ".xml";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the reader opens it.
    std::ofstream(path) << xml;
    ProcessSetup setup;
    setup.arguments = {ZOBRAN_EM_READER, path};
    const ProcessRun run = run_process(ZOBRAN_SYSTEM_PYTHON, setup);
    std::remove(path.c_str());
    // A failed reader is reported here with its own error text. ASSERT cannot be used in a
    // function that returns a value, so the parse below still runs and throws if the output is
    // empty.
    EXPECT_EQ(run.status, 0) << run.errors;
    return json::parse(run.output);
}

// Coordinates are in inches, the model's drawing unit, and the tolerance leaves room for their
// passage through decimal text.
void expect_point(const json& p, double x, double y, double z)
{
    EXPECT_NEAR(p[0].get<double>(), x, 1e-9);
    EXPECT_NEAR(p[1].get<double>(), y, 1e-9);
    EXPECT_NEAR(p[2].get<double>(), z, 1e-9);
}

// Compared within a tolerance because a line that was written as text and read again need not be
// the same double.
bool has_line(const json& lines, double v)
{
    return std::ranges::any_of(
        lines, [&](const json& l) { return std::fabs(l.get<double>() - v) < 1e-9; });
}

class ModelReadBack : public testing::TestWithParam<EmGeometry> {};

TEST_P(ModelReadBack, EqualsTheGeometry)
{
    const EmGeometry& g = GetParam();
    const EmMesh m = housing_mesh(g, rule_of(8));
    const EmPulse pulse{1000, 250, 123456, -50};
    const json model = read_back(model_xml(g, m, pulse));

    EXPECT_EQ(model["steps"], 123456);
    EXPECT_NEAR(model["end_criteria"].get<double>(), 1e-5, 1e-15);
    EXPECT_NEAR(model["f0"].get<double>(), 1e9, 1e-3);
    EXPECT_NEAR(model["fc"].get<double>(), 2.5e8, 1e-3);
    EXPECT_EQ(model["boundaries"], json::array({0, 0, 0, 0, 0, 0})); // conducting walls
    EXPECT_DOUBLE_EQ(model["unit"].get<double>(), 0.0254);

    const json& lines = model["lines"];
    EXPECT_NEAR(lines["X"].front().get<double>(), 0, 1e-9);
    EXPECT_NEAR(lines["X"].back().get<double>(), g.width_in, 1e-9);
    EXPECT_NEAR(lines["Y"].back().get<double>(), g.plane_spacing_in, 1e-9);
    EXPECT_NEAR(lines["Z"].back().get<double>(), g.length_in, 1e-9);

    const double y = g.plane_spacing_in / 2;
    ASSERT_EQ(model["rods"].size(), g.rods.size());
    std::size_t loads = 0;
    for (std::size_t i = 0; i < g.rods.size(); ++i) {
        const EmRod& r = g.rods[i];
        const json& rod = model["rods"][i];
        const double wall = r.grounded == RodWall::near ? 0 : g.length_in;
        const double end = r.grounded == RodWall::near ? r.length_in : g.length_in - r.length_in;
        expect_point(rod["p1"], r.x_in, y, wall);
        expect_point(rod["p2"], r.x_in, y, end);
        EXPECT_NEAR(rod["radius"].get<double>(), r.diameter_in / 2, 1e-9);
        EXPECT_TRUE(has_line(lines["X"], r.x_in - r.diameter_in / 2));
        EXPECT_TRUE(has_line(lines["X"], r.x_in + r.diameter_in / 2));
        if (r.load_pf > 0) {
            const json& load = model["loads"][loads++];
            expect_point(load["p1"], r.x_in, y, end);
            expect_point(load["p2"], r.x_in, y, g.length_in);
            EXPECT_NEAR(load["c"].get<double>(), r.load_pf * 1e-12, 1e-21);
            EXPECT_EQ(load["direction"], 2);
        }
    }
    EXPECT_EQ(model["loads"].size(), loads);

    // Each combline rod's disc: metal on its open end, its face the rod's
    // end, with mesh lines at both faces of its gap and at its rim.
    std::size_t discs = 0;
    for (const EmRod& r : g.rods) {
        if (!has_disc(r)) continue;
        const json& disc = model["discs"][discs++];
        const double end = r.length_in;
        expect_point(disc["p1"], r.x_in, y, end - r.disc_thickness_in);
        expect_point(disc["p2"], r.x_in, y, end);
        EXPECT_NEAR(disc["radius"].get<double>(), r.disc_diameter_in / 2, 1e-9);
        EXPECT_TRUE(has_line(lines["X"], r.x_in + r.disc_diameter_in / 2));
        EXPECT_TRUE(has_line(lines["Y"], y - r.disc_diameter_in / 2));
        // The end rods' gaps differ from the others' by less than a tenth
        // of the gap's cell, and share their lines.
        const double gap = g.length_in - end;
        const auto& z = lines["Z"];
        int across = 0;
        bool at_face = false;
        for (const json& l : z) {
            const double v = l.get<double>();
            if (std::fabs(v - end) < gap / 40) at_face = true;
            if (v > end + gap / 40) ++across;
        }
        EXPECT_TRUE(at_face);
        EXPECT_EQ(across, 4) << "cells across the gap";
        EXPECT_TRUE(has_line(lines["Z"], g.length_in));
    }
    EXPECT_EQ(model["discs"].size(), discs);

    ASSERT_EQ(model["resistors"].size(), 2u);
    ASSERT_EQ(model["sources"].size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
        const EmPort& p = g.ports[k];
        const EmRod& r = g.rods[static_cast<std::size_t>(p.rod)];
        const double z = r.grounded == RodWall::near ? p.height_in : g.length_in - p.height_in;
        const json& resistor = model["resistors"][k];
        expect_point(resistor["p1"], r.x_in, 0, z);
        expect_point(resistor["p2"], r.x_in, m.y[1], z);
        EXPECT_NEAR(resistor["r"].get<double>(), 50, 1e-9);
        EXPECT_EQ(resistor["direction"], 1);
        // The lead from the port to the rod's axis.
        const json& lead = model["leads"][k];
        EXPECT_NEAR(lead["p1"][1].get<double>(), m.y[1], 1e-9);
        EXPECT_NEAR(lead["p2"][1].get<double>(), y, 1e-9);
        EXPECT_NEAR((lead["p1"][2].get<double>() + lead["p2"][2].get<double>()) / 2, z, 1e-9);
        EXPECT_TRUE(has_line(lines["Z"], z));
        const json& v = model["voltage_probes"]["port_ut" + std::to_string(k + 1)];
        expect_point(v["p1"], r.x_in, 0, z);
        expect_point(v["p2"], r.x_in, m.y[1], z);
    }
    expect_point(model["sources"][0]["p1"], g.rods[0].x_in, 0, g.ports[0].height_in);
}

INSTANTIATE_TEST_SUITE_P(Housings, ModelReadBack,
                         testing::Values(three_interdigital(), four_combline(),
                                         three_combline_with_discs()));

// The housing's taps as built: a lead cylinder from the first mesh line
// off each end wall to its rod's axis at the tap height, midway between
// the planes, and the port in the one cell between the wall and the lead,
// across the lead's square of lines; its probes read the lead over the
// wall and the current along the lead into the rod, whichever wall it is.
TEST(ConnectorPort, LeadFromTheEndWallAndThePortInItsAperture)
{
    HousingInputs in;
    in.line = interdigital_line();
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = 999.2;
    in.centre_spacings_in = {0.9707, 0.9707};
    in.qe_input = 12.88;
    in.qe_output = 12.88;
    in.tap_lead_diameter_in = 0.05;
    const Housing h = design_housing(in);
    const EmGeometry g = *housing_geometry(h, 50);
    ASSERT_STREQ(geometry_fault(g), "");
    const EmMesh m = housing_mesh(g, rule_of(8));
    const json model = read_back(model_xml(g, m, EmPulse{1000, 250, 1000, -50}));
    const double y = 0.5;
    const double half = 0.35 * 0.05;
    const json& lines = model["lines"];
    ASSERT_EQ(model["rods"].size(), 5u); // three rods and two leads
    ASSERT_EQ(model["resistors"].size(), 2u);
    ASSERT_EQ(model["sources"].size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
        const EmRod& r = g.rods[k == 0 ? 0 : 2];
        const double z = *h.rods[k == 0 ? 0 : 2].tap_height_in;
        const double wall = k == 0 ? 0 : g.width_in;
        const double gap_end = k == 0 ? m.x[1] : m.x[m.x.size() - 2];
        EXPECT_NEAR(std::fabs(gap_end - wall), 0.25 / 8, 1e-9);
        const json& lead = model["rods"][3 + k];
        expect_point(lead["p1"], gap_end, y, z);
        expect_point(lead["p2"], r.x_in, y, z);
        EXPECT_NEAR(lead["radius"].get<double>(), 0.025, 1e-12);
        for (double v : {y - half, y, y + half})
            EXPECT_TRUE(has_line(lines["Y"], v)) << v;
        for (double v : {z - half, z, z + half})
            EXPECT_TRUE(has_line(lines["Z"], v)) << v;
        const json& resistor = model["resistors"][k];
        expect_point(resistor["p1"], std::min(wall, gap_end), y - half, z - half);
        expect_point(resistor["p2"], std::max(wall, gap_end), y + half, z + half);
        EXPECT_EQ(resistor["direction"], 0);
        EXPECT_NEAR(resistor["r"].get<double>(), 50, 1e-12);
        const json& v = model["voltage_probes"]["port_ut" + std::to_string(k + 1)];
        expect_point(v["p1"], std::min(wall, gap_end), y, z);
        expect_point(v["p2"], std::max(wall, gap_end), y, z);
        // Integrated from lower x to upper: the wall over the lead at x = 0.
        EXPECT_EQ(v["weight"].get<double>(), k == 0 ? -1 : 1);
        const json& i = model["current_probes"]["port_it" + std::to_string(k + 1)];
        EXPECT_NEAR(i["p1"][0].get<double>(), (wall + gap_end) / 2, 1e-12);
        EXPECT_NEAR(i["p2"][0].get<double>(), (wall + gap_end) / 2, 1e-12);
        EXPECT_EQ(i["weight"].get<double>(), k == 0 ? 1 : -1);
    }
    EXPECT_EQ(model["sources"][0]["excite"], "-1,0,0");
    // The calibration's rod is meshed with the leads' lines across it.
    const EmGeometry c = calibration_geometry(g, 999.2);
    EXPECT_EQ(c.lead_lines_in, 0.05);
    const EmMesh cm = housing_mesh(c, rule_of(8));
    EXPECT_TRUE(has_line(json(cm.y), y - half));
    EXPECT_TRUE(has_line(json(cm.y), y + half));
}

TEST(Mesh, FineAcrossEachRodAndGradedAwayFromIt)
{
    const EmGeometry g = three_interdigital();
    for (int cells : {8, 12, 16}) {
        const MeshRule rule = rule_of(cells);
        const EmMesh m = housing_mesh(g, rule);
        // Pointers and not copies, so that the failure message can tell the axis by comparing
        // addresses.
        for (const std::vector<double>* axis : {&m.x, &m.y, &m.z}) {
            for (std::size_t i = 1; i < axis->size(); ++i) {
                const double cell = (*axis)[i] - (*axis)[i - 1];
                EXPECT_LE(cell, rule.max_cell_in + 1e-12);
                // The first cell has no neighbour before it. The ratio is taken both ways round,
                // so a sudden shrinking towards a rod counts as much as a sudden growth away from
                // it.
                if (i > 1) {
                    const double before = (*axis)[i - 1] - (*axis)[i - 2];
                    // About the rule's 1.3; more only where two fixed lines lie a
                    // cell or two apart (the two taps' heights).
                    EXPECT_LE(std::max(cell / before, before / cell), 1.6)
                        << cells << " cells, axis "
                        << (axis == &m.x   ? "x"
                            : axis == &m.y ? "y"
                                           : "z")
                        << " at " << i << ": " << before << " " << cell;
                }
            }
        }
        // Counts the cells that lie wholly between the rod's two sides, with a slack of 1e-12 for
        // rounding at the side lines. All of them must be equal: at 16 cells a rod of 0.25 inch
        // has cells of 0.015625 inch.
        for (const EmRod& r : g.rods) {
            int inside = 0;
            for (std::size_t i = 1; i < m.x.size(); ++i)
                if (m.x[i - 1] >= r.x_in - r.diameter_in / 2 - 1e-12 &&
                    m.x[i] <= r.x_in + r.diameter_in / 2 + 1e-12) {
                    ++inside;
                    EXPECT_NEAR(m.x[i] - m.x[i - 1], r.diameter_in / cells, 1e-9);
                }
            EXPECT_EQ(inside, cells);
        }
    }
}

// Across a disc whose gap is smaller than the rods' cell the cells are
// about the gap, in x and in y (at most half as large again, where a whole
// number of cells fills the space between two lines), so that the rim's field and the
// staircase of the face are as fine as the gap whatever the rods' cells;
// the calibration's rod is cut by the same section's lines, so that the
// slow wave it measures is that of rods meshed so.
TEST(Mesh, DiscSectionAsFineAsItsGapAndTheCalibrationMeshedAlike)
{
    const EmGeometry g = three_combline_with_discs();
    auto cells_across = [](const std::vector<double>& lines, double lo, double hi) {
        std::vector<double> cells;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i - 1] >= lo - 1e-12 && lines[i] <= hi + 1e-12)
                cells.push_back(lines[i] - lines[i - 1]);
        return cells;
    };
    for (int cells : {8, 12}) {
        const MeshRule rule = rule_of(cells);
        const EmMesh m = housing_mesh(g, rule);
        const EmGeometry c = calibration_geometry(g, 999.2);
        const EmMesh cm = housing_mesh(c, rule);
        for (const EmRod& r : g.rods) {
            ASSERT_TRUE(has_disc(r));
            const double gap = g.length_in - r.length_in;
            const double radius = r.disc_diameter_in / 2;
            ASSERT_LT(gap, r.diameter_in / cells);
            for (const auto& [lines, centre] :
                 {std::pair{&m.x, r.x_in}, std::pair{&m.y, g.plane_spacing_in / 2}}) {
                const std::vector<double> across =
                    cells_across(*lines, centre - radius, centre + radius);
                // The section spans whole cells from rim to rim.
                double spanned = 0;
                for (double cell : across) {
                    EXPECT_LE(cell, gap * 1.5) << cells;
                    spanned += cell;
                }
                EXPECT_NEAR(spanned, 2 * radius, 1e-9) << cells;
            }
        }
        // The calibration's rod: the smallest gap's cells across the discs'
        // section around its axis, in x and in y.
        double smallest_gap = INFINITY;
        for (const EmRod& r : g.rods)
            smallest_gap = std::min(smallest_gap, g.length_in - r.length_in);
        const EmRod& rod = c.rods.front();
        const double radius = g.rods.front().disc_diameter_in / 2;
        EXPECT_FALSE(has_disc(rod));
        for (const auto& [lines, centre] :
             {std::pair{&cm.x, rod.x_in}, std::pair{&cm.y, c.plane_spacing_in / 2}}) {
            const std::vector<double> across =
                cells_across(*lines, centre - radius, centre + radius);
            double spanned = 0;
            for (double cell : across) {
                EXPECT_LE(cell, smallest_gap * 1.5) << cells;
                spanned += cell;
            }
            EXPECT_NEAR(spanned, 2 * radius, 1e-9) << cells;
        }
    }
    // An interdigital housing has no discs: its calibration has no such lines.
    const EmGeometry bare = calibration_geometry(three_interdigital(), 999.2);
    EXPECT_EQ(bare.disc_lines_in, 0);
}

// x_n = e^(-a t_n) cos(w0 t_n) at t_n = n dt: its sum against e^(-j w t_n)
// is two geometric series, (1 - q^N) / (1 - q) each.
std::complex<double> damped_cosine_spectrum(double a, double w0, double w, double dt, int n)
{
    std::complex<double> sum = 0;
    // A cosine is half the sum of two exponentials, at +w0 and at -w0, and each gives one of the
    // series.
    for (double sign : {1.0, -1.0}) {
        const std::complex<double> q = std::exp(std::complex<double>(-a, sign * w0 - w) * dt);
        // The divisor cannot vanish while a is positive, since |q| = e^(-a dt) is then below 1.
        sum += 0.5 * (1.0 - std::pow(q, n)) / (1.0 - q);
    }
    return sum * dt;
}

// Each time is formed from its index, so rounding does not build up along the record. A start t0
// of half a step gives currents their offset from the voltages.
Signal sampled(double dt, int n, double t0, const std::function<double(double)>& f)
{
    Signal s;
    for (int i = 0; i < n; ++i) {
        s.t_s.push_back(t0 + i * dt);
        s.value.push_back(f(t0 + i * dt));
    }
    return s;
}

TEST(Transform, GivesTheClosedFormSpectrumOfADampedCosine)
{
    const double dt = 3.7e-11;
    const double a = 2e8;
    const double w0 = 2 * std::numbers::pi * 1e9;
    // The record lasts 20000 * 3.7e-11 = 7.4e-7 s, over which the signal falls by e^-148, so its
    // cut end adds nothing.
    const int n = 20000;
    const Signal s =
        sampled(dt, n, 0, [&](double t) { return std::exp(-a * t) * std::cos(w0 * t); });
    // The error is measured against the peak, about 1 / (2a) = 2.5e-9, because far from w0 the
    // spectrum is small and an error relative to its own value would be too strict.
    const double peak = std::abs(damped_cosine_spectrum(a, w0, w0, dt, n));
    for (double f_hz : {1e6, 7.5e8, 9.87654321e8, 1e9, 1.3e9, 5e9}) {
        const std::complex<double> exact =
            damped_cosine_spectrum(a, w0, 2 * std::numbers::pi * f_hz, dt, n);
        EXPECT_LT(std::abs(spectrum_at(s, f_hz) - exact), 1e-9 * peak) << f_hz;
    }
}

// A port of known reflection and a delayed, scaled copy at the other port:
// the incident pulse a(t), V1 = (1 + rho) a, I1 = (1 - rho) a / z0, and at
// port 2 b2 = tau a(t - d), V2 = b2, I2 = -b2 / z0.
TEST(Transform, TwoPortOfKnownWaves)
{
    const double dt = 2e-11;
    const double z0 = 50;
    const double rho = -0.3;
    const double tau = 0.8;
    const int n = 8000;
    // A whole number of steps, 5 ns in all, so port 2 receives the pulse's own samples shifted and
    // the ratio of the spectra is exact apart from rounding.
    const int delay = 250;
    auto pulse = [](double t) {
        // At t = 0 this is -5, so the pulse begins at e^-25, about 1.4e-11, and its missing start
        // does not matter.
        const double u = (t - 2e-9) / 4e-10;
        return std::exp(-u * u) * std::cos(2 * std::numbers::pi * 1e9 * t);
    };
    const double d = delay * dt;
    // The current is sampled half a step after the voltage. If the transform ignored that, the
    // phase at 1 GHz would be wrong by 2 pi * 1e9 * 1e-11 = 0.063 radian, far beyond the
    // tolerance.
    PortSignals in{sampled(dt, n, 0, [&](double t) { return (1 + rho) * pulse(t); }),
                   sampled(dt, n, dt / 2, [&](double t) { return (1 - rho) * pulse(t) / z0; })};
    PortSignals out{sampled(dt, n, 0, [&](double t) { return tau * pulse(t - d); }),
                    sampled(dt, n, dt / 2, [&](double t) { return -tau * pulse(t - d) / z0; })};
    const std::vector<double> f_mhz = {800, 950, 1000, 1050, 1200};
    const double scale = 0.97;
    for (const TwoPortPoint& p : two_port_response(in, out, z0, f_mhz, scale)) {
        // The scale moves the frequency at which the spectra are taken but not the one reported:
        // the point labelled 1000 MHz is evaluated at 970 MHz, where the delay of 5 ns turns the
        // phase by 4.85 cycles.
        const double w = 2 * std::numbers::pi * p.f_mhz * scale * 1e6;
        EXPECT_LT(std::abs(p.s11 - rho), 1e-9) << p.f_mhz;
        EXPECT_LT(std::abs(p.s21 - tau * std::polar(1.0, -w * d)), 1e-9) << p.f_mhz;
    }
}

TEST(Calibration, FindsTheRingingAmongAnotherMode)
{
    const double f1 = 1023.4567e6;
    const double f2 = 2.1e9;
    const double dt = 3e-11;
    const Signal s = sampled(dt, 30000, 0, [&](double t) {
        return std::cos(2 * std::numbers::pi * f1 * t + 0.3) +
               0.4 * std::sin(2 * std::numbers::pi * f2 * t);
    });
    // The other mode at 2100 MHz lies outside the searched band. A record of 0.9 microseconds
    // resolves only about 1.1 MHz, so an error below 1e-4 MHz needs a search much finer than that
    // spacing.
    const std::optional<double> f = ringing_frequency_mhz(s, 1e-8, 800, 1300);
    ASSERT_TRUE(f);
    EXPECT_NEAR(*f, f1 / 1e6, 1e-4);
    // A start of 1 s is past the end of the record, so there is no ringing left to measure and the
    // answer is empty.
    EXPECT_FALSE(ringing_frequency_mhz(s, 1, 800, 1300));
    // The line is half a wave long at resonance: light_inch_mhz / (2 * length) gives 1000 for this
    // length.
    EXPECT_DOUBLE_EQ(line_resonance_mhz(light_inch_mhz / 2000), 1000);
}

// A maximally flat response of order n around f0: |S21|^2 = 1 / (1 + x^2n),
// x = (f - f0) / h; its 3 dB points are where 1 + x^2n = 10^0.3.
TEST(Summary, ThreeDbPointsRippleAndReturnLossOfAKnownResponse)
{
    const double f0 = 1000;
    const double h = 60;
    const int n = 3;
    auto response = [&](double f) {
        const double x = (f - f0) / h;
        const double s21 = 1 / std::sqrt(1 + std::pow(x, 2 * n));
        // The response is lossless, so |S11|^2 is what |S21|^2 leaves of 1.
        return TwoPortPoint{f, std::sqrt(1 - s21 * s21), s21};
    };
    // The passband is 950 to 1050, and the wider limits bound the search for the 3 dB points,
    // which lie outside the passband at about 940.05 and 1059.95. Their geometric mean is 998.2,
    // so a centre taken as the arithmetic mean would fail.
    const EmSummary s = em_summary(response, 950, 1050, 700, 1300);
    const double x3 = std::pow(std::pow(10.0, 0.3) - 1, 1.0 / (2 * n));
    EXPECT_NEAR(s.f_3db_lower_mhz, f0 - h * x3, 1e-5);
    EXPECT_NEAR(s.f_3db_upper_mhz, f0 + h * x3, 1e-5);
    EXPECT_NEAR(s.centre_mhz, std::sqrt(s.f_3db_lower_mhz * s.f_3db_upper_mhz), 1e-9);
    // The response falls steadily away from f0, so the passband's edges are its worst points:
    // (50/60)^6 = 0.335 gives a ripple of 1.25 dB and a return loss of 6.0 dB.
    const double edge = std::pow(50 / h, 2 * n);
    EXPECT_NEAR(s.ripple_db, 10 * std::log10(1 + edge), 1e-9);
    EXPECT_NEAR(s.min_return_loss_db, -10 * std::log10(edge / (1 + edge)), 1e-9);
}

// The step and the level are compared only when the line counts as progress.
struct ProgressCase {
    const char* line;
    bool progress;
    long step;
    double db;
};

TEST(OpenemsLog, ProgressLines)
{
    // The first line has a blank between the minus sign and the number, which must still read as
    // -2.51. The last has a timestep but no number before dB, and is refused as a whole.
    const ProgressCase cases[] = {
        {"[@        4s] Timestep:        12717 || Speed:  199.2 MC/s (3.151e-04 s/TS) || "
         "Energy: ~1.67e-14 (- 2.51dB)",
         true, 12717, -2.51},
        {"[@       28s] Timestep:       101061 || Speed:  242.3 MC/s (2.591e-04 s/TS) || "
         "Energy: ~1.68e-19 (-52.48dB)",
         true, 101061, -52.48},
        {"Time for 101061 iterations with 62769.00 cells : 28.02 sec", false, 0, 0},
        {"Running FDTD engine... this may take a while... grab a cup of coffee?!?", false, 0, 0},
        {"[@ 4s] Timestep: 5 || Energy: ~1e-3 (dB)", false, 0, 0},
    };
    for (const ProgressCase& c : cases) {
        const std::optional<OpenemsProgress> p = progress_line(c.line);
        ASSERT_EQ(p.has_value(), c.progress) << c.line;
        if (!p) continue;
        EXPECT_EQ(p->step, c.step);
        EXPECT_DOUBLE_EQ(p->energy_db, c.db);
    }
}

// A stand-in for openEMS that prints a progress line every 0.2 s, its
// energy falling 5 dB a line, and ends as openEMS does when it finds the
// file ABORT in its folder.
TEST(OpenemsLog, ARunAskedToEndEndsEarlyAndAnOldAskDoesNotEndTheNext)
{
    const std::string dir = testing::TempDir() + "em_abort_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    const std::string program = dir + "/openEMS";
    std::ofstream(program) << "#!/bin/sh\n"
                              "i=1\n"
                              "while [ $i -le 20 ]; do\n"
                              "  if [ -e ABORT ]; then echo 'found ABORT'; exit 0; fi\n"
                              "  echo \"[@ ${i}s] Timestep: ${i}000 || Speed: 1 MC/s (1 s/TS) "
                              "|| Energy: ~1e-15 (-$((i * 5)).00dB)\"\n"
                              "  sleep 0.2\n"
                              "  i=$((i + 1))\n"
                              "done\n";
    chmod(program.c_str(), 0755);
    // One left in the folder from before: the run removes it first.
    std::ofstream(dir + "/ABORT") << "";
    OpenemsJob job{program, dir, "model.xml", "openems.log", 1, 1000000000, -50, {}};
    int asked = 0;
    job.end_now = [&](const OpenemsProgress& p) {
        ++asked;
        return p.energy_db <= -30;
    };
    const OpenemsOutcome early = run_openems(job, nullptr);
    EXPECT_EQ(early.end, RunEnd::early);
    EXPECT_TRUE(early.asked_to_end);
    EXPECT_EQ(asked, 6); // never again once it said so
    EXPECT_GE(early.steps, 6000);
    EXPECT_LT(early.steps, 20000);
    EXPECT_NE(access((dir + "/ABORT").c_str(), F_OK), 0);
    // Without the ask, the same run goes to its end.
    job.end_now = nullptr;
    const OpenemsOutcome full = run_openems(job, nullptr);
    EXPECT_EQ(full.end, RunEnd::energy);
    EXPECT_EQ(full.steps, 20000);
    std::filesystem::remove_all(dir);
}

TEST(OpenemsLog, FoundOnThePathOnlyAsAnExecutableFile)
{
    const std::string base = testing::TempDir() + "em_path_" + std::to_string(getpid());
    const std::string with = base + "_with";
    const std::string without = base + "_without";
    mkdir(with.c_str(), 0755);
    mkdir(without.c_str(), 0755);
    mkdir((without + "/openEMS").c_str(), 0755); // a folder of that name is no program
    // A new file has no execute permission, so the chmod below is what makes it count as a
    // program. It is only looked for, never run.
    std::ofstream(with + "/openEMS") << "#!/bin/sh\n";
    chmod((with + "/openEMS").c_str(), 0755);
    EXPECT_FALSE(find_openems(without + ":/nonexistent"));
    // The search has to pass over a missing folder and the folder named openEMS before it reaches
    // the program.
    EXPECT_EQ(find_openems("/nonexistent:" + without + ":" + with), with + "/openEMS");
    // The contents go first, because rmdir removes only empty folders.
    std::remove((with + "/openEMS").c_str());
    rmdir(with.c_str());
    rmdir((without + "/openEMS").c_str());
    rmdir(without.c_str());
}

} // namespace
