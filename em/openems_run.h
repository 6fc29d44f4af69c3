// openEMS as a child process: found on the PATH, started in the model's
// folder, its output kept as the run's log and read for its progress, and
// ended with the program when the program is interrupted or terminated.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The openEMS program on the PATH given (a colon-separated list), if any.
std::optional<std::string> find_openems(const std::string& path_list);

struct OpenemsProgress {
    long step = 0;
    double energy_db = 0;    // fallen so far, negative
    double seconds_left = 0; // estimated
};

struct OpenemsJob {
    std::string program; // as find_openems found it
    std::string dir;     // the folder of the model; openEMS writes its signals there
    std::string model;   // the model's file name in dir
    std::string log;     // the log's file name in dir
    int threads = 1;
    long max_steps = 0; // the model's step limit
    double end_energy_db = -50;
    // Asked at each progress line: whether the run may end now. Once it
    // says so, the run is ended as openEMS ends a run asked to stop (a
    // file ABORT in its folder), its signals written whole.
    std::function<bool(const OpenemsProgress&)> end_now;
    // Where more than 0: end_now is also asked this often (wall time)
    // between progress lines, with the last line's progress; openEMS
    // prints one only every few seconds.
    double ask_every_s = 0;
};

// early: asked to end by the job's end_now.
enum class RunEnd { energy, step_limit, early, failed, interrupted };

struct OpenemsOutcome {
    RunEnd end = RunEnd::failed;
    long steps = 0;
    double energy_db = 0; // the last the log reported
    double wall_s = 0;
    int signal = 0;            // of an interrupted run: the signal that ended it
    std::string failure;       // of a failed run: why
    bool asked_to_end = false; // by the job's end_now
};

// Runs the job to its end. While it runs, SIGINT and SIGTERM are passed
// on to openEMS, and the run then ends as interrupted; progress is called
// at each progress line openEMS prints.
OpenemsOutcome run_openems(const OpenemsJob& job,
                           const std::function<void(const OpenemsProgress&)>& progress);

// A progress line of openEMS's log read: its time step and the energy's
// fall in dB. None for any other line.
std::optional<OpenemsProgress> progress_line(const std::string& line);
