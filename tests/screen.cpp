/*
 * Drives a libvterm emulator for the tests: bytes fed in change its cells, and the readers turn
 * those cells into text or positions. Opening must come first, since every other call but closing
 * uses the emulator it creates. Bells and cursor properties arrive through callbacks while input
 * is parsed and collect in the TestScreen. Callers count rows and columns from 1, libvterm from 0.
 */
#include "tests/screen.h"

#include <vterm.h>

namespace {

int on_bell(void* user)
{
    ++static_cast<TestScreen*>(user)->bells;
    return 1;
}

int on_termprop(VTermProp prop, VTermValue* value, void* user)
{
    auto* s = static_cast<TestScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) s->cursor_shape = value->number;
    return 1;
}

// The slots are positional: the fourth receives property changes, the fifth bells. libvterm keeps
// the pointer, so the table needs static lifetime.
const VTermScreenCallbacks callbacks = {
    nullptr, nullptr, nullptr, on_termprop, on_bell, nullptr, nullptr, nullptr,
};

} // namespace

void open_screen(TestScreen& s, int rows, int columns)
{
    s.rows = rows;
    s.columns = columns;
    s.vt = vterm_new(rows, columns);
    vterm_set_utf8(s.vt, 1);
    s.screen = vterm_obtain_screen(s.vt);
    // The address of s is kept for the callbacks, so s must not move while open.
    vterm_screen_set_callbacks(s.screen, &callbacks, &s);
    // Resetting after the callbacks are set lets the initial cursor properties reach s.
    vterm_screen_reset(s.screen, 1);
}

void close_screen(TestScreen& s)
{
    // Frees the screen too; nulling both pointers makes a second close do nothing.
    if (s.vt != nullptr) vterm_free(s.vt);
    s.vt = nullptr;
    s.screen = nullptr;
}

void resize_screen(TestScreen& s, int rows, int columns)
{
    vterm_set_size(s.vt, rows, columns);
    s.rows = rows;
    s.columns = columns;
}

void feed(TestScreen& s, std::string_view bytes)
{
    vterm_input_write(s.vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(s.screen);
}

std::string row_text(const TestScreen& s, int row)
{
    std::string text;
    for (int c = 0; c < s.columns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(s.screen, VTermPos{row - 1, c}, &cell);
        uint32_t ch = cell.chars[0];
        text += (ch == 0) ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, erasing everything.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

char32_t cell_char(const TestScreen& s, int row, int column)
{
    VTermScreenCell cell;
    vterm_screen_get_cell(s.screen, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0];
}

std::string screen_text(const TestScreen& s)
{
    std::string all;
    for (int r = 1; r <= s.rows; ++r)
        all += row_text(s, r) + "\n";
    return all;
}

int cursor_row(const TestScreen& s)
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
    return pos.row + 1;
}

int cursor_column(const TestScreen& s)
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
    return pos.col + 1;
}
