#include "console/line_read.h"

#include "console/arithmetic.h"
#include "console/faults.h"
#include "console/key_poll.h"
#include "console/line_editor.h"
#include "console/output.h"
#include "console/terminal.h"

namespace {

constexpr char cursor_overwrite[] = "\x1b[4 q"; // steady underline
constexpr char cursor_insert[] = "\x1b[2 q";    // steady block
constexpr char bell[] = "\x07";

// Where the line stands on the screen. Positions are counted along the
// rows from the top of the screen as it was when the read began; every
// scroll since then moves them one row up.
struct LineView {
    long base = 0;        // position of the first character of the line
    int start_row = 1;    // the cursor when the read began, possibly in
    int start_column = 1; // the pending-wrap state after the prompt
    long scrolls_at_start = 0;
    std::size_t drawn = 0; // characters shown by the last update
};

// No key or line is left: a read error ends the program as such, the end
// of the input with its own message.
[[noreturn]] void input_ended(Here at = Here::current())
{
    end_if_stream_failed();
    report_fault("Input past end of file", at);
}

long position_of(int row, int column) { return (row - 1L) * screen_columns + (column - 1L); }

int row_of(const LineView& view, long position)
{
    return static_cast<int>(position / screen_columns + 1 -
                            (console_out.scrolls - view.scrolls_at_start));
}

int column_of(long position) { return static_cast<int>(position % screen_columns + 1); }

// The program's cursor right after the last character of the line, in the
// pending-wrap state when that character filled column 80.
void cursor_after(const LineView& view, std::size_t length)
{
    if (length == 0) {
        move_cursor(view.start_row - static_cast<int>(console_out.scrolls - view.scrolls_at_start),
                    view.start_column);
        return;
    }
    long last = view.base + static_cast<long>(length) - 1;
    move_cursor(row_of(view, last), column_of(last) + 1);
}

void draw_line(LineView& view, const LineEditor& editor)
{
    // Rows that have scrolled off the top cannot be drawn again.
    long first_visible = (console_out.scrolls - view.scrolls_at_start) * screen_columns;
    std::size_t from = 0;
    if (view.base < first_visible) from = static_cast<std::size_t>(first_visible - view.base);
    if (from == 0) {
        cursor_after(view, 0);
    } else {
        long start = view.base + static_cast<long>(from);
        move_cursor(row_of(view, start), column_of(start));
    }
    std::string shown = editor.line.size() > from ? editor.line.substr(from) : std::string();
    if (view.drawn > editor.line.size()) shown.append(view.drawn - editor.line.size(), ' ');
    write_text(shown);
    view.drawn = editor.line.size();
    cursor_after(view, editor.line.size());

    long at = view.base + static_cast<long>(editor.cursor);
    int row = row_of(view, at);
    int column = column_of(at);
    // Right after a line that fills row 24 the cursor stays on its last
    // character rather than scrolling the screen ahead of the text.
    if (row > text_rows) {
        row = text_rows;
        column = screen_columns;
    }
    show_cursor_at(row, column);
    show_cursor(editor.insert_mode ? cursor_insert : cursor_overwrite);
}

[[noreturn]] void break_line(LineView& view, const LineEditor& editor)
{
    discard_typed_ahead();
    draw_line(view, editor);
    cursor_after(view, editor.line.size());
    hide_cursor();
    write_text("*Break*");
    end_program(KeyWait::yes, exit_break);
}

std::string edit_on_terminal()
{
    LineView view;
    view.start_row = console_out.cursor_row;
    view.start_column = console_out.cursor_column;
    view.base = position_of(view.start_row, view.start_column);
    view.scrolls_at_start = console_out.scrolls;
    LineEditor editor;
    draw_line(view, editor);
    for (;;) {
        show_output();
        Key key;
        if (!next_key(key)) input_ended();
        // Keys typed ahead are all taken before the screen is brought up to date.
        for (;;) {
            EditOutcome outcome = apply_key(editor, key);
            if (outcome == EditOutcome::brk) break_line(view, editor);
            if (outcome == EditOutcome::beep) emit_control(bell);
            if (outcome == EditOutcome::finished) {
                draw_line(view, editor);
                hide_cursor();
                cursor_after(view, editor.line.size());
                return editor.line;
            }
            if (!key_waiting() || !next_key(key)) break;
        }
        draw_line(view, editor);
    }
}

// Keys from the keyboard, the screen somewhere else: the line is edited
// unseen and shown once it is complete.
std::string edit_unseen()
{
    LineEditor editor;
    for (;;) {
        Key key;
        if (!next_key(key)) input_ended();
        EditOutcome outcome = apply_key(editor, key);
        if (outcome == EditOutcome::brk) {
            write_text(editor.line);
            write_text("*Break*");
            end_program(KeyWait::yes, exit_break);
        }
        if (outcome == EditOutcome::finished) {
            write_text(editor.line);
            return editor.line;
        }
    }
}

// Redirected input: the characters up to the next line end (LF, CR, or CR
// followed by LF), at most 255 kept, echoed as if typed. The rest of a long
// line is taken as it arrives, so a line of any length costs time in
// proportion to it and no more memory than a short one.
std::string take_redirected_line()
{
    std::string line;
    bool any = false; // a character or a line end was there to take
    for (;;) {
        std::string_view in = waiting_input();
        std::size_t end = std::min(in.find_first_of("\r\n"), in.size());
        if (line.size() < max_line_length)
            line += in.substr(0, std::min(end, max_line_length - line.size()));
        any = any || !in.empty();
        if (end < in.size()) {
            take_input(end);
            take_input(line_end_length(0));
            break;
        }
        take_input(end);
        if (console_in.at_end) break;
        // Only a read that may wait shows what is written so far: a script
        // read from a file is answered without a write per prompt.
        if (!fill_input(0)) {
            show_output();
            fill_input(-1);
        }
    }
    if (!any) input_ended();
    write_text(line);
    return line;
}

} // namespace

std::string read_line(std::string_view prompt)
{
    write_text(prompt);
    std::string line;
    if (!console_in.terminal)
        line = take_redirected_line();
    else if (console_out.terminal)
        line = edit_on_terminal();
    else
        line = edit_unseen();
    end_line();
    return line;
}

void refuse_line(std::string_view message)
{
    end_line();
    if (!message.empty()) print_text(message, Eol::yes);
    print_text("Redo from start", Eol::yes);
}

namespace {

// Ask again until the line is accepted; a refusal stores nothing.
template <typename Target, typename... Range>
void read_until_accepted(std::string_view prompt, Target& target, const Range*... range)
{
    for (;;) {
        LineVerdict verdict = accept_line(read_line(prompt), target, range...);
        if (verdict.accepted) return;
        refuse_line(verdict.message);
    }
}

} // namespace

void read_integer(std::string_view prompt, std::int16_t& target)
{
    read_until_accepted(prompt, target);
}

void read_integer(std::string_view prompt, std::int16_t& target,
                  const ValueRange<std::int16_t>& range)
{
    read_until_accepted(prompt, target, &range);
}

void read_single(std::string_view prompt, float& target) { read_until_accepted(prompt, target); }

void read_single(std::string_view prompt, float& target, const ValueRange<float>& range)
{
    read_until_accepted(prompt, target, &range);
}

void read_text(std::string_view prompt, std::string& target)
{
    read_until_accepted(prompt, target);
}
