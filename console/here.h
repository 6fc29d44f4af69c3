// Where in the code an operation was asked for: the file and the line of
// the call, the same from run to run. The standard library's own where it
// has one; a compiler whose library lacks it (clang 14, which builds the
// fuzz targets and runs the static checks) gets the same from its builtins.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
using Here = std::source_location;
#else
class Here {
public:
    static constexpr Here current(const char* file = __builtin_FILE(),
                                  unsigned line = __builtin_LINE()) noexcept
    {
        Here here;
        here.file_ = file;
        here.line_ = line;
        return here;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif
