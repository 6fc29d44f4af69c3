/*
 * Runs a program as a child process and collects its output, error text, status and peak memory.
 * run_process() builds the pipes, environment and argument list before it forks; the child goes to
 * become_program(), which sets up its streams, limits and user and then executes the program. The
 * parent serves the pipes from one poll loop, so a full pipe in one direction does not hold up the
 * others. The child is reaped after the loop, whether it ended or was killed.
 */
#include "tests/process_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// In the child, between fork and exec: only async-signal-safe calls.
void set_stream(int wanted, int given, int pipe_end)
{
    // Here -2 closes the stream, a descriptor from 0 up is used directly, and -1 falls back to the
    // pipe.
    if (given == -2) {
        close(wanted);
    } else {
        dup2(given >= 0 ? given : pipe_end, wanted);
    }
}

[[noreturn]] void become_program(char** argv, const ProcessSetup& setup, int in, int out, int err,
                                 char** environment)
{
    set_stream(0, setup.input_fd, in);
    set_stream(1, setup.output_fd, out);
    dup2(err, 2);
    if (setup.file_size_limit >= 0) {
        // A write past the limit fails with EFBIG instead of killing.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                     static_cast<rlim_t>(setup.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.user_id >= 0) {
        // The groups have to change before the user, because a process that has given up root may
        // no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(setup.group_id)) != 0 ||
            setuid(static_cast<uid_t>(setup.user_id)) != 0)
            _exit(126);
    }
    // This also closes the child's copies of the pipe ends. If it kept the write end of its own
    // input, it would not see that input end.
    for (int fd = 3; fd < 256; ++fd)
        close(fd);
    execve(argv[0], argv, environment);
    _exit(127);
}

bool take_into(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) into.append(buffer.data(), static_cast<std::size_t>(n));
    // True means the pipe is still open, and an interrupted read counts as that; 0 bytes is the
    // end of the stream.
    return n > 0 || (n < 0 && errno == EINTR);
}

} // namespace

ProcessRun run_process(const char* program, const ProcessSetup& setup)
{
    // The program may stop reading before its input is all written.
    signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (setup.input_fd == -1 && pipe(in) != 0) return {};
    if (setup.output_fd == -1 && pipe(out) != 0) return {};
    if (pipe(err) != 0) return {};
    // The environment is made before the fork: the child only execs.
    std::vector<std::string> settings;
    // An inherited LC_ALL is left out when a locale is given, so the list does not hold two
    // settings for it.
    for (char** e = environ; *e != nullptr; ++e)
        if (setup.locale.empty() || std::strncmp(*e, "LC_ALL=", 7) != 0) settings.emplace_back(*e);
    if (!setup.locale.empty()) settings.push_back("LC_ALL=" + setup.locale);
    // These pointers lead into the strings of settings, which must not change from here until the
    // fork.
    std::vector<char*> environment;
    environment.reserve(settings.size() + 1);
    for (std::string& e : settings)
        environment.push_back(e.data());
    environment.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) become_program(argv.data(), setup, in[0], out[1], err[1], environment.data());
    // Unless the parent gives up its copies of the write ends, the pipes would not report their
    // end when the program exits.
    for (int fd : {in[0], out[1], err[1]})
        if (fd >= 0) close(fd);
    // poll reports room even when the rest of the input does not fit, and a blocking write would
    // then stop the loop from reading output.
    if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);

    ProcessRun run;
    std::size_t written = 0;
    int writer = in[1];
    int reader = out[0];
    int errors = err[0];
    // The loop closes the writer only after a write, so without input it is closed here and the
    // program meets the end at once.
    if (writer >= 0 && setup.input.empty()) {
        close(writer);
        writer = -1;
    }
    auto deadline = Clock::now() + setup.patience;
    while (reader >= 0 || errors >= 0) {
        if (Clock::now() > deadline) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips entries with a negative descriptor, so closed streams can stay in the array
        // as -1.
        pollfd fds[3] = {{writer, POLLOUT, 0}, {reader, POLLIN, 0}, {errors, POLLIN, 0}};
        if (poll(fds, 3, 50) < 0 && errno != EINTR) break;
        if (writer >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = write(writer, setup.input.data() + written, setup.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == setup.input.size()) {
                close(writer);
                writer = -1;
            }
        }
        if (reader >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0 &&
            !take_into(reader, run.output)) {
            close(reader);
            reader = -1;
        }
        if (errors >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) != 0 &&
            !take_into(errors, run.errors)) {
            close(errors);
            errors = -1;
        }
    }
    for (int fd : {writer, reader, errors})
        if (fd >= 0) close(fd);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.signalled = WIFSIGNALED(status);
    // A run killed at its deadline gives 128 + 9 = 137, with timed_out set as well.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A member of a union, as the system declares it.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    run.peak_memory_kb = usage.ru_maxrss;
    return run;
}
