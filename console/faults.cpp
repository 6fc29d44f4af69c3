#include "console/faults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "console/output.h"
#include "console/terminal.h"

namespace {

constexpr std::string_view module_name = "ZOBRAN  ";

struct FaultStep {
    FaultReport report = FaultReport::screen;
    std::string_view step;
    std::int16_t pair = 0; // 0: the step names no pair
    std::string refusal;   // empty: a fault of the step is a fault
};

FaultStep fault_step;

// Inside step_faults, a fault ends the step alone.
bool trying_step = false;
struct StepFault {};

// FNV-1a of the file's own name, folded to 16 bits: a tag that stays the
// same wherever the sources are built.
std::uint16_t file_tag(std::string_view path)
{
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

void short_pause()
{
    show_output();
    timespec pause{0, 300'000'000};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

void wait_for_any_key()
{
    discard_typed_ahead();
    while (waiting_input().empty() && !console_in.at_end)
        fill_input(-1);
}

[[noreturn]] void end_with_stream_error(std::string_view what, int error)
{
    console_restore();
    std::string text(what);
    text += ": ";
    text += error != 0 ? std::strerror(error) : "nothing could be written";
    write_error_line(text);
    std::exit(exit_failure);
}

// The error line of a fault: "Division by zero in the couplings".
std::string fault_error_line(std::string_view message)
{
    std::string line(message);
    line += " in ";
    line += fault_step.step;
    if (fault_step.pair != 0) {
        line += " of pair ";
        line += std::to_string(fault_step.pair);
        line += ", ";
        line += std::to_string(fault_step.pair + 1);
    }
    return line;
}

// A design from the command line keeps its results until it is complete:
// what it has so far is dropped, so that a script never reads half of one.
[[noreturn]] void end_with_error_line(std::string_view text)
{
    discard_output();
    write_error_line(text);
    std::exit(exit_failure);
}

// A value the user typed that the step cannot compute with.
[[noreturn]] void end_with_usage_error(std::string_view text)
{
    discard_output();
    write_error_line(text, "Try 'zobran --help' for more information.\n");
    std::exit(exit_usage);
}

} // namespace

// The error line goes straight to the descriptor: the standard error may
// be the terminal the program has just given back.
void write_error_line(std::string_view text, std::string_view more)
{
    std::string line = "zobran: ";
    line += text;
    line += "\n";
    line += more;
    while (::write(2, line.data(), line.size()) < 0 && errno == EINTR) {
    }
}

bool error_stream_is_terminal() { return ::isatty(2) == 1; }

void write_progress_line(std::string_view text)
{
    if (!error_stream_is_terminal()) return;
    std::string line = "\r";
    line += text;
    line += "\x1b[K";
    while (::write(2, line.data(), line.size()) < 0 && errno == EINTR) {
    }
}

std::string_view fault_message(FaultKind kind)
{
    switch (kind) {
    case FaultKind::division_by_zero: return "Division by zero";
    case FaultKind::overflow: return "Overflow";
    case FaultKind::illegal_function_call: return "Illegal function call";
    }
    return "Overflow";
}

std::string fault_location(const Here& at)
{
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", file_tag(at.file_name()),
                  static_cast<unsigned>(at.line() & 0xFFFFu));
    return text;
}

std::string fault_row(std::string_view message, const Here& at)
{
    std::string row(message);
    row += " in ";
    row += "module ";
    row += module_name;
    row += " at address ";
    row += fault_location(at);
    return row;
}

void set_fault_report(FaultReport report) { fault_step.report = report; }

void set_fault_step(std::string_view step, std::string_view refusal)
{
    fault_step.step = step;
    fault_step.pair = 0;
    fault_step.refusal = refusal;
}

void set_fault_pair(std::int16_t j) { fault_step.pair = j; }

void report_fault(FaultKind kind, const Here& at) { report_fault(fault_message(kind), at); }

bool step_faults(void (*step)())
{
    trying_step = true;
    try {
        step();
    } catch (const StepFault&) {
        trying_step = false;
        return true;
    }
    trying_step = false;
    return false;
}

void report_fault(std::string_view message, const Here& at)
{
    if (trying_step) throw StepFault{};
    if (fault_step.report == FaultReport::error_line && !fault_step.refusal.empty())
        end_with_usage_error(fault_step.refusal);
    if (fault_step.report == FaultReport::error_line)
        end_with_error_line(fault_error_line(message));
    end_line();
    print_text(fault_row(message, at), Eol::yes);
    end_program(KeyWait::yes, exit_failure);
}

void report_out_of_memory()
{
    if (fault_step.report == FaultReport::error_line) end_with_error_line("Out of memory");
    end_line();
    print_text("Out of memory", Eol::no);
    end_program(KeyWait::no, exit_failure);
}

void end_program(KeyWait wait, int status)
{
    if (wait == KeyWait::yes && console_in.terminal && console_out.terminal) {
        end_line();
        print_text("Hit any key to return to system", Eol::no);
        short_pause();
        wait_for_any_key();
        end_line();
    }
    console_restore();
    end_if_stream_failed();
    std::exit(status);
}

void end_if_stream_failed()
{
    // A reader that has gone (a pager quit, "| head") is no error to report:
    // the program ends quietly, as command-line tools do, yet not with success.
    if (console_out.broken && console_out.write_error == EPIPE) {
        console_restore();
        std::exit(exit_failure);
    }
    if (console_out.broken)
        end_with_stream_error("cannot write the standard output", console_out.write_error);
    if (console_in.read_error != 0)
        end_with_stream_error("cannot read the standard input", console_in.read_error);
}

void show_output()
{
    flush_output();
    end_if_stream_failed();
}
