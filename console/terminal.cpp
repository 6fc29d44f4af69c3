#include "console/terminal.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/output.h"

ConsoleInput console_in;

namespace {

// Read by the signal handler: each flag is set before the change it
// stands for, so that a signal arriving half-way still undoes it.
struct SavedTerminal {
    volatile std::sig_atomic_t raw = 0;
    termios settings{};
    volatile std::sig_atomic_t screen_prepared = 0;
};

SavedTerminal saved;

// A signal may arrive in the middle of a control sequence the terminal is
// reading: CAN ends it first, and reverse video, which a typed control
// character is shown in, is switched off. The scroll region reset moves
// the cursor home, so the cursor position is saved around it; then
// autowrap, a visible cursor of the usual shape.
constexpr char screen_restore[] = "\x18\x1b[27m\x1b"
                                  "7\x1b[r\x1b"
                                  "8\x1b[?7h\x1b[0 q\x1b[?25h";

void write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe calls: it also runs from the signal handler.
void give_back_terminal()
{
    if (saved.screen_prepared != 0) {
        saved.screen_prepared = 0;
        write_all(console_out.fd, screen_restore, sizeof screen_restore - 1);
    }
    if (saved.raw != 0) {
        saved.raw = 0;
        ::tcsetattr(console_in.fd, TCSADRAIN, &saved.settings);
    }
}

extern "C" void on_terminating_signal(int signal_number)
{
    give_back_terminal();
    ::_exit(128 + signal_number);
}

void enter_raw_mode()
{
    if (::tcgetattr(console_in.fd, &saved.settings) != 0) return;
    termios raw = saved.settings;
    // Every key reaches the program as typed: no echo, no line discipline,
    // no signals from Ctrl+C or Ctrl+\, no flow control on Ctrl+S/Ctrl+Q.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.raw = 1;
    if (::tcsetattr(console_in.fd, TCSADRAIN, &raw) != 0) saved.raw = 0;
}

void install_signal_handlers()
{
    constexpr int terminating[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    // A second signal waits until the first has given the terminal back.
    sigemptyset(&action.sa_mask);
    for (int s : terminating)
        sigaddset(&action.sa_mask, s);
    for (int s : terminating)
        ::sigaction(s, &action, nullptr);
    // A reader that goes away shows up as a failed write instead.
    std::signal(SIGPIPE, SIG_IGN);
}

// A descriptor that cannot be read (a directory, a closed one) gives no
// more input, like its end; the error tells the two apart.
bool input_failed(int error)
{
    console_in.at_end = true;
    console_in.read_error = error;
    return false;
}

// The one thing the program takes from its environment: whether the
// terminal's encoding, the locale's codeset, is UTF-8. Everything else
// goes on in the C locale.
bool terminal_speaks_utf8()
{
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    bool utf8 = std::string_view(::nl_langinfo(CODESET)) == "UTF-8";
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

} // namespace

void console_start()
{
    console_in.terminal = ::isatty(console_in.fd) == 1;
    console_out.terminal = ::isatty(console_out.fd) == 1;
    if (console_in.terminal || console_out.terminal) {
        bool utf8 = terminal_speaks_utf8();
        console_in.utf8 = console_in.terminal && utf8;
        console_out.utf8 = console_out.terminal && utf8;
    }
    install_signal_handlers();
    if (console_in.terminal) enter_raw_mode();
    if (console_out.terminal) {
        saved.screen_prepared = 1;
        write_all(console_out.fd, screen_setup, sizeof screen_setup - 1);
    }
}

void console_restore()
{
    flush_output();
    give_back_terminal();
}

bool fill_input(int timeout_ms)
{
    if (console_in.at_end) return false;
    pollfd p{console_in.fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return false;
    if (ready < 0) return input_failed(errno);
    if (ready == 0) return false;
    // A page at a time: a long redirected line streams through in the
    // memory that a short script takes.
    char buffer[4096];
    ssize_t n = ::read(console_in.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n < 0) return input_failed(errno);
    if (n == 0) {
        console_in.at_end = true;
        return false;
    }
    // What was taken is dropped only now, once per read, not once per key.
    console_in.buffer.erase(0, console_in.start);
    console_in.start = 0;
    console_in.buffer.append(buffer, static_cast<std::size_t>(n));
    return true;
}

void discard_typed_ahead()
{
    if (console_in.terminal) ::tcflush(console_in.fd, TCIFLUSH);
    while (fill_input(0)) {
    }
    console_in.buffer.clear();
    console_in.start = 0;
}

std::string_view waiting_input()
{
    return std::string_view(console_in.buffer).substr(console_in.start);
}

void take_input(std::size_t count) { console_in.start += count; }

std::size_t line_end_length(std::size_t at)
{
    constexpr int lf_wait_ms = 50;
    if (waiting_input().substr(at) == "\r") fill_input(lf_wait_ms);
    return waiting_input().substr(at, 2) == "\r\n" ? 2 : 1;
}
