#include "cli/file_output.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/argument_text.h"
#include "console/faults.h"
#include "console/output.h"

namespace {

// Pieces of an output are written in blocks of this size.
constexpr std::size_t block_size = 1 << 16;
// As the system's own path resolution gives up on a loop of links.
constexpr int most_links = 40;

// The temporary files not yet renamed: removed on every way the program
// ends before the renames, a fault's or a failed standard output's too.
std::vector<std::string> open_temporaries;

// The signals that end the program while it writes: each first removes
// the temporary files, then ends the program as it would have.
constexpr std::array<int, 3> ending_signals{SIGHUP, SIGINT, SIGTERM};

void remove_open_temporaries()
{
    for (const std::string& name : open_temporaries)
        ::unlink(name.c_str());
    open_temporaries.clear();
}

// Only async-signal-safe calls; the list is never changed while one of
// the signals may arrive.
extern "C" void on_ending_signal(int signal_number)
{
    for (const std::string& name : open_temporaries)
        ::unlink(name.c_str());
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Runs a change of the list with the ending signals held back.
template <typename Change> void change_temporaries(Change change)
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : ending_signals)
        sigaddset(&ending, signal_number);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    change();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void keep_temporary(const std::string& name)
{
    static const bool registered = [] {
        // A signal the program was started to ignore stays ignored.
        for (int signal_number : ending_signals)
            if (::signal(signal_number, on_ending_signal) == SIG_IGN)
                ::signal(signal_number, SIG_IGN);
        return std::atexit(remove_open_temporaries) == 0;
    }();
    (void)registered;
    change_temporaries([&] { open_temporaries.push_back(name); });
}

std::string failure_line(const std::string& path, int error)
{
    return "cannot write " + shown_argument(path) + ": " +
           std::strerror(error != 0 ? error : ENOSPC);
}

// A sink into a descriptor: pieces gathered into blocks, the first failed
// write remembered and everything after it dropped. A write that takes
// less than it was given goes on with the rest; one that takes nothing is
// a full device.
struct FileSink {
    int fd = -1;
    std::string block;
    int error = 0;
    bool failed = false;

    void write_block()
    {
        std::string_view rest = block;
        while (!rest.empty() && !failed) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed = true;
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        block.clear();
    }
    void put(std::string_view piece)
    {
        if (failed) return;
        block += piece;
        if (block.size() >= block_size) write_block();
    }
};

// The standard output belongs to the console: pieces go through it, each
// block shown at once, so that a long output is never held whole.
void write_standard_output(const OutputFile& output)
{
    std::string block;
    output.write([&](std::string_view piece) {
        block += piece;
        if (block.size() < block_size) return;
        write_text(block);
        show_output();
        block.clear();
    });
    write_text(block);
    show_output();
}

// The file a path names once its symbolic links are followed; a link
// that names no file yet names the file to make.
std::string followed_links(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < most_links; ++i) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0) return current;
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = current.find_last_of('/');
        if (link.front() != '/' && slash != std::string::npos)
            link.insert(0, current, 0, slash + 1);
        current = link;
    }
    return current;
}

std::string write_sink(const OutputFile& output, const std::string& path, FileSink& sink)
{
    output.write([&](std::string_view piece) { sink.put(piece); });
    if (!sink.failed) sink.write_block();
    const bool closed = ::close(sink.fd) == 0;
    if (sink.failed) return failure_line(path, sink.error);
    if (!closed) return failure_line(path, errno);
    return {};
}

// A device or a FIFO is written where it is: replacing it would replace
// the node, not write to what it stands for.
std::string write_in_place(const OutputFile& output, const std::string& target)
{
    FileSink sink;
    sink.fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (sink.fd < 0) return failure_line(output.path, errno);
    return write_sink(output, output.path, sink);
}

// A new file gets the mode a new file of this user's has; a replaced one
// keeps its mode, and its owner and group where the user may set them.
void take_mode(int fd, const struct stat* existing)
{
    if (existing == nullptr) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        return;
    }
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        // Not ours to give away: the file becomes this user's, as an editor's would.
    }
    ::fchmod(fd, existing->st_mode & 07777);
}

std::string write_beside(const OutputFile& output, const std::string& target,
                         const struct stat* existing, PendingOutput& pending)
{
    if (existing != nullptr && ::access(target.c_str(), W_OK) != 0)
        return failure_line(output.path, errno);
    std::string name = target + ".XXXXXX";
    FileSink sink;
    sink.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (sink.fd < 0) return failure_line(output.path, errno);
    keep_temporary(name);
    pending.temporary = name;
    take_mode(sink.fd, existing);
    return write_sink(output, output.path, sink);
}

std::string write_output(const OutputFile& output, PendingOutput& pending)
{
    struct stat status {};
    const bool exists = ::stat(output.path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return failure_line(output.path, EISDIR);
    // Opened through its links, as /dev/stdout names the descriptor itself.
    if (exists && !S_ISREG(status.st_mode)) return write_in_place(output, output.path);
    pending.target = followed_links(output.path);
    return write_beside(output, pending.target, exists ? &status : nullptr, pending);
}

std::string failed(std::vector<PendingOutput>& pending, std::string line)
{
    change_temporaries(remove_open_temporaries);
    pending.clear();
    return line;
}

bool written_in_place(const std::string& path)
{
    struct stat status {};
    return path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

// An absolute path with its "." and "x/.." taken out as it reads, no link
// followed; a path that names a folder ("x/", "x/.") keeps its last slash.
std::string lexically_normal(std::string_view absolute)
{
    std::vector<std::string_view> parts;
    bool folder = false;
    for (std::size_t start = 0;;) {
        const std::size_t slash = absolute.find('/', start);
        const std::string_view part = absolute.substr(start, slash - start);
        folder = part.empty() || part == "." || part == "..";
        if (part == ".." && !parts.empty()) parts.pop_back();
        if (!folder) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string normal;
    for (const std::string_view part : parts) {
        normal += '/';
        normal += part;
    }
    if (folder || normal.empty()) normal += '/';
    return normal;
}

// A path made absolute, its links followed and its folder's too. By hand
// rather than through std::filesystem, which would bring the C++ streams
// and locales into the program.
std::string resolved(const std::string& path)
{
    std::string file = followed_links(path);
    if (!file.starts_with('/')) {
        std::string folder(PATH_MAX, '\0');
        if (::getcwd(folder.data(), folder.size()) == nullptr) return file;
        folder.resize(std::strlen(folder.c_str()));
        file = folder + '/' + file;
    }
    file = lexically_normal(file);
    const std::size_t slash = file.rfind('/');
    const std::unique_ptr<char, decltype(&std::free)> folder(
        ::realpath(slash == 0 ? "/" : file.substr(0, slash).c_str(), nullptr), &std::free);
    if (!folder) return file;
    const std::string_view real = folder.get();
    return std::string(real == "/" ? "" : real) + file.substr(slash);
}

} // namespace

bool same_output(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    if (a == "-" || b == "-") return false;
    return resolved(a) == resolved(b);
}

std::string write_outputs(const std::vector<OutputFile>& outputs,
                          std::vector<PendingOutput>& pending)
{
    pending.clear();
    // Files first, where a failure leaves nothing; then what cannot be
    // taken back, a device, a FIFO and the standard output.
    for (bool in_place : {false, true}) {
        for (const OutputFile& output : outputs) {
            if (output.path.empty() || written_in_place(output.path) != in_place) continue;
            if (output.path == "-") {
                write_standard_output(output);
                continue;
            }
            PendingOutput& next = pending.emplace_back();
            if (std::string line = write_output(output, next); !line.empty())
                return failed(pending, line);
        }
    }
    return {};
}

std::string commit_outputs(std::vector<PendingOutput>& pending)
{
    for (const PendingOutput& output : pending) {
        if (output.temporary.empty()) continue;
        if (::rename(output.temporary.c_str(), output.target.c_str()) != 0)
            return failed(pending, failure_line(output.target, errno));
        change_temporaries([&] { std::erase(open_temporaries, output.temporary); });
    }
    pending.clear();
    return {};
}
