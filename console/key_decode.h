// Terminal bytes in, keys out: a table of the single bytes and escape
// sequences common terminals send (xterm, VT220, rxvt, the Linux console),
// and one CSI parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class KeyName {
    character, // code holds the character, control characters included
    up,
    down,
    left,
    right,
    home,
    end,
    insert,
    del,
    page_up,
    page_down,
    ctrl_left,
    ctrl_right,
    ctrl_home,
    ctrl_end,
    ctrl_up,
    ctrl_down,
    function, // code holds the function key number, 1 to 12
    alt,      // code holds the character typed with Alt
    unknown,  // a complete sequence that names no key the system knows
};

struct Key {
    KeyName name = KeyName::unknown;
    unsigned char code = 0;
};

struct Decoded {
    enum Status { decoded, need_more, empty } status = empty;
    Key key;
    std::size_t consumed = 0;
};

// How the terminal sends the characters above 127: a byte each, or UTF-8.
// In UTF-8 a character is one key: a character of U+00A0 to U+00FF gives
// its 8-bit code, any other (and a byte that is no UTF-8) a key that
// produces nothing.
enum class KeyEncoding { bytes, utf8 };

// Decodes the first key of bytes. When the bytes could be the start of a
// longer sequence, returns need_more unless more_may_come is false, in which
// case it settles on what is there (a lone Esc is the Esc key).
Decoded decode_key(std::string_view bytes, bool more_may_come,
                   KeyEncoding encoding = KeyEncoding::bytes);

// The key as the key poll gives it: the one character of a key that
// produces a character, otherwise code 0 followed by the key's scan code
// (PC numbering where the key has one, F1 giving 59).
std::string key_poll_text(Key key);
