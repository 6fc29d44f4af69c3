#include "console/key_poll.h"

#include "console/faults.h"
#include "console/output.h"
#include "console/terminal.h"

namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// Esc counts as the Esc key.
constexpr int escape_wait_ms = 50;

bool take_terminal_key(Key& key)
{
    for (;;) {
        KeyEncoding encoding = console_in.utf8 ? KeyEncoding::utf8 : KeyEncoding::bytes;
        Decoded d = decode_key(waiting_input(), true, encoding);
        if (d.status == Decoded::need_more && !fill_input(escape_wait_ms))
            d = decode_key(waiting_input(), false, encoding);
        if (d.status == Decoded::decoded) {
            key = d.key;
            take_input(d.consumed);
            return true;
        }
        if (d.status == Decoded::empty) return false;
    }
}

// Redirected input: one byte is one key, and CR directly followed by LF
// is one key too.
std::string take_redirected_key()
{
    std::string key(waiting_input().substr(0, 1));
    take_input(key == "\r" ? line_end_length(0) : 1);
    return key;
}

} // namespace

std::string key_poll()
{
    if (waiting_input().empty()) {
        show_output();
        fill_input(0);
    }
    if (waiting_input().empty()) {
        if (console_in.at_end) end_program(KeyWait::no, exit_failure);
        return {};
    }
    if (!console_in.terminal) return take_redirected_key();
    Key key;
    if (!take_terminal_key(key)) return {};
    return key_poll_text(key);
}

void wait_for_input()
{
    if (!waiting_input().empty()) return;
    show_output();
    fill_input(-1);
}

bool next_key(Key& key)
{
    for (;;) {
        if (take_terminal_key(key)) return true;
        if (console_in.at_end) return false;
        wait_for_input();
    }
}

bool key_waiting() { return !waiting_input().empty() || fill_input(0); }

std::string upper_case(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool texts_equal(std::string_view a, std::string_view b) { return a == b; }
