// The interactive program in a real pseudo-terminal, its screen read back
// through a terminal emulator.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/pty_run.h"
#include "tests/screen.h"

namespace {

// The wait shows no cursor, and a key other than Enter ends it too. That key is used up: the "q"
// does not turn up in the ripple line that follows.
TEST_F(Terminal, IntroductionStandsOnRowsOneToTwentyThreeAndWaitsForOneKey)
{
    ASSERT_TRUE(wait_for_row(run, 23, " Press < Enter > to continue")) << screen();
    EXPECT_EQ(row(1), "                 Narrow - Band Coupled Resonator Filter");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3),
              " Calculate dimensions for combline / Interdigital filters of up to 30 sections");
    EXPECT_EQ(row(5), " Values required are:    dB ripple");
    EXPECT_EQ(row(14), "                          Diameter of rod");
    EXPECT_EQ(row(20), "             Round Rod Interdigital Filters. IEEE-MTT Sept. 1965");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(cursor_row(run.screen), 24);
    EXPECT_EQ(cursor_column(run.screen), 1);
    EXPECT_FALSE(run.screen.cursor_visible);

    send(run, "q");
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt)) << screen();
    EXPECT_EQ(row(1), "                 Narrow - Band Coupled Resonator Filter");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(cursor_row(run.screen), 4);
    // Columns count from 1, so the cursor stands one past the length of the prompt.
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(ripple_prompt.size()) + 1);
    EXPECT_TRUE(run.screen.cursor_visible);
}

// Walks through a whole design, with one refused rod size on the way, and waits for each screen
// before it types the next answer.
TEST_F(Terminal, AWholeDesignEndsWithStatusZeroAndTheTerminalAsBefore)
{
    reach_lower_edge();
    send(run, "140\r");
    ASSERT_TRUE(wait_for_row(run, 10, upper_line + "  140.0 MHz.): ")) << screen();
    // The 15 is the length of "  140.0 MHz.): ", the lower edge as the next prompt repeats it.
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(upper_line.size() + 15) + 1);
    send(run, "150\r");
    ASSERT_TRUE(wait_for_row(run, 14, pause_prompt)) << screen();
    // The last two columns are the center of 144.9138 MHz less and plus half of K times the 10 MHz
    // bandwidth. For K = 0.70711 that is 3.5355 to each side, so 141.3782 and 148.4493.
    const char* table[] = {
        "                 Narrow - Band Coupled Resonator Filter",
        "",
        " Normalized Lowpass Element Values:   ( K - Bandwidths are in MHz.)",
        "",
        " j    G(j)         K(j,j+1)           kBW(F1)          kBW(F2)",
        "",
        " 0   1.0000        1.0000             139.9138         149.9138",
        " 1   1.0000        0.70711            141.3782         148.4493",
        " 2   2.0000        0.70711            141.3782         148.4493",
        " 3   1.0000        1.0000             139.9138         149.9138",
        " 4   1.0000",
        "",
        "",
    };
    for (int r = 1; r <= 13; ++r)
        EXPECT_EQ(row(r), table[r - 1]) << r;
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(pause_prompt.size()) + 1);
    // The pause takes a whole line and does not mind what it says.
    send(run, "ok\r");
    ASSERT_TRUE(wait_for_row(run, 3, ground_prompt)) << screen();
    EXPECT_EQ(row(1), table[0]);
    // Row 4 held a blank and row 5 the table's heading; the ground prompt now stands on row 3 of a
    // cleared screen.
    EXPECT_EQ(row(4), "");
    send(run, "1\r");
    ASSERT_TRUE(wait_for_row(run, 5, rod_line + "1.00 ): ")) << screen();
    // Half of the ground spacing of 1 makes T/B .5, above the limit of .25, so the warnings appear
    // instead of the report.
    send(run, ".5\r");
    ASSERT_TRUE(wait_for_row(run, 11, accuracy_prompt)) << screen();
    EXPECT_EQ(row(5), rod_line + "1.00 ): .5");
    EXPECT_EQ(row(6), "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .5  )");
    EXPECT_EQ(row(7), "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet");
    EXPECT_EQ(row(8), "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet");
    EXPECT_EQ(row(9), "");
    EXPECT_EQ(row(10), accuracy_advice);
    send(run, "t\r");
    // Row 6 held the first warning, so waiting for it to be empty as well makes sure the old
    // screen is gone.
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return row_text(s, 3) == shown_as(ground_prompt) && row_text(s, 6).empty();
    })) << screen();
    // Both answers are sent at once. A ratio of exactly .25 draws no warning.
    send(run, "1\r.25\r");
    ASSERT_TRUE(wait_for_row(run, 11, closing_prompt)) << screen();
    // The bandwidth is 0.069007 * 0.70711 = 0.0488. The edge spacing is the center spacing less
    // the rod diameter, 1.1014 - 0.25 = 0.8514.
    const char* report[] = {
        "                 Narrow - Band Coupled Resonator Filter",
        "",
        "  j,j+1      kBW(j,j+1)         C-L Spacing      E-E Spacing",
        "",
        "  1, 2         0.0488            1.1014            0.8514",
        "  2, 3         0.0488            1.1014            0.8514",
        "",
        "Tapping point on rods 1 and  3  is  .1061005  * length",
        "",
        "",
    };
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(row(r), report[r - 1]) << r;
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(closing_prompt.size()) + 1);
    send(run, "y\r");
    EXPECT_EQ(finish(run), 0);
    // The last screen stays standing.
    EXPECT_EQ(row(11), closing_prompt + "y");
    // Read after the program has ended, so a screen cleared on the way out would fail here.
    EXPECT_EQ(row(5), report[4]);
    EXPECT_EQ(row(8), report[7]);
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

// A refusal takes a blank row and one row for each message, and then the prompt comes again: from
// row 4 to row 7 with one message, from row 9 to row 13 with two.
TEST_F(Terminal, ARefusedLineLeavesItsLayoutAndThePromptAgain)
{
    pass_introduction();
    send(run, "abc\r");
    ASSERT_TRUE(wait_for_row(run, 7, ripple_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "abc");
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), "Redo from start");
    // An empty line is an accepted answer to the ripple prompt.
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 9, sections_prompt)) << screen();
    // Above 32767, the largest value of a 16-bit integer, so the number is refused for its size as
    // well.
    send(run, "40000\r");
    ASSERT_TRUE(wait_for_row(run, 13, sections_prompt)) << screen();
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(row(11), "Overflow");
    EXPECT_EQ(row(12), "Redo from start");
    EXPECT_EQ(cursor_row(run.screen), 13);
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(sections_prompt.size()) + 1);
}

struct Editing {
    const char* name;
    std::vector<std::string> keys; // each sent on its own, with a pause after it
    const char* shown;             // the lower edge as the next line echoes it
};

void PrintTo(const Editing& e, std::ostream* os) { *os << e.name; }

// WithParamInterface is used because Terminal is already a test fixture; TestWithParam would bring
// in a second Test base class.
class TerminalEditing : public Terminal, public ::testing::WithParamInterface<Editing> {};

TEST_P(TerminalEditing, KeysChangeTheAcceptedValue)
{
    reach_lower_edge();
    // The pauses keep a lone Esc apart from what follows it. Sent together, Esc and the next bytes
    // could be read as the start of a key sequence.
    for (const std::string& k : GetParam().keys)
        send_alone(run, k);
    send(run, "\r");
    // Waits for some text, not the expected one, so a wrong value shows up in the comparison below
    // and not as a wait that runs out.
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return !row_text(s, 10).empty(); }))
        << screen();
    // Row text comes without trailing blanks, so the prompt's last blank is left out here.
    EXPECT_EQ(row(10), upper_line + GetParam().shown + " MHz.):") << screen();
}

// The sequences a terminal of the xterm kind sends; the parameter 5 marks Ctrl.
const std::string left = "\x1b[D", right = "\x1b[C", home = "\x1b[H", end = "\x1b[F",
                  ins = "\x1b[2~", del = "\x1b[3~", ctrl_end = "\x1b[1;5F", ctrl_left = "\x1b[1;5D",
                  ctrl_right = "\x1b[1;5C", esc = "\x1b";

// In the first case two Lefts from behind 1234 stand on the 3, and 9 replaces it: 1294.
// InsertModeEndsAtEnd makes 24 into 124, then End goes behind the 4, where 3 is appended: 1243.
// RightAppendsABlank leaves "42  3", read as 423, since blanks inside a number do not count. Ctrl
// with Left goes to the first character of a word, so "12 34" becomes "12 94".
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalEditing,
    ::testing::Values(
        Editing{"LeftThenOverwrite", {"1234", left, left, "9"}, " 1294.0"},
        Editing{"HomeInsInserts", {"234", home, ins, "1"}, " 1234.0"},
        Editing{"InsertModeEndsAtEnd", {"24", home, ins, "1", end, "3"}, " 1243.0"},
        Editing{"VT220HomeAndEnd", {"34", "\x1b[1~", "2", "\x1b[4~", "5"}, "  245.0"},
        Editing{"DelAtTheCursor", {"1234", home, del}, "  234.0"},
        Editing{"BackspaceBeforeTheCursor", {"1234", "\x7f"}, "  123.0"},
        Editing{"BackspaceAtTheFirstPlace", {"1234", home, "\x08"}, "  234.0"},
        Editing{"EscErasesTheLine", {"999", esc, "12"}, "   12.0"},
        Editing{"CtrlEndErasesToTheEnd", {"1234", left, left, ctrl_end}, "   12.0"},
        Editing{"TabOverwritesToTheNextStop", {"12345678", home, "9", "\t"}, "    9.0"},
        Editing{"RightAppendsABlank", {"12", right, right, "3", home, "4"}, "  423.0"},
        Editing{"CtrlLeftToTheWordBefore", {"12 34", ctrl_left, "9"}, " 1294.0"},
        Editing{"CtrlLeftTwice", {"12 34", ctrl_left, ctrl_left, "9"}, " 9234.0"},
        Editing{"CtrlRightToTheNextWord", {"12 34", home, ctrl_right, "7"}, " 1274.0"},
        Editing{"RxvtCtrlArrows", {"12 34", "\x1bOd", "\x1bOd", "9", "\x1bOc", "5"}, " 9254.0"}),
    [](const ::testing::TestParamInfo<Editing>& info) { return std::string(info.param.name); });

TEST_F(Terminal, TheTwoHundredFiftySixthCharacterIsRefusedWithABeep)
{
    reach_lower_edge();
    send(run, "140\r150\r");
    ASSERT_TRUE(wait_for_row(run, 14, pause_prompt)) << screen();
    int bells = run.screen.bells;
    std::string line(255, 'a');
    send(run, line);
    // Row 17 fills last, but its first character does not prove the rest has arrived. The full
    // length is checked after the beep for "b", which comes behind every "a".
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return !row_text(s, 17).empty(); }))
        << screen();
    EXPECT_EQ(run.screen.bells, bells);
    send(run, "b");
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.bells > bells; })) << screen();
    // 27 characters of prompt and 255 typed fill three rows and 42 columns.
    EXPECT_EQ(row(14), pause_prompt + std::string(80 - pause_prompt.size(), 'a'));
    EXPECT_EQ(row(17), std::string(42, 'a'));
    // The refused character did no harm to the line, which is still accepted.
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 3, ground_prompt)) << screen();
}

TEST_F(Terminal, BreakEndsTheProgramAfterTheKeyWait)
{
    pass_introduction();
    // The byte 3 is Ctrl+C, sent while a line is being edited.
    send(run, "12\x03");
    ASSERT_TRUE(wait_for_row(run, 5, "Hit any key to return to system")) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "12*Break*");
    // Keys typed during the short pause before the wait are dropped.
    timespec pause{0, 600'000'000};
    nanosleep(&pause, nullptr);
    send(run, " ");
    // 128 plus 2, the number of SIGINT, as a shell reports a program ended by it.
    EXPECT_EQ(finish(run), 130);
    EXPECT_EQ(row(4), ripple_prompt + "12*Break*");
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST_F(Terminal, CursorShapeFollowsTheEditingMode)
{
    pass_introduction();
    // The first shape is remembered rather than compared with a fixed number, so the test asks
    // only that insert mode looks different and that leaving it restores the shape.
    int overwrite = run.screen.cursor_shape;
    send(run, ins);
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.cursor_shape != overwrite; }));
    send(run, "\x1b[D"); // Left leaves insert mode
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.cursor_shape == overwrite; }));
}

// The signal arrives in the middle of line input, when the terminal is not in its ordinary mode.
// The settings and the cursor must be back by the time the program ends.
TEST_F(Terminal, TerminatingSignalsGiveTheTerminalBack)
{
    pass_introduction();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(finish(run), 128 + SIGTERM);
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

// Uses a terminal of 20 rows and 40 columns, so it starts and stops its own run instead of using
// the fixture.
TEST(SmallTerminal, RunsWithoutCrashing)
{
    PtyRun run;
    start(run, 20, 40);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        // The introduction needs 23 rows and does not fit, so the text is looked for anywhere on
        // the screen and not on a fixed row.
        return screen_text(s).find("Press < Enter > to continue") != std::string::npos;
    }));
    send(run, "\r");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return screen_text(s).find("Enter ripple") != std::string::npos;
    }));
    // Every remaining answer in one go: ripple, sections, both edges, an empty line for the pause,
    // ground spacing, rod diameter and the closing question.
    send(run, "0\r3\r140\r150\r\r1\r.25\ry\r");
    EXPECT_EQ(finish(run), 0);
    stop(run);
}

} // namespace

namespace {

TEST_F(Terminal, ALineThatWrapsOnTheLastRowScrollsAndStaysEditable)
{
    pass_introduction();
    // Seven refusals of three rows each bring the prompt down to row 24.
    for (int i = 0; i < 7; ++i)
        send(run, "x\r");
    // Row 4 plus 21 would be row 25, but the dialogue goes no lower than row 24, so the screen has
    // scrolled once by now.
    ASSERT_TRUE(wait_for_row(run, 24, ripple_prompt)) << screen();
    send(run, std::string(60, '5'));
    // 43 characters of prompt leave 37 for the line on its row.
    ASSERT_TRUE(wait_for_row(run, 24, std::string(23, '5'))) << screen();
    // The 60 digits split into 37 and 23. The second part needed a new row, so the prompt moved up
    // from row 24 to row 23.
    EXPECT_EQ(row(23), ripple_prompt + std::string(37, '5'));
    send(run, "\x1b[H");
    // Home has to cross from the second row of the line back to the first.
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return cursor_row(s) == 23; }));
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(ripple_prompt.size()) + 1);
    send(run, "x\r");
    ASSERT_TRUE(wait_for_row(run, 24, ripple_prompt)) << screen();
    // The refusal and the new prompt take three more rows below the line, so it scrolls from row
    // 23 to row 20. The "x" replaced the first digit, which leaves 36 of the 37.
    EXPECT_EQ(row(20), ripple_prompt + "x" + std::string(36, '5'));
    EXPECT_EQ(row(21), std::string(23, '5'));
    EXPECT_EQ(row(22), "");
    EXPECT_EQ(row(23), "Redo from start");
    // Row 25 stays out of the scrolling.
    EXPECT_EQ(row(25), "");
}

} // namespace

namespace {

TEST(RedirectedOutput, KeysAreEditedUnseenAndTheLineShownWhole)
{
    char path[] = "/tmp/zobran-output-XXXXXX";
    // Leaves an empty file under the name that mkstemp wrote into path.
    close(mkstemp(path));
    PtyRun run;
    start(run, 25, 80, path);
    timespec pause{0, 200'000'000};
    // The prompts go to the file, so there is no screen text to wait for and a fixed pause follows
    // each entry. The first "x" ends the introduction. In the second entry, Left stands on the 2
    // and 9 replaces it, which gives 0.9.
    for (const char* keys :
         {"x", "0.2\x1b[D9\r", "3\r", "140\r", "150\r", "\r", "1\r", ".25\r", "y\r"}) {
        send(run, keys);
        nanosleep(&pause, nullptr);
    }
    EXPECT_EQ(finish(run), 0);
    termios after{};
    // The settings are read through the run's own slave descriptor, which has to stay open until
    // stop.
    tcgetattr(run.slave, &after);
    EXPECT_TRUE(same_settings(run.before, after));
    std::string output(1 << 16, '\0');
    int fd = open(path, O_RDONLY);
    // The buffer of 64 KiB is cut to the number of bytes read, so no zero bytes are left behind
    // the text.
    output.resize(static_cast<std::size_t>(read(fd, output.data(), output.size())));
    close(fd);
    unlink(path);
    // No control sequence reaches the file; the edited line stands as accepted.
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_NE(output.find("\r\nEnter ripple in dB. ( 0 for Butterworth ): 0.9\r\n"),
              std::string::npos);
    EXPECT_NE(output.find("( >  140.0 MHz.): 150\r\n"), std::string::npos);
    stop(run);
}

} // namespace

namespace {

// The other way round: the screen is the terminal, the input a file. A
// fault ends the program at once, its message on the screen, with no key
// wait, since no key can come.
TEST(RedirectedInput, AFaultShowsItsMessageAndEndsWithoutTheKeyWait)
{
    char path[] = "/tmp/zobran-input-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Band edges of 0 and 0 make the fractional bandwidth 0 / 0.
    const std::string script = "\n0\n3\n0\n0\n\n1\n.25\ny\n";
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    PtyRun run;
    // Set before start, which takes the input from this file instead of the keyboard.
    run.input_path = path;
    start(run);
    EXPECT_EQ(finish(run), 1);
    unlink(path);
    EXPECT_EQ(row_text(run.screen, 10), upper_line + "    0.0 MHz.): 0");
    EXPECT_EQ(row_text(run.screen, 11), "");
    // Just the first 39 characters, up to the address; the address itself is left open.
    EXPECT_EQ(row_text(run.screen, 12).substr(0, 39), "Overflow in module ZOBRAN   at address ");
    EXPECT_EQ(screen_text(run.screen).find("Hit any key"), std::string::npos)
        << screen_text(run.screen);
    // The cursor stands on the row below the message, ready for whatever is shown next.
    EXPECT_EQ(cursor_row(run.screen), 13);
    EXPECT_TRUE(run.screen.cursor_visible);
    stop(run);
}

TEST_F(Terminal, KeysTypedAheadEndTheWaitAndFillTheFirstLineInOrder)
{
    // Keys reach the program as typed once its screen is there.
    ASSERT_TRUE(wait_for_row(run, 1, "                 Narrow - Band Coupled Resonator Filter"));
    // The "x" ends the wait and the rest is edited as the first line: Left stands on the 2 of "12"
    // and 9 replaces it, so 19 is accepted.
    send(run, "x12\x1b[D9\r");
    ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "19");
}

} // namespace
