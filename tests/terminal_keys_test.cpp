// Keys of more than one byte from the keyboard: a UTF-8 terminal sends a
// character as one key; in the C locale every byte is a key of its own.
#include <string>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/pty_run.h"
#include "tests/screen.h"

namespace {

const std::string e_acute = "\xc3\xa9";  // U+00E9, code 0xE9
const std::string euro = "\xe2\x82\xac"; // U+20AC, no 8-bit code
const std::string backspace = "\x7f";
const int lower_prompt_end = static_cast<int>(lower_prompt.size());

class Utf8Terminal : public Terminal {
protected:
    void SetUp() override
    {
        run.locale = "C.UTF-8";
        start(run);
    }
};

TEST_F(Utf8Terminal, ACharacterOfTwoBytesEndsTheStartUpWaitWhole)
{
    ASSERT_TRUE(wait_for_row(run, 23, " Press < Enter > to continue")) << screen();
    send(run, e_acute);
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt)) << screen();
    send(run, "5\r");
    ASSERT_TRUE(wait_for_row(run, 6, sections_prompt)) << screen();
    EXPECT_EQ(row(4), ripple_prompt + "5");
}

TEST_F(Utf8Terminal, ACharacterWithAnEightBitCodeIsOneCharacterShownAsTyped)
{
    reach_lower_edge();
    send(run, "14" + e_acute);
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return cell_char(s, 8, lower_prompt_end + 3) == U'\u00e9';
    })) << screen();
    EXPECT_EQ(cursor_column(run.screen), lower_prompt_end + 4);
    // One Backspace takes the whole character away.
    send(run, backspace + "0\r");
    ASSERT_TRUE(wait_for_row(run, 10, upper_line + "  140.0 MHz.): ")) << screen();
}

// The two ends of the characters with an 8-bit code: each is one cell,
// shown as itself, and one key takes it away again.
TEST_F(Utf8Terminal, TheFirstAndTheLastCharacterWithAnEightBitCodeAreShownAsThemselves)
{
    reach_lower_edge();
    const std::string no_break_space = "\xc2\xa0"; // U+00A0, code 0xA0
    const std::string y_diaeresis = "\xc3\xbf";    // U+00FF, code 0xFF
    send(run, "1" + no_break_space + y_diaeresis + "4");
    ASSERT_TRUE(wait_for(run, [](const TestScreen& s) {
        return cell_char(s, 8, lower_prompt_end + 4) == U'4';
    })) << screen();
    EXPECT_EQ(cell_char(run.screen, 8, lower_prompt_end + 1), U'1');
    EXPECT_EQ(cell_char(run.screen, 8, lower_prompt_end + 2), U'\u00a0');
    EXPECT_EQ(cell_char(run.screen, 8, lower_prompt_end + 3), U'\u00ff');
    EXPECT_EQ(cursor_column(run.screen), lower_prompt_end + 5);
    send(run, backspace + backspace + backspace + "40\r");
    ASSERT_TRUE(wait_for_row(run, 10, upper_line + "  140.0 MHz.): ")) << screen();
}

TEST_F(Utf8Terminal, ACharacterWithoutAnEightBitCodeBeepsAndChangesNothing)
{
    reach_lower_edge();
    int bells = run.screen.bells;
    send(run, "1" + euro + "2");
    ASSERT_TRUE(wait_for(run, [&](const TestScreen& s) { return s.bells > bells; })) << screen();
    EXPECT_EQ(run.screen.bells, bells + 1);
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 10, upper_line + "   12.0 MHz.): ")) << screen();
}

// The C locale, as the program has always read its keys.
TEST_F(Terminal, InTheCLocaleEveryByteIsAKey)
{
    ASSERT_TRUE(wait_for_row(run, 23, " Press < Enter > to continue")) << screen();
    send(run, e_acute);
    // The first byte ends the wait; the second stands in the line, shown
    // as a code the terminal cannot show.
    ASSERT_TRUE(wait_for_row(run, 4, ripple_prompt + "?")) << screen();
    send(run, "\r");
    ASSERT_TRUE(wait_for_row(run, 6, "Redo from start")) << screen();
}

TEST_F(Terminal, InTheCLocaleBackspaceTakesOneByteOfACharacter)
{
    reach_lower_edge();
    send(run, "14" + e_acute + backspace + "0\r");
    ASSERT_TRUE(wait_for_row(run, 10, "Redo from start")) << screen();
}

} // namespace
