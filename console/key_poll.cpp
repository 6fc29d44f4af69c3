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
        Decoded d = decode_key(console_in.pending, true);
        if (d.status == Decoded::need_more && !fill_input(escape_wait_ms))
            d = decode_key(console_in.pending, false);
        if (d.status == Decoded::decoded) {
            key = d.key;
            console_in.pending.erase(0, d.consumed);
            return true;
        }
        if (d.status == Decoded::empty) return false;
    }
}

// Redirected input: one byte is one key, and CR directly followed by LF
// is one key too.
std::string take_redirected_key()
{
    std::string& in = console_in.pending;
    if (in[0] == '\r' && in.size() == 1) fill_input(escape_wait_ms);
    std::size_t length = (in[0] == '\r' && in.size() > 1 && in[1] == '\n') ? 2 : 1;
    std::string key = in.substr(0, 1);
    in.erase(0, length);
    return key;
}

} // namespace

std::string key_poll()
{
    flush_output();
    if (console_in.pending.empty()) fill_input(0);
    if (console_in.pending.empty()) {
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
    flush_output();
    if (console_in.pending.empty()) fill_input(-1);
}

bool next_key(Key& key)
{
    for (;;) {
        if (take_terminal_key(key)) return true;
        if (console_in.at_end) return false;
        wait_for_input();
    }
}

bool key_waiting() { return !console_in.pending.empty() || fill_input(0); }

std::string upper_case(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool texts_equal(std::string_view a, std::string_view b) { return a == b; }
