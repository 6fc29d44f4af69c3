// Everything the system shows goes through here. The program keeps its own
// cursor on an 80-column screen whose rows 1 to 24 scroll and whose row 25
// ordinary output never writes. On a terminal the characters are driven with
// VT/ANSI sequences; otherwise they go out as bytes with CR LF line breaks.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/number_format.h"

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int text_rows = 24;
inline constexpr int pending_wrap_column = screen_columns + 1;
inline constexpr std::size_t screen_cells = std::size_t{screen_rows} * std::size_t{screen_columns};

// The program's own copy of the 80 x 25 screen it has drawn on a terminal,
// kept by the operations that draw, so that the screen can be drawn again
// whole when the terminal has lost it (a resize, a stop and continue).
// A cell holds the 8-bit code written there; how it is shown, as itself or
// in reverse video, follows from the code the same way at every drawing.
struct ScreenCopy {
    std::array<char, screen_cells> cells = blank_cells();
    // The terminal's cursor where it was placed apart from the program's
    // (the editing cursor inside a line); row 0: with the program's cursor.
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = false;
    std::string cursor_shape; // the control that set the cursor's shape

    static constexpr std::array<char, screen_cells> blank_cells()
    {
        std::array<char, screen_cells> blank{};
        blank.fill(' ');
        return blank;
    }
};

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
    ScreenCopy screen; // kept on a terminal only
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
// The cursor while a line is edited, in the shape the given control sets;
// hidden, in the usual shape, at all other times.
void show_cursor(std::string_view shape_control);
void hide_cursor();

// Draws the copy of the screen again on a terminal of the given size (the
// part that fits), with the terminal's cursor where it was and as it looked.
// The screen set-up (scroll region, autowrap) is the terminal layer's.
void redraw_screen(int rows, int columns);

// Moves the program's cursor to a screen position, the terminal's with it.
void move_cursor(int row, int column);

// Writes what is pending. A write that fails is recorded in broken and
// write_error and the output dropped from then on; ending the program is
// left to the layers above, which know when a read waits.
void flush_output();
