#include "console/output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

ConsoleOutput console_out;

namespace {

constexpr std::size_t flush_threshold = 1 << 16;

constexpr char cursor_visible[] = "\x1b[?25h";
constexpr char cursor_hidden[] = "\x1b[?25l\x1b[0 q";

std::size_t cell_index(int row, int column)
{
    return static_cast<std::size_t>(row - 1) * screen_columns +
           static_cast<std::size_t>(column - 1);
}

// Rows 2 to 24 move up one row; row 24 becomes blank, row 25 stays.
void scroll_copy()
{
    auto& cells = console_out.screen.cells;
    const std::size_t last_row = cell_index(text_rows, 1);
    for (std::size_t i = 0; i < last_row; ++i)
        cells[i] = cells[i + screen_columns];
    for (std::size_t i = last_row; i < last_row + screen_columns; ++i)
        cells[i] = ' ';
}

void line_break()
{
    console_out.pending += console_out.line_end;
    console_out.cursor_column = 1;
    // Rows 1 to 24 form the terminal's scroll region: a line feed on row 24
    // scrolls them and leaves row 25 alone.
    if (console_out.cursor_row < text_rows) {
        ++console_out.cursor_row;
    } else {
        ++console_out.scrolls;
        if (console_out.terminal) scroll_copy();
    }
    console_out.screen.cursor_row = 0;
    if (console_out.pending.size() >= flush_threshold && !console_out.held) flush_output();
}

// A typed line may hold control characters and 8-bit codes; on a terminal
// each is shown in one cell, in reverse video, so that it cannot act as a
// control and the columns stay where the cursor model puts them. A UTF-8
// terminal shows the codes of U+00A0 to U+00FF as those characters.
void put_shown(unsigned char c)
{
    if (c >= 0x20 && c < 0x7F) {
        console_out.pending += static_cast<char>(c);
    } else if (c >= 0xA0 && console_out.utf8) {
        console_out.pending += static_cast<char>(0xC0 | (c >> 6));
        console_out.pending += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        console_out.pending += "\x1b[7m";
        console_out.pending += c < 0x20 ? static_cast<char>(c + '@') : '?';
        console_out.pending += "\x1b[27m";
    }
}

void put_char(char c)
{
    if (console_out.cursor_column == pending_wrap_column) line_break();
    put_shown(static_cast<unsigned char>(c));
    const int row = console_out.cursor_row;
    const int column = console_out.cursor_column;
    if (row >= 1 && row <= screen_rows && column >= 1 && column <= screen_columns)
        console_out.screen.cells[cell_index(row, column)] = c;
    console_out.screen.cursor_row = 0;
    ++console_out.cursor_column;
}

void put_chars(std::string_view text)
{
    if (!console_out.terminal) {
        // No wrap in a byte stream: the text goes out as it is.
        console_out.pending += text;
        console_out.cursor_column += static_cast<int>(text.size());
        return;
    }
    for (char c : text)
        put_char(c);
}

// A text that does not fit the rest of the row starts on the next one,
// unless the row is still empty.
void fit(std::size_t length)
{
    long left = screen_columns - (console_out.cursor_column - 1);
    if (static_cast<long>(length) > left && console_out.cursor_column != 1) line_break();
}

void finish(Eol eol)
{
    if (eol == Eol::yes) line_break();
}

} // namespace

void reserve_output() { console_out.pending.reserve(flush_threshold + 4096); }

void use_plain_text_output()
{
    console_out.terminal = false;
    console_out.utf8 = false;
    console_out.line_end = "\n";
    console_out.held = true;
    // A reader that goes away shows up as a failed write instead.
    std::signal(SIGPIPE, SIG_IGN);
}

void discard_output()
{
    console_out.pending.clear();
    console_out.cursor_column = 1;
}

void clear_screen()
{
    if (console_out.terminal) {
        console_out.pending += "\x1b[H\x1b[2J";
        console_out.screen.cells.fill(' ');
        console_out.screen.cursor_row = 0;
    }
    console_out.cursor_row = 1;
    console_out.cursor_column = 1;
}

void print_text(std::string_view text, Eol eol)
{
    fit(text.size());
    put_chars(text);
    finish(eol);
}

void write_text(std::string_view text) { put_chars(text); }

void print_int(std::int16_t value, Eol eol) { print_text(free_format(value), eol); }

void print_real(float value, Eol eol) { print_text(free_format(value), eol); }

void print_template(std::string_view tmpl, std::initializer_list<PrintValue> values, Eol eol)
{
    if (!console_out.terminal) {
        // No wrap in a byte stream: the text is formatted straight into it.
        const std::size_t start = console_out.pending.size();
        append_template_format(console_out.pending, tmpl, values.begin(), values.size());
        console_out.cursor_column += static_cast<int>(console_out.pending.size() - start);
    } else {
        // One buffer for every call: a table row costs no allocation.
        static std::string text;
        text.clear();
        append_template_format(text, tmpl, values.begin(), values.size());
        put_chars(text);
    }
    finish(eol);
}

void end_line() { print_text("", Eol::yes); }

void emit_control(std::string_view bytes)
{
    if (console_out.terminal) console_out.pending += bytes;
}

void show_cursor_at(int row, int column)
{
    if (!console_out.terminal) return;
    console_out.pending += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    console_out.screen.cursor_row = row;
    console_out.screen.cursor_column = column;
}

void show_cursor(std::string_view shape_control)
{
    if (!console_out.terminal) return;
    console_out.pending += shape_control;
    console_out.pending += cursor_visible;
    console_out.screen.cursor_shape = shape_control;
    console_out.screen.cursor_visible = true;
}

void hide_cursor()
{
    if (!console_out.terminal) return;
    console_out.pending += cursor_hidden;
    console_out.screen.cursor_visible = false;
}

void redraw_screen(int rows, int columns)
{
    if (!console_out.terminal) return;
    const ScreenCopy& copy = console_out.screen;
    console_out.pending += "\x1b[27m\x1b[H\x1b[2J";
    const int shown_rows = std::min(rows, screen_rows);
    const int shown_columns = std::min(columns, screen_columns);
    for (int row = 1; row <= shown_rows; ++row) {
        std::string_view cells =
            std::string_view(copy.cells.data(), copy.cells.size())
                .substr(cell_index(row, 1), static_cast<std::size_t>(shown_columns));
        std::size_t end = cells.find_last_not_of(' ') + 1;
        if (end == 0) continue;
        console_out.pending += "\x1b[" + std::to_string(row) + ";1H";
        for (char c : cells.substr(0, end))
            put_shown(static_cast<unsigned char>(c));
    }
    if (copy.cursor_row != 0) {
        show_cursor_at(copy.cursor_row, copy.cursor_column);
    } else {
        // In the pending-wrap state the terminal's cursor waits on column 80.
        show_cursor_at(console_out.cursor_row, std::min(console_out.cursor_column, screen_columns));
        console_out.screen.cursor_row = 0;
    }
    console_out.pending += copy.cursor_visible ? copy.cursor_shape + cursor_visible : cursor_hidden;
}

void move_cursor(int row, int column)
{
    console_out.cursor_row = row;
    console_out.cursor_column = column;
    // In the pending-wrap state the terminal's cursor waits on column 80.
    show_cursor_at(row, column < pending_wrap_column ? column : screen_columns);
}

void flush_output()
{
    std::string& out = console_out.pending;
    std::size_t done = 0;
    while (done < out.size() && !console_out.broken) {
        ssize_t n = ::write(console_out.fd, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            console_out.broken = true;
            console_out.write_error = n < 0 ? errno : 0;
        }
    }
    out.clear();
}
