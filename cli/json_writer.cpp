/*
 * Appends JSON to one growing string as the calls arrive, with a stack of open containers that
 * decides separators, line breaks and indents. A key writes its own separator and sets a flag, so
 * the value after it follows directly. Each begin needs its matching end, and the end that empties
 * the stack adds a final newline.
 */
#include "cli/json_writer.h"

#include <cmath>

#include "response/shortest_number.h"

namespace {

// Every value and every key starts here: the separator from the one
// before, and in a block the line break and the indent.
void start_item(JsonWriter& w)
{
    // With no container open, a value stands alone and takes neither separator nor indent.
    if (w.levels.empty()) return;
    JsonWriter::Level& level = w.levels.back();
    if (!level.empty) w.text += level.layout == Layout::block ? "," : ", ";
    if (level.layout == Layout::block) {
        w.text += '\n';
        w.text.append(2 * w.levels.size(), ' ');
    }
    level.empty = false;
}

void start_value(JsonWriter& w)
{
    // The key has already written the separator, so its value must not write another.
    if (w.after_key)
        w.after_key = false;
    else
        start_item(w);
}

// The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as control characters where
// char is signed.
bool needs_escape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Runs of plain characters go in whole; quotes, backslashes and control
// characters escaped.
void append_quoted(std::string& text, std::string_view value)
{
    text += '"';
    while (!value.empty()) {
        std::size_t plain = 0;
        while (plain < value.size() && !needs_escape(value[plain]))
            ++plain;
        text.append(value.substr(0, plain));
        if (plain == value.size()) break;
        const auto c = static_cast<unsigned char>(value[plain]);
        if (c >= 0x20) {
            text += '\\';
            text += static_cast<char>(c);
        } else {
            constexpr char hex[] = "0123456789abcdef";
            text += "\\u00";
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
        value.remove_prefix(plain + 1);
    }
    text += '"';
}

void begin(JsonWriter& w, char bracket, Layout layout)
{
    start_value(w);
    w.text += bracket;
    // Inside an inline container everything stays on its line.
    if (!w.levels.empty() && w.levels.back().layout == Layout::inline_) layout = Layout::inline_;
    // Pushed after start_value, so the bracket itself is placed by the parent's layout.
    w.levels.push_back({layout, true});
}

void end(JsonWriter& w, char bracket)
{
    JsonWriter::Level level = w.levels.back();
    w.levels.pop_back();
    // An empty block closes on its own line, as {}. The level is popped first, so the bracket
    // lines up with the parent's indent.
    if (level.layout == Layout::block && !level.empty) {
        w.text += '\n';
        w.text.append(2 * w.levels.size(), ' ');
    }
    w.text += bracket;
    if (w.levels.empty()) w.text += '\n';
}

template <typename T> void number(JsonWriter& w, T value)
{
    start_value(w);
    // JSON has no form for infinity or NaN.
    if (std::isfinite(value))
        append_shortest(w.text, value);
    else
        w.text += "null";
}

} // namespace

void json_key(JsonWriter& w, std::string_view key)
{
    start_item(w);
    append_quoted(w.text, key);
    w.text += ": ";
    w.after_key = true;
}

void json_begin_object(JsonWriter& w, Layout layout) { begin(w, '{', layout); }
void json_end_object(JsonWriter& w) { end(w, '}'); }
void json_begin_array(JsonWriter& w, Layout layout) { begin(w, '[', layout); }
void json_end_array(JsonWriter& w) { end(w, ']'); }

void json_single(JsonWriter& w, float value) { number(w, value); }
void json_double(JsonWriter& w, double value) { number(w, value); }

void json_integer(JsonWriter& w, long value)
{
    start_value(w);
    w.text += std::to_string(value);
}

void json_bool(JsonWriter& w, bool value)
{
    start_value(w);
    w.text += value ? "true" : "false";
}

void json_null(JsonWriter& w)
{
    start_value(w);
    w.text += "null";
}

void json_string(JsonWriter& w, std::string_view value)
{
    start_value(w);
    append_quoted(w.text, value);
}
