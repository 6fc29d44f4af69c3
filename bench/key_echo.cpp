// How soon a key typed into the line editor is shown: the program runs in a
// pseudo-terminal, waits at the ripple prompt, and each key (a digit, then
// Backspace, in turn) is timed from its write to the first byte of the
// program's answer. Prints the median, the 99th percentile and the slowest.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the program writes within the given time, read as it arrives.
std::string read_for(int fd, int milliseconds)
{
    std::string text;
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return text;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads until the text has been written, for at most five seconds.
bool wait_for(int fd, const std::string& wanted)
{
    std::string seen;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        seen += read_for(fd, 50);
        if (seen.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// Microseconds from writing the key to the first byte of the answer.
double echo_time(int fd, char key)
{
    const auto start = Clock::now();
    if (write(fd, &key, 1) != 1) std::exit(1);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) std::exit(1);
    const auto end = Clock::now();
    read_for(fd, 2); // the rest of the answer, if it came in pieces
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double percentile(const std::vector<double>& sorted, double p)
{
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    const int keys = argc > 1 ? std::atoi(argv[1]) : 400;
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return 1;
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    bool ready = wait_for(master, "continue");
    if (ready && write(master, "\r", 1) != 1) ready = false;
    ready = ready && wait_for(master, "Enter ripple");
    read_for(master, 100);
    std::vector<double> times;
    for (int i = 0; ready && i < keys; ++i)
        times.push_back(echo_time(master, i % 2 == 0 ? '1' : '\x7f'));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!ready || times.empty()) {
        std::fprintf(stderr, "the program did not reach the ripple prompt\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("\nA key typed at the ripple prompt, until its echo (%zu keys)\n\n", times.size());
    std::printf("| median | 99th percentile | slowest |\n|---:|---:|---:|\n");
    std::printf("| %.0f µs | %.0f µs | %.0f µs |\n", percentile(times, 0.5),
                percentile(times, 0.99), times.back());
    return 0;
}
