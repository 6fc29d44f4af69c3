// The interactive program in a real pseudo-terminal: started, fed keys,
// its screen read back through a terminal emulator, and its end awaited.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/screen.h"

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    int slave = -1; // held open, so the terminal's settings can be read after the end
    termios before{};
    TestScreen screen;
    int status = -1;
    // The program's locale (LC_ALL), which tells it the terminal's encoding.
    std::string locale = "C";
    // A file for the program's standard input instead of the terminal.
    std::string input_path;
    // The program as a shell starts a job: in a process group of its own,
    // the terminal's foreground, below a parent in the terminal's session
    // that waits for it. Only there does a stop signal stop it.
    bool as_job = false;
    pid_t waited = -1; // the process whose end is awaited: the program or its parent
};

// With output_path, the program's standard output goes to that file and
// only its input is the terminal.
void start(PtyRun& run, int rows = 25, int columns = 80, const char* output_path = nullptr);

// Feeds what the program has written to the screen; false when nothing came
// within the time given.
bool pump(PtyRun& run, int timeout_ms);
bool wait_for(PtyRun& run, const std::function<bool(const TestScreen&)>& ready);
// A row as the emulator gives it back: without its trailing blanks.
std::string shown_as(std::string text);
bool wait_for_row(PtyRun& run, int row, const std::string& text);

// The window resized as an emulator does it: its own screen first, then
// the terminal's size, which signals the program. The emulator keeps its
// scroll region, where common ones drop it; dropping it here tries the
// program the harder way.
void resize(PtyRun& run, int rows, int columns);
// Waits until the program is stopped (by a signal), feeding its output.
bool wait_until_stopped(PtyRun& run);

void send(PtyRun& run, const std::string& bytes);
// A lone Esc is told from the start of a sequence by a pause after it.
void send_alone(PtyRun& run, const std::string& bytes);
void pause_ms(int ms);

// Waits for the end and returns the status (128 + n after signal n).
int finish(PtyRun& run);
void stop(PtyRun& run);

bool same_settings(const termios& a, const termios& b);

class Terminal : public ::testing::Test {
protected:
    PtyRun run;
    void SetUp() override { start(run); }
    void TearDown() override { stop(run); }
    std::string row(int r) const { return row_text(run.screen, r); }
    std::string screen() const { return screen_text(run.screen); }
    void pass_introduction()
    {
        ASSERT_TRUE(wait_for_row(run, 23, " Press < Enter > to continue")) << screen();
        send(run, "\r");
        ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt)) << screen();
    }
    // Answers up to the lower band edge, whose value the next line echoes.
    void reach_lower_edge()
    {
        pass_introduction();
        send(run, "\r");
        ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
        send(run, "3\r");
        ASSERT_TRUE(wait_for_row(run, 8, lower_prompt)) << screen();
    }
    bool settings_as_before() const
    {
        termios after{};
        tcgetattr(run.slave, &after);
        return same_settings(run.before, after);
    }
    // The terminal as it was: its settings, a visible block cursor, the
    // scroll region the whole screen, and autowrap on.
    void expect_terminal_given_back()
    {
        EXPECT_TRUE(settings_as_before());
        EXPECT_TRUE(run.screen.cursor_visible);
        EXPECT_EQ(run.screen.cursor_shape, 1);
        feed(run.screen, "\x1b[2J\x1b[1;1H" + std::string(81, 'a'));
        EXPECT_EQ(row(2), "a") << "autowrap off";
        feed(run.screen, "\x1b[25;1HX\n");
        EXPECT_EQ(row(24), "X") << "scroll region not reset";
    }
};
