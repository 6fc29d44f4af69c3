// A terminal emulator screen for the tests: bytes in, rows of characters,
// the cursor and the bells out.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

struct TestScreen {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int rows = 25;
    int columns = 80;
    int bells = 0;
    bool cursor_visible = true;
    int cursor_shape = 0; // the emulator's shape numbers: 1 block, 2 underline
};

void open_screen(TestScreen& s, int rows = 25, int columns = 80);
void close_screen(TestScreen& s);
// The emulator's own size changed, its cells kept where they fit.
void resize_screen(TestScreen& s, int rows, int columns);
void feed(TestScreen& s, std::string_view bytes);
// Row (from 1) as text, trailing blanks removed.
std::string row_text(const TestScreen& s, int row);
// The character of one cell (row and column from 1), 0 for an empty one.
char32_t cell_char(const TestScreen& s, int row, int column);
// Every row joined with '\n', for failure messages.
std::string screen_text(const TestScreen& s);
int cursor_row(const TestScreen& s);    // from 1
int cursor_column(const TestScreen& s); // from 1
