// A scripted design against cat printing the same transcript: the program
// should cost no more than the bytes it shows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// The first newline answers the start-up wait. Then come ripple, sections and both bandedges, an
// empty line for the pause, the two physical inputs, and y, which is not N and so ends the
// program.
const std::string one_design = "\n0\n3\n140\n150\n\n1\n.25\ny\n";

std::string designs(int count)
{
    // The start-up wait happens once per process, so its newline stands outside the loop. Each N
    // starts another design and the final y ends the run: a count of 1000 gives 1001 designs.
    std::string script = "\n";
    for (int i = 0; i < count; ++i)
        script += "0\n3\n140\n150\n\n1\n.25\nN\n";
    script += "0\n3\n140\n150\n\n1\n.25\ny\n";
    return script;
}

std::string temp_file(const std::string& content)
{
    // mkstemp writes the chosen name over the X's, so this must be a writable array. The caller
    // unlinks the file.
    char path[] = "/tmp/zobran-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        std::abort();
    close(fd);
    return path;
}

// Runs a program with its input from one file and its output to another.
int run(const char* program, const char* argument, const std::string& input,
        const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // A null argument ends the list after the program name, and the calculator then takes its
    // interactive path.
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    if (argument == nullptr) argv[1] = nullptr;
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting here makes a timed iteration cover the child's whole life and leaves no zombie
    // behind.
    waitpid(pid, &status, 0);
    return status;
}

struct Files {
    std::string script;
    std::string transcript;
    std::string sink = "/dev/null";
};

Files prepare(int count)
{
    Files f;
    f.script = temp_file(count == 0 ? one_design : designs(count));
    f.transcript = temp_file("");
    // An untimed run that overwrites the empty file with the transcript cat will print.
    run(ZOBRAN_PROGRAM, nullptr, f.script, f.transcript);
    return f;
}

void ScriptedDesign(benchmark::State& state)
{
    Files f = prepare(static_cast<int>(state.range(0)));
    for (auto _ : state)
        run(ZOBRAN_PROGRAM, nullptr, f.script, f.sink);
    unlink(f.script.c_str());
    unlink(f.transcript.c_str());
}

void CatTranscript(benchmark::State& state)
{
    Files f = prepare(static_cast<int>(state.range(0)));
    // Given a file name, cat does not read its standard input; the script is passed so that both
    // benchmarks spawn alike.
    for (auto _ : state)
        run("/bin/cat", f.transcript.c_str(), f.script, f.sink);
    unlink(f.script.c_str());
    unlink(f.transcript.c_str());
}

// 0: one design; otherwise that many designs in one run.
BENCHMARK(ScriptedDesign)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CatTranscript)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
