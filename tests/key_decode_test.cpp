/*
 * Checks two steps of console input: decode_key takes one key off the front of a byte string, and
 * key_poll_text turns a key into the one or two characters a program polling the keyboard gets.
 * Most decoding tests are tables of KeyCase rows run through expect_decoded, which compares the
 * status, the consumed count and, for a finished key, its name and code. The caller owns the
 * buffer: it passes the bytes again on each call, says whether more may come, and drops what was
 * consumed. That flag decides whether an unfinished sequence waits or is settled at once, so many
 * inputs appear in the tables with both values.
 */
#include "console/key_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = KeyName;

// One row of a decoding table: the input, then the result expected. The rows use positional
// initialization, so the order of the fields is part of every table below.
struct KeyCase {
    const char* what;
    std::string bytes;
    // True asks the decoder to hold back an unfinished sequence; false makes it settle for the
    // bytes it has.
    bool more_may_come;
    Decoded::Status status;
    // Compared only when status is decoded. The rows that wait still have to fill name and code,
    // and their K::character and 0 carry no meaning.
    KeyName name;
    unsigned char code;
    // Compared for every status. A row that waits expects 0, because the unfinished bytes must
    // stay in the buffer until the rest arrives.
    std::size_t consumed;
};

void expect_decoded(const KeyCase& c, KeyEncoding encoding = KeyEncoding::bytes)
{
    // Adds the row's description to a failure message; without it a failure inside the loop would
    // not tell which row it came from.
    SCOPED_TRACE(c.what);
    Decoded d = decode_key(c.bytes, c.more_may_come, encoding);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.consumed, c.consumed);
    // Guards the key fields, since a result that is empty or waiting has no key to compare.
    if (c.status == Decoded::decoded) {
        EXPECT_EQ(d.key.name, c.name);
        EXPECT_EQ(d.key.code, c.code);
    }
}

constexpr Decoded::Status key = Decoded::decoded; // short for the tables

TEST(KeyDecode, SingleBytes)
{
    // The input may hold a zero byte, which is why Ctrl+@ is built with std::string(1, '\0'): a
    // plain "\0" literal would convert to an empty string. The 0x9B row splits its literal because
    // a hex escape takes every hex digit that follows, so the A would become part of the number.
    // 0x7F and 0x08 both have to give code 8, so later code sees a single Backspace.
    const KeyCase cases[] = {
        {"letter", "a", true, key, K::character, 'a', 1},
        {"only the first of several bytes", "12", true, key, K::character, '1', 1},
        {"Enter", "\r", true, key, K::character, 13, 1},
        {"Tab", "\t", true, key, K::character, 9, 1},
        {"Ctrl+A", "\x01", true, key, K::character, 1, 1},
        {"Ctrl+Z", "\x1a", true, key, K::character, 26, 1},
        {"Ctrl+@", std::string(1, '\0'), true, key, K::character, 0, 1},
        {"Ctrl+]", "\x1d", true, key, K::character, 29, 1},
        {"Ctrl+_", "\x1f", true, key, K::character, 31, 1},
        {"DEL is Backspace", "\x7f", true, key, K::character, 8, 1},
        {"Ctrl+H is Backspace too", "\x08", true, key, K::character, 8, 1},
        {"byte above 127", "\xe9", true, key, K::character, 0xE9, 1},
        {"byte 255", "\xff", true, key, K::character, 0xFF, 1},
        {"0x9B is a character, not a CSI",
         "\x9b"
         "A",
         true, key, K::character, 0x9B, 1},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c);
}

// In this mode a whole character is consumed as one key even when no 8-bit code can represent it;
// it then comes out as unknown with code 0.
TEST(KeyDecode, Utf8CharactersAreOneKeyEach)
{
    const Decoded::Status wait = Decoded::need_more;
    // Two bytes combine as usual in UTF-8: C3 A9 gives 3 * 64 + 41 = 233, which is 0xE9. Codes
    // from 0xA0 to 0xFF become characters, while U+0085 and the euro sign become unknown.
    // Malformed input loses only its bad start: an overlong, surrogate or out-of-range lead costs
    // one byte, and E2 82 before an "a" costs two, so the "a" survives as the next key. After Esc
    // the same rules apply with one more byte consumed, and the key stays K::alt with code 0 if
    // the character has no 8-bit code.
    const KeyCase cases[] = {
        {"e acute", "\xc3\xa9", true, key, K::character, 0xE9, 2},
        {"y diaeresis, the last 8-bit code", "\xc3\xbf", true, key, K::character, 0xFF, 2},
        {"no-break space, the first", "\xc2\xa0", true, key, K::character, 0xA0, 2},
        {"a C1 control has no 8-bit character", "\xc2\x85", true, key, K::unknown, 0, 2},
        {"euro sign", "\xe2\x82\xac", true, key, K::unknown, 0, 3},
        {"four bytes", "\xf0\x9f\x98\x80", true, key, K::unknown, 0, 4},
        {"only the first character", "\xc3\xa9\xc3\xa9", true, key, K::character, 0xE9, 2},
        {"ASCII stays a byte", "a\xc3", true, key, K::character, 'a', 1},
        {"lone continuation byte", "\xa9", true, key, K::unknown, 0, 1},
        {"overlong lead", "\xc0\xaf", true, key, K::unknown, 0, 1},
        {"overlong three bytes", "\xe0\x80\x80", true, key, K::unknown, 0, 1},
        {"surrogate", "\xed\xa0\x80", true, key, K::unknown, 0, 1},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", true, key, K::unknown, 0, 1},
        {"byte 255", "\xff", true, key, K::unknown, 0, 1},
        {"cut by an ASCII byte",
         "\xe2\x82"
         "a",
         true, key, K::unknown, 0, 2},
        {"first byte alone, more may come", "\xc3", true, wait, K::character, 0, 0},
        {"first byte alone, settled", "\xc3", false, key, K::unknown, 0, 1},
        {"two of three, more may come", "\xe2\x82", true, wait, K::character, 0, 0},
        {"two of three, settled", "\xe2\x82", false, key, K::unknown, 0, 2},
        {"Alt with e acute", "\x1b\xc3\xa9", true, key, K::alt, 0xE9, 3},
        {"Alt with euro sign", "\x1b\xe2\x82\xac", true, key, K::alt, 0, 4},
        {"Alt, the character unfinished", "\x1b\xc3", true, wait, K::character, 0, 0},
        {"Alt, the character cut off", "\x1b\xc3", false, key, K::alt, 0, 2},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c, KeyEncoding::utf8);
}

// The same bytes as in the UTF-8 table, read as single-byte codes: C3 is complete by itself, so it
// never waits for a second byte even though more may come.
TEST(KeyDecode, WithoutUtf8EveryByteIsAKey)
{
    const KeyCase cases[] = {
        {"e acute, first byte", "\xc3\xa9", true, key, K::character, 0xC3, 1},
        {"lone byte", "\xc3", true, key, K::character, 0xC3, 1},
        {"Alt with a byte", "\x1b\xc3\xa9", true, key, K::alt, 0xC3, 2},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c, KeyEncoding::bytes);
}

TEST(KeyDecode, EmptyInput)
{
    // No bytes give empty whatever the flag says. It is a status apart from need_more, and a loop
    // that drains a buffer ends on it.
    for (bool more : {true, false}) {
        Decoded d = decode_key("", more);
        EXPECT_EQ(d.status, Decoded::empty);
        EXPECT_EQ(d.consumed, 0u);
    }
}

// Esc is both a key and the start of longer sequences, so a lone Esc can be told from an arrow key
// only by whether more bytes may come.
TEST(KeyDecode, EscapeAltAndUnfinishedSequences)
{
    const Decoded::Status wait = Decoded::need_more;
    // When a sequence is settled early or broken by a byte that cannot belong to it, only the Esc
    // is consumed, as code 27. The rest stays to be read as ordinary keys: a settled ESC [ 1 ; 5
    // gives Esc, then four characters. A broken sequence does not wait even if more may come, as
    // no later byte could repair it. Alt+digit splits its literal so that the 5 is not taken into
    // the hex escape.
    const KeyCase cases[] = {
        {"lone Esc, more may come", "\x1b", true, wait, K::character, 0, 0},
        {"lone Esc settled", "\x1b", false, key, K::character, 27, 1},
        {"ESC [ may be a CSI", "\x1b[", true, wait, K::character, 0, 0},
        {"ESC [ settled: Esc, then [", "\x1b[", false, key, K::character, 27, 1},
        {"CSI without its final byte", "\x1b[1;5", true, wait, K::character, 0, 0},
        {"CSI without final, settled", "\x1b[1;5", false, key, K::character, 27, 1},
        {"ESC O may be SS3", "\x1bO", true, wait, K::character, 0, 0},
        {"ESC O settled", "\x1bO", false, key, K::character, 27, 1},
        {"ESC [ [ may be a Linux F key", "\x1b[[", true, wait, K::character, 0, 0},
        {"ESC [ [ settled", "\x1b[[", false, key, K::character, 27, 1},
        {"CSI broken by a control byte", "\x1b[1\r", true, key, K::character, 27, 1},
        {"CSI broken by a high byte", "\x1b[2\xe9~", true, key, K::character, 27, 1},
        {"ESC ESC: the first is Esc", "\x1b\x1b[A", true, key, K::character, 27, 1},
        {"Alt+x", "\x1bx", true, key, K::alt, 'x', 2},
        {"Alt+digit",
         "\x1b"
         "5",
         false, key, K::alt, '5', 2},
        {"Alt+Backspace", "\x1b\x7f", true, key, K::alt, 8, 2},
        {"Alt+x, then more", "\x1bxy", true, key, K::alt, 'x', 2},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c);
}

// Covers the dialects of several terminals that name the same key differently, and checks that a
// complete but unrecognized sequence is swallowed whole, so its tail cannot turn up as typed
// characters.
TEST(KeyDecode, CsiSequences)
{
    // The second argument is 1 plus a bit sum, with Shift 1, Alt 2 and Ctrl 4. So 5 and 6 contain
    // Ctrl, while 2 and 3 do not and leave the plain key. Keys without a Ctrl name, such as Delete
    // or F5, drop the modifier. Function key numbers have gaps: 15 is F5 and 17 is F6, so 16 must
    // be unknown. The number 4294967299 would wrap to 3 in 32 bits and pass for Delete; it must be
    // unknown with all 13 bytes consumed.
    const KeyCase cases[] = {
        {"xterm Up", "\x1b[A", true, key, K::up, 0, 3},
        {"xterm Down", "\x1b[B", true, key, K::down, 0, 3},
        {"xterm Right", "\x1b[C", true, key, K::right, 0, 3},
        {"xterm Left", "\x1b[D", true, key, K::left, 0, 3},
        {"xterm Home", "\x1b[H", true, key, K::home, 0, 3},
        {"xterm End", "\x1b[F", true, key, K::end, 0, 3},
        {"xterm Ctrl+Up", "\x1b[1;5A", true, key, K::ctrl_up, 0, 6},
        {"xterm Ctrl+Down", "\x1b[1;5B", true, key, K::ctrl_down, 0, 6},
        {"xterm Ctrl+Right", "\x1b[1;5C", true, key, K::ctrl_right, 0, 6},
        {"xterm Ctrl+Left", "\x1b[1;5D", true, key, K::ctrl_left, 0, 6},
        {"xterm Ctrl+Home", "\x1b[1;5H", true, key, K::ctrl_home, 0, 6},
        {"xterm Ctrl+End", "\x1b[1;5F", true, key, K::ctrl_end, 0, 6},
        {"Ctrl+Shift+Left keeps Ctrl", "\x1b[1;6D", true, key, K::ctrl_left, 0, 6},
        {"Shift+Left is Left", "\x1b[1;2D", true, key, K::left, 0, 6},
        {"Alt+Left is Left", "\x1b[1;3D", true, key, K::left, 0, 6},
        {"empty first argument", "\x1b[;5D", true, key, K::ctrl_left, 0, 5},
        {"VT220 Home", "\x1b[1~", true, key, K::home, 0, 4},
        {"VT220 Insert", "\x1b[2~", true, key, K::insert, 0, 4},
        {"VT220 Delete", "\x1b[3~", true, key, K::del, 0, 4},
        {"VT220 End", "\x1b[4~", true, key, K::end, 0, 4},
        {"VT220 PageUp", "\x1b[5~", true, key, K::page_up, 0, 4},
        {"VT220 PageDown", "\x1b[6~", true, key, K::page_down, 0, 4},
        {"rxvt Home", "\x1b[7~", true, key, K::home, 0, 4},
        {"rxvt End", "\x1b[8~", true, key, K::end, 0, 4},
        {"Ctrl+Home ~", "\x1b[1;5~", true, key, K::ctrl_home, 0, 6},
        {"Ctrl+Home 7~", "\x1b[7;5~", true, key, K::ctrl_home, 0, 6},
        {"Ctrl+End ~", "\x1b[4;5~", true, key, K::ctrl_end, 0, 6},
        {"Ctrl+End 8~", "\x1b[8;5~", true, key, K::ctrl_end, 0, 6},
        {"Ctrl+Delete is Delete", "\x1b[3;5~", true, key, K::del, 0, 6},
        {"F1 ~", "\x1b[11~", true, key, K::function, 1, 5},
        {"F5 ~", "\x1b[15~", true, key, K::function, 5, 5},
        {"F6 ~", "\x1b[17~", true, key, K::function, 6, 5},
        {"F10 ~", "\x1b[21~", true, key, K::function, 10, 5},
        {"F11 ~", "\x1b[23~", true, key, K::function, 11, 5},
        {"F12 ~", "\x1b[24~", true, key, K::function, 12, 5},
        {"Ctrl+F5", "\x1b[15;5~", true, key, K::function, 5, 7},
        {"gap between F5 and F6", "\x1b[16~", true, key, K::unknown, 0, 5},
        {"gap between F10 and F11", "\x1b[22~", true, key, K::unknown, 0, 5},
        {"xterm F1", "\x1b[P", true, key, K::function, 1, 3},
        {"xterm F4", "\x1b[S", true, key, K::function, 4, 3},
        {"xterm Ctrl+F1", "\x1b[1;5P", true, key, K::function, 1, 6},
        {"rxvt Ctrl+Home", "\x1b[7^", true, key, K::ctrl_home, 0, 4},
        {"rxvt Ctrl+End", "\x1b[8^", true, key, K::ctrl_end, 0, 4},
        {"rxvt Ctrl+Insert", "\x1b[2^", true, key, K::insert, 0, 4},
        {"rxvt Ctrl+F2", "\x1b[12^", true, key, K::function, 2, 5},
        {"rxvt Ctrl+Shift+Home", "\x1b[7@", true, key, K::ctrl_home, 0, 4},
        {"rxvt Shift+Delete", "\x1b[3$", true, key, K::del, 0, 4},
        {"rxvt Shift+Up", "\x1b[a", true, key, K::up, 0, 3},
        {"rxvt Shift+Left", "\x1b[d", true, key, K::left, 0, 3},
        {"Linux console F1", "\x1b[[A", true, key, K::function, 1, 4},
        {"Linux console F5", "\x1b[[E", true, key, K::function, 5, 4},
        {"Linux console, no such F key", "\x1b[[Z", true, key, K::unknown, 0, 4},
        {"unknown final byte", "\x1b[Z", true, key, K::unknown, 0, 3},
        {"unknown number", "\x1b[99~", true, key, K::unknown, 0, 5},
        {"number past 32 bits, 2^32 + 3", "\x1b[4294967299~", true, key, K::unknown, 0, 13},
        {"three arguments", "\x1b[27;5;13~", true, key, K::unknown, 0, 10},
        {"private marker", "\x1b[?1;2c", true, key, K::unknown, 0, 7},
        {"sub-parameters", "\x1b[1:5D", true, key, K::unknown, 0, 6},
        {"intermediate byte", "\x1b[1 q", true, key, K::unknown, 0, 5},
        {"only the first key", "\x1b[Ax", true, key, K::up, 0, 3},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c);
}

TEST(KeyDecode, Ss3Sequences)
{
    // Lowercase a to d mean Ctrl here, although after ESC [ they give the plain arrows. In the
    // keypad rows the code is the final byte less 0x40: p is 0x70 and gives 0x30, the digit 0, and
    // M is 0x4D and gives 13. An unknown final consumes all three bytes, but a control byte breaks
    // the sequence and leaves only Esc consumed.
    const KeyCase cases[] = {
        {"Up", "\x1bOA", true, key, K::up, 0, 3},
        {"Down", "\x1bOB", true, key, K::down, 0, 3},
        {"Right", "\x1bOC", true, key, K::right, 0, 3},
        {"Left", "\x1bOD", true, key, K::left, 0, 3},
        {"Home", "\x1bOH", true, key, K::home, 0, 3},
        {"End", "\x1bOF", true, key, K::end, 0, 3},
        {"F1", "\x1bOP", true, key, K::function, 1, 3},
        {"F4", "\x1bOS", true, key, K::function, 4, 3},
        {"rxvt Ctrl+Up", "\x1bOa", true, key, K::ctrl_up, 0, 3},
        {"rxvt Ctrl+Down", "\x1bOb", true, key, K::ctrl_down, 0, 3},
        {"rxvt Ctrl+Right", "\x1bOc", true, key, K::ctrl_right, 0, 3},
        {"rxvt Ctrl+Left", "\x1bOd", true, key, K::ctrl_left, 0, 3},
        {"modifier before the final", "\x1bO5D", true, key, K::ctrl_left, 0, 4},
        {"Shift+F1", "\x1bO2P", true, key, K::function, 1, 4},
        {"keypad 0", "\x1bOp", true, key, K::character, '0', 3},
        {"keypad 9", "\x1bOy", true, key, K::character, '9', 3},
        {"keypad point", "\x1bOn", true, key, K::character, '.', 3},
        {"keypad minus", "\x1bOm", true, key, K::character, '-', 3},
        {"keypad Enter", "\x1bOM", true, key, K::character, 13, 3},
        {"unknown", "\x1bOZ", true, key, K::unknown, 0, 3},
        {"broken", "\x1bO\r", true, key, K::character, 27, 1},
    };
    for (const KeyCase& c : cases)
        expect_decoded(c);
}

// The way the console takes keys: decode, drop what was consumed, repeat;
// at the end of the bytes nothing more will come.
std::vector<Key> decode_all(std::string bytes)
{
    std::vector<Key> keys;
    for (;;) {
        // Passing false means a truncated sequence at the end is settled as Esc and characters
        // instead of ending the loop with bytes left over.
        Decoded d = decode_key(bytes, false);
        if (d.status != Decoded::decoded) break;
        keys.push_back(d.key);
        // The loop ends only because each decoded key consumes at least one byte; a decoded result
        // with consumed 0 would repeat forever.
        bytes.erase(0, d.consumed);
    }
    return keys;
}

TEST(KeyDecode, SeveralKeysInOneBufferComeInOrder)
{
    struct Expected {
        KeyName name;
        unsigned char code;
    };
    // The pieces follow one another without separators, so a wrong consumed count in one shifts
    // all the keys after it. The closing ESC [ has no final byte and becomes two keys, Esc and [,
    // which makes twelve in all.
    const std::string bytes = "1\x1b[D\x1b[3~\x1bOP\x7f\x1bx\x1b[1;5C\x1b[[B\x1b[9Z\r\x1b[";
    const Expected expected[] = {
        {K::character, '1'}, {K::left, 0},       {K::del, 0},        {K::function, 1},
        {K::character, 8},   {K::alt, 'x'},      {K::ctrl_right, 0}, {K::function, 2},
        {K::unknown, 0},     {K::character, 13}, {K::character, 27}, {K::character, '['},
    };
    std::vector<Key> keys = decode_all(bytes);
    // Stops the test on a wrong count, because the loop below indexes expected with the size of
    // keys.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].name, expected[i].name);
        EXPECT_EQ(keys[i].code, expected[i].code);
    }
}

TEST(KeyDecode, SequenceArrivingInPiecesWaitsForItsEnd)
{
    const std::string whole = "\x1b[15;5~";
    // Tries the prefixes of 1 to 6 bytes out of 7. It starts at 1 because an empty prefix gives
    // empty, not need_more.
    for (std::size_t n = 1; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decode_key(whole.substr(0, n), true).status, Decoded::need_more);
    }
    // The flag is still true: the final ~ completes the sequence, so the decoder must not wait any
    // longer.
    Decoded d = decode_key(whole, true);
    EXPECT_EQ(d.key.name, K::function);
    EXPECT_EQ(d.consumed, whole.size());
}

// Character keys, control codes and bytes above 127 included, pass through as a one-character
// text; code 0 is the exception and is checked in the last test.
TEST(KeyPollText, CharacterKeysGiveTheirOneCharacter)
{
    const unsigned char codes[] = {'a', 'N', 13, 27, 8, 9, 1, 26, 0xE9, 0xFF};
    for (unsigned char code : codes) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(key_poll_text({K::character, code}), std::string(1, static_cast<char>(code)));
    }
}

// Keys without a character give a zero followed by a scan code, as on a PC keyboard. F1 to F10 run
// from 59 to 68, but F11 and F12 jump to 133 and 134. Alt takes a letter in either case: q gives
// 16 and A gives 30.
TEST(KeyPollText, OtherKeysGiveZeroAndScanCode)
{
    struct Case {
        Key key;
        unsigned char scan = 0;
    };
    const Case cases[] = {
        {{K::function, 1}, 59},    {{K::function, 10}, 68}, {{K::function, 11}, 133},
        {{K::function, 12}, 134},  {{K::home, 0}, 71},      {{K::up, 0}, 72},
        {{K::page_up, 0}, 73},     {{K::left, 0}, 75},      {{K::right, 0}, 77},
        {{K::end, 0}, 79},         {{K::down, 0}, 80},      {{K::page_down, 0}, 81},
        {{K::insert, 0}, 82},      {{K::del, 0}, 83},       {{K::ctrl_left, 0}, 115},
        {{K::ctrl_right, 0}, 116}, {{K::ctrl_end, 0}, 117}, {{K::ctrl_home, 0}, 119},
        {{K::alt, 'q'}, 16},       {{K::alt, 'A'}, 30},     {{K::alt, 'm'}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.scan));
        // The initializer list keeps the leading zero, where a C string would end at it.
        EXPECT_EQ(key_poll_text(c.key), std::string({'\0', static_cast<char>(c.scan)}));
    }
}

TEST(KeyPollText, EveryKeyGivesANonEmptyText)
{
    // Keys with no scan code of their own, among them function numbers just outside 1 to 12. They
    // still need a nonzero second character, so that a reader can tell a key from no input.
    const Key keys[] = {
        {K::unknown, 0},   {K::alt, '#'},    {K::alt, 0},       {K::ctrl_up, 0},
        {K::ctrl_down, 0}, {K::function, 0}, {K::function, 13},
    };
    for (const Key& k : keys) {
        std::string text = key_poll_text(k);
        ASSERT_EQ(text.size(), 2u);
        EXPECT_EQ(text[0], '\0');
        EXPECT_NE(text[1], '\0');
    }
    // Ctrl+@ produces code 0; alone it would look like the start of a
    // two-character text, so it goes as one.
    EXPECT_EQ(key_poll_text({K::character, 0}), std::string("\0\3", 2));
}

} // namespace
