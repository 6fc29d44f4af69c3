#include "console/terminal.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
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
    termios raw_settings{}; // what the program sets, again after a stop
    bool has_raw_settings = false;
};

SavedTerminal saved;

// Set by the signal handlers, acted on where the program reads its input,
// never in the handler: the window's size has changed; the program has
// been stopped and continued, so the terminal may have been reset.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

// Delivered only while the program waits for its input (see wait_ready),
// so that none of them can slip in between the look at the flags and the
// wait.
constexpr int deferred_signals[] = {SIGWINCH, SIGCONT};
sigset_t mask_while_waiting;

// The size of the terminal the output goes to, as last asked.
struct WindowSize {
    int rows = screen_rows;
    int columns = screen_columns;
};

WindowSize window;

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

extern "C" void on_deferred_signal(int signal_number)
{
    if (signal_number == SIGWINCH) resized = 1;
    if (signal_number == SIGCONT) continued = 1;
}

// A stop from outside (kill -TSTP; the keyboard's Ctrl+Z is a character of
// the line): the terminal is given back, then the process stops the way
// the signal would have stopped it, so that the shell sees a stopped job.
// Taking the terminal again waits for the input wait that follows.
extern "C" void on_stop_signal(int /*signal_number*/)
{
    const int saved_errno = errno;
    give_back_terminal();
    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop_default, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Stops here until continued; a process group the system does not stop
    // (one without a shell to continue it) goes straight on.
    ::kill(::getpid(), SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    continued = 1;
    errno = saved_errno;
}

void save_terminal_settings()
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
    saved.raw_settings = raw;
    saved.has_raw_settings = true;
}

void enter_raw_mode()
{
    if (!saved.has_raw_settings) return;
    saved.raw = 1;
    if (::tcsetattr(console_in.fd, TCSADRAIN, &saved.raw_settings) != 0) saved.raw = 0;
}

constexpr int terminating_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

void install_signal_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    // A second signal waits until the first has given the terminal back,
    // and none comes between a stop's giving back and the stop.
    sigemptyset(&action.sa_mask);
    for (int s : terminating_signals)
        sigaddset(&action.sa_mask, s);
    sigaddset(&action.sa_mask, SIGTSTP);
    for (int s : terminating_signals)
        ::sigaction(s, &action, nullptr);
    // A reader that goes away shows up as a failed write instead.
    std::signal(SIGPIPE, SIG_IGN);
}

// Resizing, stopping and continuing matter only with a terminal to redraw
// or to set to raw mode again.
void install_screen_signal_handlers()
{
    struct sigaction deferred {};
    deferred.sa_handler = on_deferred_signal;
    sigemptyset(&deferred.sa_mask);
    for (int s : deferred_signals)
        ::sigaction(s, &deferred, nullptr);

    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    for (int s : terminating_signals)
        sigaddset(&stop.sa_mask, s);
    ::sigaction(SIGTSTP, &stop, nullptr);

    sigset_t blocked;
    sigemptyset(&blocked);
    for (int s : deferred_signals)
        sigaddset(&blocked, s);
    ::sigprocmask(SIG_BLOCK, &blocked, &mask_while_waiting);
    for (int s : deferred_signals)
        sigdelset(&mask_while_waiting, s);
}

void ask_window_size()
{
    winsize size{};
    if (::ioctl(console_out.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    window.rows = size.ws_row;
    window.columns = size.ws_col;
}

bool window_too_small() { return window.rows < screen_rows || window.columns < screen_columns; }

// A terminal smaller than the screen cannot show it; its top row says so,
// in reverse video, the cursor left where it is.
void show_size_notice()
{
    std::string text = " zobran needs 80 x 25, this terminal is " + std::to_string(window.columns) +
                       " x " + std::to_string(window.rows) + " ";
    text.resize(std::min(text.size(), static_cast<std::size_t>(window.columns)));
    emit_control("\x1b"
                 "7\x1b[1;1H\x1b[2K\x1b[7m" +
                 text +
                 "\x1b[27m\x1b"
                 "8");
    flush_output();
}

// The terminal as the program set it up, drawn again from the program's
// copy of the screen.
void redraw()
{
    ask_window_size();
    emit_control(screen_setup);
    redraw_screen(window.rows, window.columns);
    flush_output();
}

void attend_to_signals()
{
    if (continued != 0) {
        continued = 0;
        resized = 0;
        if (console_in.terminal) enter_raw_mode();
        if (console_out.terminal) {
            saved.screen_prepared = 1;
            redraw();
        }
    }
    if (resized != 0) {
        resized = 0;
        redraw();
    }
}

// poll, with the deferred signals let through only while it waits.
int wait_ready(pollfd& p, int timeout_ms)
{
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    return ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &timeout, &mask_while_waiting);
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
    sigprocmask(SIG_SETMASK, nullptr, &mask_while_waiting);
    if (console_in.terminal || console_out.terminal) install_screen_signal_handlers();
    if (console_in.terminal) {
        save_terminal_settings();
        enter_raw_mode();
    }
    if (console_out.terminal) {
        ask_window_size();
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
    int ready = 0;
    for (;;) {
        attend_to_signals();
        if (timeout_ms < 0 && console_out.terminal && window_too_small()) show_size_notice();
        ready = wait_ready(p, timeout_ms);
        if (ready >= 0 || errno != EINTR) break;
    }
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
