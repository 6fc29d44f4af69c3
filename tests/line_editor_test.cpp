/*
 * Feeds keystrokes one at a time to apply_key and checks the line, cursor, insert mode and
 * returned outcome that result. A LineEditor is plain state built directly by each test, so a case
 * can start in the middle of a line or past its end without typing its way there. The first test
 * runs small scripts through run and expect_script from a default editor. The later ones set up
 * one state, apply a key and compare, except for the length test, which carries one full line
 * through a chain of steps where each depends on the one before.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = KeyName;

// Control keys travel as characters too: Ctrl plus a letter is the letter's place in the alphabet,
// so ch(18) is Ctrl+R. That is why Backspace, Tab and Esc below are built with ch and not with
// named.
Key ch(unsigned char c) { return {K::character, c}; }
Key named(KeyName name) { return {name, 0}; }

const Key left = named(K::left), right = named(K::right), home = named(K::home),
          end = named(K::end), del = named(K::del), ins = named(K::insert),
          ctrl_left = named(K::ctrl_left), ctrl_right = named(K::ctrl_right),
          ctrl_end = named(K::ctrl_end), backspace = ch(8), tab = ch(9), esc = ch(27);

// A script: typed text, then keys, then typed text, ...
struct Step {
    // May be empty when a step consists of keys alone. The typed text is applied before the keys
    // of the same step.
    std::string typed;
    std::vector<Key> keys;
};

// Returns the outcome of the last key alone, so a beep in the middle of a script goes unnoticed
// here. A script without any key yields go_on.
EditOutcome run(LineEditor& e, const std::vector<Step>& script)
{
    EditOutcome last = EditOutcome::go_on;
    for (const Step& s : script) {
        // The cast keeps bytes above 127 positive where char is signed: "\xe9" must arrive as 233,
        // not as a negative number.
        for (char c : s.typed)
            last = apply_key(e, ch(static_cast<unsigned char>(c)));
        for (Key k : s.keys)
            last = apply_key(e, k);
    }
    return last;
}

struct ScriptCase {
    const char* what;
    std::vector<Step> script;
    std::string line;
    // Cursor positions count from 0, so a cursor equal to the length of the line stands just
    // behind its last character.
    std::size_t cursor;
    bool insert_mode;
    EditOutcome last;
};

void expect_script(const ScriptCase& c)
{
    SCOPED_TRACE(c.what);
    // The cases rely on the default state being an empty line, cursor 0 and overwrite mode: one
    // Ctrl+R must leave insert mode on, two Ins must leave it off.
    LineEditor e;
    EditOutcome last = run(e, c.script);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.cursor, c.cursor);
    EXPECT_EQ(e.insert_mode, c.insert_mode);
    EXPECT_EQ(last, c.last);
}

constexpr EditOutcome go_on = EditOutcome::go_on;
constexpr EditOutcome beep = EditOutcome::beep;

TEST(LineEditor, TypingAndEditingScripts)
{
    // In the second case 12345 is typed, Home and Right put the cursor at 1, and "ab" replaces the
    // 2 and the 3, giving 1ab45 with the cursor at 3. Moving right at the end is an edit, not just
    // a move: two presses turn "12" into "12" plus two blanks. Several actions appear twice, once
    // as a named key and once as a control character, because both routes must lead to the same
    // result.
    const ScriptCase cases[] = {
        {"typing appends", {{"140", {}}}, "140", 3, false, go_on},
        {"overwrite replaces under the cursor",
         {{"12345", {home, right}}, {"ab", {}}},
         "1ab45",
         3,
         false,
         go_on},
        {"overwrite extends at the end", {{"12", {left}}, {"abc", {}}}, "1abc", 4, false, go_on},
        {"insert inserts", {{"125", {left, ins}}, {"34", {}}}, "12345", 4, true, go_on},
        {"Ins toggles back", {{"", {ins, ins}}}, "", 0, false, go_on},
        {"Ctrl+R toggles", {{"", {ch(18)}}}, "", 0, true, go_on},
        {"taken control characters",
         {{"", {ch(1), ch(4), ch(15), ch(16), ch(17), ch(19), ch(22), ch(26)}}},
         "\x01\x04\x0f\x10\x11\x13\x16\x1a",
         8,
         false,
         go_on},
        {"bytes above 127", {{"\xe9\xff", {}}}, "\xe9\xff", 2, false, go_on},
        {"Enter finishes", {{"12", {ch(13)}}}, "12", 2, false, EditOutcome::finished},
        {"Ctrl+C breaks", {{"12", {ch(3)}}}, "12", 2, false, EditOutcome::brk},
        {"Backspace", {{"123", {backspace}}}, "12", 2, false, go_on},
        {"Backspace mid-line", {{"123", {left, backspace}}}, "13", 1, false, go_on},
        {"Backspace at first place deletes under cursor",
         {{"123", {home, backspace}}},
         "23",
         0,
         false,
         go_on},
        {"Backspace on an empty line", {{"", {backspace}}}, "", 0, false, go_on},
        {"Del", {{"123", {home, del}}}, "23", 0, false, go_on},
        {"Del at the end", {{"123", {del}}}, "123", 3, false, go_on},
        {"Left stops at first place", {{"12", {left, left, left}}}, "12", 0, false, go_on},
        {"Ctrl+] is Left", {{"12", {ch(29)}}}, "12", 1, false, go_on},
        {"Right at the end appends a blank", {{"12", {right, right}}}, "12  ", 4, false, go_on},
        {"Ctrl+\\ is Right", {{"12", {home, ch(28)}}}, "12", 1, false, go_on},
        {"Home and End", {{"123", {home}}, {"x", {end}}}, "x23", 3, false, go_on},
        {"Ctrl+K and Ctrl+N", {{"123", {ch(11)}}, {"x", {ch(14)}}}, "x23", 3, false, go_on},
        {"Ctrl+End erases to the end", {{"12345", {left, left, ctrl_end}}}, "123", 3, false, go_on},
        {"Ctrl+E at first place empties", {{"12345", {home, ch(5)}}}, "", 0, false, go_on},
        {"Esc erases the line", {{"12345", {left, esc}}}, "", 0, false, go_on},
        {"Ctrl+U erases the line", {{"12345", {ch(21)}}}, "", 0, false, go_on},
        {"typing after Esc", {{"999", {esc}}, {"1", {}}}, "1", 1, false, go_on},
        {"Ctrl+J ignored", {{"12", {ch(10)}}}, "12", 2, false, go_on},
        {"Ctrl+T ignored", {{"12", {ch(20)}}}, "12", 2, false, go_on},
        {"function key ignored", {{"12", {left, Key{K::function, 1}}}}, "12", 1, false, go_on},
    };
    for (const ScriptCase& c : cases)
        expect_script(c);
}

TEST(LineEditor, KeysThatProduceNothingBeepAndChangeNothing)
{
    const Key keys[] = {
        named(K::up),
        named(K::down),
        named(K::ctrl_home),
        named(K::page_up),
        named(K::page_down),
        named(K::ctrl_up),
        named(K::ctrl_down),
        named(K::unknown),
        Key{K::alt, 'x'},
        ch(0),
        ch(7),
        ch(12),
        ch(30),
        ch(31),
    };
    for (Key k : keys) {
        // Packs name and code into one number for the failure message. Codes stay below 256, so
        // two different keys cannot give the same number.
        SCOPED_TRACE(static_cast<int>(k.name) * 1000 + k.code);
        // Starts inside the line with insert mode on, so that a stray move, edit or mode change
        // would show in one of the checks below.
        LineEditor e{"12345", 2, true};
        EXPECT_EQ(apply_key(e, k), beep);
        EXPECT_EQ(e.line, "12345");
        EXPECT_EQ(e.cursor, 2u);
        EXPECT_TRUE(e.insert_mode);
    }
}

TEST(LineEditor, WhichKeysEndInsertMode)
{
    struct Case {
        Key key;
        // Whether insert mode, which is on at the start, is still on after the key.
        bool stays_insert = false;
    };
    // Finishing, erasing and moving keys drop back to overwriting, while Backspace, Del, Tab, a
    // typed character and a function key leave the mode alone. Ctrl+J, code 10, belongs to the
    // first group although it changes neither line nor cursor.
    const Case cases[] = {
        {ch(13), false},
        {esc, false},
        {ch(21), false},
        {ctrl_end, false},
        {ch(5), false},
        {home, false},
        {ch(11), false},
        {end, false},
        {ch(14), false},
        {left, false},
        {ch(29), false},
        {right, false},
        {ch(28), false},
        {ctrl_left, false},
        {ch(2), false},
        {ctrl_right, false},
        {ch(6), false},
        {ch(10), false},
        {backspace, true},
        {del, true},
        {tab, true},
        {ch('x'), true},
        {Key{K::function, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key.name) * 1000 + c.key.code);
        // Position 3 is the start of the second word, with text on both sides, so the moves and
        // deletions have something to act on.
        LineEditor e{"ab cd", 3, true};
        // The outcome is left unchecked because it differs between these keys: Enter gives
        // finished, for instance.
        apply_key(e, c.key);
        EXPECT_EQ(e.insert_mode, c.stays_insert);
    }
}

TEST(LineEditor, WordMoves)
{
    struct Case {
        const char* line = "";
        std::size_t from = 0;
        Key key;
        std::size_t to = 0;
    };
    const std::string line = "ab, cd1  e"; // words at 0, 4 and 9
    // The last four rows walk through A-z_0\xe99, seven bytes with words at 0, 2, 4 and 6, since
    // the hyphen, the underscore and the byte 0xe9 all separate. The literal is split before the 9
    // because a hex escape takes in as many hex digits as follow it, and the 9 would otherwise
    // become part of it.
    const Case cases[] = {
        {"", 0, ctrl_left, 0},
        {"", 0, ctrl_right, 0},
        {line.c_str(), 0, ctrl_left, 0},
        {line.c_str(), 10, ctrl_left, 9}, // end of line: start of the last word
        {line.c_str(), 9, ctrl_left, 4},  // start of a word: the word before
        {line.c_str(), 6, ctrl_left, 4},  // inside a word: its own start
        {line.c_str(), 8, ctrl_left, 4},  // in a gap: the word before it
        {line.c_str(), 4, ctrl_left, 0},
        {line.c_str(), 2, ctrl_left, 0},  // end of the first word
        {"  ab", 2, ctrl_left, 0},        // only a gap before: first place
        {line.c_str(), 0, ctrl_right, 4}, // start of a word: the next word
        {line.c_str(), 1, ctrl_right, 4}, // inside a word: the next word
        {line.c_str(), 2, ctrl_right, 4}, // in a gap: the word ending it
        {line.c_str(), 4, ctrl_right, 9},
        {line.c_str(), 9, ctrl_right, 10},  // last word: end of line
        {line.c_str(), 10, ctrl_right, 10}, // end stays end
        {"ab  ", 1, ctrl_right, 4},         // no next word: end of line
        {"  ab", 0, ctrl_right, 2},
        {"A-z_0\xe9"
         "9",
         0, ch(6), 2}, // only A-Z, a-z and 0-9 make words
        {"A-z_0\xe9"
         "9",
         2, ch(6), 4},
        {"A-z_0\xe9"
         "9",
         4, ch(6), 6},
        {"A-z_0\xe9"
         "9",
         7, ch(2), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " from " + std::to_string(c.from));
        LineEditor e{c.line, c.from, false};
        // A move that has nowhere to go, such as Ctrl+Left at position 0, still counts as done and
        // does not beep.
        EXPECT_EQ(apply_key(e, c.key), go_on);
        EXPECT_EQ(e.cursor, c.to);
        EXPECT_EQ(e.line, c.line);
    }
}

TEST(LineEditor, TabReachesTheNextMultipleOfEight)
{
    struct Case {
        std::string line;
        std::size_t from;
        bool insert;
        std::string result;
        std::size_t to;
    };
    // A cursor already on a stop goes a full eight further, from 8 to 16. From 2 there are six
    // blanks to write: overwriting covers positions 2 to 7 and leaves the 9 at position 8,
    // inserting pushes 3456789 behind them.
    const Case cases[] = {
        {"", 0, false, "        ", 8},
        {"1", 1, false, "1       ", 8},
        {"1234567", 7, false, "1234567 ", 8},
        {"12345678", 8, false, "12345678        ", 16},
        {"123456789", 2, false, "12      9", 8},      // overwrites, then extends
        {"123456789", 2, true, "12      3456789", 8}, // inserts
        {"abc", 0, true, "        abc", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " from " + std::to_string(c.from));
        LineEditor e{c.line, c.from, c.insert};
        EXPECT_EQ(apply_key(e, ch(9)), go_on);
        EXPECT_EQ(e.line, c.result);
        EXPECT_EQ(e.cursor, c.to);
        EXPECT_EQ(e.insert_mode, c.insert);
    }
}

TEST(LineEditor, LineHoldsAtMost255Characters)
{
    LineEditor e;
    // ASSERT ends the test at the first refused key, because the steps that follow need a
    // completely filled line.
    for (std::size_t i = 0; i < max_line_length; ++i)
        ASSERT_EQ(apply_key(e, ch('1')), go_on) << i;
    const std::string full(max_line_length, '1');

    // With the cursor at the end, a character, Right and Tab would each have to lengthen the line,
    // so they are refused and leave it as it was.
    EXPECT_EQ(apply_key(e, ch('2')), beep);
    EXPECT_EQ(apply_key(e, right), beep);
    EXPECT_EQ(apply_key(e, tab), beep); // 255 is no tab stop: one blank wanted
    EXPECT_EQ(e.line, full);
    EXPECT_EQ(e.cursor, max_line_length);

    // Inserting is refused anywhere; overwriting within the line is not.
    e.cursor = 10;
    e.insert_mode = true;
    EXPECT_EQ(apply_key(e, ch('2')), beep);
    EXPECT_EQ(e.line, full);
    EXPECT_EQ(e.cursor, 10u);
    e.insert_mode = false;
    EXPECT_EQ(apply_key(e, ch('2')), go_on);
    EXPECT_EQ(e.line[10], '2');
    EXPECT_EQ(e.line.size(), max_line_length);
    // The overwrite moved the cursor from 10 to 11, and Right takes it to 12. Inside the line
    // Right adds no blank, so it works even when the line is full.
    EXPECT_EQ(apply_key(e, right), go_on);
    EXPECT_EQ(e.cursor, 12u);

    // After a deletion there is room for exactly one more.
    EXPECT_EQ(apply_key(e, backspace), go_on);
    // The cursor has to go to the end first: typed in the middle in overwrite mode, the 3 would
    // replace a character and not use up the free place.
    EXPECT_EQ(apply_key(e, end), go_on);
    EXPECT_EQ(apply_key(e, ch('3')), go_on);
    EXPECT_EQ(apply_key(e, ch('3')), beep);
    EXPECT_EQ(e.line.size(), max_line_length);
    EXPECT_EQ(e.line.back(), '3');
}

TEST(LineEditor, TabStopsAtTheFirstBlankThatDoesNotFit)
{
    // The next stop after 250 is 256, one beyond the limit. The five blanks that fit stay in the
    // line although the key reports a beep, so a beep does not prove that nothing changed.
    LineEditor e{std::string(250, 'x'), 250, false};
    EXPECT_EQ(apply_key(e, tab), beep); // wants 6 blanks, room for 5
    EXPECT_EQ(e.line, std::string(250, 'x') + "     ");
    EXPECT_EQ(e.cursor, max_line_length);

    // Same rule when inserting: the stop is 8, three blanks go in at 3, and the cursor ends at 6
    // instead of 8.
    LineEditor in{std::string(252, 'x'), 3, true};
    EXPECT_EQ(apply_key(in, tab), beep); // wants 5 blanks, room for 3
    EXPECT_EQ(in.line.substr(0, 8), "xxx   xx");
    EXPECT_EQ(in.line.size(), max_line_length);
    EXPECT_EQ(in.cursor, 6u);
}

TEST(LineEditor, CursorBeyondTheLineIsTakenAsItsEnd)
{
    // Position 7 is pulled back to 2, the length of the line, before Backspace acts, so it removes
    // the 2 and leaves the cursor at 1.
    LineEditor e{"12", 7, false};
    EXPECT_EQ(apply_key(e, backspace), go_on);
    EXPECT_EQ(e.line, "1");
    EXPECT_EQ(e.cursor, 1u);
}

} // namespace
