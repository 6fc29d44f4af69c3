/*
 * Feeds bytes to a redirected standard input and checks what the key poll and the line readers
 * take from it and echo. A test types its bytes, ends the input where the end matters, then reads
 * and compares the output shown so far. Reading past the end exits the process, so those cases are
 * death tests with the console output sent to standard error, where the pattern can match it.
 */
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console/key_poll.h"
#include "console/line_read.h"
#include "console/output.h"
#include "console/terminal.h"
#include "tests/redirected_console.h"

namespace {

TEST_F(RedirectedInput, KeyPollTakesOneByteAndCrLfAsOneKey)
{
    // With nothing typed the poll returns an empty text and does not wait.
    EXPECT_EQ(key_poll(), "");
    type("a\r\n\rb\n");
    EXPECT_EQ(key_poll(), "a");
    // The first CR takes the LF after it along; the second CR stands alone, as does the LF after
    // b.
    EXPECT_EQ(key_poll(), "\r");
    EXPECT_EQ(key_poll(), "\r");
    EXPECT_EQ(key_poll(), "b");
    EXPECT_EQ(key_poll(), "\n");
    EXPECT_EQ(key_poll(), "");
    EXPECT_EQ(shown(), "");
}

TEST_F(RedirectedInput, KeyPollAtTheEndOfInputEndsWithoutAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    end_input();
    EXPECT_EXIT(
        {
            console_out.fd = 2;
            key_poll();
        },
        ::testing::ExitedWithCode(1), "^$");
}

TEST_F(RedirectedInput, EachLineEndEndsOneLineAndTheAnswerIsEchoed)
{
    type("one\r\ntwo\nthree\rfour");
    end_input();
    EXPECT_EQ(read_line("A: "), "one");
    EXPECT_EQ(read_line(""), "two");
    EXPECT_EQ(read_line(""), "three");
    EXPECT_EQ(read_line("B: "), "four");
    // The echo ends each line with CR LF whatever ended it in the input, even the last, ended only
    // by the end of input.
    EXPECT_EQ(shown(), "A: one\r\ntwo\r\nthree\r\nB: four\r\n");
}

TEST_F(RedirectedInput, EmptyLinesAreLinesAndEveryByteIsACharacter)
{
    type("\n\r\n\t\x1b[D\x7f x\n");
    end_input();
    EXPECT_EQ(read_line(""), "");
    EXPECT_EQ(read_line(""), "");
    EXPECT_EQ(read_line(""), "\t\x1b[D\x7f x");
}

TEST_F(RedirectedInput, OnlyTheFirst255CharactersOfALineAreKept)
{
    // The 45 characters over the limit are dropped, not left for the next read.
    type(std::string(300, '7') + "\n" + "next\n");
    end_input();
    EXPECT_EQ(read_line(""), std::string(255, '7'));
    EXPECT_EQ(read_line(""), "next");
}

TEST_F(RedirectedInput, ALineReadAfterTheLastLineEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    type("1\n");
    end_input();
    EXPECT_EXIT(
        {
            console_out.fd = 2;
            std::int16_t n = 0;
            read_integer("N: ", n);
            read_integer("N: ", n);
        },
        ::testing::ExitedWithCode(1),
        "^N: 1\r\nN: \r\nInput past end of file in module ZOBRAN   at address [0-9A-F:]{9}\r\n$");
}

TEST_F(RedirectedInput, ARefusedLineIsAskedForAgainAndOnlyTheAcceptedOneStored)
{
    // In turn: not a number, above the 16-bit limit of 32767, not an integer, and accepted with
    // its blank ignored.
    type("abc\n40000\n1.5%\n12 34\n");
    std::int16_t n = 7;
    read_integer("N: ", n);
    EXPECT_EQ(n, 1234);
    EXPECT_EQ(shown(), "N: abc\r\n\r\nRedo from start\r\n"
                       "N: 40000\r\n\r\nOverflow\r\nRedo from start\r\n"
                       "N: 1.5%\r\n\r\nType mismatch\r\nRedo from start\r\n"
                       "N: 12 34\r\n");
}

TEST_F(RedirectedInput, SingleAndTextTargets)
{
    // 1E39 is beyond a single's range of about 3.4E38. An unquoted comma is refused; quotes keep
    // the comma and the blank inside them, while blanks outside are dropped.
    type("1E39\n.5\n a,b\n  \"a, b \"  \n");
    float f = 3;
    std::string t = "old";
    read_single("", f);
    EXPECT_EQ(f, 0.5f);
    read_text("T: ", t);
    EXPECT_EQ(t, "a, b ");
    EXPECT_EQ(shown(), "1E39\r\n\r\nOverflow\r\nRedo from start\r\n.5\r\n"
                       "T:  a,b\r\n\r\nRedo from start\r\nT:   \"a, b \"  \r\n");
}

TEST(Answers, UpperCasingChangesOnlyTheLettersAToZ)
{
    EXPECT_EQ(upper_case("n"), "N");
    EXPECT_EQ(upper_case("az AZ 09 ,.\xe9\xff"), "AZ AZ 09 ,.\xe9\xff");
    EXPECT_EQ(upper_case(""), "");
}

TEST(Answers, TextsAreEqualOnlyWithTheSameLengthAndCodes)
{
    EXPECT_TRUE(texts_equal("N", "N"));
    EXPECT_FALSE(texts_equal("n", "N"));
    EXPECT_FALSE(texts_equal("NO", "N"));
    EXPECT_FALSE(texts_equal("", "N"));
    // Two characters, N and a NUL; a comparison as C strings would stop at the NUL and find them
    // equal.
    EXPECT_FALSE(texts_equal("N", std::string("N\0", 2)));
}

} // namespace
