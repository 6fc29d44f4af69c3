// The response of a design from the command line as a script meets it: the
// summaries and the tuning table in the JSON results, the files written
// whole or not at all, and the refusals (the tolerance trials' among them).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

// Runs the program on whole designs and reads the results back in the three forms a user gets:
// JSON, the text report and the files it writes. JSON tests go through this helper, which asks for
// that format, expects a silent success and parses the output; text tests search for exact
// fragments. Tests that write files use a fixture that makes a temporary folder before the test
// and empties it afterwards. Most figures belong to one shared five-section design, so a change to
// its arguments changes the expected numbers in several tests.
Json json_of(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--format", "json"});
    ProcessRun run = zobran(all);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and so
    // cannot stand in a function that returns one. The program's own error text is shown if the
    // run fails.
    EXPECT_EQ(run.status, 0) << run.errors;
    // A success must also be silent: a warning on the error stream fails the test even with status
    // 0.
    EXPECT_EQ(run.errors, "");
    return Json::parse(run.output);
}

// A folder of its own for each test, emptied and removed at the end.
class Files : public ::testing::Test {
protected:
    // Set by SetUp, without a slash at the end, so tests add "/" and a name.
    std::string folder;
    void SetUp() override
    {
        // An array and not a pointer to the literal, because mkdtemp writes the folder's unique
        // name over the six X's in place.
        char path[] = "/tmp/zobran-files-XXXXXX";
        // A failure here skips the test's body, though GoogleTest still calls TearDown.
        ASSERT_NE(mkdtemp(path), nullptr);
        folder = path;
    }
    // Files have to go first, since rmdir removes only an empty folder. unlink does not remove
    // folders, so a test that makes one inside must remove it itself.
    void TearDown() override
    {
        for (const std::string& name : names())
            unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    // Serves both the clean-up and the checks on what a run left behind. The order is whatever
    // readdir gives, so tests compare the count or a single name.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        DIR* d = opendir(folder.c_str());
        // A folder that cannot be opened counts as empty, which lets TearDown run even when SetUp
        // made none.
        if (d == nullptr) return found;
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                found.emplace_back(e->d_name);
        closedir(d);
        return found;
    }
};

// 0.1 dB ripple, five sections from 140 to 150 MHz, planes 1 inch apart and rods of 0.25. The
// geometric centre is sqrt(140 * 150) = 144.914 MHz, from which the rod lengths and next passbands
// expected below follow.
const std::vector<std::string> five_sections = {"-r", ".1",  "-n", "5", "-l", "140",
                                                "-u", "150", "-g", "1", "-d", ".25"};

TEST(CommandLineResponse, SummariesFollowTheLayoutInTheirOrder)
{
    // The rejection frequencies are given high before low, so that the check further down can tell
    // the typed order from a sorted one.
    Json results = json_of(with(
        five_sections, {"--response", "--as-built", "--tuning", "--reject=160", "--reject=130"}));
    // Compared as a list, so the order of the keys counts as well as their presence. A new section
    // of the results has to be added here at its place.
    EXPECT_EQ(keys_of(results),
              (std::vector<std::string>{"program", "version", "format_version", "inputs",
                                        "prototype", "couplings", "layout", "housing", "response",
                                        "as_built", "tuning"}));
    // Used for both summaries, so a key added to only one of them fails.
    const std::vector<std::string> summary_keys = {"qu",
                                                   "qu_estimated",
                                                   "loss_at_center_db",
                                                   "ripple_db",
                                                   "min_return_loss_db",
                                                   "f_3db_lower_mhz",
                                                   "f_3db_upper_mhz",
                                                   "group_delay_center_ns",
                                                   "spurious_passband_mhz",
                                                   "rejection"};
    const Json& designed = results["response"];
    EXPECT_EQ(keys_of(designed), summary_keys);
    EXPECT_EQ(keys_of(results["as_built"]), summary_keys);
    // The estimate for copper rods of T = 0.25 between planes 1 inch apart.
    EXPECT_TRUE(designed["qu_estimated"].get<bool>());
    EXPECT_NEAR(designed["qu"].get<double>(), 1506.4, 0.1);
    // The tighter limit of 1e-4 holds because the designed response has its own taps and should
    // give back the entered ripple.
    EXPECT_NEAR(designed["ripple_db"].get<double>(), 0.1, 1e-4);
    // The band edges of this design are only 0.1 dB down, so the 3 dB points must fall outside 140
    // and 150.
    EXPECT_GT(designed["f_3db_upper_mhz"].get<double>(), 150);
    EXPECT_LT(designed["f_3db_lower_mhz"].get<double>(), 140);
    ASSERT_EQ(designed["rejection"].size(), 2u);
    EXPECT_EQ(designed["rejection"][0]["f_mhz"].get<double>(), 160);
    EXPECT_EQ(designed["rejection"][1]["f_mhz"].get<double>(), 130);
    EXPECT_GT(designed["rejection"][0]["attenuation_db"].get<double>(), 40);
    // Quarter-wave rods resonate again at three times the stored centre.
    EXPECT_EQ(designed["spurious_passband_mhz"].get<double>(),
              3 * static_cast<double>(results["couplings"]["f_center_mhz"].get<float>()));
    // The next passband comes from the rods and not from where they are tapped, so both summaries
    // carry the same value.
    EXPECT_EQ(results["as_built"]["spurious_passband_mhz"], designed["spurious_passband_mhz"]);
    // The report's one tap point loads both ends too lightly.
    EXPECT_NEAR(results["as_built"]["ripple_db"].get<double>(), 0.55, 0.01);
    // The layout tells the same ripple whether or not the summary is asked for.
    EXPECT_EQ(results["layout"]["report_tap_ripple_db"].get<double>(),
              results["as_built"]["ripple_db"].get<double>());
    const Json& tuning = results["tuning"];
    // One row for each count of resonators from 1 to 5, so index 0 is the row for one resonator.
    // ASSERT, because the rows are indexed next.
    ASSERT_EQ(tuning.size(), 5u);
    EXPECT_EQ(keys_of(tuning[0]), (std::vector<std::string>{"resonators", "s11_group_delay_ns"}));
    EXPECT_NEAR(tuning[0]["s11_group_delay_ns"].get<double>(), 73.01, 0.01);
    EXPECT_NEAR(tuning[1]["s11_group_delay_ns"].get<double>(), 87.29, 0.01);
    EXPECT_NEAR(tuning[4]["s11_group_delay_ns"].get<double>(), 271.75, 0.01);
    const Json& layout = results["layout"];
    EXPECT_NEAR(layout["tap_fraction_input"].get<double>(), 0.0995, 1e-4);
    // The height in inches is the fraction times the rod length: 0.0995 of about 20.36 inches is
    // the 2.0256 of the text report.
    EXPECT_DOUBLE_EQ(layout["tap_height_output_in"].get<double>(),
                     layout["tap_fraction_output"].get<double>() *
                         layout["rod_length_in"].get<double>());
}

// Without dimensions the tuning table needs none, and the response is
// lossless unless a Qu is given.
TEST(CommandLineResponse, WithoutDimensionsTheFilterIsLossless)
{
    const std::vector<std::string> butterworth = {"-n", "3", "-l", "140", "-u", "150"};
    Json results = json_of(with(butterworth, {"--response", "--tuning"}));
    // Without -g and -d there is no layout or housing section, yet the response and the tuning
    // table still appear.
    EXPECT_EQ(keys_of(results),
              (std::vector<std::string>{"program", "version", "format_version", "inputs",
                                        "prototype", "couplings", "response", "tuning"}));
    // A Qu of 0 stands for a lossless filter, and it must not be marked as an estimate.
    EXPECT_EQ(results["response"]["qu"].get<double>(), 0);
    EXPECT_FALSE(results["response"]["qu_estimated"].get<bool>());
    EXPECT_NEAR(results["response"]["loss_at_center_db"].get<double>(), 0, 1e-9);
    // A maximally flat design is 3 dB down at its band edges.
    EXPECT_NEAR(results["response"]["ripple_db"].get<double>(), 3.0103, 1e-4);
    Json lossy = json_of(with(butterworth, {"--response", "--qu=2000"}));
    EXPECT_EQ(lossy["response"]["qu"].get<double>(), 2000);
    // The usual estimate of midband loss agrees: 4.343 * (144.914 / 10) * (1 + 2 + 1) / 2000 is
    // about 0.126 dB, just above the limit.
    EXPECT_GT(lossy["response"]["loss_at_center_db"].get<double>(), 0.1);
}

TEST(CommandLineResponse, TextShowsTheSummariesAndTheTable)
{
    ProcessRun run = zobran(with(five_sections, {"--response", "--as-built", "--tuning"}));
    EXPECT_EQ(run.status, 0);
    // Fragments begin with a line break to hold them to the start of a line, and they fix spacing
    // and rounding too. The 0.5473 dB here is the ripple the JSON test checks as 0.55.
    for (const char* line :
         {"\nTaps to build for the designed response:\n  input 0.0995 ( 2.0256 Ins. ), output "
          "0.0995 ( 2.0256 Ins. )\n",
          "\nAt the tap height above, as built, the ripple over the band is 0.5473 dB\n",
          "\nResponse of the designed filter ( Qu 1506.4, estimated for copper rods;\n  end "
          "walls, joints and surface finish left out )\n",
          "\n  Ripple over the band, lossless    0.1000 dB\n",
          "\nResponse as built, both ends tapped at 0.1130 of the length\n",
          "\n   1      73.0084\n", "\n   5      271.7494\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line;
}

// Combline rods tapped where the prototype asks are the designed filter:
// both summaries ripple by the entered ripple, and the rods' next passband
// is the next resonance of a rod and its capacitor.
TEST(CommandLineResponse, ComblineAsBuiltIsTheDesignedFilter)
{
    struct Case {
        std::vector<std::string> design;
        double ripple_db;
        double theta_deg;
    };
    // The designs vary ripple, section count, band, rods and rod angle together, so agreement is
    // not owed to one set of dimensions.
    const Case cases[] = {
        {five_sections, 0.1, 45},
        {{"-r", ".5", "-n", "4", "-l", "100", "-u", "110", "-g", ".75", "-d", ".15"}, 0.5, 30},
        {{"-r", ".01", "-n", "9", "-l", "1000", "-u", "1040", "-g", ".5", "-d", ".1"}, 0.01, 60},
        {{"-r", "1", "-n", "3", "-l", "420", "-u", "440", "-g", "1", "-d", ".2"}, 1, 75},
    };
    for (const Case& c : cases) {
        // std::to_string writes six decimals, so 45 is passed as 45.000000.
        const std::string theta = "--theta=" + std::to_string(c.theta_deg);
        Json results =
            json_of(with(c.design, {"--topology=combline", theta, "--response", "--as-built"}));
        EXPECT_NEAR(results["response"]["ripple_db"].get<double>(), c.ripple_db, 1e-3) << theta;
        EXPECT_NEAR(results["as_built"]["ripple_db"].get<double>(), c.ripple_db, 1e-3) << theta;
        // The ratio x of the next passband to the centre. Reading the centre as a float gives back
        // the stored single; its printed decimal read as a double could be off by some 6e-8, more
        // than the 1e-9 allowed below.
        const double x = results["response"]["spurious_passband_mhz"].get<double>() /
                         static_cast<double>(results["couplings"]["f_center_mhz"].get<float>());
        const double theta0 = c.theta_deg * M_PI / 180;
        // The limits pick the branch of the tangent that holds the next resonance. The passband
        // itself, x = 1, also solves the equation below, but its angle is under a quarter turn.
        EXPECT_GT(x * theta0, M_PI) << theta;
        EXPECT_LT(x * theta0, 1.5 * M_PI) << theta;
        // A shorted rod and its capacitor resonate where x * tan(x * theta0) = tan(theta0). For 45
        // degrees, 621.8957 / 144.914 = 4.2915 gives an angle of 3.3705 radians, whose tangent is
        // 0.2330, and 4.2915 * 0.2330 is 1.
        EXPECT_NEAR(x / std::tan(theta0) * std::tan(x * theta0), 1, 1e-9) << theta;
    }
}

TEST(CommandLineResponse, ComblineTextNamesTheTapsAndTheNextPassband)
{
    ProcessRun run =
        zobran(with(five_sections, {"--topology=combline", "--response", "--as-built"}));
    EXPECT_EQ(run.status, 0) << run.errors;
    // No --theta is given, and the rods come out at 45 degrees: half the angle of quarter-wave
    // rods and so half their length, 10.1809 inches against 20.36.
    const std::string taps = "\nTaps to build for the designed response:\n  input 0.1798 ( "
                             "1.8310 Ins. ), output 0.1798 ( 1.8310 Ins. )\n";
    const std::string as_built =
        "\nResponse as built, at the prototype's taps, 0.1798 and 0.1798 of the length\n";
    for (const std::string& line :
         {std::string("\nRod length ( 45 degrees in air ) is 10.1809 Ins.\n"),
          std::string("\nLoading capacitance on each rod 11.2572 pF ( first order: tuning "
                      "finishes it )\n"),
          taps, std::string("\n  Next passband of the rods         621.8957 MHz\n"), as_built})
        EXPECT_NE(run.output.find(line), std::string::npos) << line;
    // These lines belong to the report's single tap point, which combline rods do not have, so
    // none of them may slip into this report.
    EXPECT_EQ(run.output.find("Tapping point"), std::string::npos);
    EXPECT_EQ(run.output.find("Tap height"), std::string::npos);
    EXPECT_EQ(run.output.find("At the tap height above"), std::string::npos);
}

TEST_F(Files, PlotCaptionNamesTheRodsAndTheirNextPassband)
{
    const std::string plot = folder + "/design.svg";
    const std::string touchstone = folder + "/design.s2p";
    ProcessRun run = zobran(with(five_sections, {"--plot=" + plot}));
    ASSERT_EQ(run.status, 0) << run.errors;
    // Three times the centre, 3 * 144.914 = 434.7 MHz. The closing tag in the fragment shows that
    // the caption ends there.
    EXPECT_NE(read_file(plot).find("; the rods' next passband at 434.7 MHz</text>"),
              std::string::npos);
    run = zobran(with(five_sections, {"--topology=combline", "--theta=30", "--as-built",
                                      "--plot=" + plot, "--touchstone=" + touchstone}));
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string svg = read_file(plot);
    EXPECT_NE(svg.find(">combline rods of 30 degrees; Qu = "), std::string::npos);
    // Too long for one line of the image: the next passband on a line of its own.
    EXPECT_NE(svg.find("left out;</text>"), std::string::npos);
    // The leading ">" proves that the phrase opens a text element of its own and is not the tail
    // of the line before.
    EXPECT_NE(svg.find(">the rods' next passband at "), std::string::npos);
    EXPECT_NE(svg.find("|S21|, as built, prototype's taps"), std::string::npos);
    const std::string header = read_file(touchstone);
    EXPECT_NE(header.find("! design: 0.1 dB ripple, 5 sections, 140 to 150 MHz, B = 1 in, "
                          "T = 0.25 in, combline rods of 30 degrees\n"
                          "! ends: as built, tapped at "),
              std::string::npos);
}

TEST_F(Files, TouchstoneAndPlotAreWrittenWhole)
{
    const std::string touchstone = folder + "/design.s2p";
    const std::string plot = folder + "/design.svg";
    // An older file of the same name is replaced.
    std::ofstream(touchstone) << "old\n";
    // From 130 to 160 MHz in 31 points, both ends included; the counts below rely on these
    // numbers.
    ProcessRun run = zobran(with(five_sections, {"--touchstone=" + touchstone, "--plot=" + plot,
                                                 "--sweep=130:160:31", "--format=json"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    // Just the two named files: a temporary file left beside them would raise the count.
    EXPECT_EQ(names().size(), 2u);
    std::istringstream lines(read_file(touchstone));
    int points = 0;
    // Remembered because the check inside the loop would pass unnoticed if the line were absent.
    bool option_line = false;
    double last = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '!') continue;
        if (line[0] == '#') {
            EXPECT_EQ(line, "# MHz S DB R 50");
            option_line = true;
            continue;
        }
        std::istringstream numbers(line);
        std::vector<double> values;
        for (double v = 0; numbers >> v;)
            values.push_back(v);
        // A frequency and four pairs of dB and angle, which a two-port Touchstone file orders S11,
        // S21, S12, S22. ASSERT, because the indices below need all nine.
        ASSERT_EQ(values.size(), 9u) << line;
        // Frequencies must rise strictly, so a repeated point fails as well.
        EXPECT_GT(values[0], last);
        last = values[0];
        // S12 is S21.
        EXPECT_EQ(values[3], values[5]);
        EXPECT_EQ(values[4], values[6]);
        ++points;
    }
    EXPECT_TRUE(option_line);
    EXPECT_EQ(points, 31);
    EXPECT_EQ(last, 160);
    const std::string svg = read_file(plot);
    // rfind with position 0 looks only at the start of the text. With the closing tag below, it
    // shows that the file was written from its first line to its end.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    struct stat s {};
    ASSERT_EQ(stat(plot.c_str(), &s), 0);
    // An ordinary new file's permissions are expected, not the 0600 of a private temporary one.
    // umask can be read only by setting it: the call returns the mask the program ran under and
    // leaves 022 in force. An old mask of 022 gives 0644.
    EXPECT_EQ(s.st_mode & 0777, 0666u & ~umask(022));
}

// A file that cannot be written ends the design with its line and status
// 1, nothing on the standard output, no file and nothing half-written.
TEST_F(Files, APathThatCannotBeWrittenLeavesNoFile)
{
    const std::string missing_folder = folder + "/missing/design.s2p";
    ProcessRun run = zobran(with(five_sections, {"--touchstone=" + missing_folder}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "zobran: cannot write " + missing_folder + ": No such file or directory\n");
    // A folder already stands at the path asked for, so the failure comes from the target itself
    // and not from its parent.
    mkdir((folder + "/taken").c_str(), 0700);
    run = zobran(with(five_sections, {"--plot=" + folder + "/taken"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zobran: cannot write " + folder + "/taken: Is a directory\n");
    // Only the folder made above remains, so the failed run left no temporary file beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});
    // TearDown unlinks files only, so this folder has to go here or the outer one could not be
    // removed.
    rmdir((folder + "/taken").c_str());
}

// A lossless filter's loss at the centre rounds |S21| of 1 to a few units
// in the last place on either side: never a gain, never -0.
TEST(CommandLineResponse, NoLossIsZeroNotANegativeOne)
{
    // With three sections an equal-ripple filter passes everything at its centre, so the exact
    // loss there is 0 and only rounding can move it.
    for (const char* ripple : {".5", "2"}) {
        const std::vector<std::string> design = {"-r",  ripple, "-n",  "3",          "-l",
                                                 "140", "-u",   "150", "--response", "--qu=0"};
        const ProcessRun text = zobran(design);
        EXPECT_NE(text.output.find("  Loss at the centre                0.0000 dB\n"),
                  std::string::npos)
            << text.output;
        // Searched in the whole report, so a negative zero in any other figure fails too.
        EXPECT_EQ(text.output.find("-0.0"), std::string::npos);
        const Json json = Json::parse(zobran(with(design, {"--format=json"})).output);
        EXPECT_EQ(json["response"]["loss_at_center_db"].get<double>(), 0.0);
        // Needed beside the comparison above, because -0.0 == 0.0 is true and only the sign bit
        // tells them apart.
        EXPECT_FALSE(std::signbit(json["response"]["loss_at_center_db"].get<double>()));
    }
}

TEST(CommandLineResponse, WhatTheDesignCannotGiveIsRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string try_help = "Try 'zobran --help' for more information.\n";
    // Limits are judged against this design's own sizes. A diameter tolerance of 0.25 equals the
    // rod and is refused, a length tolerance of 30 exceeds the rod of about 20.36 inches, and a
    // tap tolerance of 3 exceeds the tap height of about 2.03, so a tap could fall off the end.
    const Case cases[] = {
        {{"-n", "3", "-l", "150", "-u", "140", "--response"},
         "zobran: --upper=140: must be above --lower (150 MHz)\n" + try_help},
        {{"-n", "3", "-l", "-150", "-u", "-140", "--plot=x.svg"},
         "zobran: --lower=-150: must be from 0.001 to 1000000 MHz\n" + try_help},
        // Planes and rod of negative size are refused before the Q is estimated.
        {{"-n", "3", "-l", "140", "-u", "150", "-g", "-1", "-d", "-.25", "--response"},
         "zobran: --ground=-1: must be above 0 and at most 1000 inches\n" + try_help},
        // Tolerance trials start from the prototype's taps, and from rods
        // that can be built within the tolerances.
        {{"-n", "10", "-l", "100", "-u", "160", "-g", "1", "-d", ".75", "--tolerance=length=.01"},
         "zobran: --tolerance needs both of the prototype's taps, and no tap of the input rod "
         "reaches its external Q\n" +
             try_help},
        {with(five_sections, {"--tolerance=spacing=0.75", "--tolerance=diameter=0.1"}),
         "zobran: --tolerance=spacing=0.75: with diameter=0.1 two rods could touch\n" + try_help},
        {with(five_sections, {"--tolerance=diameter=0.25"}),
         "zobran: --tolerance=diameter=0.25: not below the rod diameter\n" + try_help},
        {with(five_sections, {"--tolerance=length=30"}),
         "zobran: --tolerance=length=30: not below the rod length\n" + try_help},
        {with(five_sections, {"--tolerance=tap=3"}),
         "zobran: --tolerance=tap=3: with length=0 a tap could lie off its rod\n" + try_help},
    };
    for (const Case& c : cases) {
        ProcessRun run = zobran(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        // The whole text is compared, so a command line with several options must still give one
        // error and one help line.
        EXPECT_EQ(run.errors, c.error);
    }
}

} // namespace
