#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "cli/dxf_program.h"

namespace {

// The folder of the running program with every link resolved, or none
// with errno set.
std::optional<std::string> own_folder()
{
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) == path.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// A path relative to a folder, each leading "../" taken off the folder's
// end, so that the error line names the file plainly.
std::string path_from(std::string folder, std::string_view relative)
{
    constexpr std::string_view up = "../";
    while (relative.starts_with(up) && !folder.empty()) {
        folder.erase(folder.rfind('/'));
        relative.remove_prefix(up.size());
    }
    return folder + '/' + std::string(relative);
}

} // namespace

// Beside the program first, where the build puts both; then where the
// installation puts it, relative to the installed program, so that an
// installation under any prefix or staging folder finds its own.
std::string hand_over_dxf(char** argv)
{
    const std::optional<std::string> folder = own_folder();
    if (!folder)
        return std::string("--dxf: cannot find the running program: ") + std::strerror(errno);
    std::string tried;
    int error = 0;
    for (const std::string& path :
         {*folder + "/zobran-dxf", path_from(*folder, ZOBRAN_DXF_PROGRAM)}) {
        ::execv(path.c_str(), argv);
        error = errno;
        tried = path;
        if (error != ENOENT) break;
    }
    return "--dxf: cannot run " + tried + ": " + std::strerror(error);
}

std::string dxf_text(const Housing& /*h*/, const DrawingTitle& /*title*/, LengthUnit /*unit*/)
{
    std::abort();
}
