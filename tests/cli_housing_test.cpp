// The housing of a design from the command line as a script meets it: the
// JSON member read back by a real parser, the rods' places against the
// layout's spacings, millimetres against inches.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

// A failed run is noted without stopping here; if its output is not JSON either, the parser throws
// and the calling test fails.
Json json_of(const std::vector<std::string>& arguments)
{
    ProcessRun run = zobran(with(arguments, {"--format=json"}));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return Json::parse(run.output);
}

// The ground spacing b and the rod diameter t stay text, so that a test can type them in inches or
// millimetres exactly as a user would.
std::vector<std::string> design(int sections, const std::string& b = "1",
                                const std::string& t = ".25")
{
    return {"-r", ".1", "-n", std::to_string(sections), "-l", "140", "-u", "150", "-g", b, "-d", t};
}

TEST(CommandLineHousing, MembersInTheirOrder)
{
    const Json results = json_of(design(5));
    EXPECT_EQ(keys_of(results),
              (std::vector<std::string>{"program", "version", "format_version", "inputs",
                                        "prototype", "couplings", "layout", "housing"}));
    const Json& housing = results["housing"];
    EXPECT_EQ(keys_of(housing),
              (std::vector<std::string>{"units", "end_wall_in", "open_gap_in", "inside_length_in",
                                        "inside_width_in", "inside_height_in", "rod_length_in",
                                        "rod_length_corrected_in", "open_end_capacitance_pf",
                                        "tap_lead_diameter_in", "tap_lead_length_in",
                                        "connector_hole_diameter_in", "rods"}));
    ASSERT_EQ(housing["rods"].size(), 5U);
    for (const Json& rod : housing["rods"])
        EXPECT_EQ(keys_of(rod),
                  (std::vector<std::string>{"rod", "x_in", "grounded", "length_in", "tap_height_in",
                                            "loading_capacitance_pf", "capacitance_to_add_pf",
                                            "disc_gap_in", "tap_lead_ohms", "tap_susceptance_s",
                                            "tap_lengthening_in"}));
    EXPECT_EQ(housing["units"], "in");
    EXPECT_EQ(results["inputs"]["units"], "in");
}

TEST(CommandLineHousing, ComblineRodsStandOnTheNearWallLoadedByTheirDiscs)
{
    const Json results = json_of(with(design(5), {"--topology=combline", "--theta=45"}));
    const Json& housing = results["housing"];
    EXPECT_EQ(keys_of(housing),
              (std::vector<std::string>{
                  "units", "end_wall_in", "open_gap_in", "inside_length_in", "inside_width_in",
                  "inside_height_in", "rod_length_in", "rod_length_corrected_in",
                  "open_end_capacitance_pf", "tap_lead_diameter_in", "tap_lead_length_in",
                  "connector_hole_diameter_in", "disc_diameter_in", "disc_thickness_in",
                  "disc_choice", "largest_disc_in", "min_gap_in", "rods"}));
    EXPECT_TRUE(housing["rod_length_corrected_in"].is_null());
    EXPECT_TRUE(housing["open_end_capacitance_pf"].is_null());
    EXPECT_EQ(housing["rod_length_in"], results["layout"]["rod_length_in"]);
    double x = housing["end_wall_in"].get<double>();
    const double width = housing["inside_width_in"].get<double>();
    for (std::size_t j = 0; j < 5; ++j) {
        const Json& rod = housing["rods"][j];
        if (j > 0) x += results["layout"]["pairs"][j - 1]["centre_spacing_in"].get<double>();
        EXPECT_NEAR(rod["x_in"].get<double>(), x, 1e-12) << j;
        EXPECT_EQ(rod["grounded"], "near");
        // One geometry: the rod, its disc's face and the gap fill the width.
        EXPECT_NEAR(rod["length_in"].get<double>() + rod["disc_gap_in"].get<double>(), width,
                    1e-12);
        const double loading = rod["loading_capacitance_pf"].get<double>();
        // The end rods' wall lowers their impedance, so they take 1 % more,
        // and their leads' susceptance, which would raise their resonance,
        // more again.
        const double layout = results["layout"]["loading_capacitance_pf"].get<double>();
        if (j == 0 || j == 4)
            EXPECT_GT(loading, 1.01 * layout / 0.99) << j;
        else
            EXPECT_NEAR(loading, layout, 1e-3 * layout) << j;
    }
    // 11 pF: even the largest disc leaves a gap below 0.3 mm, and the text
    // says what would widen it.
    EXPECT_EQ(housing["disc_choice"], "largest");
    EXPECT_EQ(housing["disc_diameter_in"], housing["largest_disc_in"]);
    EXPECT_NEAR(housing["min_gap_in"].get<double>() * 25.4, 0.3, 1e-12);
    EXPECT_LT(housing["rods"][2]["disc_gap_in"].get<double>() * 25.4, 0.3);
    ProcessRun text = zobran(with(design(5), {"--topology=combline", "--theta=45"}));
    EXPECT_NE(text.output.find("  a higher theta0, a larger T or a larger B widens the gaps.\n"),
              std::string::npos)
        << text.output;
    // A least of 0.0009 in keeps the rod's own end, with a hair's gap (the
    // end rods', closed further for their leads, a little less than 0.001 in).
    const Json hair =
        json_of(with(design(5), {"--topology=combline", "--theta=45", "--min-gap=.0009"}));
    EXPECT_EQ(hair["housing"]["disc_choice"], "rod");
    EXPECT_EQ(hair["housing"]["disc_diameter_in"].get<double>(), 0.25);
    EXPECT_NEAR(hair["housing"]["rods"][2]["disc_gap_in"].get<double>() * 25.4, 0.03, 0.01);
    // A given disc is kept, and the text names the largest.
    const Json given = json_of(with(design(5), {"--topology=combline", "--disc=.5"}));
    EXPECT_EQ(given["housing"]["disc_choice"], "given");
    EXPECT_EQ(given["housing"]["disc_diameter_in"].get<double>(), 0.5);
    ProcessRun wide = zobran(with(design(5), {"--topology=combline", "--disc=.5"}));
    EXPECT_NE(wide.output.find("a larger --disc, up to "), std::string::npos) << wide.output;
}

// Where a rod-sized end needs a gap below the least, the disc grows until
// the smallest gap is the least: the 1 GHz example, and the five-section
// 432 to 438 MHz design between planes 25 mm apart, rods 8 mm, which a
// parallel plate put at 0.105 mm.
TEST(CommandLineHousing, ComblineDiscGrowsToTheLeastGap)
{
    struct Case {
        std::vector<std::string> design;
        std::string unit;
        double least;
    };
    for (const Case& c :
         {Case{{"-r", ".1", "-n", "3", "-l", "960", "-u", "1040", "-g", "1", "-d", ".25"},
               "in",
               0.3 / 25.4},
          Case{{"-r", ".1", "-n", "5", "-l", "432", "-u", "438", "-g", "25", "-d", "8",
                "--units=mm"},
               "mm",
               0.3}}) {
        const Json results = json_of(with(c.design, {"--topology=combline", "--theta=45"}));
        const Json& housing = results["housing"];
        EXPECT_EQ(housing["disc_choice"], "enlarged");
        const double disc = housing["disc_diameter_" + c.unit].get<double>();
        EXPECT_GT(disc, std::stod(c.design.at(11)));
        EXPECT_LT(disc, housing["largest_disc_" + c.unit].get<double>());
        double smallest = 1e9;
        for (const Json& rod : housing["rods"])
            smallest = std::min(smallest, rod["disc_gap_" + c.unit].get<double>());
        EXPECT_NEAR(smallest / c.least, 1, 1e-6) << c.unit;
    }
}

// "-" sends a file to the standard output, and the results then stay
// away from it.
TEST(CommandLineHousing, DrawingAndCadFileGoToTheStandardOutput)
{
    ProcessRun drawing = zobran(with(design(3), {"--drawing=-"}));
    EXPECT_EQ(drawing.status, 0) << drawing.errors;
    EXPECT_EQ(drawing.output.rfind("<?xml", 0), 0U);
    EXPECT_EQ(drawing.output.find("Housing"), std::string::npos);
    // Asking for JSON as well shows that the results stay away in that format too; the output must
    // start as DXF and hold its end mark.
    ProcessRun dxf = zobran(with(design(3), {"--dxf=-", "--format=json"}));
    EXPECT_EQ(dxf.status, 0) << dxf.errors;
    EXPECT_EQ(dxf.output.rfind("999\n", 0), 0U) << dxf.output.substr(0, 40);
    EXPECT_NE(dxf.output.find("\nEOF\n"), std::string::npos);
}

TEST(CommandLineHousing, RodsStandAtTheSumsOfTheSpacings)
{
    // One section has no pairs and a single rod that is both first and last; the others cover even
    // and odd counts and a long filter.
    for (int sections : {1, 2, 5, 12, 29}) {
        const Json results = json_of(design(sections));
        const Json& housing = results["housing"];
        const Json& rods = housing["rods"];
        ASSERT_EQ(rods.size(), static_cast<std::size_t>(sections));
        const double wall = housing["end_wall_in"].get<double>();
        double x = wall;
        for (int j = 0; j < sections; ++j) {
            // The first rod stands at the wall distance, so the sum starts with the second one.
            if (j > 0) x += results["layout"]["pairs"][j - 1]["centre_spacing_in"].get<double>();
            EXPECT_NEAR(rods[j]["x_in"].get<double>(), x, 1e-6) << sections << " rod " << j + 1;
            // The rods are grounded in turn: counted from 0, the even ones at the near wall and
            // the odd ones at the far wall.
            EXPECT_EQ(rods[j]["grounded"], j % 2 == 0 ? "near" : "far");
            // A tap height belongs to the first and the last rod and is null for those between.
            // With five sections, rods 0 and 4 have one.
            EXPECT_EQ(rods[j]["tap_height_in"].is_null(), j != 0 && j != sections - 1);
        }
        // After the loop x is the place of the last rod, and the same wall distance follows it as
        // came before the first.
        EXPECT_NEAR(housing["inside_length_in"].get<double>(), x + wall, 1e-6) << sections;
        EXPECT_EQ(housing["inside_width_in"].get<double>(),
                  housing["rod_length_corrected_in"].get<double>() +
                      housing["open_gap_in"].get<double>());
    }
}

// Every length of the JSON results of a design: its key and value.
void lengths_of(const Json& value, const std::string& path,
                std::vector<std::pair<std::string, double>>& out)
{
    // Walks the tree in document order and builds paths such as /housing/rods/0/x_in, so the lists
    // of two designs can be compared entry by entry.
    if (value.is_object()) {
        for (const auto& item : value.items())
            lengths_of(item.value(), path + "/" + item.key(), out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            lengths_of(value[i], path + "/" + std::to_string(i), out);
    } else if (value.is_number()) {
        // Needs a path of at least three characters, as a shorter one would make substr throw.
        // Nulls never get here, so two designs give equally long lists only if the same members
        // are null in both.
        const std::string tail = path.substr(path.size() - 3);
        if (tail == "_in" || tail == "_mm") out.emplace_back(path, value.get<double>());
    }
}

TEST(CommandLineHousing, MillimetresAreTheInchDesignConverted)
{
    struct Case {
        std::string b_in, t_in, b_mm, t_mm;
    };
    // Each pair is the same length in both units: .875 in is 22.225 mm and .1875 in is 4.7625 mm.
    // The second case has lengths that are not round in either unit.
    for (const Case& c :
         {Case{"1", ".25", "25.4", "6.35"}, Case{".875", ".1875", "22.225", "4.7625"}}) {
        const Json inches =
            json_of(with(design(5, c.b_in, c.t_in), {"--end-wall=.5", "--open-gap=.3"}));
        // The options are converted as well: .5 in is 12.7 mm and .3 in is 7.62 mm.
        const Json mm = json_of(
            with(design(5, c.b_mm, c.t_mm), {"--units=mm", "--end-wall=12.7", "--open-gap=7.62"}));
        EXPECT_EQ(mm["inputs"]["units"], "mm");
        EXPECT_EQ(mm["housing"]["units"], "mm");
        EXPECT_EQ(mm["inputs"]["ground_spacing_mm"].get<double>(), std::stod(c.b_mm));
        std::vector<std::pair<std::string, double>> in_lengths;
        std::vector<std::pair<std::string, double>> mm_lengths;
        lengths_of(inches, "", in_lengths);
        lengths_of(mm, "", mm_lengths);
        // Must hold before the loop, which uses one index for both lists.
        ASSERT_EQ(in_lengths.size(), mm_lengths.size());
        // Keeps the comparison from passing on a list that is nearly empty, for instance after the
        // members were renamed.
        ASSERT_GT(in_lengths.size(), 30U);
        for (std::size_t i = 0; i < in_lengths.size(); ++i) {
            const auto& [in_key, in_value] = in_lengths[i];
            const auto& [mm_key, mm_value] = mm_lengths[i];
            // Without the last three characters, _in or _mm, the two paths must name the same
            // member.
            ASSERT_EQ(in_key.substr(0, in_key.size() - 3), mm_key.substr(0, mm_key.size() - 3));
            if (in_key.starts_with("/inputs")) continue;
            // The layout's singles are written as the shortest decimal of the
            // single; the housing's doubles, from lengths typed in either
            // unit, within a few units in the last place.
            const double within = in_key.starts_with("/housing") ? 1e-15 : 1e-7;
            // The tolerance is relative, scaled by the millimetre value: 1e-7 is of the order of a
            // single's rounding, 1e-15 of a few units in a double's last place.
            EXPECT_NEAR(mm_value, in_value * 25.4, within * std::abs(mm_value)) << in_key;
        }
    }
}

TEST(CommandLineHousing, TextInMillimetresSaysMm)
{
    ProcessRun run = zobran(with(design(3, "25.4", "6.35"), {"--units=mm"}));
    EXPECT_EQ(run.status, 0) << run.errors;
    // No inch heading may be left anywhere in the text, not just in the lines looked at below.
    EXPECT_EQ(run.output.find("Ins."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Inside height                     25.40 mm\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Open-end gap                      12.70 mm\n"), std::string::npos);
    // The numbers can be checked by hand: 25.86 less the 6.35 rod diameter is 19.51, and 517.19 mm
    // is a quarter wave at the geometric mean of 140 and 150 MHz, about 144.91 MHz.
    EXPECT_NE(run.output.find("  j,j+1      kBW(j,j+1)         C-L Spacing mm   E-E Spacing mm\n\n"
                              "  1, 2         0.0634             25.86             19.51\n"
                              "  2, 3         0.0634             25.86             19.51\n\n"
                              "Tapping point on rods 1 and  3  is  .1250113  * length\n"
                              "Rod length ( a quarter wave in air ) is 517.19 mm\n"),
              std::string::npos)
        << run.output;
}

TEST(CommandLineHousing, CloserEndWallRaisesTheEndRodsTap)
{
    const Json far_wall = json_of(design(5));
    const Json near_wall = json_of(with(design(5), {"--end-wall=0.3"}));
    EXPECT_EQ(near_wall["housing"]["end_wall_in"].get<double>(), 0.3);
    const double far_tap = far_wall["housing"]["rods"][0]["tap_height_in"].get<double>();
    const double near_tap = near_wall["housing"]["rods"][0]["tap_height_in"].get<double>();
    // Asks for more than one percent, so that rounding cannot pass for the effect of the wall.
    EXPECT_GT(near_tap, far_tap * 1.01);
    // The layout's taps are for a rod without a wall, and stay.
    EXPECT_EQ(far_wall["layout"], near_wall["layout"]);
}

TEST(CommandLineHousing, ReportTapKeepsTheReportsLoading)
{
    // Rods thinner than the default lead are tapped at a point.
    const Json report = json_of(with(design(5, "1", ".045"), {"--tap=report", "--end-wall=10"}));
    EXPECT_TRUE(report["housing"]["tap_lead_diameter_in"].is_null());
    const double height = report["housing"]["rods"][0]["tap_height_in"].get<double>();
    // A wall that far changes nothing: the report's own tapping point.
    EXPECT_NEAR(height, report["layout"]["tap_height_in"].get<double>(), 1e-6);
}

// A lead between the connector and the rod is an inductive line above 50
// ohms: it takes some of the source's conductance away and lowers the
// voltage at the tap, so the tap climbs, and the end rods grow to resonate
// where they did; the thinner the lead, the more. A lead of the rod's
// diameter or more, or of half the planes' spacing, ends on nothing.
TEST(CommandLineHousing, TapLeadRaisesTheTapAndLengthensTheEndRods)
{
    const Json sma = json_of(design(5));
    const Json thin = json_of(with(design(5), {"--tap-lead=.02"}));
    const Json& rods = sma["housing"]["rods"];
    EXPECT_NEAR(sma["housing"]["tap_lead_diameter_in"].get<double>(), 1.27 / 25.4, 1e-15);
    EXPECT_NEAR(sma["housing"]["tap_lead_length_in"].get<double>(),
                sma["housing"]["end_wall_in"].get<double>() - 0.125, 1e-15);
    const double point_tap = sma["layout"]["tap_height_input_in"].get<double>();
    const double sma_tap = rods[0]["tap_height_in"].get<double>();
    const double thin_tap = thin["housing"]["rods"][0]["tap_height_in"].get<double>();
    EXPECT_GT(sma_tap, point_tap * 1.05);
    EXPECT_GT(thin_tap, sma_tap);
    for (int end : {0, 4}) {
        EXPECT_GT(rods[end]["length_in"].get<double>(), rods[2]["length_in"].get<double>());
        EXPECT_GT(rods[end]["tap_lead_ohms"].get<double>(), 150);
        EXPECT_LT(rods[end]["tap_susceptance_s"].get<double>(), 0);
    }
    EXPECT_TRUE(rods[2]["tap_lead_ohms"].is_null());
    EXPECT_NEAR(rods[0]["length_in"].get<double>(), rods[4]["length_in"].get<double>(), 1e-6);
    EXPECT_EQ(rods[1]["length_in"], sma["housing"]["rod_length_corrected_in"]);
    const ProcessRun fat = zobran(with(design(5), {"--tap-lead=.25"}));
    EXPECT_EQ(fat.status, 2);
    EXPECT_EQ(fat.errors, "zobran: --tap-lead=.25: must be below the rod diameter and half the "
                          "ground-plane spacing\nTry 'zobran --help' for more information.\n");
    const ProcessRun alone = zobran({"-n", "3", "-l", "140", "-u", "150", "--tap-lead=.05"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.errors, "zobran: --tap-lead needs the dimensions (--ground and --diameter)\n"
                            "Try 'zobran --help' for more information.\n");
}

} // namespace
