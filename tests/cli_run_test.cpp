// Designs from the command line, run as a user runs them: the options, the
// results on the standard output, the one error line, the exit status.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

// Gives the bytes of one expected file. A name that can't be opened gives an empty string, not an
// error here, so a missing file shows up as a failed comparison with the program's output in the
// test that asked for it.
std::string read_expected(const std::string& name)
{
    // Binary mode keeps line ends as they are stored, because the tests compare bytes, not lines.
    std::ifstream file(std::string(ZOBRAN_CLI_EXPECTED) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The least design that runs: sections and both band edges, with no dimensions. The error cases
// rely on that gap to reach messages such as "--drawing needs the dimensions", so adding -g and -d
// here would change what they test.
const std::vector<std::string> butterworth = {"-n", "3", "-l", "140", "-u", "150"};
const std::vector<std::string> dimensioned = {"-n",  "3",  "-l", "140", "-u",
                                              "150", "-g", "1",  "-d",  ".25"};
// Five sections with .1 dB of ripple. Five rods make four pairs, the count the combline test
// indexes.
const std::vector<std::string> chebyshev_5 = {"-r", ".1",  "-n", "5", "-l", "140",
                                              "-u", "150", "-g", "1", "-d", ".25"};

TEST(CommandLine, HelpAndVersionGoToTheStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        ProcessRun run = zobran({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.errors, "") << option;
        // With a start position of 0, rfind can match at the very beginning alone, so this asks
        // that the output starts with the usage line, not that it appears somewhere.
        EXPECT_EQ(run.output.rfind("Usage: zobran\n", 0), 0u) << option;
        for (const char* listed : {"--ripple=DB", "--sections=N", "--lower=MHZ", "--upper=MHZ",
                                   "--ground=IN", "--diameter=IN", "--format=FORMAT", "--version",
                                   "--topology=TOPOLOGY", "--theta=DEG"})
            EXPECT_NE(run.output.find(listed), std::string::npos) << listed;
        // The help is read in an 80-column terminal.
        std::istringstream lines(run.output);
        // getline drops the line feed, so size() is the width of the text itself. It counts bytes:
        // a character of several bytes would count as more than one column.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
    for (const char* option : {"--version", "-V"}) {
        ProcessRun run = zobran({option});
        EXPECT_EQ(run.status, 0);
        // Takes the first line only, so further lines after the version are allowed. Without a
        // line feed, find gives npos and substr takes the whole output. ZOBRAN_VERSION must be a
        // string literal, as it is joined to "zobran " when the test is compiled.
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "zobran " ZOBRAN_VERSION);
    }
}

// Each option has one entry in the help, under one heading.
TEST(CommandLine, HelpListsEachOptionOnce)
{
    const std::string help = zobran({"--help"}).output;
    std::istringstream lines(help);
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);) {
        // An entry starts "  -x, --name" or "      --name".
        const std::size_t at = line.find("--");
        // Both forms put the long name in column 6: two spaces, "-x", a comma and a space make six
        // characters, as do six plain spaces. A description that mentions an option further right
        // is skipped by this, and so is a line without "--", where find gives npos.
        if (at != 6) continue;
        // The name ends at "=" or at a space, so "--ripple=DB" is stored as "--ripple". If neither
        // follows, the length comes out larger than the line and substr stops at its end.
        std::string name = line.substr(at, line.find_first_of("= ", at) - at);
        // Counted before the name is stored, so the first entry finds 0 and a second one of the
        // same name finds 1 and fails.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 0) << name;
        entries.push_back(name);
    }
    // A name with several dashes shows that the loop above cuts names at the right place.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "--no-end-correction"), 1);
    // Guards the loop itself. If the help's indentation changed, few or no lines would pass the
    // column test, and the check for duplicates would hold without having compared anything.
    EXPECT_GT(entries.size(), 30u);
}

// Every line of the results is read in an 80-column terminal too: a table
// of designs of both topologies in both units, with the response, the
// summary as built, the tuning table, the housing's block and the
// tolerance trials, at a centre frequency whose lengths have many digits.
TEST(CommandLine, ResultsFitEightyColumns)
{
    // From one to nine sections, in inches and millimetres. The fourth design has the planes and
    // rods of the third in the other unit: 12.5 in is 317.5 mm and 3.25 in is 82.55 mm.
    const std::vector<std::vector<std::string>> designs = {
        {"-r", ".1", "-n", "5", "-l", "140", "-u", "150", "-g", "1", "-d", ".25"},
        {"-r", ".1", "-n", "5", "-l", "140", "-u", "150", "-g", "25", "-d", "8", "--units=mm"},
        {"-n", "3", "-l", "1.4", "-u", "1.5", "-g", "12.5", "-d", "3.25"},
        {"-r", "1", "-n", "9", "-l", "1.4", "-u", "1.5", "-g", "317.5", "-d", "82.55",
         "--units=mm"},
        {"-n", "1", "-l", "1000", "-u", "1100", "-g", ".5", "-d", ".1"},
    };
    // What is added to each design in turn. Two topologies, five designs and five additions make
    // 50 runs, so the trials are kept to 20.
    const std::vector<std::vector<std::string>> additions = {
        {},
        {"--response"},
        {"--response", "--qu=0"},
        {"--response", "--qu=900", "--reject=2000", "--as-built", "--tuning"},
        {"--tolerance=spacing=0.001", "--tolerance=length=0.002", "--trials=20",
         "--spec-return-loss=15"},
    };
    for (const char* topology : {"--topology=interdigital", "--topology=combline"})
        for (const std::vector<std::string>& design : designs)
            for (const std::vector<std::string>& addition : additions) {
                // The arguments are built in steps, design, topology, addition, and the same list
                // is joined into a string below so that a failure shows the command that caused
                // it.
                const std::vector<std::string> arguments = with(with(design, {topology}), addition);
                std::string shown;
                for (const std::string& argument : arguments)
                    shown += argument + " ";
                ProcessRun run = zobran(arguments);
                // The status matters to the width check: a refused design would print little more
                // than its error line, and the long tables would go unmeasured.
                EXPECT_EQ(run.status, 0) << shown << run.errors;
                // Both streams are measured together, so a message on the error output has to fit
                // the 80 columns as well.
                std::istringstream lines(run.output + run.errors);
                for (std::string line; std::getline(lines, line);)
                    EXPECT_LE(line.size(), 80u) << shown << "\n" << line;
            }
}

// The help's example runs as it stands and gives what it says it gives.
TEST(CommandLine, HelpExampleGivesTheSpacingsAndTapHeights)
{
    const std::string help = zobran({"--help"}).output;
    // The line feed and the two spaces pick out an indented line that begins with the program's
    // name, and so pass over "Usage: zobran", which follows other text.
    const std::string marker = "\n  zobran ";
    const std::size_t at = help.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The position found is that of the line feed before the example, so the search for the line's
    // end starts one further on. The marker is 10 characters long: found at 100 with the line
    // ending at 140, it gives substr(110, 30), the arguments alone.
    std::istringstream words(
        help.substr(at + marker.size(), help.find('\n', at + 1) - at - marker.size()));
    std::vector<std::string> arguments;
    // Words are split at white space and no shell is involved, so the example in the help has to
    // stay on one line and do without quotes.
    for (std::string word; words >> word;)
        arguments.push_back(word);
    ProcessRun run = zobran(arguments);
    // The strings looked for below belong to a design of five rods, so a different example in the
    // help needs different strings here.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("C-L Spacing"), std::string::npos);
    EXPECT_NE(run.output.find("Tap height on rods 1 and  5  is"), std::string::npos);
    EXPECT_NE(run.output.find("Taps to build for the designed response"), std::string::npos);
    EXPECT_NE(help.find("build the taps named \"to build\""), std::string::npos);
}

// A run that ends with an error: its arguments and the line that names it.
struct ErrorCase {
    // Becomes the last part of the test's name through the lambda at the end of the list.
    // GoogleTest asks for letters, digits and underscores there, and for no name twice within the
    // list.
    const char* name;
    std::vector<std::string> arguments;
    // The message alone: the test itself puts "zobran: " before it and the line that points to the
    // help after it.
    std::string error;
};

// GoogleTest finds this by the argument's type and uses it wherever it prints a parameter, so a
// failure shows the case's name instead of the raw contents of the struct. It has to stay in the
// same namespace as ErrorCase to be found.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class UsageErrors : public ::testing::TestWithParam<ErrorCase> {};

// One line naming the option and what is wrong, the pointer to the help,
// nothing on the standard output, status 2.
TEST_P(UsageErrors, NameTheOptionAndEndWithStatusTwo)
{
    ProcessRun run = zobran(GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    // The whole stream is compared, so a second message would fail the case. That also fixes which
    // fault is reported first: "--em=em --em-cells=9" lacks the dimensions too, yet the odd cell
    // count is the one expected, and "--trials=0" without --tolerance is refused for its value.
    EXPECT_EQ(run.errors,
              "zobran: " + GetParam().error + "\nTry 'zobran --help' for more information.\n");
}

// Many cases sit at the edge of a range. An end wall of 0.125 in equals half of the .25 in rod and
// is refused, so the limit itself is outside; in millimetres 3 is below half of 6.35. A disc of
// .63 is just over (1 + .25) / 2 = .625. The messages give the long name of the option even when
// the short one was used: "-n -1" is reported as "--sections=-1", which also shows that a word
// starting with a dash is taken as the value after -n.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    ::testing::Values(
        ErrorCase{"UnknownLong", with(butterworth, {"--colour"}), "unknown option '--colour'"},
        ErrorCase{"UnknownShort", with(butterworth, {"-x"}), "unknown option '-x'"},
        ErrorCase{"MissingValueLong", {"--lower"}, "option '--lower' needs a value"},
        ErrorCase{"MissingValueShort", {"-n"}, "option '-n' needs a value"},
        ErrorCase{"ValueOfAFlag", {"--help=yes"}, "option '--help' takes no value"},
        ErrorCase{"StrayArgument", with(butterworth, {"7"}), "unexpected argument '7'"},
        ErrorCase{"GivenTwice", with(butterworth, {"--sections=4"}),
                  "option '--sections' given twice"},
        ErrorCase{"NoSections", {"-l", "140", "-u", "150"}, "missing option --sections"},
        ErrorCase{"NoUpperEdge", {"-n", "3", "-l", "140"}, "missing option --upper"},
        ErrorCase{"GroundAlone", with(butterworth, {"-g", "1"}),
                  "--ground and --diameter go together"},
        ErrorCase{"DiameterAlone", with(butterworth, {"-d", ".25"}),
                  "--ground and --diameter go together"},
        ErrorCase{"UnknownFormat", with(butterworth, {"--format=xml"}),
                  "--format=xml: the format is text or json"},
        // The refusals of the dialogue's answers, with its messages.
        ErrorCase{"SectionsOverflow",
                  {"--sections=40000", "-l", "1", "-u", "2"},
                  "--sections=40000: Overflow"},
        ErrorCase{"SectionsOutOfRange",
                  {"--sections=30", "-l", "1", "-u", "2"},
                  "--sections=30: Number of sections must be 0 to 29"},
        ErrorCase{"NegativeSections",
                  {"-n", "-1", "-l", "1", "-u", "2"},
                  "--sections=-1: Number of sections must be 0 to 29"},
        ErrorCase{"NegativeRipple", with(butterworth, {"--ripple=-1"}),
                  "--ripple=-1: Ripple must be 0 dB or more"},
        ErrorCase{
            "NotANumber", {"-n", "3", "--lower=abc", "-u", "150"}, "--lower=abc: not a number"},
        ErrorCase{
            "SingleOverflow", {"-n", "3", "-l", "140", "-u", "1E39"}, "--upper=1E39: Overflow"},
        ErrorCase{"FractionalSections",
                  {"-n", "3.5x", "-l", "140", "-u", "150"},
                  "--sections=3.5x: not a number"},
        ErrorCase{"DiameterNotANumber", with(butterworth, {"-g", "1", "-d", ".2.5"}),
                  "--diameter=.2.5: not a number"},
        // What the response asks of the other options.
        ErrorCase{"ResponseOfNoResonator",
                  {"-n", "0", "-l", "140", "-u", "150", "--response"},
                  "a design of 0 sections has no resonator, so it has no response"},
        ErrorCase{"TuningOfNoResonator",
                  {"-n", "0", "-l", "140", "-u", "150", "--tuning"},
                  "a design of 0 sections has no resonator, so it has no response"},
        ErrorCase{"RejectAlone", with(butterworth, {"--reject=160"}), "--reject needs --response"},
        ErrorCase{"RejectNotAbove0", with(butterworth, {"--response", "--reject=0"}),
                  "--reject=0: must be above 0"},
        ErrorCase{"NegativeQu", with(butterworth, {"--response", "--qu=-1"}),
                  "--qu=-1: must be 0 (lossless) or more"},
        ErrorCase{"QuAlone", with(butterworth, {"--qu=2000"}),
                  "--qu needs --response, --touchstone or --plot"},
        ErrorCase{"AsBuiltWithoutDimensions", with(butterworth, {"--response", "--as-built"}),
                  "--as-built needs the dimensions (--ground and --diameter)"},
        ErrorCase{"SweepAlone", with(butterworth, {"--sweep=130:160"}),
                  "--sweep needs --touchstone, --plot or --em"},
        ErrorCase{"SweepDescending", with(butterworth, {"--plot=x.svg", "--sweep=160:130"}),
                  "--sweep=160:130: needs 0 < F1 < F2"},
        ErrorCase{"SweepOfOnePoint", with(butterworth, {"--plot=x.svg", "--sweep=130:160:1"}),
                  "--sweep=130:160:1: POINTS must be a whole number from 2 to 1000000"},
        ErrorCase{"EmptyFileName", with(butterworth, {"--touchstone="}),
                  "option '--touchstone' needs a file name"},
        ErrorCase{"SweepNotOfTheForm", with(butterworth, {"--plot=x.svg", "--sweep=130"}),
                  "--sweep=130: not of the form F1:F2[:POINTS]"},
        // What the full-wave check asks of the other options.
        ErrorCase{"EmWithoutDimensions", with(butterworth, {"--em=em"}),
                  "--em needs the dimensions (--ground and --diameter)"},
        ErrorCase{"EmOfOneRod",
                  {"-n", "1", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "--em=em"},
                  "--em needs 2 sections or more: a tap on each end rod"},
        ErrorCase{"EmCellsAlone", with(butterworth, {"--em-cells=8"}), "--em-cells needs --em"},
        ErrorCase{"EmTouchstoneAlone", with(butterworth, {"--em-touchstone=em.s2p"}),
                  "--em-touchstone needs --em"},
        ErrorCase{"EmCellsOdd", with(butterworth, {"--em=em", "--em-cells=9"}),
                  "--em-cells=9: must be an even number from 4 to 64, so that a mesh line runs on "
                  "the rod's axis"},
        ErrorCase{"EmCellsTooFew", with(butterworth, {"--em=em", "--em-cells=2"}),
                  "--em-cells=2: must be an even number from 4 to 64, so that a mesh line runs on "
                  "the rod's axis"},
        ErrorCase{"EmThreadsZero", with(butterworth, {"--em=em", "--em-threads=0"}),
                  "--em-threads=0: must be a whole number from 1 to 1024"},
        ErrorCase{"EmTuneAlone", with(butterworth, {"--em-tune"}), "--em-tune needs --em"},
        ErrorCase{"EmFullRunAlone", with(butterworth, {"--em-full-run"}),
                  "--em-full-run needs --em"},
        ErrorCase{"EmTuneRunsAlone", with(butterworth, {"--em-tune=3"}), "--em-tune needs --em"},
        ErrorCase{"EmTuneNoRuns", with(butterworth, {"--em=em", "--em-tune=0"}),
                  "--em-tune=0: must be a whole number from 1 to 20"},
        ErrorCase{"EmTuneTooManyRuns", with(butterworth, {"--em=em", "--em-tune=21"}),
                  "--em-tune=21: must be a whole number from 1 to 20"},
        ErrorCase{"EmSweepTooFine",
                  {"-n", "3", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "--em=em",
                   "--sweep=1000:1000.0000000000001:3"},
                  "--sweep: its points are too close together to tell apart"},
        ErrorCase{"EmTouchstoneIsThePlot",
                  {"-n", "3", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "--em=em",
                   "--plot=x", "--em-touchstone=./x"},
                  "--em-touchstone=./x: the same file as --plot"},
        ErrorCase{"EmptyEmFolder", with(butterworth, {"--em="}), "option '--em' needs a file name"},
        // The rods.
        ErrorCase{"UnknownTopology", with(butterworth, {"--topology=radial"}),
                  "--topology=radial: the topology is interdigital or combline"},
        ErrorCase{"ThetaAboveItsRange", with(butterworth, {"--topology=combline", "--theta=80.5"}),
                  "--theta=80.5: the rods' electrical length must be 10 to 80 degrees"},
        ErrorCase{"ThetaBelowItsRange", with(butterworth, {"--topology=combline", "--theta=9.99"}),
                  "--theta=9.99: the rods' electrical length must be 10 to 80 degrees"},
        ErrorCase{"ThetaNotANumber", with(butterworth, {"--topology=combline", "--theta=45deg"}),
                  "--theta=45deg: not a number"},
        ErrorCase{"ThetaAlone", with(butterworth, {"--theta=30"}),
                  "--theta needs --topology=combline"},
        ErrorCase{"ThetaOfInterdigitalRods",
                  with(butterworth, {"--theta=30", "--topology=interdigital"}),
                  "--theta needs --topology=combline"},
        // What the housing asks of the other options.
        ErrorCase{"EndWallWithinTheRod", with(dimensioned, {"--end-wall=0.125"}),
                  "--end-wall=0.125: must be above half the rod diameter"},
        ErrorCase{"EndWallWithinTheRodInMm",
                  with(butterworth, {"-g", "25.4", "-d", "6.35", "--units=mm", "--end-wall=3"}),
                  "--end-wall=3: must be above half the rod diameter"},
        ErrorCase{"EndWallNegative", with(dimensioned, {"--end-wall=-1"}),
                  "--end-wall=-1: must be above 0"},
        ErrorCase{"OpenGapZero", with(dimensioned, {"--open-gap=0"}),
                  "--open-gap=0: must be above 0"},
        ErrorCase{"UnitsUnknown", with(dimensioned, {"--units=cm"}),
                  "--units=cm: the unit is in or mm"},
        ErrorCase{"TapUnknown", with(dimensioned, {"--tap=middle"}),
                  "--tap=middle: the tap is prototype or report"},
        ErrorCase{"DrawingWithoutDimensions", with(butterworth, {"--drawing=x.svg"}),
                  "--drawing needs the dimensions (--ground and --diameter)"},
        ErrorCase{"OpenGapWithoutDimensions", with(butterworth, {"--open-gap=1"}),
                  "--open-gap needs the dimensions (--ground and --diameter)"},
        ErrorCase{"HousingOfNoRod",
                  {"-n", "0", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "--dxf=x.dxf"},
                  "--sections=0: must be 1 to 29 with --ground and --diameter"},
        ErrorCase{"EmptyDrawingName", with(dimensioned, {"--drawing="}),
                  "option '--drawing' needs a file name"},
        ErrorCase{"DrawingIsThePlot", with(dimensioned, {"--plot=x.svg", "--drawing=x.svg"}),
                  "--drawing=x.svg: the same file as --plot"},
        ErrorCase{"DxfIsTheDrawing", with(dimensioned, {"--drawing=-", "--dxf=-"}),
                  "--dxf=-: the same standard output as --drawing"},
        ErrorCase{"GroundBeyondItsRangeInMm",
                  with(butterworth, {"-g", "30000", "-d", "6", "--units=mm"}),
                  "--ground=30000: must be above 0 and at most 25400 mm"},
        ErrorCase{"DiameterBeyondTheGroundInMm",
                  with(butterworth, {"-g", "25.4", "-d", "30", "--units=mm"}),
                  "--diameter=30: must be below --ground (25.4 mm), so that the rod fits between "
                  "the planes"},
        ErrorCase{"DiscOfInterdigitalRods", with(dimensioned, {"--disc=.5"}),
                  "--disc needs --topology=combline"},
        ErrorCase{"LeastGapOfInterdigitalRods", with(dimensioned, {"--min-gap=.01"}),
                  "--min-gap needs --topology=combline"},
        ErrorCase{"OpenGapOfComblineRods",
                  with(dimensioned, {"--topology=combline", "--open-gap=.5"}),
                  "--open-gap is for interdigital rods: a combline rod's gap is its disc's"},
        ErrorCase{"DiscSmallerThanTheRod", with(dimensioned, {"--topology=combline", "--disc=.2"}),
                  "--disc=.2: must be from T to (B + T) / 2"},
        ErrorCase{"DiscBeyondHalfWayToThePlanes",
                  with(dimensioned, {"--topology=combline", "--disc=.63"}),
                  "--disc=.63: must be from T to (B + T) / 2"},
        ErrorCase{"ReportTapOfComblineRods",
                  with(dimensioned, {"--topology=combline", "--tap=report"}),
                  "--tap=report needs interdigital rods: the report's tapping point is theirs"},
        ErrorCase{"GroundInMmNotANumber",
                  with(butterworth, {"-g", "&H10", "-d", "6.35", "--units=mm"}),
                  "--ground=&H10: not a number"},
        // The tolerance trials' options.
        ErrorCase{"ToleranceWithoutDimensions", with(butterworth, {"--tolerance=length=.01"}),
                  "--tolerance needs the dimensions (--ground and --diameter)"},
        ErrorCase{"ToleranceOfNoDimension", with(butterworth, {"--tolerance=width=.01"}),
                  "--tolerance=width=.01: not one of spacing=X, diameter=X, length=X, tap=X"},
        ErrorCase{"ToleranceWithoutValue", with(butterworth, {"--tolerance=tap"}),
                  "--tolerance=tap: not one of spacing=X, diameter=X, length=X, tap=X"},
        ErrorCase{"NegativeTolerance", with(butterworth, {"--tolerance=tap=-.01"}),
                  "--tolerance=tap=-.01: must be 0 or more"},
        ErrorCase{"ToleranceNotANumber", with(butterworth, {"--tolerance=tap=x"}),
                  "--tolerance=tap=x: not a number"},
        ErrorCase{"ToleranceGivenTwice",
                  with(butterworth, {"--tolerance=tap=.01", "--tolerance=tap=.02"}),
                  "--tolerance=tap=.02: tap given twice"},
        ErrorCase{"TrialsAlone", with(butterworth, {"--trials=10"}), "--trials needs --tolerance"},
        ErrorCase{"SpecAlone", with(butterworth, {"--spec-return-loss=20"}),
                  "--spec-return-loss needs --tolerance"},
        ErrorCase{"NoTrials", with(butterworth, {"--trials=0"}),
                  "--trials=0: must be a whole number from 1 to 1000000"},
        ErrorCase{"TooManyTrials", with(butterworth, {"--trials=1000001"}),
                  "--trials=1000001: must be a whole number from 1 to 1000000"},
        ErrorCase{"FractionalThreads", with(butterworth, {"--threads=2.5"}),
                  "--threads=2.5: must be a whole number from 1 to 1024"},
        ErrorCase{"SeedBeyondItsRange", with(butterworth, {"--seed=9223372036854775808"}),
                  "--seed=9223372036854775808: must be a whole number from 0 to "
                  "9223372036854775807"},
        ErrorCase{"SpecNotAbove0", with(butterworth, {"--spec-return-loss=0"}),
                  "--spec-return-loss=0: must be above 0"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A run that must succeed, with the file that holds its complete output. A change of wording,
// spacing or rounding in the program means a change of that file too.
struct ResultCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected; // a file of tests/cli
};

// Serves the same purpose as the one for ErrorCase: the name stands for the case in GoogleTest's
// messages.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class Results : public ::testing::TestWithParam<ResultCase> {};

TEST_P(Results, AreTheExpectedBytes)
{
    ProcessRun run = zobran(GetParam().arguments);
    EXPECT_EQ(run.status, 0);
    // A warning about a design is part of the results, so even the cases with warnings must leave
    // the error output empty.
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, read_expected(GetParam().expected));
    // The same bytes on every run.
    EXPECT_EQ(zobran(GetParam().arguments).output, run.output);
}

// The band cases lie on both sides of the warning's limit. The centre is the geometric mean of the
// edges: 140 to 180 has its centre at 158.7 and a width of 40, a ratio of 0.252, while 100 to
// 121.9 has its centre at 110.4 and a ratio of 0.198, just under a fifth. Most designs come as
// text and as JSON, so that both writers are held to the same design.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Results,
    ::testing::Values(
        ResultCase{"ButterworthText", with(butterworth, {"-g", "1", "-d", ".25"}),
                   "butterworth_3.txt"},
        ResultCase{"ButterworthJson", with(butterworth, {"-g", "1", "-d", ".25", "-f", "json"}),
                   "butterworth_3.json"},
        ResultCase{"BothWarningsText", with(butterworth, {"--ground=1", "--diameter=.5"}),
                   "butterworth_3_warnings.txt"},
        ResultCase{"BothWarningsJson",
                   with(butterworth, {"--ground=1", "--diameter=.5", "--format=json"}),
                   "butterworth_3_warnings.json"},
        ResultCase{"ElectricalOnlyText",
                   {"-r", ".1", "-n", "5", "-l", "140", "-u", "150"},
                   "chebyshev_5_electrical.txt"},
        ResultCase{"OneSectionJson",
                   {"-r", "1", "-n", "1", "-l", "1000", "-u", "1100", "-g", ".5", "-d", ".1", "-f",
                    "json"},
                   "one_section.json"},
        ResultCase{"NoSectionsText", {"-n", "0", "-l", "140", "-u", "150"}, "no_sections.txt"},
        // A band of a quarter of its centre: a warning after the element table.
        ResultCase{
            "WideBandText", {"-r", ".5", "-n", "4", "-l", "140", "-u", "180"}, "wide_band.txt"},
        ResultCase{"WideBandJson",
                   {"-r", ".5", "-n", "4", "-l", "140", "-u", "180", "-f", "json"},
                   "wide_band.json"},
        // Just inside a fifth: no warning.
        ResultCase{"BandOfAFifthJson",
                   {"-n", "2", "-l", "100", "-u", "121.9", "-f", "json"},
                   "band_of_a_fifth.json"},
        ResultCase{"NoSectionsJson",
                   {"-n", "0", "-l", "140", "-u", "150", "-f", "json"},
                   "no_sections.json"},
        ResultCase{"ComblineText", with(chebyshev_5, {"--topology=combline", "--theta=45"}),
                   "combline_5.txt"},
        ResultCase{"ComblineJson",
                   with(chebyshev_5, {"--topology=combline", "--theta=45", "--format=json"}),
                   "combline_5.json"}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// The design the dialogue's example takes, read back by a JSON parser: the
// keys in their order and the singles the design stores.
TEST(CommandLine, JsonCarriesTheStoredSingles)
{
    ProcessRun run = zobran(with(butterworth, {"-g", "1", "-d", ".25", "-f", "json"}));
    Json results = Json::parse(run.output);
    // The vectors compare order as well as content, so moving a key fails here just as adding or
    // removing one does.
    EXPECT_EQ(keys_of(results),
              (std::vector<std::string>{"program", "version", "format_version", "inputs",
                                        "prototype", "couplings", "layout", "housing"}));
    EXPECT_EQ(results["program"], "zobran");
    EXPECT_EQ(results["format_version"], 1);
    EXPECT_EQ(keys_of(results["inputs"]),
              (std::vector<std::string>{"ripple_db", "sections", "f_lower_mhz", "f_upper_mhz",
                                        "ground_spacing_in", "rod_diameter_in", "topology",
                                        "theta_deg", "units"}));
    EXPECT_EQ(results["inputs"]["topology"], "interdigital");
    EXPECT_TRUE(results["inputs"]["theta_deg"].is_null());
    EXPECT_EQ(results["inputs"]["sections"].get<int>(), 3);
    const Json& g = results["prototype"]["g"];
    // Three sections have five values, g(0) to g(4), the source and the load included. The
    // assertion ends the test before g[3] is read from a shorter array. That value is then
    // compared by its bits: 0x3F7FFFFE is 1 - 2^-23, a difference that a comparison with a
    // tolerance would let pass.
    ASSERT_EQ(g.size(), 5u);
    // g(3) is one unit in the last place below 1, since pi is a single.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g[3].get<float>()), 0x3F7FFFFEu);
    const Json& couplings = results["couplings"];
    // The centre is the square root of 140 * 150, and the fraction below is 10 / 144.91377. Both
    // are compared without a tolerance, so the JSON has to carry enough digits for a single to be
    // read back unchanged.
    EXPECT_EQ(couplings["f_center_mhz"].get<float>(), 144.91377f);
    EXPECT_EQ(couplings["frac_bw"].get<float>(), 0.069006555f);
    ASSERT_EQ(couplings["rows"].size(), 5u);
    EXPECT_EQ(keys_of(couplings["rows"][1]),
              (std::vector<std::string>{"j", "g", "value", "kbw_f1_mhz", "kbw_f2_mhz"}));
    // The last row belongs to g(4). No further element follows it to couple to, so it has neither
    // a value nor bandwidths.
    EXPECT_EQ(keys_of(couplings["rows"][4]), (std::vector<std::string>{"j", "g"}));
    const Json& layout = results["layout"];
    EXPECT_EQ(keys_of(layout),
              (std::vector<std::string>{"topology", "b_over_t", "warnings", "pairs", "tap_fraction",
                                        "rod_length_in", "loading_capacitance_pf", "tap_height_in",
                                        "tap_fraction_input", "tap_fraction_output",
                                        "tap_height_input_in", "tap_height_output_in",
                                        "report_tap_ripple_db"}));
    EXPECT_EQ(layout["topology"], "interdigital");
    // The key is present but null for interdigital rods, so the set of keys doesn't depend on the
    // topology. Combline rods fill it and leave the report's tap null instead.
    EXPECT_TRUE(layout["loading_capacitance_pf"].is_null());
    EXPECT_EQ(layout["b_over_t"].get<float>(), 4.0f);
    EXPECT_TRUE(layout["warnings"].empty());
    const Json& pair = layout["pairs"][0];
    EXPECT_EQ(pair["pair"], Json::parse("[1, 2]"));
    // The fractional bandwidth over the square root of g(1) * g(2): with g values of 1 and 2 that
    // is 0.0690066 / 1.41421 = 0.048795.
    EXPECT_NEAR(pair["kbw"].get<float>(), 0.048795f, 5e-7f);
    EXPECT_NEAR(pair["c_over_b"].get<float>(), 1.10139f, 5e-6f);
    // The centre spacing less one rod diameter: with the planes 1 in apart C is 1.10139 in, and
    // 1.10139 - 0.25 = 0.85139. The tolerances here are half a unit of the last digit written.
    EXPECT_NEAR(pair["edge_spacing_in"].get<float>(), 0.8514f, 5e-5f);
    EXPECT_NEAR(layout["tap_fraction"].get<float>(), 0.1061005f, 5e-8f);
    // A quarter wave in air at 144.91377 MHz, and the tap that far up.
    EXPECT_DOUBLE_EQ(layout["rod_length_in"].get<double>(),
                     11802.852 / (4 * static_cast<double>(144.91377f)));
    // The fraction is a single that is widened before the multiplication, and the product is a
    // double. In numbers, 0.1061005 of a rod of 20.3619 in is about 2.1604 in. Multiplying in
    // single precision would miss the few units in the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(layout["tap_height_in"].get<double>(),
                     static_cast<double>(layout["tap_fraction"].get<float>()) *
                         layout["rod_length_in"].get<double>());
}

// The 0.1 dB five-section design as combline rods of 45 degrees: closer
// spacings than the interdigital rods' for the same couplings, rods an
// eighth of a wave long, the capacitance that resonates them, and the
// prototype's taps in place of the report's one.
TEST(CommandLine, ComblineRodsOfTheFiveSectionDesign)
{
    // The same design with the default rods serves as the reference for the spacings and couplings
    // compared below.
    Json interdigital = Json::parse(zobran(with(chebyshev_5, {"-f", "json"})).output);
    ProcessRun run = zobran(with(chebyshev_5, {"--topology=combline", "-f", "json"}));
    // Checked before parsing, as a refused design leaves the standard output empty and there would
    // be no JSON to read.
    ASSERT_EQ(run.status, 0) << run.errors;
    Json combline = Json::parse(run.output);
    EXPECT_EQ(combline["inputs"]["topology"], "combline");
    EXPECT_EQ(combline["inputs"]["theta_deg"].get<double>(), 45);
    const Json& layout = combline["layout"];
    EXPECT_EQ(layout["topology"], "combline");
    const Json& pairs = layout["pairs"];
    ASSERT_EQ(pairs.size(), 4u);
    // The interdigital centre spacings in inches. The design is symmetrical, so the outer pairs
    // agree and so do the inner ones. The loop first confirms these numbers and then asks that
    // each combline spacing is more than 0.1 in smaller.
    const double today[] = {1.0631, 1.1496, 1.1496, 1.0631};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& spaced = interdigital["layout"]["pairs"][i];
        EXPECT_NEAR(spaced["centre_spacing_in"].get<double>(), today[i], 5e-5);
        EXPECT_LT(pairs[i]["centre_spacing_in"].get<double>(), today[i] - 0.1) << i;
        // Compared exactly: the couplings come from the prototype and the band, which the choice
        // of rods doesn't touch.
        EXPECT_EQ(pairs[i]["kbw"], spaced["kbw"]);
        EXPECT_DOUBLE_EQ(pairs[i]["edge_spacing_in"].get<double>(),
                         pairs[i]["centre_spacing_in"].get<double>() - 0.25);
    }
    // Read as the stored single and then widened, so that the formulas below start from the same
    // value as the program and can be held to tight tolerances.
    const double f0 = combline["couplings"]["f_center_mhz"].get<float>();
    // The impedance of a round rod midway between two planes, 138 * log10(4B / (pi * T)), with B =
    // 1 in and T = 0.25 in: 138 * log10(5.093) is about 97.56 ohms.
    const double z0 = 138 * std::log10(4 / (M_PI * 0.25));
    EXPECT_NEAR(layout["loading_capacitance_pf"].get<double>(),
                1 / std::tan(M_PI / 4) / (2 * M_PI * f0 * 1e6 * z0) * 1e12, 1e-12);
    // The formula above checks the relation, this line the number itself: 1 / (2 * pi *
    // 144.91377e6 * 97.56) is 11.2572 pF, as the tangent of 45 degrees is 1.
    EXPECT_NEAR(layout["loading_capacitance_pf"].get<double>(), 11.2572, 5e-5);
    // 45 of the 360 degrees of a wave are an eighth of it, which gives 10.18 in, half the length
    // of the interdigital rod.
    EXPECT_DOUBLE_EQ(layout["rod_length_in"].get<double>(), 11802.852 / f0 / 8);
    EXPECT_TRUE(layout["tap_fraction"].is_null());
    EXPECT_TRUE(layout["tap_height_in"].is_null());
    EXPECT_NEAR(layout["tap_fraction_input"].get<double>(), 0.1798, 5e-5);
    EXPECT_DOUBLE_EQ(layout["tap_height_input_in"].get<double>(),
                     layout["tap_fraction_input"].get<double>() *
                         layout["rod_length_in"].get<double>());
}

// Interdigital rods are the default: naming them changes no byte.
TEST(CommandLine, InterdigitalRodsAreTheDefault)
{
    for (const char* format : {"text", "json"}) {
        // The response, the as-built summary and the tuning table are switched on so that the
        // comparison reaches those parts of the output too. Here --format is given with its value
        // as a separate word, where other tests join the two with "=".
        const std::vector<std::string> design =
            with(chebyshev_5, {"--response", "--as-built", "--tuning", "--format", format});
        ProcessRun named = zobran(with(design, {"--topology=interdigital"}));
        EXPECT_EQ(named.status, 0);
        EXPECT_EQ(named.output, zobran(design).output) << format;
    }
}

// Combline rods in double keep the accuracy conditions: the same warnings
// in text, the combline spacings' C/B in JSON.
TEST(CommandLine, ComblineSpacingsKeepTheAccuracyConditions)
{
    // Rods of .4 in between planes 1 in apart break both conditions: T/B is above .25, and C/B
    // would have to be above 3 * .4 = 1.2.
    const std::vector<std::string> thick =
        with(butterworth, {"-g", "1", "-d", ".4", "--topology=combline", "--theta=30"});
    ProcessRun text = zobran(thick);
    ASSERT_EQ(text.status, 0) << text.errors;
    // The block is matched as one string, so the order of the warnings, the blanks around the
    // numbers and the combline heading right after them are fixed together.
    EXPECT_NE(text.output.find("\n\nCondition for accuracy, T/B < .25 is not valid, ( T/B=  .4  )\n"
                               "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet\n"
                               "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet\n"
                               "\nCombline rods, theta0 = 30 degrees at the centre frequency\n"),
              std::string::npos)
        << text.output;
    Json results = Json::parse(zobran(with(thick, {"-f", "json"})).output);
    const Json& warnings = results["layout"]["warnings"];
    // One warning for T/B and one for each of the two pairs of three rods, in that order. Index 1
    // is therefore pair 1, 2, the first entry of the layout's pairs, and has to repeat its C/B.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[1]["c_over_b"], results["layout"]["pairs"][0]["c_over_b"]);
    EXPECT_LT(warnings[1]["c_over_b"].get<double>(), 1.2);
}

// Rods that would touch are refused with the change that parts them;
// nothing reaches the standard output.
TEST(CommandLine, ComblineRodsThatWouldTouchAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An octave of bandwidth asks for strong couplings, and strong couplings put the rods close
    // together. The first three cases add the diameter and the angle that bring them to touching.
    const std::vector<std::string> wide = {"-n", "3", "-l", "100", "-u", "200", "-g", "1"};
    // The advice depends on what would help: thinner rods at 30 degrees, a shorter --theta for the
    // .3 in rod at 70, both for the .5 in rod at 80. The last case has a single rod and so no
    // pair; it is refused for its tap. Its Qe is g(1) over the fractional bandwidth, 2 / 0.992 =
    // 2.02, and even the open end comes no lower than 2.56.
    const Case cases[] = {
        {with(wide, {"-d", ".5", "--topology=combline", "--theta=30"}),
         "the combline rods of pair 1, 2 would touch: C = 0.4223 in is not above T = 0.5 in; "
         "thinner rods (--diameter) or a wider plane spacing (--ground) would part them"},
        {with(wide, {"-d", ".3", "--topology=combline", "--theta=70"}),
         "the combline rods of pair 1, 2 would touch: C = 0.1110 in is not above T = 0.3 in; a "
         "shorter --theta would part them"},
        {with(wide, {"-d", ".5", "--topology=combline", "--theta=80"}),
         "the combline rods of pair 1, 2 would touch: C = 0.0670 in is not above T = 0.5 in; a "
         "shorter --theta with thinner rods (--diameter) or a wider plane spacing (--ground) "
         "would part them"},
        {{"-n", "1", "-l", "100", "-u", "260", "-g", "1", "-d", ".5", "--topology=combline",
          "--theta=20", "--response", "--as-built"},
         "--as-built: no tap of rod 1 reaches the prototype's Qe 2.02; its open end gives 2.56"},
    };
    for (const Case& c : cases) {
        // The format shapes the results alone. An error is the same plain line for both, with no
        // JSON on either stream.
        for (const char* format : {"text", "json"}) {
            ProcessRun run = zobran(with(c.arguments, {"--format", format}));
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors,
                      "zobran: " + c.error + "\nTry 'zobran --help' for more information.\n");
        }
    }
}

TEST(CommandLine, JsonNamesEachFailedCondition)
{
    // T/B is .5 and C/B 1.2639, which is not above 3 * .5 = 1.5, so both conditions fail. With the
    // .25 in rod the same band passes, as 1.1014 is above .75.
    ProcessRun run = zobran(with(butterworth, {"-g", "1", "-d", ".5", "-f", "json"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // A copy, not a reference: the parsed document is a temporary that is gone at the end of this
    // statement, and a reference into it would dangle.
    Json warnings = Json::parse(run.output)["layout"]["warnings"];
    // No tolerance is applied, so the program has to write C/B with digits that read back as
    // 1.2639253, not with the longer expansion of the single widened to a double.
    EXPECT_EQ(warnings, Json::parse(R"([
        {"condition": "t_over_b", "t_over_b": 0.5},
        {"condition": "c_over_b", "pair": [1, 2], "c_over_b": 1.2639253},
        {"condition": "c_over_b", "pair": [2, 3], "c_over_b": 1.2639253}])"));
}

// With a terminal on both streams a design from options is still plain
// text: no screen control, no raw mode, nothing waits for a key.
TEST(CommandLine, DesignOnATerminalIsPlainText)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The settings are taken before the program starts, so that they can be compared with those it
    // leaves behind.
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    pid_t pid = fork();
    // The child leaves by _exit and not by exit: it is a copy of the test process, and exit would
    // flush the buffered output and run the exit handlers that belong to the parent.
    if (pid == 0) {
        close(master);
        // Starts a new session with the terminal as its controlling one and makes it the standard
        // input, output and error, so the program finds a terminal on each. The statuses 126 and
        // 127 tell a failed set-up from a failed start, and either one fails the check for status
        // 0.
        if (login_tty(slave) != 0) _exit(126);
        // The same design as the ButterworthText case, whose expected file is used again below.
        // The list of a variadic call has to end in a null character pointer, hence the cast.
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, "-n", "3", "-l", "140", "-u", "150", "-g", "1", "-d",
              ".25", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The test holds the terminal open to read its settings afterwards, so
    // the program's end is seen by waiting, not by the terminal's hangup.
    std::string shown;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    int status = 0;
    bool ended = false;
    // At most 500 passes of up to 20 ms each, about 10 seconds. Passes that find data return
    // sooner but count the same.
    for (int waited = 0; waited < 10000; waited += 20) {
        // Data is taken before the program's end is looked at. Reading as it runs also keeps the
        // terminal's buffer from filling up, which would block the program in its write.
        if (poll(&p, 1, 20) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(n));
        } else if (ended) {
            break;
        } else {
            // WNOHANG returns at once with 0 while the program runs, so the loop goes on reading
            // instead of blocking here.
            ended = waitpid(pid, &status, WNOHANG) == pid;
        }
    }
    // A child can be collected once. If the loop already has its status, a second wait would fail,
    // so this is for a loop that stopped before it saw the end.
    if (!ended) waitpid(pid, &status, 0);
    termios after{};
    // Read through the slave side, which has to happen before the two descriptors are closed.
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    close(master);
    close(slave);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a program
    // ended by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Terminal control sequences start with the escape character, so its absence shows that no
    // cursor movement, colour or clearing was sent.
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    // The terminal turns each LF into CR LF.
    std::string expected;
    // The expected file has bare line feeds. Putting a carriage return before each one gives the
    // bytes as they arrive on the master side.
    for (char c : read_expected("butterworth_3.txt")) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(shown, expected);
    // The local flags hold line editing, echo and the signal keys, which raw mode switches off.
    // Equal flags show that the terminal was left as it was found.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

} // namespace
