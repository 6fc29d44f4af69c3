#include "console/line_editor.h"

#include <algorithm>

namespace {

// The control characters that are editing keys: each acts as the key
// named in the comment.
enum : unsigned char {
    ctrl_at = 0,    // beep
    ctrl_b = 2,     // Ctrl+Left
    ctrl_c = 3,     // break
    ctrl_e = 5,     // Ctrl+End
    ctrl_f = 6,     // Ctrl+Right
    ctrl_g = 7,     // beep
    backspace = 8,  // Ctrl+H
    tab = 9,        // Ctrl+I
    line_feed = 10, // Ctrl+J, ignored
    ctrl_k = 11,    // Home
    ctrl_l = 12,    // beep
    enter = 13,     // Ctrl+M
    ctrl_n = 14,    // End
    ctrl_r = 18,    // Ins
    ctrl_t = 20,    // ignored
    ctrl_u = 21,    // Esc
    escape = 27,
    ctrl_backslash = 28,     // Right
    ctrl_right_bracket = 29, // Left
    ctrl_caret = 30,         // beep
    ctrl_underscore = 31,    // beep
};

constexpr std::size_t tab_width = 8;

bool is_word_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Overwrite replaces the character under the cursor; at the end of the line,
// and always in insert mode, the line grows, up to its limit.
EditOutcome put_character(LineEditor& e, char c)
{
    if (!e.insert_mode && e.cursor < e.line.size()) {
        e.line[e.cursor] = c;
    } else {
        if (e.line.size() >= max_line_length) return EditOutcome::beep;
        e.line.insert(e.cursor, 1, c);
    }
    ++e.cursor;
    return EditOutcome::go_on;
}

// Blanks as if typed, up to the next multiple of 8 places; the first blank
// the line has no room for stops them with a beep.
EditOutcome tab_to_next_stop(LineEditor& e)
{
    std::size_t blanks = tab_width - e.cursor % tab_width;
    for (std::size_t i = 0; i < blanks; ++i)
        if (put_character(e, ' ') == EditOutcome::beep) return EditOutcome::beep;
    return EditOutcome::go_on;
}

// At the first place there is nothing before the cursor, so the character
// under it goes instead.
void delete_before_cursor(LineEditor& e)
{
    if (e.cursor > 0) {
        --e.cursor;
        e.line.erase(e.cursor, 1);
    } else if (!e.line.empty()) {
        e.line.erase(0, 1);
    }
}

void delete_under_cursor(LineEditor& e)
{
    if (e.cursor < e.line.size()) e.line.erase(e.cursor, 1);
}

void move_left(LineEditor& e)
{
    if (e.cursor > 0) --e.cursor;
}

// Past the end of the line the cursor drags a blank along, which counts
// against the limit like a typed one.
EditOutcome move_right(LineEditor& e)
{
    if (e.cursor < e.line.size()) {
        ++e.cursor;
        return EditOutcome::go_on;
    }
    return put_character(e, ' ');
}

// Back over the gap before the cursor, then over the word before that:
// the cursor lands on the first character of that word. Inside a word
// that is the start of the same word; at the start of a word it is the
// start of the word before. With no word before the cursor (position 0,
// or only blanks and signs before it) it is the first place.
void move_to_previous_word(LineEditor& e)
{
    std::size_t p = e.cursor;
    while (p > 0 && !is_word_character(e.line[p - 1]))
        --p;
    while (p > 0 && is_word_character(e.line[p - 1]))
        --p;
    e.cursor = p;
}

// On over the rest of the word under the cursor, then over the gap after
// it: the cursor lands on the first character of the next word. In a gap
// that is the word that ends the gap. With no word after the cursor it is
// the end of the line, where the cursor stays once it is there.
void move_to_next_word(LineEditor& e)
{
    std::size_t p = e.cursor;
    std::size_t n = e.line.size();
    while (p < n && is_word_character(e.line[p]))
        ++p;
    while (p < n && !is_word_character(e.line[p]))
        ++p;
    e.cursor = p;
}

void erase_to_end(LineEditor& e) { e.line.erase(e.cursor); }

void erase_line(LineEditor& e)
{
    e.line.clear();
    e.cursor = 0;
}

// The cursor and line keys, whose every use ends insert mode.
EditOutcome leaving_insert(LineEditor& e, EditOutcome outcome)
{
    e.insert_mode = false;
    return outcome;
}

EditOutcome apply_character(LineEditor& e, unsigned char code)
{
    switch (code) {
    case enter: return leaving_insert(e, EditOutcome::finished);
    case backspace: delete_before_cursor(e); return EditOutcome::go_on;
    case ctrl_right_bracket: move_left(e); return leaving_insert(e, EditOutcome::go_on);
    case ctrl_backslash: return leaving_insert(e, move_right(e));
    case ctrl_b: move_to_previous_word(e); return leaving_insert(e, EditOutcome::go_on);
    case ctrl_f: move_to_next_word(e); return leaving_insert(e, EditOutcome::go_on);
    case ctrl_k: e.cursor = 0; return leaving_insert(e, EditOutcome::go_on);
    case ctrl_n: e.cursor = e.line.size(); return leaving_insert(e, EditOutcome::go_on);
    case ctrl_e: erase_to_end(e); return leaving_insert(e, EditOutcome::go_on);
    case escape:
    case ctrl_u: erase_line(e); return leaving_insert(e, EditOutcome::go_on);
    case ctrl_r: e.insert_mode = !e.insert_mode; return EditOutcome::go_on;
    case tab: return tab_to_next_stop(e);
    case line_feed: return leaving_insert(e, EditOutcome::go_on);
    case ctrl_c: return EditOutcome::brk;
    // Ctrl+T is neither an editing key nor a character of the line.
    case ctrl_t: return EditOutcome::go_on;
    case ctrl_at:
    case ctrl_g:
    case ctrl_l:
    case ctrl_caret:
    case ctrl_underscore: return EditOutcome::beep;
    default: return put_character(e, static_cast<char>(code));
    }
}

} // namespace

EditOutcome apply_key(LineEditor& editor, Key key)
{
    LineEditor& e = editor;
    e.cursor = std::min(e.cursor, e.line.size());
    switch (key.name) {
    case KeyName::character: return apply_character(e, key.code);
    case KeyName::del: delete_under_cursor(e); return EditOutcome::go_on;
    case KeyName::insert: return apply_character(e, ctrl_r);
    case KeyName::left: return apply_character(e, ctrl_right_bracket);
    case KeyName::right: return apply_character(e, ctrl_backslash);
    case KeyName::ctrl_left: return apply_character(e, ctrl_b);
    case KeyName::ctrl_right: return apply_character(e, ctrl_f);
    case KeyName::home: return apply_character(e, ctrl_k);
    case KeyName::end: return apply_character(e, ctrl_n);
    case KeyName::ctrl_end: return apply_character(e, ctrl_e);
    case KeyName::function: return EditOutcome::go_on;
    default: return EditOutcome::beep;
    }
}
