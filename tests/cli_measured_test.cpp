// --measured as a user meets it: a Touchstone file of a filter built off
// its design, written by the program itself for another band or read from
// a one-path analyser's file, fitted and turned into changes; a file that
// cannot be read refused with its line and nothing else; a file that no
// chain fits said so with status 1.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command_line.h"

namespace {

// The shared inch design: its centre is sqrt(140 * 150) = 144.914 MHz. detuned_file() spells out
// the same ripple, sections and dimensions for its own band, so a change here has to be made there
// too, or the expected offsets no longer hold.
const std::vector<std::string> five_sections = {"-r", ".1",  "-n", "5", "-l", "140",
                                                "-u", "150", "-g", "1", "-d", ".25"};

std::string temp_path(const std::string& name)
{
    // The process id keeps test processes that run at the same time apart. Within one process the
    // same name gives the same path, so each file needs a name of its own.
    return testing::TempDir() + "zobran_measured_" + std::to_string(getpid()) + "_" + name;
}

// A file the tests write, removed when the test's process ends.
struct TempFile {
    std::string path;
    explicit TempFile(std::string p) : path(std::move(p)) {}
    // One object owns one path. A copy or a moved-from object would remove the file in its
    // destructor while the other still hands out its name.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&&) = delete;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() { std::remove(path.c_str()); }
};

void write_text(const std::string& path, const std::string& text)
{
    // Binary mode writes each newline as it stands. The temporary stream closes at the end of the
    // statement, so the file is complete before a test starts the program on it.
    std::ofstream(path, std::ios::binary) << text;
}

// The filter built for a band 1 MHz higher, with an unloaded Q of 2000: a
// file the program writes of its own response.
std::string detuned_file()
{
    static const TempFile file{temp_path("detuned.s2p")};
    // The initialiser of a static runs once, so the program writes the file on the first call,
    // whichever test makes it, and later calls only return the path. The path's static has to
    // stand before this one, which uses it.
    static const bool written = [] {
        const ProcessRun run = zobran({"-r", ".1", "-n", "5", "-l", "141", "-u", "151", "-g", "1",
                                       "-d", ".25", "--qu=2000", "--touchstone=" + file.path});
        EXPECT_EQ(run.status, 0) << run.errors;
        return true;
    }();
    (void)written;
    return file.path;
}

// The same file as a one-path analyser writes it: S12 and S22 zero, here
// -400 dB.
std::string one_path_file()
{
    std::istringstream in(read_file(detuned_file()));
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        // Comments and the option line pass unchanged, so the new file keeps the units and number
        // format of the old one.
        if (line.empty() || line[0] == '!' || line[0] == '#') {
            text += line + "\n";
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> v;
        for (std::string w; words >> w;)
            v.push_back(w);
        // A data line holds the frequency and then a level and an angle each for S11, S21, S12 and
        // S22. The first five words stay and the last four are replaced. Zero has no finite level
        // in dB; -400 dB is a magnitude of 1e-20.
        text += v[0] + " " + v[1] + " " + v[2] + " " + v[3] + " " + v[4] + " -400 0 -400 0\n";
    }
    static const TempFile file{temp_path("one_path.s2p")};
    write_text(file.path, text);
    return file.path;
}

Json json_of(const ProcessRun& run)
{
    // Output that is no JSON is reported with its beginning, and the parse below, told not to
    // throw, then gives a discarded value. The exit status is left to the caller, since a run that
    // ends with status 1 also prints results to be read here.
    EXPECT_TRUE(Json::accept(run.output)) << run.output.substr(0, 400);
    return Json::parse(run.output, nullptr, false);
}

TEST(Measured, GivesItsMembersInOrderAndTheDetuningAsTheDesignsSay)
{
    // Asking for the response as well puts a member before the measured one, so that the place of
    // the new member in the results can be checked.
    const ProcessRun run =
        zobran(with(five_sections, {"--measured=" + detuned_file(), "-f", "json", "--response"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    const Json results = json_of(run);
    const std::vector<std::string> top = keys_of(results);
    const auto response = std::find(top.begin(), top.end(), "response");
    ASSERT_NE(response, top.end());
    EXPECT_EQ(*(response + 1), "measured");
    const Json& m = results["measured"];
    EXPECT_EQ(keys_of(m),
              (std::vector<std::string>{"file", "points_used", "window_mhz", "s22_used",
                                        "resonators", "couplings", "external_q", "qu",
                                        "port_delay_ns", "port_phase_deg", "fit", "after"}));
    EXPECT_EQ(m["file"], detuned_file());
    EXPECT_TRUE(m["s22_used"].get<bool>());
    EXPECT_EQ(keys_of(m["fit"]),
              (std::vector<std::string>{"max_db", "rms_db", "fits", "reason", "model"}));
    EXPECT_TRUE(m["fit"]["fits"].get<bool>());
    EXPECT_TRUE(m["fit"]["reason"].is_null());
    EXPECT_LT(m["fit"]["max_db"].get<double>(), 0.1);
    EXPECT_NEAR(m["qu"].get<double>(), 2000, 20);
    // The file's filter is the same prototype on the band 141 to 151 MHz:
    // its resonators at that band's centre, its couplings k = FBW m with
    // its own fractional bandwidth.
    const double f0 = std::sqrt(140.0 * 150.0);
    // That is 145.914 against 144.914 MHz, so each resonator should read about 1.0006 MHz high.
    const double f0_file = std::sqrt(141.0 * 151.0);
    ASSERT_EQ(m["resonators"].size(), 5u);
    for (const Json& r : m["resonators"]) {
        EXPECT_EQ(keys_of(r), (std::vector<std::string>{"rod", "f_mhz", "design_f_mhz",
                                                        "offset_mhz", "length_change_in"}));
        // The tolerance of 0.01 MHz is about a hundredth of the detuning looked for, so a fit that
        // merely returned the design's frequencies would fail.
        EXPECT_NEAR(r["f_mhz"].get<double>(), f0_file, 0.01);
        EXPECT_NEAR(r["design_f_mhz"].get<double>(), f0, 1e-3);
        // A quarter-wave rod resonating high is made longer, by about
        // its length times the relative detuning.
        const double length = results["housing"]["rod_length_corrected_in"];
        // The relative detuning is 145.914 / 144.914 - 1 = 0.0069: a rod of 20 in would grow by
        // about 0.138 in. The tolerance is 2 % of the change itself, not of the length, and so
        // checks the sign too.
        EXPECT_NEAR(r["length_change_in"].get<double>(), length * (f0_file / f0 - 1),
                    0.02 * length * (f0_file / f0 - 1));
    }
    ASSERT_EQ(m["couplings"].size(), 4u);
    for (const Json& k : m["couplings"]) {
        EXPECT_EQ(keys_of(k), (std::vector<std::string>{"pair", "k", "design_k", "ratio",
                                                        "spacing_change_in"}));
        // Both bands are 10 MHz wide and share the prototype, so m cancels and the ratio of the
        // couplings is that of the centres: (10 / 145.914) / (10 / 144.914) = 0.9931.
        EXPECT_NEAR(k["ratio"].get<double>(), f0 / f0_file, 2e-4);
        // A weaker coupling brings the rods closer.
        EXPECT_LT(k["spacing_change_in"].get<double>(), 0);
    }
    const Json& q = m["external_q"];
    EXPECT_EQ(keys_of(q),
              (std::vector<std::string>{"input", "output", "design_input", "design_output",
                                        "tap_change_input_in", "tap_change_output_in"}));
    // External Q goes with the inverse of the fractional bandwidth, so its ratio is the couplings'
    // turned over: 1.0069 here.
    EXPECT_NEAR(q["input"].get<double>() / q["design_input"].get<double>(), f0_file / f0, 2e-3);
    // A higher external Q is a tap too low: raise it.
    EXPECT_GT(q["tap_change_input_in"].get<double>(), 0);
    // After the changes, the designed filter at the fitted Qu.
    EXPECT_NEAR(m["after"]["ripple_db"].get<double>(), 0.1, 1e-3);
    // The losses are the fitted ones, not the 2000 the file was written with: changing lengths,
    // spacings and taps leaves Qu as it was measured.
    EXPECT_NEAR(m["after"]["qu"].get<double>(), m["qu"].get<double>(), 1e-9);
}

TEST(Measured, OfAOnePathFileUsesS11AndS21AndSaysSo)
{
    const std::string file = one_path_file();
    const ProcessRun json_run = zobran(with(five_sections, {"--measured=" + file, "-f", "json"}));
    ASSERT_EQ(json_run.status, 0) << json_run.errors;
    const Json m = json_of(json_run)["measured"];
    EXPECT_FALSE(m["s22_used"].get<bool>());
    EXPECT_TRUE(m["fit"]["fits"].get<bool>());
    // The offsets are held to the same 0.01 MHz as with the full file: the reflection at one port
    // and the transmission are enough to place all five resonators.
    for (const Json& r : m["resonators"])
        EXPECT_NEAR(r["offset_mhz"].get<double>(), std::sqrt(141.0 * 151) - std::sqrt(140.0 * 150),
                    0.01);
    // With --units=mm the shared design's 1 and .25 are read as millimetres, which makes a much
    // smaller housing than in the JSON run. The checks below therefore look at wording and line
    // width, not at lengths.
    const ProcessRun text = zobran(with(five_sections, {"--measured=" + file, "--units=mm"}));
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_NE(text.output.find("  Parameters used                   S11 and S21 alone\n"),
              std::string::npos);
    EXPECT_NE(text.output.find("Measured filter, fitted by a chain of 5 coupled resonators\n"),
              std::string::npos);
    EXPECT_NE(text.output.find(" mm\n"), std::string::npos);
    // The block within 80 columns, from its heading to the end.
    std::istringstream lines(text.output.substr(text.output.find("Measured filter")));
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

TEST(Measured, InMillimetresNamesItsLengthsSo)
{
    // The dimensions are written out because they are in millimetres here: 25.4 and 6.35 are the 1
    // in and .25 in of the shared design. The band is the same, so the file's filter again lies
    // about 1 MHz high.
    const ProcessRun run = zobran({"-r", ".1", "-n", "5", "-l", "140", "-u", "150", "-g", "25.4",
                                   "-d", "6.35", "--units=mm", "--topology=combline", "--theta=40",
                                   "--measured=" + detuned_file(), "-f", "json"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const Json m = json_of(run)["measured"];
    EXPECT_EQ(
        keys_of(m["resonators"][0]),
        (std::vector<std::string>{"rod", "f_mhz", "design_f_mhz", "offset_mhz", "length_change_mm",
                                  "capacitance_change_pf", "disc_gap_mm"}));
    // A combline rod resonating high takes more capacitance.
    EXPECT_GT(m["resonators"][0]["capacitance_change_pf"].get<double>(), 0);
    // The suffix of a key follows the unit of the run, so a script that looks for the inch key
    // finds none here.
    EXPECT_TRUE(m["couplings"][0].contains("spacing_change_mm"));
    EXPECT_TRUE(m["external_q"].contains("tap_change_output_mm"));
}

// An open circuit at both ports: no passband anywhere.
TEST(Measured, OfAFileWithoutAPassbandSaysNoChainFitsAndAdvisesNothing)
{
    const std::string path = temp_path("open.s2p");
    std::string text = "# MHz S RI R 50\n";
    // 401 points from 120 to 170 MHz, well past both edges of the design's band. The pairs are
    // real and imaginary parts: S11 = 1, S21 = 0, S12 = 0, S22 = 1.
    for (int i = 0; i <= 400; ++i)
        text += std::to_string(120 + 0.125 * i) + " 1 0 0 0 0 0 1 0\n";
    write_text(path, text);
    const ProcessRun run = zobran(with(five_sections, {"--measured=" + path}));
    // The file was read and the answer is that nothing fits, so the status is 1, the report goes
    // to the standard output and the error stream stays empty. A file that cannot be read ends
    // with status 2 instead.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find("Measured filter: no chain of 5 coupled resonators fits it\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("  No changes are advised."), std::string::npos);
    EXPECT_EQ(run.output.find("change that"), std::string::npos);
    const ProcessRun json_run = zobran(with(five_sections, {"--measured=" + path, "-f", "json"}));
    EXPECT_EQ(json_run.status, 1);
    const Json m = json_of(json_run)["measured"];
    EXPECT_FALSE(m["fit"]["fits"].get<bool>());
    EXPECT_TRUE(m["fit"]["reason"].is_string());
    // The members stay in place and hold null where there is no advice, so a script finds the same
    // keys whether or not the fit succeeded.
    EXPECT_TRUE(m["after"].is_null());
    for (const Json& r : m["resonators"])
        EXPECT_TRUE(r["length_change_in"].is_null());
    EXPECT_TRUE(m["external_q"]["tap_change_input_in"].is_null());
    std::remove(path.c_str());
}

struct Refused {
    const char* text;
    // What follows the path and a colon in the error message: the line's number, counted from 1,
    // and the reason.
    const char* line_and_why;
};

TEST(Measured, AFileThatCannotBeReadIsRefusedWithItsLineAndNothingElse)
{
    const Refused refused[] = {
        {"# MHz S RI R 50\n140 0 0 0 0 0 0 0 0\n139 0 0 0 0 0 0 0 0\n",
         "3: the frequency does not rise"},
        {"! c\n# MHz S RI R 50\n140 0 0 0 0 0 0 0 nan\n", "3: a value that is not finite"},
        {"# MHz S RI R 50\n140 0 0 0 0 0 0\n", "2: a missing value: the point of line 2 has 7 "
                                               "of its nine"},
        {"[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 1\n",
         "3: a file of 1 ports; only two-port files are read"},
        {"# MHz S XX\n", "1: bad option line: 'XX' is not an option"},
    };
    const std::string path = temp_path("refused.s2p");
    const std::string plot = temp_path("refused.svg");
    for (const Refused& r : refused) {
        write_text(path, r.text);
        for (const char* format : {"text", "json"}) {
            // A plot is asked for as well, to show that the file is read before any output is
            // made: after the refusal the plot must not exist, and even the JSON format leaves the
            // standard output empty.
            const ProcessRun run =
                zobran(with(five_sections, {"--measured=" + path, "-f", format, "--plot=" + plot}));
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, "zobran: --measured: " + path + ":" + r.line_and_why + "\n");
            EXPECT_FALSE(std::ifstream(plot).good());
        }
    }
    std::remove(path.c_str());
}

TEST(Measured, NeedsTheHousingItComparesWith)
{
    const std::string file = "--measured=" + detuned_file();
    // The measured file itself is readable, so the first five cases are refused for the options
    // around it, and the last for its empty name. Errors of this kind end with the hint to --help,
    // which the error for an unreadable file does not have.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-n", "5", "-l", "140", "-u", "150", file},
         "--measured needs the dimensions (--ground and --diameter)"},
        {{"-n", "1", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", file},
         "--measured needs 2 sections or more: a tap on each end rod"},
        {with(five_sections, {file, "--tap=report"}),
         "--measured compares with the prototype's taps, not --tap=report"},
        {with(five_sections, {file, "--as-built", "--plot=x.svg"}),
         "--as-built and --measured both give the filter as built in the files"},
        {with(five_sections, {file, "--em=dir"}),
         "--measured and --em: one response is fitted at a time"},
        {with(five_sections, {"--measured="}), "option '--measured' needs a file name"},
    };
    for (const auto& [arguments, error] : cases) {
        const ProcessRun run = zobran(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "zobran: " + error + "\nTry 'zobran --help' for more information.\n");
    }
}

TEST(Measured, DrawsTheFileAndTheFilterAfterTheChangesBesideTheDesign)
{
    const std::string plot = temp_path("measured.svg");
    const std::string after = temp_path("after.s2p");
    // The Qu given here matches the one the measured file was made with, so the design's own
    // curves carry nearly the same losses as the fitted filter.
    const ProcessRun run =
        zobran(with(five_sections, {"--measured=" + detuned_file(), "--plot=" + plot,
                                    "--touchstone=" + after, "--qu=2000"}));
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string svg = read_file(plot);
    EXPECT_NE(svg.find("|S21|, measured"), std::string::npos);
    EXPECT_NE(svg.find("|S21|, after the changes"), std::string::npos);
    // The file after the changes is the designed filter at the fitted Qu:
    // its line at the centre as the design's at Qu 2000, to the fit's
    // accuracy in Qu.
    const std::string text = read_file(after);
    // rfind from position 0 can match only at the start, so this asks for the heading as the
    // file's very first text.
    EXPECT_EQ(text.rfind("! zobran: response of the filter after the changes that ", 0), 0u);
    const std::string designed_path = temp_path("designed.s2p");
    ASSERT_EQ(zobran(with(five_sections, {"--qu=2000", "--touchstone=" + designed_path})).status,
              0);
    const auto s21_db_of = [](const std::string& file_text) {
        std::vector<double> values;
        std::istringstream lines(file_text);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '!' || line[0] == '#') continue;
            std::istringstream words(line);
            // f, |S11| and its angle, then |S21| in dB.
            std::string skipped;
            double s21 = 0;
            // The first three words are read as strings and dropped; only the fourth, the level of
            // S21, is kept as a number.
            words >> skipped >> skipped >> skipped >> s21;
            values.push_back(s21);
        }
        return values;
    };
    const std::vector<double> got = s21_db_of(text);
    const std::vector<double> want = s21_db_of(read_file(designed_path));
    // The two files are compared point by point by index, without their frequencies, so they must
    // have equally many points before the loop may index both.
    ASSERT_EQ(got.size(), want.size());
    // The allowance grows with the attenuation: 0.01 dB near 0 dB, but 0.01 + 0.002 * 50 = 0.11 dB
    // at -50 dB.
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 0.01 + 0.002 * std::fabs(want[i])) << i;
    // Only this test's own files are removed here. The detuned file is shared with other tests and
    // goes with its static owner.
    std::remove(plot.c_str());
    std::remove(after.c_str());
    std::remove(designed_path.c_str());
}

} // namespace
