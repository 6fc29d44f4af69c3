// A full-wave response with no passband in its sweep, as the results say
// it: the check's record given a fixture response, through the JSON and
// the text writers.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/design_run.h"
#include "cli/json_results.h"
#include "cli/options.h"
#include "cli/text_results.h"
#include "console/faults.h"
#include "console/output.h"
#include "em/em_check.h"
#include "tests/command_line.h"
#include "tests/process_run.h"

namespace {

// Runs the real design steps on a 3-section, 960 to 1040 MHz example, then fills the full-wave
// record by hand, so the writers get a complete record while the response stays a formula. The
// format arguments go at the end of the command line; an empty list leaves the program's default.
DesignRecord record_with(const std::vector<std::string>& format,
                         const std::function<TwoPortPoint(double)>& response)
{
    std::vector<std::string> arguments = {"zobran", "-r",   ".1", "-n", "3",  "-l", "960",
                                          "-u",     "1040", "-g", "1",  "-d", ".25"};
    arguments.insert(arguments.end(), format.begin(), format.end());
    std::vector<char*> argv = argument_pointers(arguments);
    const CommandLine line = parse_command_line(static_cast<int>(arguments.size()), argv.data());
    use_plain_text_output();
    DesignRecord r = run_design_steps(line.design);
    discard_output();
    // Set only after the design steps have returned.
    r.options.em_dir = "/nowhere";
    EmRecord& em = r.em.emplace();
    em.result.complete = true;
    em.result.summary = em_summary(response, 960, 1040, 800, 1200);
    em.cells_across_rod = 8;
    // The circuit's two 3 dB points fix the figures the text test looks for: a bandwidth of 1055 -
    // 944 = 111 MHz and a centre of sqrt(944 * 1055) = 997.96 MHz.
    em.circuit.f_3db_lower_mhz = 944;
    em.circuit.f_3db_upper_mhz = 1055;
    return r;
}

// A resonance far off the band, 25 dB down at its peak; and a passband
// wider than the sweep.
TwoPortPoint far_below(double f)
{
    // The peak of 0.056 is 20 log10(0.056) = -25.04 dB, at 1100 MHz, above the band's upper edge
    // of 1040.
    const double s21 = 0.056 / std::sqrt(1 + std::pow((f - 1100) / 20, 2));
    // S11 takes the power that S21 leaves, so the two-port is lossless.
    return {f, std::sqrt(1 - s21 * s21), s21};
}

TwoPortPoint wider_than_the_sweep(double f)
{
    // The 3 dB points lie at 700 and 1300 MHz, outside the 800 to 1200 sweep; at 800 the response
    // is down only about 0.4 dB.
    const double s21 = 1 / std::sqrt(1 + std::pow((f - 1000) / 300, 6));
    return {f, std::sqrt(1 - s21 * s21), s21};
}

struct NoPassband {
    const char* name;
    TwoPortPoint (*response)(double);
    const char* words;
};

class NoPassbandInTheSweep : public ::testing::TestWithParam<NoPassband> {};

TEST_P(NoPassbandInTheSweep, IsSaidInWordsWithNoCentreOrBandwidth)
{
    const NoPassband& c = GetParam();
    const EmSummary s = em_summary(c.response, 960, 1040, 800, 1200);
    EXPECT_EQ(s.no_passband, c.words);

    const Json results = Json::parse(json_results(record_with({"-f", "json"}, c.response)));
    const Json& full_wave = results["em"]["full_wave"];
    // Null rather than a number, so a reader of the JSON cannot take a sweep limit for a band
    // edge.
    for (const char* key :
         {"centre_mhz", "bandwidth_3db_mhz", "f_3db_lower_mhz", "f_3db_upper_mhz"})
        EXPECT_TRUE(full_wave[key].is_null()) << key;
    EXPECT_EQ(full_wave["no_passband"], c.words);
    EXPECT_TRUE(full_wave["ripple_db"].is_number());
    // The circuit model keeps its own centre when the full-wave one is missing.
    EXPECT_FALSE(results["em"]["circuit"]["centre_mhz"].is_null());

    console_out = ConsoleOutput{};
    // An in-memory file stands in for the terminal, so the printed text can be read back.
    console_out.fd = memfd_create("shown", 0);
    ASSERT_GE(console_out.fd, 0);
    use_plain_text_output();
    // The record is built before printing starts, so the discard inside record_with comes before
    // the text under test.
    print_results_after_report(record_with({}, c.response));
    show_output();
    std::string text(1 << 16, '\0');
    // Reading at offset 0 works wherever the writes left the file position.
    const ssize_t n = pread(console_out.fd, text.data(), text.size(), 0);
    close(console_out.fd);
    ASSERT_GT(n, 0);
    text.resize(static_cast<std::size_t>(n));
    EXPECT_NE(text.find("  Centre ( of the 3 dB points )     none              997.96 MHz\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  3 dB bandwidth                    none              111.00 MHz\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("  No passband in the full-wave sweep:\n    " + std::string(c.words) + "\n"),
        std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NoPassbandInTheSweep,
    ::testing::Values(
        NoPassband{"PeakFarBelow", far_below,
                   "|S21| at most -25.04 dB ( at 1100.00 MHz ) over the whole sweep"},
        NoPassband{"WiderThanTheSweep", wider_than_the_sweep,
                   "|S21| within 3 dB of the band's largest at the sweep's end, 800.00 MHz"}),
    [](const ::testing::TestParamInfo<NoPassband>& info) { return info.param.name; });

// A response with its passband inside the sweep has no words, and its
// figures as before.
TEST(NoPassbandInTheSweep, APassbandInsideHasNone)
{
    const EmSummary s = em_summary(
        [](double f) {
            // The 3 dB points are 940 and 1060 MHz, whose geometric mean is 998.2, hence the
            // tolerance of 2 below.
            const double s21 = 1 / std::sqrt(1 + std::pow((f - 1000) / 60, 6));
            return TwoPortPoint{f, std::sqrt(1 - s21 * s21), s21};
        },
        960, 1040, 800, 1200);
    EXPECT_EQ(s.no_passband, "");
    EXPECT_NEAR(s.centre_mhz, 1000, 2); // the geometric mean of the 3 dB points
    const Json results =
        Json::parse(json_results(record_with({"-f", "json"}, wider_than_the_sweep)));
    // The full-wave object is written even when the sweep holds no passband.
    EXPECT_TRUE(results["em"].contains("full_wave"));
}

} // namespace
