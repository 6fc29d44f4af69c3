// Whole runs of the program with redirected input and output, compared byte
// for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"

namespace {

// What one run left behind: its standard output and its exit status. Standard error is not
// redirected, so it does not appear here.
struct Transcript {
    std::string output;
    int status = -1;
};

// The input goes in through a file, so a long script cannot block the run.
Transcript run_program(const std::string& input)
{
    char path[] = "/tmp/zobran-input-XXXXXX";
    // mkstemp writes the chosen name over the X characters, which is why path is an array and not
    // a pointer to a literal.
    int in = mkstemp(path);
    EXPECT_GE(in, 0);
    EXPECT_EQ(write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // The child shares this descriptor's file offset, which the write left at the end; without the
    // rewind the program would see an empty input.
    lseek(in, 0, SEEK_SET);
    // The file lives on through the open descriptor, so nothing is left in /tmp even when a test
    // fails.
    unlink(path);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    close(in);
    // While this process holds a write end open, the read loop below cannot see the end of the
    // output.
    close(out[1]);
    Transcript run;
    std::array<char, 65536> buffer{};
    // The output is read to its end before the wait, because a program that fills the pipe would
    // block and not exit.
    for (ssize_t n = 0; (n = read(out[0], buffer.data(), buffer.size())) > 0;)
        run.output.append(buffer.data(), static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by a signal becomes 128 plus its number, so SIGKILL, signal 9, gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Redirected output breaks lines with a carriage return and a line feed, so the expected texts
// spell out both.
const std::string title = "                 Narrow - Band Coupled Resonator Filter\r\n\r\n";

// Holds the title once itself; the first design screen after it brings the title again.
const std::string introduction =
    title + " Calculate dimensions for combline / Interdigital filters of up to 30 sections\r\n"
            "\r\n"
            " Values required are:    dB ripple\r\n"
            "                         Lower and Upper bandedges\r\n"
            "                         Number of sections\r\n"
            "\r\n"
            " A tabulation of normalized element values, normalized bandwidths and\r\n"
            " frequency scaled bandwidths\r\n"
            "\r\n"
            " The user then enters the physical parameters\r\n"
            " Values required are:     Ground Plane Spacing\r\n"
            "                          Diameter of rod\r\n"
            "\r\n"
            " A printout of edge to edge and center line spacings is given\r\n"
            "\r\n"
            "\r\n"
            " References: M Varnok, A Simple Design Procedure for Small Percentage\r\n"
            "             Round Rod Interdigital Filters. IEEE-MTT Sept. 1965\r\n"
            "\r\n"
            "\r\n"
            " Press < Enter > to continue\r\n";

// Stops before the location, so it is compared with output that without_location() has cut at the
// same place.
const std::string end_of_input = "Input past end of file in module ZOBRAN   at address ";

// The design-input screen of the program for the given answers, ending with
// the line break after the upper edge.
std::string design_inputs(const std::string& ripple, const std::string& sections,
                          const std::string& lower, const std::string& lower_shown,
                          const std::string& upper)
{
    // The lower edge appears twice, first as typed and then as the program formats it into the
    // next prompt: "140" comes back as "  140.0". That is why callers pass both forms.
    return title + "\r\n" + ripple_prompt + ripple + "\r\n\r\n" + sections_prompt + sections +
           "\r\n\r\n" + lower_prompt + lower + "\r\n\r\n" + upper_line + lower_shown +
           " MHz.): " + upper + "\r\n";
}

// The element-value screen with the given rows, up to the pause prompt.
std::string element_table(const std::vector<std::string>& rows)
{
    std::string screen =
        title + " Normalized Lowpass Element Values:   ( K - Bandwidths are in MHz.)\r\n\r\n" +
        " j    G(j)         K(j,j+1)           kBW(F1)          kBW(F2)\r\n\r\n";
    for (const std::string& row : rows)
        screen += row + "\r\n";
    // The pause prompt ends without a line break, so a caller adds the echoed answer and its
    // break, or just the break for an empty answer.
    return screen + "\r\n\r\n" + pause_prompt;
}

// Three-section Butterworth, 140 to 150 MHz.
const std::vector<std::string> butterworth_rows = {
    " 0   1.0000        1.0000             139.9138         149.9138       ",
    " 1   1.0000        0.70711            141.3782         148.4493       ",
    " 2   2.0000        0.70711            141.3782         148.4493       ",
    " 3   1.0000        1.0000             139.9138         149.9138       ",
    " 4   1.0000        ",
};

// The physical-input screen for the given answers, ending with the line
// break after the rod diameter.
std::string physical_inputs(const std::string& ground, const std::string& ground_shown,
                            const std::string& rod)
{
    // The ground plane spacing is likewise given as typed and as shown, "1" and "1.00". The
    // accepted rod diameter is echoed behind the closing bracket of its prompt.
    return title + ground_prompt + ground + "\r\n\r\n" + rod_line + ground_shown + " ): " + rod +
           "\r\n";
}

// The spacing report with the given rows, up to the closing prompt.
std::string spacing_report(const std::vector<std::string>& rows, const std::string& sections,
                           const std::string& tap)
{
    std::string screen = title + report_columns + "\r\n\r\n";
    // In the three-section report the last column is the one before it less the rod diameter:
    // 1.1014 - .25 = 0.8514.
    for (const std::string& row : rows)
        screen += row + "\r\n";
    // Numbers are printed with a blank on both sides, so callers pass " 3 " and " .1061005 " with
    // those blanks included.
    return screen + "\r\nTapping point on rods 1 and " + sections + " is " + tap +
           " * length\r\n\r\n\r\n" + closing_prompt;
}

// The three-section Butterworth design with quarter-inch rods between
// planes an inch apart.
const std::string butterworth_report =
    physical_inputs("1", "1.00", ".25") +
    spacing_report({"  1, 2         0.0488            1.1014            0.8514           ",
                    "  2, 3         0.0488            1.1014            0.8514           "},
                   " 3 ", " .1061005 ");

// Everything up to the location, which names a place in the program's code.
std::string without_location(const std::string& output)
{
    // The last occurrence is taken, and 12 is the length of the marker, which stays in the result.
    // Output without the marker is returned whole, so that a run without a fault shows up in full
    // in the failed comparison.
    std::size_t at = output.rfind(" at address ");
    return at == std::string::npos ? output : output.substr(0, at + 12);
}

TEST(PipeRun, WithNoInputTheIntroductionIsAllThereIs)
{
    // Input that ends at the introduction gives status 1 but no message, unlike input that ends at
    // a later prompt.
    Transcript run = run_program("");
    EXPECT_EQ(run.output, introduction);
    EXPECT_EQ(run.status, 1);
}

TEST(PipeRun, TheStartUpKeyIsConsumedAndTheEndOfInputReported)
{
    Transcript run = run_program("x");
    // The x appears nowhere in the expected output: it answers the introduction and is not echoed.
    // The ripple prompt is then the first to find the input at its end.
    EXPECT_EQ(without_location(run.output),
              introduction + title + "\r\n" + ripple_prompt + "\r\n" + end_of_input);
    // The location depends on the program's code, so just the number of characters after the
    // marker is checked, 9 + 2 = 11.
    EXPECT_EQ(run.output.size(), without_location(run.output).size() + 9 + 2);
    EXPECT_EQ(run.status, 1);
}

TEST(PipeRun, AScriptedDesignRunsTheDialogueToItsEnd)
{
    // The first line break leaves the introduction. Then come ripple, sections and the two band
    // edges, an empty line for the pause prompt, ground plane spacing and rod diameter, and y at
    // the closing prompt.
    Transcript run = run_program("\n0\n3\n140\n150\n\n1\n.25\ny\n");
    // The table follows from the edges: the centre is the square root of 140 * 150, 144.9138, and
    // the width is 10. A K of 1 reaches 5 to either side, 139.9138 and 149.9138; a K of 0.70711
    // reaches 3.5355, 141.3782 and 148.4493.
    EXPECT_EQ(run.output, introduction + design_inputs("0", "3", "140", "  140.0", "150") +
                              element_table(butterworth_rows) + "\r\n" + butterworth_report +
                              "y\r\n");
    EXPECT_EQ(run.status, 0);
}

TEST(PipeRun, NStartsANewDesignWithoutTheIntroduction)
{
    // The x is taken as a single key, so the 0 right behind it is already the ripple. Lines may
    // end with or without a carriage return. The answer " n " counts as N despite its blanks, but
    // "N" with a tab does not: the run ends there with status 0.
    Transcript run = run_program("x0\r\n3\r\n140\r\n150\r\nab\r\n1\r\n.25\r\n n \r\n.5\n2\n100000\n"
                                 "100010\n\n1\n.25\nN\t\n");
    std::string first = design_inputs("0", "3", "140", "  140.0", "150") +
                        element_table(butterworth_rows) + "ab\r\n" + butterworth_report + " n \r\n";
    // Band edges beyond "#####.####" are shown by the overflow rule.
    std::string second =
        design_inputs(".5", "2", "100000", "%100000.0", "100010") +
        element_table({
            " 0   1.0000        0.5134           %100002.4297       %100007.5703       ",
            " 1   1.4029        0.72310          %100001.3828       %100008.6172       ",
            " 2   0.7071        1.0185           99999.9063       %100010.0938       ",
            " 3   1.9841        ",
        }) +
        "\r\n" + physical_inputs("1", "1.00", ".25") +
        spacing_report({"  1, 2         0.0001            3.0705            2.8205           "},
                       " 2 ", " 4.759217E-03 ") +
        "N\t\r\n";
    // The second design follows the first with no introduction between them. In its table
    // 99999.9063 still fits five digits before the point, while the values from 100000 up carry
    // the percent sign.
    EXPECT_EQ(run.output, introduction + first + second);
    EXPECT_EQ(run.status, 0);
}

TEST(PipeRun, RefusedAnswersAreAskedForAgain)
{
    // Refused answers stand before the accepted one at each prompt. For the sections, 30, -1 and
    // 29.5 are out of range, 40000 overflows and abc is no number; 3 is then taken. A ripple of -0
    // passes as zero. The input runs out at the closing prompt, hence status 1.
    Transcript run = run_program(
        "x-1\n-0\n30\n-1\n29.5\n40000\nabc\n3\n1,2\n140\nx\n150\na,b\nab\n1/2\n1\n1,2\n.25\n");
    // Follows an answer that cannot be read as one number, such as "abc", "1,2" or "1/2".
    std::string redo = "\r\n\r\nRedo from start\r\n";
    std::string expected =
        introduction + title + "\r\n" + ripple_prompt +
        "-1\r\n\r\nRipple must be 0 dB or more\r\nRedo from start\r\n" + ripple_prompt +
        "-0\r\n\r\n" + sections_prompt +
        "30\r\n\r\nNumber of sections must be 0 to 29\r\nRedo from start\r\n" + sections_prompt +
        "-1\r\n\r\nNumber of sections must be 0 to 29\r\nRedo from start\r\n" + sections_prompt +
        "29.5\r\n\r\nNumber of sections must be 0 to 29\r\nRedo from start\r\n" + sections_prompt +
        "40000\r\n\r\nOverflow\r\nRedo from start\r\n" + sections_prompt + "abc" + redo +
        sections_prompt + "3\r\n\r\n" + lower_prompt + "1,2" + redo + lower_prompt + "140\r\n\r\n" +
        "Enter upper bandedge frequency ( >  140.0 MHz.): x" + redo + "150\r\n" +
        element_table(butterworth_rows) + "a,b" + redo + pause_prompt + "ab\r\n" + title +
        ground_prompt + "1/2" + redo + ground_prompt + "1\r\n\r\n" + rod_line + "1.00 ): 1,2" +
        redo + " ): .25\r\n" +
        butterworth_report.substr(physical_inputs("1", "1.00", ".25").size()) + "\r\n" +
        end_of_input;
    // What is repeated differs by prompt: most are shown again in full, the upper edge is asked
    // again with no prompt at all, and the rod diameter with just " ): ". The screen helpers know
    // no refused answers, so these screens are spelled out, and the report is cut out of
    // butterworth_report behind its physical inputs.
    EXPECT_EQ(without_location(run.output), expected);
    EXPECT_EQ(run.status, 1);
}

// Runs that end at a fault show the design inputs and the fault row.
struct FaultRun {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    const char* ripple;
    const char* sections;
    const char* lower;
    // The lower edge as the next prompt shows it; one too wide for its field gets a percent sign,
    // as -3E38 does.
    const char* lower_shown;
    const char* upper;
    // The fault text alone; the test adds the module and address part.
    const char* message;
};

// GoogleTest finds this function by its name and uses it in failure messages, which would
// otherwise show the struct as raw bytes.
void PrintTo(const FaultRun& f, std::ostream* os) { *os << f.name; }

// Carries no state of its own; it exists to give the test its FaultRun parameter.
class PipeFaultRun : public ::testing::TestWithParam<FaultRun> {};

TEST_P(PipeFaultRun, EndsWithTheMessageAfterTheDesignInputsAndStatusOne)
{
    const FaultRun& f = GetParam();
    // The answers are sent in the order of a full design. The fault comes before the pause prompt,
    // so the lines after the upper edge leave no echo in the output.
    Transcript run = run_program(std::string("\n") + f.ripple + "\n" + f.sections + "\n" + f.lower +
                                 "\n" + f.upper + "\n\ny\n");
    // No element table is expected: the fault row follows the echoed upper edge after one empty
    // line.
    EXPECT_EQ(without_location(run.output),
              introduction + design_inputs(f.ripple, f.sections, f.lower, f.lower_shown, f.upper) +
                  "\r\n" + f.message + " in module ZOBRAN   at address ");
    EXPECT_EQ(run.output.size(), without_location(run.output).size() + 9 + 2);
    EXPECT_EQ(run.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PipeFaultRun,
    ::testing::Values(FaultRun{"RippleAboveThreeDecibels", "3.5", "3", "140", "  140.0", "150",
                               "Illegal function call"},
                      FaultRun{"NoSectionsWithARipple", "0.5", "0", "140", "  140.0", "150",
                               "Division by zero"},
                      FaultRun{"BothBandEdgesZero", "0", "3", "0", "    0.0", "0", "Overflow"},
                      FaultRun{"OneNegativeBandEdge", "0", "3", "-3E38", "%-3000.0E+35", "3E38",
                               "Illegal function call"}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

TEST(PipeRun, FiveSectionChebyshevShowsItsElementValues)
{
    // With an odd number of sections the table is symmetrical: rows 1 and 5 share 1.1468, and
    // pairs 1, 2 and 4, 5 share the coupling 0.0550. Five sections give seven element rows, 0 to
    // 6, and four spacing rows.
    Transcript run = run_program("\n0.1\n5\n140\n150\n\n1\n.25\ny\n");
    EXPECT_EQ(
        run.output,
        introduction + design_inputs("0.1", "5", "140", "  140.0", "150") +
            element_table({
                " 0   1.0000        0.7686             141.0706         148.7569       ",
                " 1   1.1468        0.70293            141.3991         148.4284       ",
                " 2   1.3712        0.53564            142.2356         147.5920       ",
                " 3   1.9750        0.53564            142.2356         147.5920       ",
                " 4   1.3712        0.70293            141.3991         148.4284       ",
                " 5   1.1468        0.7686             141.0706         148.7569       ",
                " 6   1.0000        ",
            }) +
            "\r\n" + physical_inputs("1", "1.00", ".25") +
            spacing_report({"  1, 2         0.0550            1.0631            0.8131           ",
                            "  2, 3         0.0419            1.1496            0.8996           ",
                            "  3, 4         0.0419            1.1496            0.8996           ",
                            "  4, 5         0.0550            1.0631            0.8131           "},
                           " 5 ", " .1130089 ") +
            "y\r\n");
    EXPECT_EQ(run.status, 0);
}

TEST(PipeRun, NoSectionsShowRowZeroWithTheFirstEndValue)
{
    // Zero is an accepted number of sections when the ripple is 0; with a ripple of 0.5 it ends in
    // a division by zero. No pair of rods exists, so the report has no rows, yet the tapping point
    // is still printed.
    Transcript run = run_program("\n0\n0\n140\n150\n\n1\n.25\ny\n");
    EXPECT_EQ(run.output,
              introduction + design_inputs("0", "0", "140", "  140.0", "150") +
                  element_table({
                      " 0   1.0000        1.0000             139.9138         149.9138       ",
                      " 1   1.0000        ",
                  }) +
                  "\r\n" + physical_inputs("1", "1.00", ".25") +
                  spacing_report({}, " 0 ", " .1061005 ") + "y\r\n");
    EXPECT_EQ(run.status, 0);
}

TEST(PipeRun, TheAnswerTEntersOtherDimensions)
{
    // A rod of .5 between planes 1 apart gives T/B = .5, above the limit of .25, so the accuracy
    // notes replace the report. The answer t returns to the physical inputs and keeps the design,
    // so no ripple or band edges follow it in the script.
    Transcript run = run_program("\n0\n3\n140\n150\n\n1\n.5\nt\n1\n.25\ny\n");
    EXPECT_EQ(run.output,
              introduction + design_inputs("0", "3", "140", "  140.0", "150") +
                  element_table(butterworth_rows) + "\r\n" + physical_inputs("1", "1.00", ".5") +
                  "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .5  )\r\n"
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet\r\n"
                  "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet\r\n"
                  "\r\n" +
                  accuracy_advice + "\r\n" + accuracy_prompt + "t\r\n" + butterworth_report +
                  "y\r\n");
    EXPECT_EQ(run.status, 0);
}

std::string transcript_file(const std::string& name)
{
    // Binary mode leaves the carriage returns in the file as they are, which a byte for byte
    // comparison needs.
    std::ifstream file(std::string(ZOBRAN_TRANSCRIPTS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string and no error, so the caller has to check
    // for that.
    text << file.rdbuf();
    return text.str();
}

TEST(PipeRun, ASmallerSecondDesignFollowsTheLargestOne)
{
    // The design with 29 sections, the highest number accepted, fills the arrays first. Values it
    // leaves behind would show in the table or report of the three-section design that follows.
    Transcript run = run_program("\n0.1\n29\n140\n150\n\n1\n.25\nn\n0\n3\n140\n150\n\n1\n.25\ny\n");
    std::string largest = transcript_file("chebyshev_29_sections.txt");
    // Stops here when the transcript cannot be read, since the comparison below would then fail
    // with a misleading difference.
    ASSERT_FALSE(largest.empty());
    EXPECT_EQ(run.output,
              introduction + largest + design_inputs("0", "3", "140", "  140.0", "150") +
                  element_table(butterworth_rows) + "\r\n" + butterworth_report + "y\r\n");
    EXPECT_EQ(run.status, 0);
}

TEST(PipeRun, ARodDiameterOfZeroIsADivisionByZero)
{
    // The zero is accepted as an answer, so the fault row comes after the completed physical
    // inputs and not as a request to redo.
    Transcript run = run_program("\n0\n3\n140\n150\n\n1\n0\ny\n");
    EXPECT_EQ(without_location(run.output),
              introduction + design_inputs("0", "3", "140", "  140.0", "150") +
                  element_table(butterworth_rows) + "\r\n" + physical_inputs("1", "1.00", "0") +
                  "\r\nDivision by zero in module ZOBRAN   at address ");
    EXPECT_EQ(run.status, 1);
}

bool ends_with(const std::string& text, const std::string& end)
{
    // The size test has to come first: with a shorter text the unsigned subtraction would wrap
    // round to a huge position.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(PipeRun, PlanesWithoutSpacingFaultAfterTheRatioTextWithOneSection)
{
    // One section has no pair of rods, so the run gets as far as the ratio T/B. Its label is
    // already out when .25 / 0 faults, and the message starts on a row of its own.
    Transcript run = run_program("\n0\n1\n140\n150\n\n0\n.25\n\ny\n");
    EXPECT_TRUE(ends_with(without_location(run.output),
                          physical_inputs("0", "0.00", ".25") +
                              "Condition for accuracy, T/B < .25 is not valid, ( T/B= \r\n"
                              "Division by zero in module ZOBRAN   at address "))
        << run.output;
    EXPECT_EQ(run.status, 1);
}

TEST(PipeRun, APlaneSpacingBeyondItsTemplateIsShownByTheOverflowRule)
{
    Transcript run = run_program("\n0\n3\n140\n150\n\n10\n2.5\ny\n");
    // The title and the report columns directly after the inputs show that no accuracy note came
    // between: 2.5 / 10 is exactly .25 and still passes.
    EXPECT_NE(run.output.find(physical_inputs("10", "%10.00", "2.5") + title + report_columns),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 0);
}

} // namespace
