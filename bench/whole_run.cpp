// Whole runs of the program against two floors that print the same
// transcript: cat, and a static C program that reads its input and writes
// the transcript in one write. Reports the median wall time, the
// instructions (where perf or valgrind can count them) and the peak
// memory, each as a ratio to each floor; then the cost of long redirected
// lines. Prints markdown tables.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::vector<std::string> argv;
    std::string input; // a file given as the standard input
};

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<char*> argv_of(const Command& c)
{
    std::vector<char*> argv;
    argv.reserve(c.argv.size() + 1);
    // exec takes its arguments as char*, which it never changes.
    for (const std::string& a : c.argv) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// One run with its output to the given file; the wall time in nanoseconds.
long run_once(const Command& c, const std::string& output = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, c.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv = argv_of(c);
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    return (end.tv_sec - start.tv_sec) * 1'000'000'000L + (end.tv_nsec - start.tv_nsec);
}

// The peak resident size of the program itself, in KiB: read from the
// process at its exit, so that the memory of whoever started it (which
// the exit status's resource usage counts in) is left out.
long peak_memory_kib(const Command& c)
{
    std::vector<char*> argv = argv_of(c);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(c.input.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // ptrace takes its options and signals as a pointer-sized argument.
    constexpr long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options));
    long peak = -1;
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream file("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(file, line);)
                if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
        } else if (WSTOPSIG(status) != SIGTRAP) {
            signal = WSTOPSIG(status);
        }
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
    }
    return peak;
}

std::string output_of(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (std::size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

std::string quoted(const Command& c)
{
    std::string line;
    for (const std::string& a : c.argv)
        line += "'" + a + "' ";
    return line + "< '" + c.input + "'";
}

enum class Counter { perf, valgrind, none };

Counter instruction_counter()
{
    std::string perf = output_of("perf stat -x, -e instructions:u true 2>&1");
    if (!perf.empty() && perf.find("instructions") != std::string::npos &&
        perf.find("not supported") == std::string::npos && perf.find("<not") == std::string::npos &&
        std::isdigit(static_cast<unsigned char>(perf[0])) != 0)
        return Counter::perf;
    if (output_of("valgrind --version 2>/dev/null").rfind("valgrind", 0) == 0)
        return Counter::valgrind;
    return Counter::none;
}

// Instructions of one run in user space, or nothing when they cannot be
// counted. Valgrind computes the extended format in double precision, so a
// count under it stands only when the run still printed the transcript.
std::optional<double> instructions(const Command& c, Counter counter, const std::string& transcript)
{
    if (counter == Counter::perf) {
        std::string text =
            output_of("perf stat -x, -e instructions:u " + quoted(c) + " 2>&1 >/dev/null");
        return std::atof(text.c_str());
    }
    if (counter == Counter::valgrind) {
        char path[] = "/tmp/zobran-bench-XXXXXX";
        close(mkstemp(path));
        std::string text = output_of("valgrind --tool=callgrind --callgrind-out-file=/dev/null " +
                                     quoted(c) + " 2>&1 >'" + path + "'");
        const bool same = read_file(path) == transcript;
        unlink(path);
        std::size_t at = text.find("Collected :");
        if (same && at != std::string::npos) return std::atof(text.c_str() + at + 11);
        if (!same)
            std::fprintf(stderr, "%s prints another transcript under valgrind\n", c.name.c_str());
    }
    return std::nullopt;
}

long median(std::vector<long> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median wall time of each command, the runs interleaved so that every
// command sees the same machine.
std::vector<long> median_times(const std::vector<Command>& commands, int rounds)
{
    std::vector<std::vector<long>> times(commands.size());
    for (int warm = 0; warm < 10; ++warm)
        for (const Command& c : commands)
            run_once(c);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::size_t k = (i + static_cast<std::size_t>(r)) % commands.size();
            times[k].push_back(run_once(commands[k]));
        }
    std::vector<long> medians;
    medians.reserve(times.size());
    for (const std::vector<long>& t : times)
        medians.push_back(median(t));
    return medians;
}

std::string ratio(double a, double b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

std::string number(double v, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The program and its floors must print the same bytes.
bool same_transcripts(const std::vector<Command>& commands, const std::string& transcript)
{
    bool same = true;
    for (const Command& c : commands) {
        char path[] = "/tmp/zobran-bench-XXXXXX";
        close(mkstemp(path));
        run_once(c, path);
        if (read_file(path) != transcript) {
            std::fprintf(stderr, "%s does not print the transcript\n", c.name.c_str());
            same = false;
        }
        unlink(path);
    }
    return same;
}

// The programs run as installed copies, written in one piece as an
// installation writes them (cat is installed too). A file the linker has
// just written sits in the page cache in small pieces, and every run of it
// takes more page faults: on the development machine about a tenth more
// wall time for the program, less for the smaller floor.
class InstalledCopies {
public:
    InstalledCopies()
    {
        char path[] = "/tmp/zobran-bench-XXXXXX";
        if (mkdtemp(path) == nullptr) std::abort();
        folder_ = path;
    }
    InstalledCopies(const InstalledCopies&) = delete;
    InstalledCopies& operator=(const InstalledCopies&) = delete;
    InstalledCopies(InstalledCopies&&) = delete;
    InstalledCopies& operator=(InstalledCopies&&) = delete;
    ~InstalledCopies()
    {
        for (const std::string& file : files_)
            unlink(file.c_str());
        rmdir(folder_.c_str());
    }

    std::string copy_of(const std::string& program)
    {
        const std::string bytes = read_file(program);
        std::string copy = folder_ + "/" + std::to_string(files_.size());
        int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
        files_.push_back(copy);
        return copy;
    }

private:
    std::string folder_;
    std::vector<std::string> files_;
};

void compare_with_floors(const std::string& title, const std::string& script,
                         const std::string& floor, const std::string& transcript, int rounds,
                         Counter counter)
{
    InstalledCopies copies;
    std::vector<Command> commands = {
        {"zobran", {copies.copy_of(ZOBRAN_PROGRAM)}, script},
        {"cat", {"/bin/cat", transcript}, script},
        {"static C", {copies.copy_of(floor)}, script},
    };
    if (!same_transcripts(commands, read_file(transcript))) std::exit(1);
    std::vector<long> times = median_times(commands, rounds);
    std::vector<double> peaks;
    std::vector<double> counts;
    bool counted = counter != Counter::none;
    for (const Command& c : commands) {
        long peak = 0;
        for (int i = 0; i < 3; ++i)
            peak = std::max(peak, peak_memory_kib(c));
        peaks.push_back(static_cast<double>(peak));
        std::optional<double> n =
            counted ? instructions(c, counter, read_file(transcript)) : std::nullopt;
        counted = counted && n.has_value();
        counts.push_back(n.value_or(0));
    }
    std::printf("\n%s (%zu bytes of transcript; median of %d runs each)\n\n", title.c_str(),
                read_file(transcript).size(), rounds);
    std::printf("| measure | zobran | cat | static C | zobran / cat | zobran / static C |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    auto row = [](const char* name, const std::vector<double>& v, const char* format) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", name, number(v[0], format).c_str(),
                    number(v[1], format).c_str(), number(v[2], format).c_str(),
                    ratio(v[0], v[1]).c_str(), ratio(v[0], v[2]).c_str());
    };
    auto micros = [&](std::size_t i) { return static_cast<double>(times[i]) / 1000.0; };
    row("wall time (µs)", {micros(0), micros(1), micros(2)}, "%.0f");
    if (counted)
        row(counter == Counter::perf ? "instructions (perf)" : "instructions (callgrind)", counts,
            "%.0f");
    else
        std::printf("| instructions | n/a | n/a | n/a | n/a | n/a |\n");
    row("peak memory (KiB)", peaks, "%.0f");
}

std::string temp_script(const std::string& content)
{
    char path[] = "/tmp/zobran-bench-XXXXXX";
    int fd = mkstemp(path);
    for (std::size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return path;
}

// One redirected line of the given length, then a whole design.
void long_lines()
{
    const std::string rest = "0\n3\n140\n150\n\n1\n.25\ny\n";
    struct Case {
        const char* name;
        std::size_t length;
        std::string script;
        long time = 0;
        long peak = 0;
    };
    std::vector<Case> cases = {
        {"short line", 1, {}}, {"8 MiB line", 8u << 20, {}}, {"32 MiB line", 32u << 20, {}}};
    for (Case& c : cases) {
        std::string script(c.length, '7');
        script.insert(script.begin(), '\n');
        script += '\n';
        script += rest;
        c.script = temp_script(script);
        Command command{c.name, {ZOBRAN_PROGRAM}, c.script};
        std::vector<long> times;
        times.reserve(9);
        for (int i = 0; i < 9; ++i)
            times.push_back(run_once(command));
        c.time = median(times);
        c.peak = peak_memory_kib(command);
        unlink(c.script.c_str());
    }
    std::printf("\nOne long redirected line, then a design (median of 9 runs)\n\n");
    std::printf("| input | wall time (ms) | peak memory (KiB) |\n|---|---:|---:|\n");
    for (const Case& c : cases)
        std::printf("| %s | %.1f | %ld |\n", c.name, static_cast<double>(c.time) / 1e6, c.peak);
    std::printf(
        "\n32 MiB / 8 MiB wall time: %s; 32 MiB / short line peak memory: %s\n",
        ratio(static_cast<double>(cases[2].time), static_cast<double>(cases[1].time)).c_str(),
        ratio(static_cast<double>(cases[2].peak), static_cast<double>(cases[0].peak)).c_str());
}

// The same 29-section design typed into the dialogue by a script and given
// as options: what each front end costs, side by side.
void compare_front_ends(int rounds, Counter counter)
{
    InstalledCopies copies;
    const std::string program = copies.copy_of(ZOBRAN_PROGRAM);
    const std::string script = temp_script("\n0.1\n29\n140\n150\n\n1\n.25\ny\n");
    std::vector<Command> commands = {
        {"dialogue", {program}, script},
        {"options",
         {program, "-r", ".1", "-n", "29", "-l", "140", "-u", "150", "-g", "1", "-d", ".25"},
         "/dev/null"},
        {"options, JSON",
         {program, "-r", ".1", "-n", "29", "-l", "140", "-u", "150", "-g", "1", "-d", ".25", "-f",
          "json"},
         "/dev/null"},
    };
    std::vector<long> times = median_times(commands, rounds);
    std::printf("\nOne 29-section design, scripted dialogue against options (median of %d runs "
                "each)\n\n",
                rounds);
    std::printf(
        "| front end | output (bytes) | wall time (µs) | instructions | peak memory (KiB) | "
        "wall time / dialogue |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        char path[] = "/tmp/zobran-bench-XXXXXX";
        close(mkstemp(path));
        run_once(commands[i], path);
        const std::string output = read_file(path);
        unlink(path);
        std::optional<double> n =
            counter != Counter::none ? instructions(commands[i], counter, output) : std::nullopt;
        std::printf("| %s | %zu | %.0f | %s | %ld | %s |\n", commands[i].name.c_str(),
                    output.size(), static_cast<double>(times[i]) / 1000.0,
                    n ? number(*n, "%.0f").c_str() : "n/a", peak_memory_kib(commands[i]),
                    ratio(static_cast<double>(times[i]), static_cast<double>(times[0])).c_str());
    }
    unlink(script.c_str());
}

// The Touchstone file of a 29-section design, a million points against
// 1001: the file is written as its lines are formed, so the peak memory
// stays where the short sweep's is; the time a point is the long run's
// wall time over its points.
void long_touchstone()
{
    InstalledCopies copies;
    const std::string program = copies.copy_of(ZOBRAN_PROGRAM);
    char folder[] = "/tmp/zobran-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string file = std::string(folder) + "/design.s2p";
    struct Case {
        int points;
        long time = 0;
        long peak = 0;
        std::size_t bytes = 0;
    };
    std::vector<Case> cases = {{1001}, {1'000'000}};
    for (Case& c : cases) {
        const Command command{"touchstone",
                              {program, "-r", ".1", "-n", "29", "-l", "140", "-u", "150", "-g", "1",
                               "-d", ".25", "--touchstone=" + file,
                               "--sweep=100:190:" + std::to_string(c.points)},
                              "/dev/null"};
        c.time = run_once(command);
        c.peak = peak_memory_kib(command);
        c.bytes = read_file(file).size();
        unlink(file.c_str());
    }
    rmdir(folder);
    std::printf("\nA Touchstone file of a 29-section design written to a file\n\n");
    std::printf(
        "| points | file (bytes) | wall time (ms) | time a point (ns) | peak memory (KiB) |\n"
        "|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases)
        std::printf("| %d | %zu | %.1f | %.0f | %ld |\n", c.points, c.bytes,
                    static_cast<double>(c.time) / 1e6, static_cast<double>(c.time) / c.points,
                    c.peak);
    std::printf("\nmillion-point peak memory over the 1001-point one: %+ld KiB\n",
                cases[1].peak - cases[0].peak);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    Counter counter = instruction_counter();
    compare_with_floors("A 29-section Chebyshev design, then a 3-section design", TWO_DESIGNS,
                        TWO_DESIGNS_FLOOR, TWO_DESIGNS_TRANSCRIPT, rounds, counter);
    compare_with_floors("A thousand designs in one run", THOUSAND_DESIGNS, THOUSAND_DESIGNS_FLOOR,
                        THOUSAND_DESIGNS_TRANSCRIPT, rounds / 3, counter);
    compare_front_ends(rounds, counter);
    long_lines();
    long_touchstone();
}
