// Terminating signals in a pseudo-terminal, whatever the program is doing:
// editing a line, waiting for the key after a fault, or blocked writing
// output. Each gives the terminal back and ends with 128 + the signal.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/pty_run.h"
#include "tests/screen.h"

namespace {

enum class Doing { editing, fault_key_wait, writing_output };

struct SignalCase {
    const char* name;
    int signal_number;
    Doing doing;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The system call the process is blocked in, where the system tells.
long blocked_in_call(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    file >> call;
    return call;
}

class TerminalSignal : public Terminal, public ::testing::WithParamInterface<SignalCase> {
protected:
    void edit_a_line()
    {
        pass_introduction();
        send(run, "12");
        ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt + "12")) << screen();
    }
    void reach_the_fault_key_wait()
    {
        // Band edges of 0 and 0 make the fractional bandwidth 0 / 0.
        pass_introduction();
        send(run, "0\r3\r0\r0\r");
        ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
            return screen_text(s).find("Hit any key to return to system") != std::string::npos;
        })) << screen();
        EXPECT_NE(screen().find("Overflow in module ZOBRAN   at address "), std::string::npos);
        pause_ms(400); // past the short pause, into the wait itself
    }
    void block_in_output()
    {
        pass_introduction();
        // Refused lines typed ahead make far more output than the terminal
        // holds while nobody reads it.
        std::string lines;
        for (int i = 0; i < 3000; ++i)
            lines += "x\r";
        send(run, lines);
        pause_ms(500);
        ASSERT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0);
        long call = blocked_in_call(run.pid);
        if (call >= 0) {
            EXPECT_EQ(call, 1) << "not blocked in write";
        }
    }
};

TEST_P(TerminalSignal, GivesTheTerminalBackAndEndsWith128PlusTheSignal)
{
    switch (GetParam().doing) {
    case Doing::editing: edit_a_line(); break;
    case Doing::fault_key_wait: reach_the_fault_key_wait(); break;
    case Doing::writing_output: block_in_output(); break;
    }
    ASSERT_FALSE(HasFatalFailure());
    kill(run.pid, GetParam().signal_number);
    EXPECT_EQ(finish(run), 128 + GetParam().signal_number);
    expect_terminal_given_back();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalSignal,
    ::testing::Values(SignalCase{"TermWhileEditing", SIGTERM, Doing::editing},
                      SignalCase{"HupWhileEditing", SIGHUP, Doing::editing},
                      SignalCase{"QuitWhileEditing", SIGQUIT, Doing::editing},
                      SignalCase{"TermInTheFaultKeyWait", SIGTERM, Doing::fault_key_wait},
                      SignalCase{"HupInTheFaultKeyWait", SIGHUP, Doing::fault_key_wait},
                      SignalCase{"QuitInTheFaultKeyWait", SIGQUIT, Doing::fault_key_wait},
                      SignalCase{"TermWhileWriting", SIGTERM, Doing::writing_output},
                      SignalCase{"HupWhileWriting", SIGHUP, Doing::writing_output},
                      SignalCase{"QuitWhileWriting", SIGQUIT, Doing::writing_output}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

} // namespace
