// A JSON text written in order, key by key: objects and arrays laid out
// one member a line, or on one line where they are short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Layout { block, inline_ };

struct JsonWriter {
    std::string text;
    struct Level {
        Layout layout;
        bool empty;
    };
    std::vector<Level> levels;
    bool after_key = false; // the next value is that key's
};

// A member of the object being written takes a key first; an element of
// an array takes none.
void json_key(JsonWriter& w, std::string_view key);
void json_begin_object(JsonWriter& w, Layout layout = Layout::block);
void json_end_object(JsonWriter& w);
void json_begin_array(JsonWriter& w, Layout layout = Layout::block);
void json_end_array(JsonWriter& w);

// A single as the shortest decimal that reads back to it; a double the
// same; a value that is not finite, which no design stores, as null.
void json_single(JsonWriter& w, float value);
void json_double(JsonWriter& w, double value);
void json_integer(JsonWriter& w, long value);
void json_bool(JsonWriter& w, bool value);
void json_null(JsonWriter& w);
void json_string(JsonWriter& w, std::string_view value);
