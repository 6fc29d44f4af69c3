// The tolerance trials as a script meets them: the JSON member and its
// keys, the same bytes whatever the number of threads, the seed's effect
// and the text results (their refusals are among the response's).
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

// Five sections make five rods and four gaps between neighbours, which is where the counts of 5
// and 9 in the tests below come from. The frequencies are in MHz and the lengths in inches, as no
// --units is given.
const std::vector<std::string> five_sections = {"-r", ".1",  "-n", "5", "-l", "140",
                                                "-u", "150", "-g", "1", "-d", ".25"};
// Only these two errors are set, so the diameter and tap errors are reported as 0 and have no
// sensitivity rows unless a test adds them.
const std::vector<std::string> spacing_and_length = {"--tolerance=spacing=0.002",
                                                     "--tolerance=length=0.005"};

// Puts the caller's arguments after the shared ones and expects a clean exit with nothing on
// standard error. The checks are not fatal, so the run is returned even after a failure. Tests
// that need other tolerances or a refusal call zobran directly.
ProcessRun run_of(const std::vector<std::string>& more)
{
    ProcessRun run = zobran(with(with(five_sections, spacing_and_length), more));
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return run;
}

TEST(CommandLineTolerance, IsTheLastMemberWithItsKeysInOrder)
{
    // The return loss specification gives the yield something to count against; the run without
    // one further down expects null.
    const Json all =
        Json::parse(run_of({"--format=json", "--trials=200", "--spec-return-loss=15"}).output);
    ASSERT_TRUE(all.contains("response")); // --tolerance asks for the summary
    // The last key means something only because Json is ordered_json, which keeps the order of the
    // text; plain nlohmann::json would sort the keys.
    EXPECT_EQ(keys_of(all).back(), "tolerance");
    const Json& t = all["tolerance"];
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"trials", "seed", "tolerances", "percentiles",
                                                    "yield", "sensitivity", "tuning_range_mhz"}));
    EXPECT_EQ(t["trials"], 200);
    // No --seed is given, so this is the default.
    EXPECT_EQ(t["seed"], 1);
    EXPECT_EQ(t["tolerances"],
              Json::parse(R"({"spacing_in": 0.002, "diameter_in": 0, "length_in": 0.005,
                              "tap_in": 0})"));
    EXPECT_EQ(keys_of(t["percentiles"]),
              (std::vector<std::string>{"ripple_db", "min_return_loss_db", "centre_shift_mhz",
                                        "bandwidth_3db_mhz"}));
    // Each figure is an array of its 5, 50 and 95 % values, which can never fall from one to the
    // next. The size is asserted first because a const element out of range must not be read.
    for (const auto& p : t["percentiles"]) {
        ASSERT_EQ(p.size(), 3u);
        EXPECT_LE(p[0].get<double>(), p[1].get<double>());
        EXPECT_LE(p[1].get<double>(), p[2].get<double>());
    }
    // A fraction from 0 to 1, not a percentage.
    const double yield = t["yield"].get<double>();
    EXPECT_GT(yield, 0);
    EXPECT_LE(yield, 1);
    // Four spacings and five lengths, worst first.
    ASSERT_EQ(t["sensitivity"].size(), 9u);
    // Starts below any real change in dB, so the first row passes. The changes then rise from row
    // to row, the most negative, and so the worst, coming first.
    double last = -1e9;
    for (const Json& row : t["sensitivity"]) {
        EXPECT_EQ(keys_of(row),
                  (std::vector<std::string>{"dimension", "min_return_loss_change_db"}));
        const std::string name = row["dimension"];
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_TRUE(name.rfind("spacing ", 0) == 0 || name.rfind("length ", 0) == 0) << name;
        EXPECT_GE(row["min_return_loss_change_db"].get<double>(), last);
        last = row["min_return_loss_change_db"];
    }
    ASSERT_EQ(t["tuning_range_mhz"].size(), 5u);
    // At most the detuning of a rod off by its whole tolerance.
    for (const Json& range : t["tuning_range_mhz"]) {
        EXPECT_GT(range.get<double>(), 0);
        // A quarter-wave rod resonates in inverse proportion to its length, so one short by d
        // moves by f * d / (L - d). Here f is sqrt(140 * 150) = 144.914 MHz, L is the quarter wave
        // there, 20.3619 in, and d is 0.005 in, which gives about 0.0356 MHz.
        EXPECT_LT(range.get<double>(), 144.914 * 0.005 / (20.3619 - 0.005));
    }
}

TEST(CommandLineTolerance, GivesTheSameBytesOnOneThreadAndOnEight)
{
    // With the two tolerances run_of supplies, all four kinds of dimension now have an error.
    const std::vector<std::string> more{"--format=json", "--trials=300",
                                        "--tolerance=diameter=0.001", "--tolerance=tap=0.003"};
    // The raw text is compared, not parsed numbers, so even a last digit that depended on the
    // order of the threads' work would show. Nor can the output mention the number of threads.
    const std::string one = run_of(with(more, {"--threads=1"})).output;
    EXPECT_EQ(one, run_of(with(more, {"--threads=8"})).output);
    EXPECT_EQ(one, run_of(more).output); // as many as the process may use
    EXPECT_NE(one, run_of(with(more, {"--seed=2"})).output);
    EXPECT_EQ(Json::parse(run_of(with(more, {"--seed=2"})).output)["tolerance"]["seed"], 2);
}

TEST(CommandLineTolerance, WithoutErrorsGivesTheDesignedFigures)
{
    // Not run_of, whose spacing tolerance would make the trials differ from the design.
    const Json all = Json::parse(
        zobran(with(five_sections, {"--tolerance=length=0", "--trials=20", "--format=json"}))
            .output);
    const Json& designed = all["response"];
    const Json& p = all["tolerance"]["percentiles"];
    for (int i = 0; i < 3; ++i) {
        // Equality is exact: with no error each trial is the designed filter, so all three
        // percentiles must be the very figure of the response.
        EXPECT_EQ(p["ripple_db"][i], designed["ripple_db"]);
        EXPECT_EQ(p["min_return_loss_db"][i], designed["min_return_loss_db"]);
        EXPECT_EQ(p["bandwidth_3db_mhz"][i], designed["f_3db_upper_mhz"].get<double>() -
                                                 designed["f_3db_lower_mhz"].get<double>());
    }
    // No specification was given, so there is no yield, and with no dimension in error there are
    // no sensitivity rows.
    EXPECT_EQ(all["tolerance"]["yield"], nullptr);
    EXPECT_TRUE(all["tolerance"]["sensitivity"].empty());
    EXPECT_EQ(all["tolerance"]["tuning_range_mhz"], Json::parse("[0, 0, 0, 0, 0]"));
}

// A diameter error leaves a quarter-wave rod's resonance where it was and
// moves a combline rod's, whose loading capacitance is held; a quarter-wave
// rod cut short for its open end's capacitance (the default) moves a
// little, as little as that capacitance is.
TEST(CommandLineTolerance, DiametersDetuneLoadedRods)
{
    // Runs a design whose only error is in the diameters. The auto return type copies the array
    // out, so it outlives the parsed document, which is a temporary.
    auto ranges_of = [](const std::vector<std::string>& rods) {
        ProcessRun run = zobran(with(with(five_sections, rods), {"--tolerance=diameter=0.001",
                                                                 "--trials=50", "--format=json"}));
        EXPECT_EQ(run.status, 0) << run.errors;
        return Json::parse(run.output)["tolerance"]["tuning_range_mhz"];
    };
    EXPECT_EQ(ranges_of({"--no-end-correction"}), Json::parse("[0, 0, 0, 0, 0]"));
    for (const Json& range : ranges_of({})) {
        EXPECT_GT(range.get<double>(), 0);
        EXPECT_LT(range.get<double>(), 0.005);
    }
    // The floor of 0.1 MHz is twenty times the ceiling set for the quarter-wave rods above.
    for (const Json& range : ranges_of({"--topology=combline", "--theta=45"}))
        EXPECT_GT(range.get<double>(), 0.1);
}

// Typed in millimetres, the tolerances are the same errors: the same
// results, the keys and the text in the unit typed.
TEST(CommandLineTolerance, TakeTheUnitOfTheDimensions)
{
    // The five-section design times 25.4: 1 in is 25.4 mm, 0.25 in is 6.35, and the errors 0.002
    // and 0.005 in are 0.0508 and 0.127. The frequencies stay as they were.
    const std::vector<std::string> in_mm = {"-r",
                                            ".1",
                                            "-n",
                                            "5",
                                            "-l",
                                            "140",
                                            "-u",
                                            "150",
                                            "-g",
                                            "25.4",
                                            "-d",
                                            "6.35",
                                            "--units=mm",
                                            "--tolerance=spacing=0.0508",
                                            "--tolerance=length=0.127",
                                            "--trials=100"};
    ProcessRun run = zobran(with(in_mm, {"--format=json"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    const Json mm = Json::parse(run.output)["tolerance"];
    EXPECT_EQ(mm["tolerances"], Json::parse(R"({"spacing_mm": 0.0508, "diameter_mm": 0,
                                                "length_mm": 0.127, "tap_mm": 0})"));
    // The same number of trials and the same default seed, so both runs draw the same errors.
    const Json in = Json::parse(run_of({"--format=json", "--trials=100"}).output)["tolerance"];
    // These figures are in dB or MHz and do not depend on the unit typed. They are compared within
    // 1e-9 because converting from millimetres may round the last bits differently.
    for (const char* figure : {"ripple_db", "min_return_loss_db", "bandwidth_3db_mhz"})
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(mm["percentiles"][figure][i].get<double>(),
                        in["percentiles"][figure][i].get<double>(), 1e-9)
                << figure;
    EXPECT_NE(zobran(in_mm).output.find("\n  spacing +/- 0.0508, length +/- 0.127 mm\n"),
              std::string::npos);
    // 7 mm is more than the 6.35 mm rod, so the value is refused with status 2 and quoted as
    // typed.
    run = zobran(with(in_mm, {"--tolerance=diameter=7"}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "zobran: --tolerance=diameter=7: not below the rod diameter\n"
                          "Try 'zobran --help' for more information.\n");
}

TEST(CommandLineTolerance, TextFollowsTheResponse)
{
    const std::string text = run_of({"--trials=200", "--spec-return-loss=15"}).output;
    const std::size_t response = text.find("\nResponse of the designed filter");
    const std::size_t tolerance = text.find("\nTolerances: 200 trials ( seed 1 ), each dimension "
                                            "uniform within\n  spacing +/- 0.002, length +/- "
                                            "0.005 Ins.\n");
    ASSERT_NE(response, std::string::npos);
    // Fatal, because the rest relies on a real position: with npos the searches would find nothing
    // and the width check would pass over every line.
    ASSERT_NE(tolerance, std::string::npos);
    EXPECT_LT(response, tolerance);
    // Searching from the tolerance heading keeps a like line in the response from standing in for
    // a missing one.
    for (const char* line :
         {"\nBuilt filter before tuning                       5 %       50 %       95 %\n",
          "\n  Ripple over the band, lossless ( dB )  ", "\nYield: ", "\nSensitivity: ",
          "\n  spacing 2,3  ", "\n  length 5  ", "\n   resonator      MHz\n", "\n           5  "})
        EXPECT_NE(text.find(line, tolerance), std::string::npos) << line;
    std::size_t start = 0;
    // Walks the text line by line, with end at the newline, so the width excludes it. The position
    // in tolerance is that of the newline before the heading, so the heading's own line is checked
    // too.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start))
        if (start > tolerance) {
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
}

} // namespace
