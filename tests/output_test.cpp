/*
 * Checks the console output layer through the bytes it queues in console_out.pending. Tests on the
 * terminal fixture feed those bytes to an emulated libvterm screen and compare its rows and cursor
 * with the position the output layer keeps for itself. Tests of redirected output compare the
 * bytes directly. The tests share the global console_out, so use() has to reset it before a test
 * prints.
 */
#include <string>

#include <gtest/gtest.h>
#include <vterm.h>

#include "console/output.h"
#include "console/terminal.h"
#include "tests/screen.h"

namespace {

// The output as the program builds it, never written anywhere.
class Output : public ::testing::Test {
protected:
    static void use(bool terminal)
    {
        // Replacing the whole object drops the cursor position, scroll count and pending bytes of
        // the previous test.
        console_out = ConsoleOutput{};
        console_out.terminal = terminal;
        console_out.fd = -1;
    }
    static std::string taken()
    {
        // Copied before the clear, so a second call returns just what was printed in between.
        std::string bytes = console_out.pending;
        console_out.pending.clear();
        return bytes;
    }
};

class TerminalOutput : public Output {
protected:
    TestScreen screen;
    void SetUp() override
    {
        use(true);
        open_screen(screen);
        // The setup goes straight to the emulator, while the bytes of clear_screen() wait in the
        // queue and arrive with the first show().
        feed(screen, screen_setup);
        clear_screen();
    }
    void TearDown() override { close_screen(screen); }
    void show() { feed(screen, taken()); }
    std::string row(int r) { return row_text(screen, r); }
};

const std::string eighty(80, 'x');

TEST_F(TerminalOutput, ARowOfEightyFollowedByALineBreakTakesOneRow)
{
    print_text(eighty, Eol::yes);
    print_text("next", Eol::yes);
    show();
    EXPECT_EQ(row(1), eighty);
    EXPECT_EQ(row(2), "next");
    // The eighty characters take row 1 and "next" row 2; a wrap counted on top of the line break
    // would put the cursor on row 4.
    EXPECT_EQ(cursor_row(screen), 3);
    EXPECT_EQ(console_out.cursor_row, 3);
}

TEST_F(TerminalOutput, ATextLongerThanARowWrapsAtColumnEighty)
{
    print_text(eighty + "yz", Eol::no);
    show();
    EXPECT_EQ(row(1), eighty);
    EXPECT_EQ(row(2), "yz");
    EXPECT_EQ(console_out.cursor_column, 3);
}

TEST_F(TerminalOutput, FitRuleMovesANumberThatDoesNotFitToTheNextRow)
{
    print_text(std::string(75, 'a'), Eol::no);
    print_real(1.234567f, Eol::no); // " 1.234567 ": ten characters, five left
    show();
    EXPECT_EQ(row(1), std::string(75, 'a'));
    EXPECT_EQ(row(2), " 1.234567");
}

TEST_F(TerminalOutput, FitRuleTakesAnExactFitThenBreaksForTheNextText)
{
    print_text(std::string(77, 'a'), Eol::no);
    print_int(5, Eol::no); // " 5 " fills columns 78 to 80
    print_text("|", Eol::no);
    show();
    EXPECT_EQ(row(1), std::string(77, 'a') + " 5");
    EXPECT_EQ(row(2), "|");
}

TEST_F(TerminalOutput, TemplatesIgnoreTheFitRuleAndWrapInsideANumber)
{
    print_text(std::string(78, 'a'), Eol::no);
    print_template("##.####           ", {0.5f}, Eol::no);
    show();
    EXPECT_EQ(row(1), std::string(78, 'a') + " 0");
    EXPECT_EQ(row(2), ".5000");
    // The template is 18 characters wide: two fall in columns 79 and 80, the other 16 on the next
    // row, which leaves the cursor in column 17.
    EXPECT_EQ(console_out.cursor_column, 17);
}

TEST_F(TerminalOutput, PrintingPastRowTwentyFourScrollsAndLeavesRowTwentyFiveBlank)
{
    for (int i = 1; i <= 30; ++i)
        print_text("line " + std::to_string(i), Eol::yes);
    show();
    EXPECT_EQ(row(1), "line 8");
    EXPECT_EQ(row(23), "line 30");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(cursor_row(screen), 24);
    EXPECT_EQ(console_out.cursor_row, 24);
    EXPECT_EQ(console_out.scrolls, 7);
}

TEST_F(TerminalOutput, ClearingEmptiesAllRowsAndHomesTheCursor)
{
    for (int i = 1; i <= 10; ++i)
        print_text("row", Eol::yes);
    clear_screen();
    print_text("top", Eol::no);
    show();
    EXPECT_EQ(row(1), "top");
    for (int r = 2; r <= 25; ++r)
        EXPECT_EQ(row(r), "") << r;
}

TEST_F(TerminalOutput, ControlCharactersOfATypedLineTakeOneCellEach)
{
    // The literal is split because "\x0eb" would be read as one hexadecimal escape. Codes 1 and 14
    // appear as the letters 64 places higher, A and N.
    write_text(std::string("a\x01\x0e"
                           "b\xe9",
                           5));
    print_text("|", Eol::no);
    show();
    EXPECT_EQ(row(1), "aANb?|");
    EXPECT_EQ(console_out.cursor_column, 7);
}

// The copy of the screen drawn into a fresh emulator gives what the
// drawing itself gave: wrapped and scrolled rows, a code in reverse video,
// a row of 80, row 25 blank, and the cursor placed apart and shown.
TEST_F(TerminalOutput, TheRedrawnCopyIsTheScreenAsDrawn)
{
    for (int i = 1; i <= 26; ++i)
        print_text("line " + std::to_string(i), Eol::yes);
    print_text(eighty + "yz", Eol::no);
    write_text(std::string("a\x01", 2));
    show_cursor_at(22, 5);
    show_cursor("\x1b[4 q");
    show();

    TestScreen again;
    open_screen(again);
    // show() has emptied the queue, so the second emulator receives nothing but the redrawn copy.
    redraw_screen(25, 80);
    feed(again, taken());
    EXPECT_EQ(screen_text(again), screen_text(screen));
    EXPECT_EQ(row_text(again, 22), "line 26");
    EXPECT_EQ(row_text(again, 23), eighty);
    EXPECT_EQ(row_text(again, 24), "yzaA");
    EXPECT_EQ(row_text(again, 25), "");
    EXPECT_EQ(cursor_row(again), 22);
    EXPECT_EQ(cursor_column(again), 5);
    EXPECT_TRUE(again.cursor_visible);
    EXPECT_EQ(again.cursor_shape, 2);
    VTermScreenCell cell;
    // VTermPos counts from zero: this is row 24, column 4, the A that stands for code 1.
    vterm_screen_get_cell(again.screen, VTermPos{23, 3}, &cell);
    EXPECT_EQ(cell.attrs.reverse, 1u);
    close_screen(again);
}

TEST_F(Output, RedirectedOutputIsBytesWithCrLfAndNoWrap)
{
    use(false);
    clear_screen();
    print_text(eighty + "yz", Eol::yes);
    print_text("", Eol::yes);
    print_int(-5, Eol::no);
    print_real(0.5f, Eol::yes);
    EXPECT_EQ(taken(), eighty + "yz\r\n\r\n-5  .5 \r\n");
}

TEST_F(Output, RedirectedFitRuleCountsColumnsSinceTheLastLineBreak)
{
    use(false);
    print_text(std::string(75, 'a'), Eol::no);
    // 75 + 10 columns exceed 80, so a line break comes first; the 90 letters after it do not fit
    // behind the number either.
    print_real(1.234567f, Eol::no);
    print_text(std::string(90, 'b'), Eol::no);
    print_text("c", Eol::no);
    EXPECT_EQ(taken(),
              std::string(75, 'a') + "\r\n 1.234567 \r\n" + std::string(90, 'b') + "\r\nc");
}

TEST_F(Output, TemplatesTakeEveryValueInTurn)
{
    use(false);
    print_template(" ##", {std::int16_t{1}}, Eol::no);
    print_text(",", Eol::no);
    print_template("##        ", {std::int16_t{2}}, Eol::no);
    // One template serves three values, starting again from its beginning for each.
    print_template("##.####           ", {0.0488f, 1.1014f, 0.8514f}, Eol::yes);
    EXPECT_EQ(taken(), "  1, 2         0.0488            1.1014            0.8514           \r\n");
}

} // namespace
