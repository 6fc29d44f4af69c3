// Impossible and careless command lines, run as a user types them: each is
// refused before anything is computed, with a line that names the option,
// the value as typed and what is accepted (and one more where it says what
// would reach), and nothing on the standard output.
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

// Runs the program over a table of faulty command lines and compares the exit status, the standard
// output and the whole error text with what the row expects. A row carries its arguments and the
// middle of the message; the test body wraps that in the program's name and the closing help line,
// and repeats the run for both output formats. The band and rod lists here are in range, and rows
// extend them with the fault under test. Rows with two faults fix which is named first: with both
// edges 0 it is --lower, with both dimensions negative --ground.
const std::vector<std::string> band = {"-n", "3", "-l", "140", "-u", "150"};
// Planes 1 inch apart and a rod of 0.25 inches, so B / T is 4. Added to a faulty band, these show
// that the edges are judged the same with rods as without: swapped edges give one message in both
// rows. With 0 sections the rods are what makes the value a fault, as that message says.
const std::vector<std::string> rods = {"-g", "1", "-d", ".25"};

// One row of the table: a command line without its --format option, which the test body adds, and
// the error it must end in. A new case needs only a new row.
struct Refusal {
    // Ends the name of the test through the lambda that closes the table, so GoogleTest needs it
    // to be unique among the rows and made of letters, digits or underscores.
    const char* name;
    std::vector<std::string> arguments;
    // Holds only the text between "zobran: " and the line that points to --help. It may contain a
    // line break of its own, as in RodTooThin, whose second line gives the diameter that reaches:
    // 1 / 2.897e+19 = 3.452e-20.
    std::string error;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// Refusal. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Binds the row type to the tests below and holds no state, since a case needs nothing beyond its
// own row.
class Refusals : public ::testing::TestWithParam<Refusal> {};

// The expectations do not stop the test, so one run shows the status, output and message that
// differ, for both formats.
TEST_P(Refusals, NameTheValueAndWhatIsAccepted)
{
    // A script that asks for JSON gets the same plain error line and no JSON object, so one
    // expected text serves both formats.
    for (const char* format : {"text", "json"}) {
        ProcessRun run = zobran(with(GetParam().arguments, {"--format", format}));
        // Status 2 marks a refused command line; a file that cannot be written ends with 1
        // instead, as the response tests check.
        EXPECT_EQ(run.status, 2) << format;
        EXPECT_EQ(run.output, "") << format;
        // Compared whole and not searched for a fragment, so an extra warning, a second error or a
        // lost line break fails the row too.
        EXPECT_EQ(run.errors,
                  "zobran: " + GetParam().error + "\nTry 'zobran --help' for more information.\n")
            << format;
    }
}

// Longer than the message will quote. LongArgumentCut expects its first 57 characters and then
// three dots, 60 in all, so the length here must stay above that.
const std::string a100(100, 'a');

// Some values sit right at a limit. A band as wide as its geometric centre has edges in the ratio
// 2.618, so 140 MHz allows up to 366.5248 and 366 still passes to the later checks. Singles near
// 145 lie about 0.000015 apart: 145.000001 rounds to 145 and leaves no band, while 145.00002 stays
// above it and gets as far as the rod spacing, where B / T = 1 / .5 = 2 falls short of 2.08. Keep
// such digits when editing a row.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refusals,
    ::testing::Values(
        // The band edges.
        Refusal{"LowerEdgeZero",
                {"-n", "3", "-l", "0", "-u", "150"},
                "--lower=0: must be from 0.001 to 1000000 MHz"},
        Refusal{"BothEdgesZero",
                {"-n", "3", "-l", "0", "-u", "0"},
                "--lower=0: must be from 0.001 to 1000000 MHz"},
        Refusal{"NegativeBand",
                {"-n", "3", "-l", "-150", "-u", "-140"},
                "--lower=-150: must be from 0.001 to 1000000 MHz"},
        Refusal{"NegativeUpperEdge",
                {"-n", "3", "-l", "140", "-u", "-150"},
                "--upper=-150: must be from 0.001 to 1000000 MHz"},
        Refusal{"EdgesSwapped",
                {"-n", "3", "-l", "150", "-u", "140"},
                "--upper=140: must be above --lower (150 MHz)"},
        Refusal{"EdgesSwappedWithRods", with({"-n", "3", "-l", "150", "-u", "140"}, rods),
                "--upper=140: must be above --lower (150 MHz)"},
        Refusal{"NoBandwidth", with({"-n", "3", "-l", "145", "-u", "145"}, rods),
                "--upper=145: must be above --lower (145 MHz)"},
        // Equal as singles, though not as typed.
        Refusal{"NoBandwidthAsSingles",
                {"-n", "3", "-l", "145", "-u", "145.000001"},
                "--upper=145.000001: must be above --lower (145 MHz)"},
        Refusal{"TinyEdges",
                {"-n", "3", "-l", "1e-30", "-u", "2e-30"},
                "--lower=1e-30: must be from 0.001 to 1000000 MHz"},
        Refusal{"HugeEdges",
                {"-n", "3", "-l", "1e38", "-u", "3e38"},
                "--lower=1e38: must be from 0.001 to 1000000 MHz"},
        Refusal{"UpperBeyondTheRange",
                {"-n", "29", "-l", "140", "-u", "1e9"},
                "--upper=1e9: must be from 0.001 to 1000000 MHz"},
        Refusal{"BandWiderThanItsCentre",
                {"-n", "29", "-l", "140", "-u", "400"},
                "--upper=400: must be at most 2.618 times --lower (366.5248 MHz), a band no wider "
                "than its centre"},
        // The ripple.
        Refusal{"RippleAboveThreeDb", with(band, {"-r", "3.01"}),
                "--ripple=3.01: must be 0 (Butterworth) or from 1e-15 to 3 dB"},
        Refusal{"RippleFarAboveThreeDb", with(band, {"-r", "3.5"}),
                "--ripple=3.5: must be 0 (Butterworth) or from 1e-15 to 3 dB"},
        Refusal{"RippleTooSmall", with(band, {"-r", "1e-30"}),
                "--ripple=1e-30: must be 0 (Butterworth) or from 1e-15 to 3 dB"},
        // The dimensions.
        Refusal{"NoSectionsWithRods", with({"-n", "0", "-l", "140", "-u", "150"}, rods),
                "--sections=0: must be 1 to 29 with --ground and --diameter"},
        Refusal{"NegativeDimensions", with(band, {"-g", "-1", "-d", "-.25"}),
                "--ground=-1: must be above 0 and at most 1000 inches"},
        Refusal{"NoGroundSpacing", with(band, {"-g", "0", "-d", ".25"}),
                "--ground=0: must be above 0 and at most 1000 inches"},
        Refusal{"HugeGroundSpacing", with(band, {"-g", "3E38", "-d", "1E38"}),
                "--ground=3E38: must be above 0 and at most 1000 inches"},
        Refusal{"NoRod", with(band, {"-g", "1", "-d", "0"}),
                "--diameter=0: must be above 0 inches"},
        Refusal{"NegativeRod", with(band, {"-g", "1", "-d", "-.25"}),
                "--diameter=-.25: must be above 0 inches"},
        Refusal{"RodWiderThanThePlanes", with(band, {"-g", ".25", "-d", "1"}),
                "--diameter=1: must be below --ground (0.25 inches), so that the rod fits "
                "between the planes"},
        Refusal{"RodAsWideAsThePlanes", with(band, {"-g", "1", "-d", "1"}),
                "--diameter=1: must be below --ground (1 inches), so that the rod fits between "
                "the planes"},
        Refusal{"PlanesTooClose", with(band, {"-g", "1E-30", "-d", ".25"}),
                "--diameter=.25: must be below --ground (1e-30 inches), so that the rod fits "
                "between the planes"},
        // Combline rods are checked the same way, before their layout.
        Refusal{"ComblineBandWiderThanItsCentre",
                {"-n", "3", "-l", "100", "-u", "400", "-g", "1", "-d", ".3", "--topology=combline",
                 "--theta=70"},
                "--upper=400: must be at most 2.618 times --lower (261.8034 MHz), a band no wider "
                "than its centre"},
        Refusal{"ComblineRodAsWideAsThePlanes",
                with(band, {"-g", "1", "-d", "1", "--topology=combline"}),
                "--diameter=1: must be below --ground (1 inches), so that the rod fits between "
                "the planes"},
        Refusal{"ComblineNegativeDimensions",
                with(band, {"-g", "-1", "-d", "-.25", "--topology=combline"}),
                "--ground=-1: must be above 0 and at most 1000 inches"},
        // What the computing steps cannot do with values each in range.
        Refusal{"NoTapReachesTheBand",
                {"-n", "29", "-l", "140", "-u", "366", "-g", "1", "-d", ".99"},
                "--diameter=.99: no tap on these rods reaches the external Q of a band this wide; "
                "a narrower band, more ripple or a thinner rod"},
        Refusal{"WideThreeDbBandOfOneSection",
                {"-r", "1e-15", "-n", "1", "-l", "140", "-u", "150", "-g", "1", "-d", ".25"},
                "--diameter=.25: no tap on these rods reaches the external Q of a band this wide; "
                "a narrower band, more ripple or a thinner rod"},
        // Rods the rod spacing's arithmetic cannot take, where rods of
        // another diameter between the same planes reach the couplings: the
        // diameter is named first, with the B / T and the diameter that reach.
        Refusal{"RodTooThin", with(band, {"-g", "1", "-d", "1e-30"}),
                "--diameter=1e-30: rods too thin for the rod spacing (B / T = 1e+30);\n  with "
                "--ground=1, B / T up to 2.897e+19 reaches: --diameter=3.452e-20 or more"},
        Refusal{"RodTooThinBetweenWidePlanes", with(band, {"-g", "1000", "-d", "1e-38"}),
                "--diameter=1e-38: rods too thin for the rod spacing (B / T = 1e+41);\n  with "
                "--ground=1000, B / T up to 2.897e+19 reaches: --diameter=3.452e-17 or more"},
        Refusal{"RodTooThinInMillimetres", with(band, {"-g", "25", "-d", "1e-30", "--units=mm"}),
                "--diameter=1e-30: rods too thin for the rod spacing (B / T = 2.5e+31);\n  with "
                "--ground=25, B / T up to 2.897e+19 reaches: --diameter=8.628e-19 or more"},
        Refusal{"RodTooThickForABandThisNarrow",
                {"-n", "3", "-l", "145", "-u", "145.00002", "-g", "1", "-d", ".5"},
                "--diameter=.5: rods too thick for the rod spacing (B / T = 2);\n  with "
                "--ground=1, B / T from 2.08 up reaches: --diameter=0.4807 or less"},
        Refusal{"CouplingsBeyondRods",
                {"-r", "1e-15", "-n", "2", "-l", "140", "-u", "366", "-g", "1", "-d", ".001"},
                "--upper=366: the couplings of a band this wide from --lower (140 MHz) are beyond "
                "what rods can make; a narrower band or more ripple"},
        // The messages themselves.
        Refusal{"AmbiguousAbbreviation", with(band, {"--s=3"}),
                "option '--s' is ambiguous; possibilities: '--sections' '--sweep' '--seed' "
                "'--spec-return-loss'"},
        Refusal{"AmbiguousFlag", with(band, {"--r"}),
                "option '--r' is ambiguous; possibilities: '--ripple' '--response' '--reject'"},
        Refusal{"LongArgumentCut",
                {"-n", "3", "-l", a100, "-u", "150"},
                "--lower=" + a100.substr(0, 57) + "...: not a number"},
        Refusal{"ControlCharactersEscaped",
                {"-n", "3", "-l", "\x1b[31mred\nx", "-u", "150"},
                "--lower=\\e[31mred\\nx: not a number"},
        Refusal{"BytesNotUtf8Escaped",
                {"-n", "3", "-l", "\xb5s", "-u", "150"},
                "--lower=\\xb5s: not a number"},
        Refusal{"Utf8Kept",
                {"-n", "3", "-l", "\xc2\xb5s", "-u", "150"},
                "--lower=\xc2\xb5s: not a number"},
        Refusal{"StrayArgumentEscaped", with(band, {"a\tb"}), "unexpected argument 'a\\tb'"},
        Refusal{"UnknownOptionEscaped", with(band, {"--\x1b"}), "unknown option '--\\e'"},
        // The files.
        Refusal{"SamePathTwice", with(band, {"--touchstone=x", "--plot=x"}),
                "--plot=x: the same file as --touchstone"},
        Refusal{"SameFileByTwoPaths", with(band, {"--touchstone=x", "--plot=./x"}),
                "--plot=./x: the same file as --touchstone"},
        Refusal{"StandardOutputTwice", with(band, {"--touchstone=-", "--plot=-"}),
                "--plot=-: the same standard output as --touchstone"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

} // namespace
