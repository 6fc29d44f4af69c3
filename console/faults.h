// How the program ends: the fault message, the key wait, the exit status,
// and the terminal given back on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/here.h"

enum class FaultKind { division_by_zero, overflow, illegal_function_call };

std::string_view fault_message(FaultKind kind);

// "SSSS:OOOO": the source file's tag and the line of the failing operation,
// the same from run to run of the same program.
std::string fault_location(const Here& at);

// The layout of a fault message row, without its line breaks.
std::string fault_row(std::string_view message, const Here& at);

// How a fault is told: on the screen, as the dialogue shows it, or for a
// design from the command line as one line on the standard error, with
// nothing of the design on the standard output. Chosen once, at start.
enum class FaultReport { screen, error_line };
void set_fault_report(FaultReport report);

// The step a design is in, which the error line names ("the couplings");
// a step that works pair by pair also names the pair of rods. With a
// refusal, a fault of the step is told as that usage error instead: the
// values typed, not the program, are what the step cannot compute with.
void set_fault_step(std::string_view step, std::string_view refusal = {});
void set_fault_pair(std::int16_t j);

// Whether the step faults: it runs with a fault caught rather than told,
// and the program goes on either way, with what the step wrote to the
// design state before its fault. For the command line, which asks which
// values a computing step can take before it computes with them.
bool step_faults(void (*step)());

// "zobran: " and the text as one line on the standard error, and any
// further lines after it.
void write_error_line(std::string_view text, std::string_view more = {});

// A progress line of a long run on the standard error, redrawn in place,
// while the standard error is a terminal; nothing otherwise. An empty text
// clears it.
bool error_stream_is_terminal();
void write_progress_line(std::string_view text);

inline constexpr int exit_normal = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_break = 130;

[[noreturn]] void report_fault(FaultKind kind, const Here& at);
// Also "Input past end of file": its key wait never happens, since the
// input is not the keyboard.
[[noreturn]] void report_fault(std::string_view message, const Here& at);
[[noreturn]] void report_out_of_memory();

enum class KeyWait { no, yes };
// A standard stream that has failed overrides the status: see
// end_if_stream_failed.
[[noreturn]] void end_program(KeyWait wait, int status);

// A read of the standard input or a write of the standard output that
// failed ends the program with status 1 and one line on the standard
// error naming the error; the standard output keeps the transcript up to
// there. A reader that has gone away (EPIPE) ends it with status 1 and no
// line. Returns when both streams are sound.
void end_if_stream_failed();

// Writes what is waiting to be shown, as before a read that may wait; a
// write that fails ends the program as above.
void show_output();
