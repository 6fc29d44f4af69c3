// The terminal itself: which standard streams are terminals, raw mode on
// the keyboard, the set-up sequences, and giving it all back on every way
// out, signals included.
#pragma once

#include <string>
#include <string_view>

struct ConsoleInput {
    bool terminal = false; // the standard input is a terminal
    bool utf8 = false;     // the keyboard sends UTF-8
    int fd = 0;
    std::string buffer; // bytes read; those from start on are not yet taken
    std::size_t start = 0;
    bool at_end = false; // the input has no more bytes
    int read_error = 0;  // the errno of a read that failed, which ends it too
};

extern ConsoleInput console_in;

// What the screen is set to at start: autowrap off (the program wraps by
// itself), the scroll region rows 1 to 24, the cursor hidden.
inline constexpr char screen_setup[] = "\x1b[?7l\x1b[1;24r\x1b[?25l";

// Detects the terminals, switches the keyboard to raw mode and prepares the
// screen; installs the signal handlers that give the terminal back.
void console_start();
// Gives back the keyboard mode, the cursor and the scroll region. Safe to
// call more than once.
void console_restore();

// Reads what the input has, waiting up to timeout_ms for it (0: a look
// without waiting, -1: as long as it takes). Returns false when nothing arrived.
bool fill_input(int timeout_ms);
// The bytes read but not yet taken, oldest first.
std::string_view waiting_input();
void take_input(std::size_t count);
// The length of the line end at position at of the waiting input: 2 for
// CR LF, otherwise 1. A CR that ends what has arrived so far waits a moment
// for its LF, so that one line end is never taken as two.
std::size_t line_end_length(std::size_t at);

// Drops every byte typed so far, those the terminal still holds included.
void discard_typed_ahead();
