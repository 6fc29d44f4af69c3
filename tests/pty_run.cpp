/*
 * Runs the program on a pseudo-terminal and mirrors what it draws in an emulated screen. start()
 * has to come first; after it, pump() carries bytes from the terminal's master side to the screen,
 * and the waiting functions and finish() keep calling it so the program is not held up by a full
 * terminal buffer. run.pid is the program and run.waited the child to reap; they differ when the
 * program runs as a job. finish() sets both to -1, which tells stop() that there is nothing left
 * to kill.
 */
#include "tests/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(10);

// In the child that has made the terminal its own: the program goes into
// a process group of its own, made the terminal's foreground, and this
// process waits for its end and ends with its status, as a shell's job.
[[noreturn]] void become_job_parent(const int told[2])
{
    pid_t program = fork();
    if (program == 0) {
        close(told[0]);
        close(told[1]);
        setpgid(0, 0);
        // A process outside the foreground that takes the terminal is sent
        // SIGTTOU; it is the one about to become the foreground.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Parent and child both set the group, so it is in place whichever of them runs first.
    setpgid(program, program);
    close(told[0]);
    if (write(told[1], &program, sizeof program) != static_cast<ssize_t>(sizeof program))
        _exit(126);
    close(told[1]);
    int status = 0;
    // A wait that fails, as when a signal interrupts it, is tried again, so this process does not
    // end before the program.
    while (waitpid(program, &status, 0) < 0) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

} // namespace

void start(PtyRun& run, int rows, int columns, const char* output_path)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The slave side stays open in this process too, so the settings can still be read after the
    // program has ended.
    ASSERT_EQ(openpty(&run.master, &run.slave, nullptr, nullptr, &size), 0);
    // The settings are read before the program can change them.
    ASSERT_EQ(tcgetattr(run.slave, &run.before), 0);
    int told[2] = {-1, -1}; // the job's parent tells the program's pid through it
    if (run.as_job) {
        ASSERT_EQ(pipe(told), 0);
    }
    run.waited = fork();
    ASSERT_GE(run.waited, 0);
    if (run.waited == 0) {
        close(run.master);
        // Starts a new session with the slave as controlling terminal and as streams 0 to 2, so
        // the redirections to files have to come after it.
        if (login_tty(run.slave) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", run.locale.c_str(), 1);
        if (output_path != nullptr) {
            int out = open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
        }
        if (!run.input_path.empty()) {
            int in = open(run.input_path.c_str(), O_RDONLY);
            dup2(in, 0);
        }
        if (run.as_job) become_job_parent(told);
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    run.pid = run.waited;
    if (run.as_job) {
        // With its own write end closed, the read below returns 0 instead of hanging if the child
        // ends before it has sent the pid.
        close(told[1]);
        ASSERT_EQ(read(told[0], &run.pid, sizeof run.pid), static_cast<ssize_t>(sizeof run.pid));
        close(told[0]);
    }
    open_screen(run.screen, rows, columns);
}

void resize(PtyRun& run, int rows, int columns)
{
    resize_screen(run.screen, rows, columns);
    // Saves the cursor, resets the scrolling region, which moves the cursor home, and restores it.
    // The literal is split because the digits 7 and 8 would otherwise join the hexadecimal escape.
    feed(run.screen, "\x1b"
                     "7\x1b[r\x1b"
                     "8");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel signals the size change to the foreground program, so the emulator is resized
    // beforehand and ready for whatever is drawn in answer.
    ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &size), 0);
}

bool wait_until_stopped(PtyRun& run)
{
    auto deadline = Clock::now() + patience;
    for (;;) {
        std::ifstream file("/proc/" + std::to_string(run.pid) + "/stat");
        std::string pid_field;
        std::string name;
        std::string state;
        // The third field of this Linux file is the process state, T when stopped by a signal.
        // Reading by words relies on a program name without blanks.
        file >> pid_field >> name >> state;
        if (state == "T") break;
        if (Clock::now() > deadline) return false;
        pump(run, 20);
    }
    // Takes in what the program drew before it stopped.
    while (pump(run, 30)) {
    }
    return true;
}

bool pump(PtyRun& run, int timeout_ms)
{
    pollfd p{run.master, POLLIN, 0};
    // False covers a quiet terminal as well as an error, so callers that need an end use a
    // deadline of their own.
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

std::string shown_as(std::string text)
{
    // For a text of blanks or none the search gives npos, and npos + 1 is 0, so the whole text is
    // erased.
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

void pause_ms(int ms)
{
    // 1500 ms becomes 1 second and 500,000,000 nanoseconds; the nanosecond field must stay below
    // one second.
    timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&pause, nullptr);
}

void send_alone(PtyRun& run, const std::string& bytes)
{
    send(run, bytes);
    // Gives the program time to read these bytes apart from the next ones sent.
    pause_ms(150);
}

int finish(PtyRun& run)
{
    auto deadline = Clock::now() + patience;
    int status = 0;
    while (waitpid(run.waited, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            // The signal goes to the program and the wait to run.waited; a job's parent ends by
            // itself once the program is gone.
            kill(run.pid, SIGKILL);
            waitpid(run.waited, &status, 0);
            break;
        }
        pump(run, 20);
    }
    while (pump(run, 20)) {
    }
    run.pid = -1;
    run.waited = -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run.status;
}

void stop(PtyRun& run)
{
    if (run.pid > 0) {
        kill(run.pid, SIGKILL);
        waitpid(run.waited, nullptr, 0);
    }
    if (run.master >= 0) close(run.master);
    if (run.slave >= 0) close(run.slave);
    close_screen(run.screen);
}

bool same_settings(const termios& a, const termios& b)
{
    // Compared field by field, since comparing whole structures would also cover padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
