// Whole runs whose standard streams misbehave: an input that cannot be
// read, an output that cannot be written, and lines far longer than any
// the program keeps.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/dialogue_texts.h"
#include "tests/process_run.h"

namespace {

ProcessRun run_with(const ProcessSetup& setup) { return run_process(ZOBRAN_PROGRAM, setup); }

ProcessRun run_with_input(const std::string& input)
{
    ProcessSetup setup;
    setup.input = input;
    return run_with(setup);
}

// A script long enough that its transcript passes the output's 64 KiB
// buffer many times over.
std::string many_designs(int count)
{
    std::string script = "\n";
    for (int i = 0; i < count; ++i)
        script += "0.1\n29\n140\n150\n\n1\n.25\nn\n";
    return script + "0\n3\n140\n150\n\n1\n.25\ny\n";
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

TEST(StreamRun, AnInputThatIsADirectoryEndsWithTheErrorAfterTheIntroduction)
{
    std::string introduction = run_with_input("").output;
    ProcessSetup setup;
    setup.input_fd = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(setup.input_fd, 0);
    ProcessRun run = run_with(setup);
    close(setup.input_fd);
    EXPECT_EQ(run.output, introduction);
    EXPECT_EQ(run.errors, "zobran: cannot read the standard input: Is a directory\n");
    EXPECT_EQ(run.status, 1);
}

TEST(StreamRun, AClosedInputEndsWithTheError)
{
    std::string introduction = run_with_input("").output;
    ProcessSetup setup;
    setup.input_fd = -2;
    ProcessRun run = run_with(setup);
    EXPECT_EQ(run.output, introduction);
    EXPECT_EQ(run.errors, "zobran: cannot read the standard input: Bad file descriptor\n");
    EXPECT_EQ(run.status, 1);
}

struct OutputFailure {
    const char* name;
    bool closed;        // no standard output at all
    const char* device; // a device to write to; otherwise a pipe nobody reads
    const char* error;  // the line on the standard error; nullptr: no line
};

void PrintTo(const OutputFailure& f, std::ostream* os) { *os << f.name; }

class FailingOutput : public ::testing::TestWithParam<OutputFailure> {};

TEST_P(FailingOutput, EndsWithStatusOneAndTheErrorOnTheStandardError)
{
    ProcessSetup setup;
    setup.input = "\n0\n3\n140\n150\n\n1\n.25\ny\n";
    if (GetParam().closed) {
        setup.output_fd = -2;
    } else if (GetParam().device != nullptr) {
        setup.output_fd = open(GetParam().device, O_WRONLY);
    } else {
        // A reader that has gone before the first write.
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);
        setup.output_fd = pipe_ends[1];
    }
    ProcessRun run = run_with(setup);
    if (setup.output_fd >= 0) close(setup.output_fd);
    EXPECT_EQ(run.errors, GetParam().error == nullptr
                              ? std::string()
                              : std::string("zobran: cannot write the standard output: ") +
                                    GetParam().error + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.signalled);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailingOutput,
    ::testing::Values(OutputFailure{"FullDisk", false, "/dev/full", "No space left on device"},
                      OutputFailure{"ReaderGoneQuietly", false, nullptr, nullptr},
                      OutputFailure{"Closed", true, nullptr, "Bad file descriptor"}),
    [](const ::testing::TestParamInfo<OutputFailure>& info) { return info.param.name; });

TEST(StreamRun, AWriteThatFailsMidwayLeavesTheTranscriptUpToThere)
{
    std::string script = many_designs(40);
    std::string whole = run_with_input(script).output;
    ASSERT_GT(whole.size(), 200'000u);

    char path[] = "/tmp/zobran-output-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ProcessSetup setup;
    setup.input = script;
    setup.output_fd = fd;
    setup.file_size_limit = 100'000;
    ProcessRun run = run_with(setup);
    std::string written(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    pread(fd, written.data(), written.size(), 0);
    close(fd);
    unlink(path);

    EXPECT_EQ(written.size(), 100'000u);
    EXPECT_TRUE(starts_with(whole, written));
    EXPECT_EQ(run.errors, "zobran: cannot write the standard output: File too large\n");
    EXPECT_EQ(run.status, 1);
}

// As "zobran | head -c 100": the reader takes the start of the transcript
// and goes while the program is still writing.
TEST(StreamRun, AReaderThatGoesAwayMidwayEndsTheRunQuietlyWithStatusOne)
{
    std::string script = many_designs(40);
    std::string whole = run_with_input(script).output;
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::string head;
    std::thread reader([&] {
        char buffer[100];
        std::size_t taken = 0;
        while (taken < sizeof buffer) {
            ssize_t n = read(pipe_ends[0], buffer + taken, sizeof buffer - taken);
            if (n <= 0) break;
            taken += static_cast<std::size_t>(n);
        }
        head.assign(buffer, taken);
        close(pipe_ends[0]);
    });
    ProcessSetup setup;
    setup.input = script;
    setup.output_fd = pipe_ends[1];
    ProcessRun run = run_with(setup);
    close(pipe_ends[1]);
    reader.join();
    EXPECT_EQ(head, whole.substr(0, 100));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(run.signalled);
}

TEST(StreamRun, ALongLineKeepsItsFirst255CharactersAndCostsNoMemory)
{
    std::string rest = "0\n3\n140\n150\n\n1\n.25\ny\n";
    std::string kept(255, 'x');
    ProcessRun kept_only = run_with_input("\n" + kept + "\n" + rest);
    // From a file written in pieces, so that the test itself never holds the
    // line: the program's peak memory counts the test's at its start.
    char path[] = "/tmp/zobran-long-line-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    std::string piece(1 << 16, 'x');
    ASSERT_EQ(write(fd, "\n", 1), 1);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    std::string after = "\n" + rest;
    ASSERT_EQ(write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    lseek(fd, 0, SEEK_SET);
    ProcessSetup setup;
    setup.input_fd = fd;
    ProcessRun long_line = run_with(setup);
    close(fd);
    EXPECT_EQ(long_line.status, 0);
    EXPECT_NE(long_line.output.find(ripple_prompt + kept + "\r\n"), std::string::npos);
    EXPECT_EQ(long_line.output, kept_only.output);
    // The line streams through: its 64 MiB are never held at once.
    EXPECT_LT(long_line.peak_memory_kb, kept_only.peak_memory_kb + 4096);
}

TEST(StreamRun, ALongLastLineWithoutALineEndIsStillALine)
{
    std::string kept(255, '7');
    ProcessRun kept_only = run_with_input("\n" + kept);
    ProcessRun run = run_with_input("\n" + std::string(1 << 20, '7'));
    EXPECT_NE(run.output.find(ripple_prompt + kept + "\r\n"), std::string::npos);
    EXPECT_EQ(run.output, kept_only.output);
    EXPECT_NE(run.output.find("Overflow\r\nRedo from start\r\n" + ripple_prompt +
                              "\r\nInput past end of file"),
              std::string::npos);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
}

TEST(StreamRun, RedirectedInputStaysBytesInAUtf8Locale)
{
    ProcessSetup setup;
    setup.locale = "C.UTF-8";
    // The first byte of the two answers the start-up wait.
    setup.input = "\xc3\xa9\n0\n3\n140\n150\n\n1\n.25\ny\n";
    ProcessRun run = run_with(setup);
    EXPECT_NE(run.output.find(ripple_prompt + "\xa9\r\n\r\nRedo from start\r\n" + ripple_prompt +
                              "0\r\n"),
              std::string::npos);
    EXPECT_EQ(run.status, 0);
}

} // namespace
