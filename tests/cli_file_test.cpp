// The files a design writes, as a user's files and devices meet them: a
// device or FIFO written in place, a link followed, a file the user may
// not write refused and left alone, a mode kept, nothing left behind by a
// failure, "-" for the standard output.
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/command_line.h"
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A design the program accepts, so that a failure in a row comes from its output files or its
// setup.
const std::vector<std::string> design = {"-r", ".1",  "-n", "5", "-l", "140",
                                         "-u", "150", "-g", "1", "-d", ".25"};

// The stream is a temporary: it is flushed and closed at the end of the statement, before the
// program under test opens the file.
void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The Touchstone text of the design, as "-" writes it to the standard output.
const std::string& touchstone_text()
{
    // The program runs for this at the first call and the text is kept, so every row compares with
    // the same bytes.
    static const std::string text = zobran(with(design, {"--touchstone=-"})).output;
    return text;
}

// The names in a folder: a failure must leave no temporary file.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is read in no particular order; sorting lets the rows compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the table. The name is also part of the folder's and the test's name, so it must be
// unique and made of letters, digits or underscores.
struct FileCase {
    const char* name;
    // Makes what the row needs in its folder, and returns the run's setup.
    std::function<ProcessSetup(const fs::path&)> prepare;
    // Runs after the program has ended and before the folder is removed; it also has to finish any
    // reader that prepare started.
    std::function<void(const fs::path&, const ProcessRun&)> check;
};

// The program a row runs, where not the build's own, and why a row that
// cannot run is skipped.
std::string case_program;
std::string skip_reason;

// Root may write anything, so a refusal is tried as another user, who may
// not reach the build's program (a clone in a folder only its owner may
// enter): that user runs a copy placed in the row's own folder, which
// anyone may enter. Nothing where no such copy runs, with the reason.
ProcessSetup as_another_user(const fs::path& folder, ProcessSetup setup)
{
    if (geteuid() != 0) return setup;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        skip_reason = "no other user to run the program as";
        return ProcessSetup{};
    }
    setup.user_id = static_cast<int>(nobody->pw_uid);
    setup.group_id = static_cast<int>(nobody->pw_gid);
    const fs::path copy = folder / "zobran";
    fs::copy_file(ZOBRAN_PROGRAM, copy);
    fs::permissions(copy, fs::perms(0755));
    ProcessSetup version = setup;
    version.arguments = {"--version"};
    if (run_process(copy.c_str(), version).status != 0) {
        skip_reason = "user nobody cannot run a copy of the program in " + folder.string();
        return ProcessSetup{};
    }
    case_program = copy.string();
    return setup;
}

// Google Test finds this by its name and prints the row with it instead of the bytes of the
// object.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class OutputFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(OutputFiles, AreWrittenAsACarefulToolWritesThem)
{
    const fs::path folder = fs::temp_directory_path() /
                            ("zobran_files_" + std::to_string(getpid()) + "_" + GetParam().name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    case_program.clear();
    ProcessSetup setup = GetParam().prepare(folder);
    if (setup.arguments.empty()) GTEST_SKIP() << skip_reason;
    ProcessRun run =
        run_process(case_program.empty() ? ZOBRAN_PROGRAM : case_program.c_str(), setup);
    GetParam().check(folder, run);
    fs::remove_all(folder);
}

ProcessSetup design_with(const std::vector<std::string>& more)
{
    ProcessSetup setup;
    setup.arguments = with(design, more);
    return setup;
}

// For failures while writing, which end with status 1; a refusal of the options ends with 2. The
// error text is compared whole, so a second message would fail the test, and so would results
// printed in spite of the failure.
void expect_failure(const ProcessRun& run, const std::string& error)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zobran: " + error + "\n");
}

// A FIFO's reader, which collects what the program writes into it.
struct FifoReader {
    // Declared before the thread, because members are made in this order and the thread writes
    // here as soon as it starts. Read it after the join, not before.
    std::string received;
    std::thread reader;
    // Opening a FIFO to read waits for a writer, so it happens on a thread of its own, and the
    // reading ends when the last writer closes. The thread holds this object's address, so the
    // object must stay where it is, and it must be joined before it is destroyed, or the test
    // process is terminated.
    explicit FifoReader(const fs::path& path) : reader([this, path] { received = read_file(path); })
    {
    }
};

// Carries the reader from a row's prepare to its check. It is null while no FIFO is in use, and
// the device row decides by that, so each check that joins the reader also resets it.
std::unique_ptr<FifoReader> fifo_reader;

const FileCase file_cases[] = {
    {"CharacterDevice",
     [](const fs::path& folder) {
         const fs::path node = folder / "device";
         // Only root makes a device node; anyone else gets a FIFO.
         if (geteuid() != 0 || mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
             mkfifo(node.c_str(), 0666);
         // The node itself is asked, not the user, since making a device can be refused to root as
         // well. The reader must be started before the run: opening a FIFO to write waits for it.
         if (!fs::is_character_file(node)) fifo_reader = std::make_unique<FifoReader>(node);
         return design_with({"--touchstone=" + node.string()});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 0);
         EXPECT_EQ(run.errors, "");
         const fs::path node = folder / "device";
         if (fifo_reader != nullptr) {
             fifo_reader->reader.join();
             EXPECT_TRUE(fs::is_fifo(node));
             EXPECT_EQ(fifo_reader->received, touchstone_text());
             fifo_reader.reset();
         } else {
             // A file written beside the device and renamed over it would have left a regular file
             // here.
             EXPECT_TRUE(fs::is_character_file(node));
         }
         EXPECT_EQ(names_in(folder), std::vector<std::string>{"device"});
     }},
    {"Fifo",
     [](const fs::path& folder) {
         mkfifo((folder / "fifo").c_str(), 0666);
         fifo_reader = std::make_unique<FifoReader>(folder / "fifo");
         return design_with({"--touchstone=" + (folder / "fifo").string()});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 0);
         // Comes back once the program's end of the FIFO is closed; until then the text may be
         // incomplete.
         fifo_reader->reader.join();
         EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
         EXPECT_EQ(fifo_reader->received, touchstone_text());
         fifo_reader.reset();
     }},
    {"SymbolicLink",
     [](const fs::path& folder) {
         fs::create_directory(folder / "data");
         write_file(folder / "data" / "real.s2p", "old\n");
         // The target is relative and is resolved from the link's folder, not from the working
         // folder of the program.
         fs::create_symlink("data/real.s2p", folder / "link.s2p");
         return design_with({"--touchstone=" + (folder / "link.s2p").string()});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 0);
         EXPECT_TRUE(fs::is_symlink(folder / "link.s2p"));
         // The link must survive with its target as it was, while the new text arrives in the file
         // behind it.
         EXPECT_EQ(fs::read_symlink(folder / "link.s2p"), "data/real.s2p");
         EXPECT_EQ(read_file(folder / "data" / "real.s2p"), touchstone_text());
         // The target's folder is looked at too, as a temporary file for it could have been made
         // there.
         EXPECT_EQ(names_in(folder / "data"), std::vector<std::string>{"real.s2p"});
     }},
    {"ReadOnlyFile",
     [](const fs::path& folder) {
         write_file(folder / "kept.s2p", "old\n");
         fs::permissions(folder / "kept.s2p", fs::perms(0444));
         // The folder is anyone's: only the file itself is not to be written.
         fs::permissions(folder, fs::perms(0777));
         return as_another_user(folder,
                                design_with({"--touchstone=" + (folder / "kept.s2p").string()}));
     },
     [](const fs::path& folder, const ProcessRun& run) {
         expect_failure(run,
                        "cannot write " + (folder / "kept.s2p").string() + ": Permission denied");
         EXPECT_EQ(read_file(folder / "kept.s2p"), "old\n");
         EXPECT_EQ(fs::status(folder / "kept.s2p").permissions(), fs::perms(0444));
         std::vector<std::string> names = names_in(folder);
         std::erase(names, "zobran"); // the program's copy, for another user
         EXPECT_EQ(names, std::vector<std::string>{"kept.s2p"});
     }},
    {"ModeKept",
     [](const fs::path& folder) {
         write_file(folder / "private.s2p", "old\n");
         fs::permissions(folder / "private.s2p", fs::perms(0640));
         return design_with({"--touchstone=" + (folder / "private.s2p").string()});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 0);
         EXPECT_EQ(read_file(folder / "private.s2p"), touchstone_text());
         // A new file would take its mode from the umask, commonly 0644, so 0640 shows that the
         // old mode was carried over.
         EXPECT_EQ(fs::status(folder / "private.s2p").permissions(), fs::perms(0640));
     }},
    {"SecondOutputFails",
     [](const fs::path& folder) {
         // The first file can be written and the second cannot, as its folder does not exist. The
         // check then wants neither: a design's files appear together or not at all.
         return design_with({"--touchstone=" + (folder / "a.s2p").string(),
                             "--plot=" + (folder / "missing" / "b.svg").string()});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         expect_failure(run, "cannot write " + (folder / "missing" / "b.svg").string() +
                                 ": No such file or directory");
         EXPECT_TRUE(names_in(folder).empty());
     }},
    {"FailedStandardOutput",
     [](const fs::path& folder) {
         ProcessSetup setup = design_with({"--touchstone=" + (folder / "q.s2p").string()});
         // On Linux each write to /dev/full fails for want of space, so the results cannot be
         // printed although the file itself could be written.
         setup.output_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
         return setup;
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_NE(run.errors.find("No space left on device"), std::string::npos) << run.errors;
         // The file must be gone too, although nothing was wrong with it.
         EXPECT_TRUE(names_in(folder).empty());
     }},
    {"FileLargerThanTheLimit",
     [](const fs::path& folder) {
         ProcessSetup setup = design_with({"--touchstone=" + (folder / "big.s2p").string()});
         // Growing past a file size limit raises SIGXFSZ, which by default ends the process. The
         // error line expected below needs the write to fail instead, so that the program can
         // report it and tidy up.
         setup.file_size_limit = 100'000;
         return setup;
     },
     [](const fs::path& folder, const ProcessRun& run) {
         expect_failure(run, "cannot write " + (folder / "big.s2p").string() + ": File too large");
         EXPECT_TRUE(names_in(folder).empty());
     }},
    // The last piece written only in part: a write that takes less than it
    // was given is no complete file.
    {"FileJustLargerThanTheLimit",
     [](const fs::path& folder) {
         ProcessSetup setup = design_with({"--touchstone=" + (folder / "big.s2p").string()});
         // Ten bytes short of the whole text, so the limit falls inside the end of the file. A
         // write that crosses it stores what fits and returns a smaller count without an error;
         // the error comes with the next write.
         setup.file_size_limit = static_cast<long>(touchstone_text().size()) - 10;
         return setup;
     },
     [](const fs::path& folder, const ProcessRun& run) {
         expect_failure(run, "cannot write " + (folder / "big.s2p").string() + ": File too large");
         EXPECT_TRUE(names_in(folder).empty());
     }},
    {"SamePathTwice",
     [](const fs::path& folder) {
         const std::string path = (folder / "x").string();
         return design_with({"--touchstone=" + path, "--plot=" + path});
     },
     [](const fs::path& folder, const ProcessRun& run) {
         // Status 2 and the hint at the help mark a refusal of the options, made before any file
         // is there.
         EXPECT_EQ(run.status, 2);
         EXPECT_EQ(run.output, "");
         EXPECT_EQ(run.errors, "zobran: --plot=" + (folder / "x").string() +
                                   ": the same file as --touchstone\n"
                                   "Try 'zobran --help' for more information.\n");
         EXPECT_TRUE(names_in(folder).empty());
     }},
    {"DashIsTheStandardOutput",
     [](const fs::path& folder) {
         ProcessSetup setup =
             design_with({"--touchstone=-", "--plot=" + (folder / "p.svg").string()});
         return setup;
     },
     [](const fs::path& folder, const ProcessRun& run) {
         EXPECT_EQ(run.status, 0);
         EXPECT_EQ(run.errors, "");
         // The Touchstone text alone: the results are not written with it.
         EXPECT_EQ(run.output.rfind("! zobran: response", 0), 0u);
         EXPECT_NE(run.output.find("# MHz S DB R 50\n"), std::string::npos);
         EXPECT_EQ(run.output.find("Normalized"), std::string::npos);
         EXPECT_EQ(names_in(folder), std::vector<std::string>{"p.svg"});
     }},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, OutputFiles, ::testing::ValuesIn(file_cases),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

// The files are streamed as their points are computed: a long sweep's
// peak memory is that of a short one, give or take the 4 MB of a few
// buffers, where holding the file whole would take some 45 MB.
TEST(OutputFiles, ALongSweepTakesNoMoreMemoryThanAShortOne)
{
    const fs::path folder =
        fs::temp_directory_path() / ("zobran_files_" + std::to_string(getpid()) + "_memory");
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Both runs write the same two files with the same design, so they differ in the number of
    // points alone.
    auto peak_of = [&](int points) {
        ProcessSetup setup;
        setup.arguments = {"-r",
                           ".1",
                           "-n",
                           "29",
                           "-l",
                           "140",
                           "-u",
                           "150",
                           "--touchstone=" + (folder / "long.s2p").string(),
                           "--plot=" + (folder / "long.svg").string(),
                           "--sweep=100:200:" + std::to_string(points)};
        setup.patience = std::chrono::milliseconds(60000);
        const ProcessRun run = run_process(ZOBRAN_PROGRAM, setup);
        EXPECT_EQ(run.status, 0) << run.errors;
        return run.peak_memory_kb;
    };
    const long short_sweep = peak_of(1001);
    // Runs second, so the file measured next is the long one.
    const long long_sweep = peak_of(300'000);
    // Shows that the long sweep really wrote a large file; without that, equal memory would prove
    // nothing.
    EXPECT_GT(fs::file_size(folder / "long.s2p"), 40'000'000u);
    // Taking the difference cancels what the program needs for itself at any length; 4096 KB are
    // the 4 MB allowed for buffers.
    EXPECT_LT(long_sweep - short_sweep, 4096) << short_sweep << " KB against " << long_sweep;
    fs::remove_all(folder);
}

// A signal that ends the program while it writes takes its temporary
// file with it, and the program ends by that signal.
TEST(OutputFiles, ATerminatingSignalLeavesNoTemporaryFile)
{
    const fs::path folder =
        fs::temp_directory_path() / ("zobran_files_" + std::to_string(getpid()) + "_signal");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = "--touchstone=" + (folder / "long.s2p").string();
    // Forked by hand, because the signal has to be sent while the program is still running.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // The copy on descriptor 1 does not inherit the close-on-exec flag, so it is still open in
        // the program.
        dup2(null, 1);
        // A million points keep the program writing long enough for the signal to arrive in the
        // middle.
        execl(ZOBRAN_PROGRAM, ZOBRAN_PROGRAM, "-r", ".1", "-n", "29", "-l", "140", "-u", "150",
              path.c_str(), "--sweep=100:200:1000000", static_cast<char*>(nullptr));
        // Reached if the program could not be started. _exit leaves without running the test
        // process's exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    // Until the temporary file is there, the signal would come too soon.
    for (int waited = 0; waited < 10000 && names_in(folder).empty(); waited += 5)
        usleep(5000);
    // The wait gives up after about ten seconds; with no temporary file to be seen the rest of the
    // test would have no meaning.
    ASSERT_FALSE(names_in(folder).empty());
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting for the end comes first, as the folder may be judged only when the program can no
    // longer change it.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(names_in(folder).empty());
    fs::remove_all(folder);
}

} // namespace
