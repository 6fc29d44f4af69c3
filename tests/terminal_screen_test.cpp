// The screen in a pseudo-terminal when the terminal changes under the
// program: a window resized while a prompt waits, a terminal too small for
// the screens, a stop and a continue from outside.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/pty_run.h"
#include "tests/screen.h"

namespace {

const std::string title = "                 Narrow - Band Coupled Resonator Filter";

// What the user sees: every row, the cursor, its shape and visibility.
struct Seen {
    std::string rows;
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = false;
    int cursor_shape = 0;
    bool operator==(const Seen&) const = default;
};

// The 80 x 25 screen at the window's top left; a larger window's other
// cells are blank.
Seen seen(const TestScreen& s)
{
    std::string rows;
    for (int r = 1; r <= s.rows; ++r) {
        std::string text = row_text(s, r);
        if (r <= 25)
            rows += text.substr(0, 80) + "\n";
        else if (!text.empty())
            rows += "below: " + text + "\n";
        if (text.size() > 80) rows += "right: " + text.substr(80) + "\n";
    }
    return {rows, cursor_row(s), cursor_column(s), s.cursor_visible, s.cursor_shape};
}

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "cursor " << s.cursor_row << "," << s.cursor_column
        << (s.cursor_visible ? " shown" : " hidden") << " shape " << s.cursor_shape << "\n"
        << s.rows;
}

// Whatever the terminal had is gone, as after an emulator's reflow or a
// shell's clear: only a redraw brings the screen back.
void wipe(PtyRun& run) { feed(run.screen, "\x1b[H\x1b[2J"); }

bool raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

termios settings_now(const PtyRun& run)
{
    termios now{};
    tcgetattr(run.slave, &now);
    return now;
}

struct Window {
    const char* name;
    int rows;
    int columns;
};

void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

class TerminalResize : public Terminal, public ::testing::WithParamInterface<Window> {};

// Larger windows keep the 80 x 25 screen at their top left, with its
// scroll region: refusals that scroll rows 1 to 24 leave row 25 and below
// blank, and the design runs on to its report.
TEST_P(TerminalResize, AtTheRodPromptTheScreenIsDrawnAgainAndTheDesignGoesOn)
{
    reach_lower_edge();
    send(run, "140\r150\r");
    ASSERT_TRUE(wait_for_row(run, 14, pause_prompt)) << screen();
    send(run, "\r1\r");
    ASSERT_TRUE(wait_for_row(run, 5, rod_line + "1.00 ): ")) << screen();
    send(run, ".2");
    ASSERT_TRUE(wait_for_row(run, 5, rod_line + "1.00 ): .2")) << screen();
    Seen before = seen(run.screen);

    resize(run, GetParam().rows, GetParam().columns);
    wipe(run);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return row_text(s, 1) == title; }))
        << screen();
    EXPECT_EQ(seen(run.screen), before);

    // The line being edited goes on where it stood.
    send(run, "5x\r");
    ASSERT_TRUE(wait_for_row(run, 7, "Redo from start")) << screen();
    EXPECT_EQ(row(5), rod_line + "1.00 ): .25x");
    // Seven refusals of three rows each scroll the text window.
    for (int i = 0; i < 7; ++i)
        send(run, "x\r");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return row_text(s, 24) == shown_as(" ): ") && row_text(s, 23) == "Redo from start";
    })) << screen();
    for (int r = 25; r <= GetParam().rows; ++r)
        EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(cursor_row(run.screen), 24);
    EXPECT_EQ(cursor_column(run.screen), 5);

    send(run, ".25\r");
    ASSERT_TRUE(wait_for_row(run, 11, closing_prompt)) << screen();
    EXPECT_EQ(row(1), title);
    EXPECT_EQ(row(5), "  1, 2         0.0488            1.1014            0.8514");
    EXPECT_EQ(row(6), "  2, 3         0.0488            1.1014            0.8514");
    EXPECT_EQ(row(8), "Tapping point on rods 1 and  3  is  .1061005  * length");
    EXPECT_EQ(row(12), "");
    send(run, "y");
    ASSERT_TRUE(wait_for_row(run, 11, closing_prompt + "y")) << screen();
    EXPECT_EQ(cursor_row(run.screen), 11);
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(closing_prompt.size()) + 2);
    send(run, "\r");
    EXPECT_EQ(finish(run), 0);
    EXPECT_TRUE(settings_as_before());
}

INSTANTIATE_TEST_SUITE_P(Windows, TerminalResize,
                         ::testing::Values(Window{"Taller", 40, 80}, Window{"Wider", 30, 100}),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Terminal, TooSmallAWindowSaysSoAndTheScreenComesBackWhole)
{
    pass_introduction();
    send(run, "12");
    send_alone(run, "\x1b[D");
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt + "12")) << screen();
    Seen before = seen(run.screen);

    resize(run, 20, 60);
    ASSERT_TRUE(wait_for_row(run, 1, " zobran needs 80 x 25, this terminal is 60 x 20"))
        << screen();
    EXPECT_EQ(row(4), ripple_prompt + "12");

    resize(run, 25, 80);
    wipe(run);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return row_text(s, 1) == title; }))
        << screen();
    EXPECT_EQ(seen(run.screen), before);
    send(run, "3\r");
    ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "13");
}

TEST(SmallTerminal, SaysSoOnTheTopRowAtStart)
{
    PtyRun run;
    start(run, 20, 40);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return row_text(s, 1) == " zobran needs 80 x 25, this terminal is";
    })) << screen_text(run.screen);
    stop(run);
}

// The program started as a shell's job, so that a stop signal stops it.
class TerminalJob : public Terminal {
protected:
    void SetUp() override
    {
        run.as_job = true;
        start(run);
    }
    // A line half typed, the cursor inside it.
    void edit_a_line()
    {
        pass_introduction();
        send(run, "15");
        send_alone(run, "\x1b[D");
        ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt + "15")) << screen();
        ASSERT_EQ(cursor_column(run.screen), static_cast<int>(ripple_prompt.size()) + 2);
    }
    // What a shell does with the terminal while the job is stopped.
    void shell_meanwhile()
    {
        tcsetattr(run.slave, TCSANOW, &run.before);
        const std::string prompt = "\r\n[1]+  Stopped                 zobran\r\n$ ";
        ASSERT_EQ(write(run.slave, prompt.data(), prompt.size()),
                  static_cast<ssize_t>(prompt.size()));
        while (pump(run, 30)) {
        }
        wipe(run);
    }
    void expect_taken_again_as(const Seen& before)
    {
        ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return row_text(s, 1) == title; }))
            << screen();
        EXPECT_EQ(seen(run.screen), before);
        EXPECT_TRUE(raw(settings_now(run)));
        // The line goes on, the cursor where it was.
        send(run, "0\r");
        ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
        EXPECT_EQ(row(4), ripple_prompt + "10");
    }
};

TEST_F(TerminalJob, AStopGivesTheTerminalBackAndTheContinueTakesItAgain)
{
    edit_a_line();
    ASSERT_FALSE(HasFatalFailure());
    Seen before = seen(run.screen);
    ASSERT_TRUE(raw(settings_now(run)));

    kill(run.pid, SIGTSTP);
    ASSERT_TRUE(wait_until_stopped(run)) << screen();
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
    EXPECT_EQ(run.screen.cursor_shape, 1);
    shell_meanwhile();

    kill(run.pid, SIGCONT);
    expect_taken_again_as(before);
}

TEST_F(TerminalJob, AContinueAfterAStopThatCannotBeCaughtTakesTheTerminalAgain)
{
    edit_a_line();
    ASSERT_FALSE(HasFatalFailure());
    Seen before = seen(run.screen);

    kill(run.pid, SIGSTOP);
    ASSERT_TRUE(wait_until_stopped(run)) << screen();
    shell_meanwhile();
    ASSERT_TRUE(settings_as_before());

    kill(run.pid, SIGCONT);
    expect_taken_again_as(before);
}

// A design finished after a stop and a continue ends as any other: the
// terminal given back in full, not only its settings.
TEST_F(TerminalJob, TheNormalEndAfterAStopGivesTheTerminalBackInFull)
{
    pass_introduction();
    ASSERT_FALSE(HasFatalFailure());
    kill(run.pid, SIGTSTP);
    ASSERT_TRUE(wait_until_stopped(run)) << screen();
    shell_meanwhile();
    kill(run.pid, SIGCONT);
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt)) << screen();
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
    send(run, "3\r140\r150\r");
    ASSERT_TRUE(wait_for_row(run, 14, pause_prompt)) << screen();
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 3, ground_prompt)) << screen();
    send(run, "1\r.25\r");
    ASSERT_TRUE(wait_for_row(run, 11, closing_prompt)) << screen();
    send(run, "y\r");
    EXPECT_EQ(finish(run), 0);
    expect_terminal_given_back();
}

TEST_F(TerminalJob, CtrlZIsACharacterOfTheLine)
{
    pass_introduction();
    send(run, "1\x1a");
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt + "1Z")) << screen();
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 6, "Redo from start")) << screen();
}

} // namespace
