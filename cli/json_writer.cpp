#include "cli/json_writer.h"

#include <cmath>

#include "response/shortest_number.h"

namespace {

// Every value and every key starts here: the separator from the one
// before, and in a block the line break and the indent.
void start_item(JsonWriter& w)
{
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
    if (w.after_key)
        w.after_key = false;
    else
        start_item(w);
}

void append_quoted(std::string& text, std::string_view value)
{
    text += '"';
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (u < 0x20) {
            constexpr char hex[] = "0123456789abcdef";
            text += "\\u00";
            text += hex[u >> 4];
            text += hex[u & 0xF];
        } else {
            text += c;
        }
    }
    text += '"';
}

void begin(JsonWriter& w, char bracket, Layout layout)
{
    start_value(w);
    w.text += bracket;
    // Inside an inline container everything stays on its line.
    if (!w.levels.empty() && w.levels.back().layout == Layout::inline_) layout = Layout::inline_;
    w.levels.push_back({layout, true});
}

void end(JsonWriter& w, char bracket)
{
    JsonWriter::Level level = w.levels.back();
    w.levels.pop_back();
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
