#include "console/key_decode.h"

#include <cstdint>

namespace {

constexpr unsigned char esc = 0x1B;

// What one control sequence (after ESC [ or ESC O) holds once read to its
// final byte. Only the first arguments matter to any key; a sequence with
// more, or with a private marker, sub-parameters or an intermediate byte,
// names no key.
struct Sequence {
    enum Status { complete, incomplete, broken } status = incomplete;
    static constexpr std::size_t max_args = 2;
    unsigned args[max_args] = {}; // 0 where an argument is missing
    std::size_t arg_count = 0;
    bool odd = false;
    unsigned char final_byte = 0;
    std::size_t end = 0; // index just past the final byte
};

// Arguments larger than any key number are all alike; the cap keeps the
// accumulation from overflowing.
constexpr unsigned argument_cap = 10000;

Decoded key_of(Key key, std::size_t consumed) { return {Decoded::decoded, key, consumed}; }

Decoded need_more() { return {Decoded::need_more, Key{}, 0}; }

Key character(unsigned char code) { return {KeyName::character, code}; }

// A lone ESC is the Esc key; what follows it is decoded on its own.
Decoded escape_key() { return key_of(character(esc), 1); }

// A sequence that has not arrived whole: wait for the rest while it may
// still come, otherwise the ESC was the Esc key.
Decoded unfinished(bool more_may_come) { return more_may_come ? need_more() : escape_key(); }

// Most terminals send DEL for the Backspace key.
unsigned char single_byte_code(unsigned char byte) { return byte == 0x7F ? 8 : byte; }

void add_digit(Sequence& s, unsigned char digit)
{
    if (s.arg_count == 0) s.arg_count = 1;
    if (s.arg_count > Sequence::max_args) return;
    unsigned& arg = s.args[s.arg_count - 1];
    arg = arg * 10 + (digit - '0');
    if (arg > argument_cap) arg = argument_cap;
}

void next_argument(Sequence& s)
{
    if (s.arg_count == 0) s.arg_count = 1;
    ++s.arg_count;
    if (s.arg_count > Sequence::max_args) s.odd = true;
}

// Reads parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F) up
// to the final byte (0x40-0x7E). rxvt ends its shifted keys with '$', so
// '$' ends a sequence too. Any other byte means this was no sequence.
Sequence read_sequence(std::string_view bytes, std::size_t start)
{
    Sequence s;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= '0' && b <= '9') {
            add_digit(s, b);
        } else if (b == ';') {
            next_argument(s);
        } else if (b >= 0x3A && b <= 0x3F) {
            s.odd = true;
        } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
            s.status = Sequence::complete;
            s.final_byte = b;
            s.end = i + 1;
            return s;
        } else if (b >= 0x20 && b <= 0x2F) {
            s.odd = true;
        } else {
            s.status = Sequence::broken;
            return s;
        }
    }
    return s;
}

// Modifier arguments count from 1 (no modifier); bit value 4 is Ctrl.
bool ctrl_in(unsigned modifier_argument)
{
    return modifier_argument >= 1 && ((modifier_argument - 1) & 4) != 0;
}

// The keys that end in A-D, H or F, the same after ESC [ and ESC O.
Key cursor_key(unsigned char final_byte, bool ctrl)
{
    switch (final_byte) {
    case 'A': return {ctrl ? KeyName::ctrl_up : KeyName::up, 0};
    case 'B': return {ctrl ? KeyName::ctrl_down : KeyName::down, 0};
    case 'C': return {ctrl ? KeyName::ctrl_right : KeyName::right, 0};
    case 'D': return {ctrl ? KeyName::ctrl_left : KeyName::left, 0};
    case 'H': return {ctrl ? KeyName::ctrl_home : KeyName::home, 0};
    case 'F': return {ctrl ? KeyName::ctrl_end : KeyName::end, 0};
    default: return {};
    }
}

Key function_key(unsigned number)
{
    return {KeyName::function, static_cast<unsigned char>(number)};
}

// The VT220 numbered keys, ESC [ n ~ (and rxvt's ESC [ n ^ / @ / $).
// Insert, Delete and the page keys have no Ctrl form of their own.
Key numbered_key(unsigned number, bool ctrl)
{
    switch (number) {
    case 1:
    case 7: return {ctrl ? KeyName::ctrl_home : KeyName::home, 0};
    case 4:
    case 8: return {ctrl ? KeyName::ctrl_end : KeyName::end, 0};
    case 2: return {KeyName::insert, 0};
    case 3: return {KeyName::del, 0};
    case 5: return {KeyName::page_up, 0};
    case 6: return {KeyName::page_down, 0};
    case 23:
    case 24: return function_key(number - 12);
    default: break;
    }
    if (number >= 11 && number <= 15) return function_key(number - 10);
    if (number >= 17 && number <= 21) return function_key(number - 11);
    return {};
}

// The final bytes that CSI and SS3 sequences share: the cursor keys and
// F1 to F4.
Key shared_final_key(unsigned char f, bool ctrl)
{
    switch (f) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': return cursor_key(f, ctrl);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(f - 'P' + 1u);
    default: return {};
    }
}

Key csi_key(const Sequence& s)
{
    if (s.odd) return {};
    bool ctrl = ctrl_in(s.args[1]);
    unsigned char f = s.final_byte;
    switch (f) {
    case 'a':
    case 'b':
    case 'c':
    case 'd': // rxvt Shift+arrow
        return cursor_key(f - 'a' + 'A', false);
    case '~':
    case '$': return numbered_key(s.args[0], ctrl);
    case '^':
    case '@': // rxvt Ctrl and Ctrl+Shift
        return numbered_key(s.args[0], true);
    default: return shared_final_key(f, ctrl);
    }
}

// The keypad in application mode, ESC O j to ESC O y, and its Enter and
// equals sign: the characters printed on the keys.
Key keypad_key(unsigned char final_byte)
{
    constexpr std::string_view keypad = "*+,-./0123456789";
    if (final_byte >= 'j' && final_byte <= 'y')
        return character(static_cast<unsigned char>(keypad[final_byte - 'j']));
    if (final_byte == 'M') return character(13);
    if (final_byte == 'X') return character('=');
    return {};
}

// ESC O x, where some terminals put a modifier argument before x.
Key ss3_key(const Sequence& s)
{
    if (s.odd) return {};
    bool ctrl = ctrl_in(s.args[s.arg_count > 1 ? 1 : 0]);
    unsigned char f = s.final_byte;
    if (f >= 'a' && f <= 'd') return cursor_key(f - 'a' + 'A', true); // rxvt Ctrl+arrow
    Key key = shared_final_key(f, ctrl);
    return key.name != KeyName::unknown ? key : keypad_key(f);
}

// The Linux console's function keys, ESC [ [ A to ESC [ [ E.
Decoded decode_linux_function(std::string_view bytes, bool more_may_come)
{
    if (bytes.size() < 4) return unfinished(more_may_come);
    unsigned char b = static_cast<unsigned char>(bytes[3]);
    if (b >= 'A' && b <= 'E') return key_of(function_key(b - 'A' + 1u), 4);
    if (b >= 0x40 && b <= 0x7E) return key_of(Key{}, 4);
    return escape_key();
}

// bytes begins with ESC and a second byte, '[' or 'O'.
Decoded decode_sequence(std::string_view bytes, bool more_may_come)
{
    bool csi = bytes[1] == '[';
    if (csi && bytes.size() > 2 && bytes[2] == '[')
        return decode_linux_function(bytes, more_may_come);
    Sequence s = read_sequence(bytes, 2);
    if (s.status == Sequence::incomplete) return unfinished(more_may_come);
    if (s.status == Sequence::broken) return escape_key();
    return key_of(csi ? csi_key(s) : ss3_key(s), s.end);
}

// The bytes a UTF-8 lead byte needs after it, and the range its first
// continuation byte must lie in (narrower after E0, ED, F0 and F4, so that
// no overlong form, surrogate or code beyond U+10FFFF is taken); 0 for a
// byte that starts no character.
struct Utf8Lead {
    std::size_t continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Utf8Lead utf8_lead(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF) return {1};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {2};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {0};
}

// bytes begins with a byte above 127. A malformed sequence is one key that
// produces nothing, as long as its well-formed beginning; a sequence cut
// short waits for the rest while more may come.
Decoded decode_utf8(std::string_view bytes, bool more_may_come)
{
    auto lead = static_cast<unsigned char>(bytes[0]);
    Utf8Lead form = utf8_lead(lead);
    if (form.continuations == 0) return key_of(Key{}, 1);
    std::uint32_t code = lead & (0x3Fu >> form.continuations);
    std::size_t at = 1;
    for (; at <= form.continuations; ++at) {
        if (at == bytes.size()) return more_may_come ? need_more() : key_of(Key{}, at);
        auto b = static_cast<unsigned char>(bytes[at]);
        unsigned char low = at == 1 ? form.low : 0x80;
        unsigned char high = at == 1 ? form.high : 0xBF;
        if (b < low || b > high) return key_of(Key{}, at);
        code = (code << 6) | (b & 0x3Fu);
    }
    if (code >= 0xA0 && code <= 0xFF)
        return key_of(character(static_cast<unsigned char>(code)), at);
    return key_of(Key{}, at);
}

Decoded decode_escape(std::string_view bytes, bool more_may_come, KeyEncoding encoding)
{
    if (bytes.size() == 1) return unfinished(more_may_come);
    unsigned char second = static_cast<unsigned char>(bytes[1]);
    if (second == '[' || second == 'O') return decode_sequence(bytes, more_may_come);
    // ESC ESC: the first is the Esc key, the second starts what follows.
    if (second == esc) return escape_key();
    if (second >= 0x80 && encoding == KeyEncoding::utf8) {
        // Alt with a character of several bytes: all of them belong to it.
        Decoded typed = decode_utf8(bytes.substr(1), more_may_come);
        if (typed.status == Decoded::need_more) return typed;
        return key_of(Key{KeyName::alt, typed.key.code}, 1 + typed.consumed);
    }
    return key_of(Key{KeyName::alt, single_byte_code(second)}, 2);
}

// PC scan codes of the keys typed with Alt: the letter rows of the
// keyboard, the digit row, minus and equals.
unsigned char alt_scan_code(unsigned char c)
{
    constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr unsigned char row_start[] = {16, 30, 44};
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    for (std::size_t r = 0; r < 3; ++r) {
        std::size_t at = rows[r].find(static_cast<char>(c));
        if (at != std::string_view::npos) return static_cast<unsigned char>(row_start[r] + at);
    }
    if (c >= '1' && c <= '9') return static_cast<unsigned char>(120 + (c - '1'));
    if (c == '0') return 129;
    if (c == '-') return 130;
    if (c == '=') return 131;
    return 255;
}

// Keys that have no PC scan code of their own share this one; the system
// only asks whether a key came.
constexpr unsigned char other_scan_code = 255;

unsigned char function_scan_code(unsigned char number)
{
    if (number >= 1 && number <= 10) return static_cast<unsigned char>(58 + number);
    if (number == 11 || number == 12) return static_cast<unsigned char>(122 + number);
    return other_scan_code;
}

unsigned char scan_code(Key key)
{
    switch (key.name) {
    case KeyName::up: return 72;
    case KeyName::down: return 80;
    case KeyName::left: return 75;
    case KeyName::right: return 77;
    case KeyName::home: return 71;
    case KeyName::end: return 79;
    case KeyName::insert: return 82;
    case KeyName::del: return 83;
    case KeyName::page_up: return 73;
    case KeyName::page_down: return 81;
    case KeyName::ctrl_left: return 115;
    case KeyName::ctrl_right: return 116;
    case KeyName::ctrl_end: return 117;
    case KeyName::ctrl_home: return 119;
    case KeyName::ctrl_up: return 141;
    case KeyName::ctrl_down: return 145;
    case KeyName::function: return function_scan_code(key.code);
    case KeyName::alt: return alt_scan_code(key.code);
    default: return other_scan_code;
    }
}

} // namespace

Decoded decode_key(std::string_view bytes, bool more_may_come, KeyEncoding encoding)
{
    if (bytes.empty()) return {};
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first == esc) return decode_escape(bytes, more_may_come, encoding);
    if (first >= 0x80 && encoding == KeyEncoding::utf8) return decode_utf8(bytes, more_may_come);
    return key_of(character(single_byte_code(first)), 1);
}

std::string key_poll_text(Key key)
{
    // Ctrl+@ produces code 0, which as a one-character text would read as
    // the start of a two-character one; it goes as the PC keyboard sends it.
    if (key.name == KeyName::character && key.code == 0) return std::string("\0\3", 2);
    if (key.name == KeyName::character) return std::string(1, static_cast<char>(key.code));
    return std::string{'\0', static_cast<char>(scan_code(key))};
}
