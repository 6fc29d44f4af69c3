// Everything the system shows goes through here. The program keeps its own
// cursor on an 80-column screen whose rows 1 to 24 scroll and whose row 25
// ordinary output never writes. On a terminal the characters are driven with
// VT/ANSI sequences; otherwise they go out as bytes with CR LF line breaks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/number_format.h"

inline constexpr int screen_columns = 80;
inline constexpr int text_rows = 24;
inline constexpr int pending_wrap_column = screen_columns + 1;

struct ConsoleOutput {
    bool terminal = false; // the standard output is a terminal
    bool utf8 = false;     // the terminal shows UTF-8
    int fd = 1;
    int cursor_row = 1;    // 1 .. 25
    int cursor_column = 1; // 1 .. 81 on a terminal; unbounded as bytes
    std::string pending;   // written out by flush_output
    bool broken = false;   // a write failed; nothing is written after it
    int write_error = 0;   // the errno of that write, 0 when it wrote nothing
    long scrolls = 0;      // how often rows 1 to 24 have moved up
    std::string_view line_end = "\r\n";
    bool held = false; // nothing is written before an explicit flush
};

extern ConsoleOutput console_out;

enum class Eol { no, yes };

// Room for all that is written between two flushes, so that the pending
// text is allocated once and never moved. A program that cannot have it
// ends with "Out of memory" like any other allocation.
void reserve_output();

// The results of a design from the command line: bytes with LF line
// breaks, whether or not the output is a terminal, all of them kept until
// the one flush at the end.
void use_plain_text_output();
// Drops everything not yet written.
void discard_output();

void clear_screen();
void print_text(std::string_view text, Eol eol);
void write_text(std::string_view text);
void print_int(std::int16_t value, Eol eol);
void print_real(float value, Eol eol);
void print_template(std::string_view tmpl, std::initializer_list<PrintValue> values, Eol eol);
void end_line();

// Control bytes for the terminal that do not move the program's cursor
// (cursor shape, visibility, the bell); nothing when output is bytes.
void emit_control(std::string_view bytes);
// Puts the terminal's cursor at a screen position, without moving the
// program's cursor.
void show_cursor_at(int row, int column);

// Moves the program's cursor to a screen position, the terminal's with it.
void move_cursor(int row, int column);

// Writes what is pending. A write that fails is recorded in broken and
// write_error and the output dropped from then on; ending the program is
// left to the layers above, which know when a read waits.
void flush_output();
