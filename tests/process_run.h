// The program run as a separate process with its standard streams
// redirected: the input fed through a pipe as it is read, the output and
// the standard error collected, the run stopped when it takes too long.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ProcessSetup {
    std::vector<std::string> arguments; // after the program's name
    std::string input;
    // Instead of the input pipe: a descriptor to give the program as its
    // standard input (input_fd = -2 closes it).
    int input_fd = -1;
    // Instead of the output pipe: a descriptor for its standard output
    // (output_fd = -2 closes it).
    int output_fd = -1;
    // The largest file the program may write, or -1 for no limit.
    long file_size_limit = -1;
    // Another user to run the program as (a test running as root), or -1.
    int user_id = -1;
    int group_id = -1;
    // The program's locale (LC_ALL); empty: as the tests run.
    std::string locale;
    std::chrono::milliseconds patience{10000};
};

struct ProcessRun {
    std::string output;
    std::string errors;
    int status = -1;         // the exit status, or 128 + the signal
    bool signalled = false;  // ended by a signal
    bool timed_out = false;  // still running at the end of the patience
    long peak_memory_kb = 0; // the largest resident size it reached
};

ProcessRun run_process(const char* program, const ProcessSetup& setup);

// The arguments as execv and getopt take them: pointers into args, which
// must outlive them, and a null after the last.
inline std::vector<char*> argument_pointers(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}
