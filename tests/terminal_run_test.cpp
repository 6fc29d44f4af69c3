// The interactive program in a real pseudo-terminal, its screen read back
// through a terminal emulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10);

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    int slave = -1; // held open, so the terminal's settings can be read after the end
    termios before{};
    TestScreen screen;
    int status = -1;
};

// With output_path, the program's standard output goes to that file and
// only its input is the terminal.
void start(PtyRun& run, int rows = 25, int columns = 80, const char* output_path = nullptr)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(openpty(&run.master, &run.slave, nullptr, nullptr, &size), 0);
    // The settings are read before the program can change them.
    ASSERT_EQ(tcgetattr(run.slave, &run.before), 0);
    run.pid = fork();
    ASSERT_GE(run.pid, 0);
    if (run.pid == 0) {
        close(run.master);
        if (login_tty(run.slave) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        if (output_path) {
            int out = open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
        }
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    open_screen(run.screen, rows, columns);
}

// Feeds what the program has written to the screen; false when nothing came
// within the time given.
bool pump(PtyRun& run, int timeout_ms)
{
    pollfd p{run.master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(run.master, buffer, sizeof buffer);
    if (n <= 0) return false;
    feed(run.screen, std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
}

bool wait_for(PtyRun& run, const std::function<bool(const TestScreen&)>& ready)
{
    auto deadline = Clock::now() + patience;
    while (!ready(run.screen)) {
        if (Clock::now() > deadline) return false;
        pump(run, 50);
    }
    // Whatever belongs to the same update follows at once.
    while (pump(run, 30)) {
    }
    return true;
}

// A row as the emulator gives it back: without its trailing blanks.
std::string shown_as(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool wait_for_row(PtyRun& run, int row, const std::string& text)
{
    return wait_for(run, [&](const TestScreen& s) { return row_text(s, row) == shown_as(text); });
}

void send(PtyRun& run, const std::string& bytes)
{
    ASSERT_EQ(write(run.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A lone Esc is told from the start of a sequence by a pause after it.
void send_alone(PtyRun& run, const std::string& bytes)
{
    send(run, bytes);
    timespec pause{0, 150'000'000};
    nanosleep(&pause, nullptr);
}

int finish(PtyRun& run)
{
    auto deadline = Clock::now() + patience;
    int status = 0;
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            break;
        }
        pump(run, 20);
    }
    while (pump(run, 20)) {
    }
    run.pid = -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run.status;
}

void stop(PtyRun& run)
{
    if (run.pid > 0) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
    if (run.master >= 0) close(run.master);
    if (run.slave >= 0) close(run.slave);
    close_screen(run.screen);
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class Terminal : public ::testing::Test {
protected:
    PtyRun run;
    void SetUp() override { start(run); }
    void TearDown() override { stop(run); }
    std::string row(int r) { return row_text(run.screen, r); }
    std::string screen() { return screen_text(run.screen); }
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
    bool settings_as_before()
    {
        termios after{};
        tcgetattr(run.slave, &after);
        return same_settings(run.before, after);
    }
};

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
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(ripple_prompt.size()) + 1);
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST_F(Terminal, AWholeDesignEndsWithStatusZeroAndTheTerminalAsBefore)
{
    reach_lower_edge();
    send(run, "140\r");
    ASSERT_TRUE(wait_for_row(run, 10, upper_line + "  140.0 MHz.): ")) << screen();
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(upper_line.size() + 15) + 1);
    send(run, "150\r");
    ASSERT_TRUE(wait_for_row(run, 14, pause_prompt)) << screen();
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
    send(run, "ok\r");
    ASSERT_TRUE(wait_for_row(run, 3, ground_prompt)) << screen();
    EXPECT_EQ(row(1), table[0]);
    EXPECT_EQ(row(4), "");
    send(run, "1\r");
    ASSERT_TRUE(wait_for_row(run, 5, rod_line + "1.00 ): ")) << screen();
    send(run, ".5\r");
    ASSERT_TRUE(wait_for_row(run, 11, accuracy_prompt)) << screen();
    EXPECT_EQ(row(5), rod_line + "1.00 ): .5");
    EXPECT_EQ(row(6), "Condition for accuracy, T/B < .25 is not valid, ( T/B=  .5  )");
    EXPECT_EQ(row(7), "Conditions for accuracy, C/B > 3*(T/B) for K( 1  2 ) are not meet");
    EXPECT_EQ(row(8), "Conditions for accuracy, C/B > 3*(T/B) for K( 2  3 ) are not meet");
    EXPECT_EQ(row(9), "");
    EXPECT_EQ(row(10), accuracy_advice);
    send(run, "t\r");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return row_text(s, 3) == shown_as(ground_prompt) && row_text(s, 6).empty();
    })) << screen();
    send(run, "1\r.25\r");
    ASSERT_TRUE(wait_for_row(run, 11, closing_prompt)) << screen();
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
    EXPECT_EQ(row(5), report[4]);
    EXPECT_EQ(row(8), report[7]);
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST_F(Terminal, ARefusedLineLeavesItsLayoutAndThePromptAgain)
{
    pass_introduction();
    send(run, "abc\r");
    ASSERT_TRUE(wait_for_row(run, 7, ripple_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "abc");
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), "Redo from start");
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 9, sections_prompt)) << screen();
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

class TerminalEditing : public Terminal, public ::testing::WithParamInterface<Editing> {};

TEST_P(TerminalEditing, KeysChangeTheAcceptedValue)
{
    reach_lower_edge();
    for (const std::string& k : GetParam().keys)
        send_alone(run, k);
    send(run, "\r");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return row_text(s, 10).size() > 0; }))
        << screen();
    EXPECT_EQ(row(10), upper_line + GetParam().shown + " MHz.):") << screen();
}

const std::string left = "\x1b[D", right = "\x1b[C", home = "\x1b[H", end = "\x1b[F",
                  ins = "\x1b[2~", del = "\x1b[3~", ctrl_end = "\x1b[1;5F", ctrl_left = "\x1b[1;5D",
                  ctrl_right = "\x1b[1;5C", esc = "\x1b";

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
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return row_text(s, 17).size() > 0; }))
        << screen();
    EXPECT_EQ(run.screen.bells, bells);
    send(run, "b");
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.bells > bells; })) << screen();
    // 27 characters of prompt and 255 typed fill three rows and 42 columns.
    EXPECT_EQ(row(14), pause_prompt + std::string(80 - pause_prompt.size(), 'a'));
    EXPECT_EQ(row(17), std::string(42, 'a'));
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 3, ground_prompt)) << screen();
}

TEST_F(Terminal, BreakEndsTheProgramAfterTheKeyWait)
{
    pass_introduction();
    send(run, "12\x03");
    ASSERT_TRUE(wait_for_row(run, 5, "Hit any key to return to system")) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "12*Break*");
    // Keys typed during the short pause before the wait are dropped.
    timespec pause{0, 600'000'000};
    nanosleep(&pause, nullptr);
    send(run, " ");
    EXPECT_EQ(finish(run), 130);
    EXPECT_EQ(row(4), ripple_prompt + "12*Break*");
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST_F(Terminal, CursorShapeFollowsTheEditingMode)
{
    pass_introduction();
    int overwrite = run.screen.cursor_shape;
    send(run, ins);
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.cursor_shape != overwrite; }));
    send(run, "\x1b[D"); // Left leaves insert mode
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.cursor_shape == overwrite; }));
}

TEST_F(Terminal, TerminatingSignalsGiveTheTerminalBack)
{
    pass_introduction();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(finish(run), 128 + SIGTERM);
    EXPECT_TRUE(settings_as_before());
    EXPECT_TRUE(run.screen.cursor_visible);
}

TEST(SmallTerminal, RunsWithoutCrashing)
{
    PtyRun run;
    start(run, 20, 40);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return screen_text(s).find("Press < Enter > to continue") != std::string::npos;
    }));
    send(run, "\r");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return screen_text(s).find("Enter ripple") != std::string::npos;
    }));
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
    ASSERT_TRUE(wait_for_row(run, 24, ripple_prompt)) << screen();
    send(run, std::string(60, '5'));
    // 43 characters of prompt leave 37 for the line on its row.
    ASSERT_TRUE(wait_for_row(run, 24, std::string(23, '5'))) << screen();
    EXPECT_EQ(row(23), ripple_prompt + std::string(37, '5'));
    send(run, "\x1b[H");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) { return cursor_row(s) == 23; }));
    EXPECT_EQ(cursor_column(run.screen), static_cast<int>(ripple_prompt.size()) + 1);
    send(run, "x\r");
    ASSERT_TRUE(wait_for_row(run, 24, ripple_prompt)) << screen();
    EXPECT_EQ(row(20), ripple_prompt + "x" + std::string(36, '5'));
    EXPECT_EQ(row(21), std::string(23, '5'));
    EXPECT_EQ(row(22), "");
    EXPECT_EQ(row(23), "Redo from start");
    EXPECT_EQ(row(25), "");
}

} // namespace

namespace {

TEST(RedirectedOutput, KeysAreEditedUnseenAndTheLineShownWhole)
{
    char path[] = "/tmp/zobran-output-XXXXXX";
    close(mkstemp(path));
    PtyRun run;
    start(run, 25, 80, path);
    timespec pause{0, 200'000'000};
    for (const char* keys :
         {"x", "0.2\x1b[D9\r", "3\r", "140\r", "150\r", "\r", "1\r", ".25\r", "y\r"}) {
        send(run, keys);
        nanosleep(&pause, nullptr);
    }
    EXPECT_EQ(finish(run), 0);
    termios after{};
    tcgetattr(run.slave, &after);
    EXPECT_TRUE(same_settings(run.before, after));
    std::string output(1 << 16, '\0');
    int fd = open(path, O_RDONLY);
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

TEST_F(Terminal, KeysTypedAheadEndTheWaitAndFillTheFirstLineInOrder)
{
    // Keys reach the program as typed once its screen is there.
    ASSERT_TRUE(wait_for_row(run, 1, "                 Narrow - Band Coupled Resonator Filter"));
    send(run, "x12\x1b[D9\r");
    ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "19");
}

} // namespace
