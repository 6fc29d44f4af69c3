// Whole runs of many designs, each compared byte for byte with the
// transcript kept in tests/transcripts/. A number the program prints can
// go wrong in a way that one design cannot tell apart from the right value
// (a factor of B at B = 1, a rounding to single that changes no digit of
// one design): the table spans the ripples, the section counts, the band
// edges and the geometries, so that such a fault shows in some row.
//
// The transcripts were written by the program and checked digit for digit
// against an independent computation. To write them again after a change
// of the dialogue, run this test with ZOBRAN_FREEZE_TRANSCRIPTS=1 and
// review the difference before committing it.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/process_run.h"

namespace {

struct Design {
    const char* name; // the transcript is tests/transcripts/<name>.txt
    const char* script;
};

void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

// Each script: the start-up key, ripple, N, lower and upper band edge, the
// pause, B, T, an empty answer to the accuracy advice where it is asked,
// and the closing answer.
const Design designs[] = {
    {"butterworth_1_section", "\n0\n1\n140\n150\n\n1\n.25\ny\n"},
    {"butterworth_2_sections_1_mhz", "\n0\n2\n1\n1.05\n\n.5\n.1\ny\n"},
    {"butterworth_3_sections_1_to_10_mhz", "\n0\n3\n1\n10\n\n1\n.2\n\ny\n"},
    {"butterworth_4_sections_narrow", "\n0\n4\n432\n436\n\n2\n.375\ny\n"},
    {"butterworth_7_sections_wide", "\n0\n7\n800\n1200\n\n1.5\n.3\n\ny\n"},
    {"butterworth_12_sections", "\n0\n12\n2300\n2450\n\n.75\n.125\ny\n"},
    {"butterworth_18_sections_20_ghz", "\n0\n18\n18000\n20000\n\n.25\n.025\ny\n"},
    {"butterworth_27_sections_10_mhz", "\n0\n27\n10\n10.5\n\n2.25\n.3375\ny\n"},
    {"butterworth_29_sections", "\n0\n29\n5000\n5200\n\n3\n.45\ny\n"},
    {"ripple_0_01_3_sections", "\n.01\n3\n50\n54\n\n.25\n.05\ny\n"},
    {"ripple_0_01_10_sections_10_ghz", "\n.01\n10\n10000\n10500\n\n.4\n.08\ny\n"},
    {"ripple_0_01_23_sections_narrow", "\n.01\n23\n100\n101\n\n3.5\n.7\ny\n"},
    {"ripple_0_1_2_sections_wide_planes", "\n.1\n2\n1\n1.2\n\n5\n.25\ny\n"},
    {"ripple_0_1_9_sections_narrow", "\n.1\n9\n1296\n1300\n\n1.25\n.25\ny\n"},
    {"ripple_0_1_14_sections", "\n.1\n14\n2400\n2500\n\n1\n.15\ny\n"},
    {"ripple_0_1_16_sections", "\n.1\n16\n144\n148\n\n2.5\n.5\ny\n"},
    {"ripple_0_1_29_sections_1_5_mhz", "\n.1\n29\n1.5\n1.6\n\n.8\n.04\ny\n"},
    {"ripple_0_5_5_sections_20_ghz", "\n.5\n5\n20000\n20500\n\n.25\n.05\ny\n"},
    {"ripple_0_5_8_sections_octave", "\n.5\n8\n1000\n2000\n\n2\n.3\n\ny\n"},
    {"ripple_0_5_11_sections", "\n.5\n11\n3000\n3300\n\n1\n.2\ny\n"},
    {"ripple_0_5_20_sections", "\n.5\n20\n900\n930\n\n.625\n.1\ny\n"},
    {"ripple_1_3_sections_1_to_3_ghz", "\n1\n3\n1000\n3000\n\n1\n.2\n\ny\n"},
    {"ripple_1_6_sections_1_mhz", "\n1\n6\n1\n1.1\n\n4\n.5\ny\n"},
    {"ripple_1_13_sections", "\n1\n13\n7000\n7700\n\n1.75\n.35\ny\n"},
    {"ripple_1_21_sections", "\n1\n21\n250\n260\n\n.375\n.075\ny\n"},
    {"ripple_1_25_sections", "\n1\n25\n450\n470\n\n.5\n.05\ny\n"},
    {"ripple_3_1_section", "\n3\n1\n15000\n16000\n\n.6\n.09\ny\n"},
    {"ripple_3_4_sections", "\n3\n4\n2000\n2100\n\n1\n.125\ny\n"},
    {"ripple_3_15_sections_wide", "\n3\n15\n12000\n14000\n\n.3\n.06\ny\n"},
    {"ripple_3_28_sections", "\n3\n28\n600\n610\n\n5\n1\ny\n"},
    // Ripples whose exponent, 0.1 times the ripple, lies near a rounding
    // of the ripple factor; planes 5 inches apart, where the rod term's
    // last digits reach the spacings.
    {"ripple_1_2_16_sections", "\n1.2\n16\n10\n11\n\n3\n.3\ny\n"},
    {"ripple_1_5_2_sections", "\n1.5\n2\n1000\n1050\n\n4\n.4\ny\n"},
    {"ripple_2_7_10_sections", "\n2.7\n10\n432\n453.6\n\n5\n.625\ny\n"},
    {"ripple_0_1_19_sections_5_inch_planes", "\n.1\n19\n432\n436.32\n\n5\n.5\ny\n"},
    {"butterworth_26_sections_5_inch_planes", "\n0\n26\n1\n1.05\n\n5\n.625\ny\n"},
    // T/B of .3 warned of and entered again as .2, which holds.
    {"accuracy_warning_and_re_entry", "\n.5\n5\n400\n440\n\n1\n.3\nt\n1\n.2\ny\n"},
    // A second design keeps what the first left in the design state.
    {"two_designs_in_one_run",
     "\n.1\n19\n8000\n8100\n\n1.2\n.18\nn\n1\n3\n30\n60\n\n.5\n.075\n\ny\n"},
};

std::string transcript_path(const Design& d)
{
    return std::string(ZOBRAN_TRANSCRIPTS) + "/" + d.name + ".txt";
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first place where two texts differ, with a little context.
std::string first_difference(const std::string& got, const std::string& want)
{
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    std::size_t from = at < 80 ? 0 : at - 80;
    return "at byte " + std::to_string(at) + ":\n--- got ---\n" + got.substr(from, 240) +
           "\n--- expected ---\n" + want.substr(from, 240);
}

class TranscriptTable : public ::testing::TestWithParam<Design> {};

TEST_P(TranscriptTable, TheWholeRunIsTheKeptTranscript)
{
    ProcessSetup setup;
    setup.input = GetParam().script;
    ProcessRun run = run_process(ZOBRAN_PROGRAM, setup);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    if (std::getenv("ZOBRAN_FREEZE_TRANSCRIPTS") != nullptr) {
        std::ofstream(transcript_path(GetParam()), std::ios::binary) << run.output;
        return;
    }
    std::string kept = read_file(transcript_path(GetParam()));
    ASSERT_FALSE(kept.empty()) << transcript_path(GetParam());
    EXPECT_TRUE(run.output == kept) << first_difference(run.output, kept);
}

INSTANTIATE_TEST_SUITE_P(Designs, TranscriptTable, ::testing::ValuesIn(designs),
                         [](const ::testing::TestParamInfo<Design>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
