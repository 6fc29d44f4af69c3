/*
 * Finds the openEMS program on a path list and runs it as a child process, reading its output
 * through a pipe until that closes. Progress lines in the output update the outcome and the time
 * left, and the caller's end_now may ask for an early end through a file in the job's folder.
 * SIGINT and SIGTERM are passed on to the child. The signal, the child's pid and the handlers are
 * shared by the whole process, so runs must not overlap.
 */
#include "em/openems_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

std::optional<std::string> find_openems(const std::string& path_list)
{
    std::size_t start = 0;
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) end = path_list.size();
        // An empty entry means the current folder: "/a:" gives "/a" and then, with start at 3, the
        // size of the list, ".".
        const std::string folder = end > start ? path_list.substr(start, end - start) : ".";
        const std::string candidate = folder + "/openEMS";
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Reads the step and the energy in dB off one line, or nothing where a label or bracket is
// missing. Spaces inside the brackets are dropped because strtod accepts none after a sign: "(-
// 5.20dB)" is read as "-5.20".
std::optional<OpenemsProgress> progress_line(const std::string& line)
{
    const std::size_t step_at = line.find("Timestep:");
    const std::size_t energy_at = line.find("Energy:");
    if (step_at == std::string::npos || energy_at == std::string::npos) return std::nullopt;
    const std::size_t open = line.find('(', energy_at);
    const std::size_t close = line.find("dB)", energy_at);
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    std::string db;
    for (std::size_t i = open + 1; i < close; ++i)
        if (line[i] != ' ') db += line[i];
    OpenemsProgress p;
    char* end = nullptr;
    p.step = std::strtol(line.c_str() + step_at + 9, &end, 10);
    p.energy_db = std::strtod(db.c_str(), &end);
    if (*end != '\0' || db.empty()) return std::nullopt;
    return p;
}

namespace {

volatile std::sig_atomic_t received_signal = 0;
volatile pid_t running_child = 0;

void pass_signal_on(int sig)
{
    received_signal = sig;
    if (running_child > 0) kill(running_child, sig);
}

struct SignalRelay {
    struct sigaction old_int {
    }, old_term{};
    SignalRelay()
    {
        received_signal = 0;
        // The zeroed flags leave out SA_RESTART, so a signal breaks a blocked read or waitpid with
        // EINTR, and the loops below retry.
        struct sigaction sa {};
        sa.sa_handler = pass_signal_on;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &old_int);
        sigaction(SIGTERM, &sa, &old_term);
    }
    ~SignalRelay()
    {
        running_child = 0;
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
    }
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;
    SignalRelay(SignalRelay&&) = delete;
    SignalRelay& operator=(SignalRelay&&) = delete;
};

[[noreturn]] void exec_openems(const OpenemsJob& job, int output)
{
    // The copies dup2 makes stay open across execv, while the pipe's own descriptors close there.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) dup2(null_input, STDIN_FILENO);
    // _exit skips the exit handlers and buffered output inherited from the parent; 126 and 127
    // reach judge_end as the child's status.
    if (chdir(job.dir.c_str()) != 0) _exit(126);
    std::vector<std::string> words{job.program, job.model, "--engine=multithreaded",
                                   "--numThreads=" + std::to_string(job.threads)};
    std::vector<char*> args;
    args.reserve(words.size() + 1);
    // The pointers lead into the strings of words, which must stay unchanged until execv.
    for (std::string& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    execv(job.program.c_str(), args.data());
    _exit(127);
}

// The time left: the energy's fall extrapolated from the last two progress
// lines, and no later than the step limit at the speed so far.
struct ProgressClock {
    double end_db = 0;
    long max_steps = 0;
    double last_s = 0, last_db = 0;
    bool seen = false;

    // With 20000 of 100000 steps done after 10 s, the steps give 10 * 80000 / 20000 = 40 s. If the
    // energy fell from -10 to -20 dB since 5 s, the rate is 2 dB/s, and an end at -50 dB is 15 s
    // away, the smaller and so the answer. The first line, or an energy that has not fallen,
    // leaves the estimate by steps.
    void estimate(OpenemsProgress& p, double now_s)
    {
        const double by_steps = p.step > 0 ? now_s * static_cast<double>(max_steps - p.step) /
                                                 static_cast<double>(p.step)
                                           : 0;
        p.seconds_left = by_steps;
        if (seen && p.energy_db < last_db && now_s > last_s) {
            const double rate = (last_db - p.energy_db) / (now_s - last_s);
            p.seconds_left = std::min(by_steps, (p.energy_db - end_db) / rate);
        }
        last_s = now_s;
        last_db = p.energy_db;
        seen = true;
    }
};

// openEMS looks for the file between its steps and ends the run as if it
// had reached its end criterion, its signals written whole.
std::string abort_path(const std::string& dir) { return dir + "/ABORT"; }

// The file is left empty, its presence being the request. On failure asked_to_end stays false, so
// the next ask tries again.
bool ask_to_end(const std::string& dir)
{
    const int fd = open(abort_path(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Takes over log and closes it; input remains the caller's to close.
void read_output(int input, int log, const OpenemsJob& job, OpenemsOutcome& outcome,
                 const std::function<void(const OpenemsProgress&)>& progress,
                 std::chrono::steady_clock::time_point started)
{
    ProgressClock clock{job.end_energy_db, job.max_steps};
    OpenemsProgress last;
    auto seconds_since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    auto last_ask = std::chrono::steady_clock::now();
    // Each progress line restarts the interval too, so the timed question comes only after
    // ask_every_s without one. Once the request is made, end_now is not called again.
    auto ask = [&](const OpenemsProgress& p) {
        last_ask = std::chrono::steady_clock::now();
        if (!outcome.asked_to_end && job.end_now && job.end_now(p))
            outcome.asked_to_end = ask_to_end(job.dir);
    };
    const bool asks_between = job.end_now && job.ask_every_s > 0;
    // Rounded up, so that an interval below a millisecond waits 1 ms instead of making poll return
    // at once; -1 is poll's wait without limit.
    const int wait_ms = asks_between ? static_cast<int>(std::ceil(job.ask_every_s * 1000)) : -1;
    std::string line;
    char buffer[4096];
    for (;;) {
        if (asks_between && !outcome.asked_to_end) {
            pollfd readable{input, POLLIN, 0};
            const int ready = poll(&readable, 1, wait_ms);
            if (ready < 0 && errno != EINTR) break;
            // Before the first progress line this passes a default OpenemsProgress, which end_now
            // must accept.
            if (seconds_since(last_ask) >= job.ask_every_s) ask(last);
            // After a timeout or a signal nothing is known to be readable, and read could block
            // past the next question.
            if (ready <= 0) continue;
        }
        const ssize_t n = read(input, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A failed or short write gives up the log but not the reading: the child would stall on a
        // full pipe.
        if (log >= 0 && write(log, buffer, static_cast<std::size_t>(n)) != n) {
            close(log);
            log = -1;
        }
        // A line may be split over several reads, so its characters gather in line until the
        // newline.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (std::optional<OpenemsProgress> p = progress_line(line)) {
                clock.estimate(*p, seconds_since(started));
                outcome.steps = p->step;
                outcome.energy_db = p->energy_db;
                last = *p;
                if (progress) progress(*p);
                ask(*p);
            } else if (line.rfind("Time for ", 0) == 0) {
                // The closing summary's count replaces that of the last progress line, so
                // judge_end compares the later figure with the step limit; 9 is the length of
                // "Time for ".
                outcome.steps = std::strtol(line.c_str() + 9, nullptr, 10);
            }
            line.clear();
        }
    }
    if (log >= 0) close(log);
}

// The order decides: a signal received here outranks the child's status, which it may have caused,
// and a requested end outranks the step limit.
void judge_end(int status, const OpenemsJob& job, OpenemsOutcome& outcome)
{
    if (received_signal != 0) {
        outcome.end = RunEnd::interrupted;
        outcome.signal = received_signal;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        outcome.end = outcome.asked_to_end             ? RunEnd::early
                      : outcome.steps >= job.max_steps ? RunEnd::step_limit
                                                       : RunEnd::energy;
    } else {
        outcome.end = RunEnd::failed;
        outcome.failure = WIFEXITED(status)
                              ? "openEMS ended with status " + std::to_string(WEXITSTATUS(status))
                              : "openEMS ended by signal " + std::to_string(WTERMSIG(status));
    }
}

} // namespace

OpenemsOutcome run_openems(const OpenemsJob& job,
                           const std::function<void(const OpenemsProgress&)>& progress)
{
    OpenemsOutcome outcome;
    const std::string log_path = job.dir + "/" + job.log;
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        outcome.failure = "cannot write " + log_path + ": " + std::strerror(errno);
        return outcome;
    }
    // One left by an earlier run would end this one at its start.
    unlink(abort_path(job.dir).c_str());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        close(log);
        outcome.failure = std::string("no pipe to openEMS: ") + std::strerror(errno);
        return outcome;
    }
    const auto started = std::chrono::steady_clock::now();
    // The handlers go in before the fork, so a signal arriving before running_child is set is
    // still recorded, and passed on below.
    SignalRelay relay;
    const pid_t child = fork();
    if (child == 0) exec_openems(job, fds[1]);
    // While the parent held this write end, read would never report the end of the output.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        close(log);
        outcome.failure = std::string("cannot start openEMS: ") + std::strerror(errno);
        return outcome;
    }
    running_child = child;
    if (received_signal != 0) kill(child, received_signal);
    read_output(fds[0], log, job, outcome, progress, started);
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outcome.asked_to_end) unlink(abort_path(job.dir).c_str());
    judge_end(status, job, outcome);
    return outcome;
}
