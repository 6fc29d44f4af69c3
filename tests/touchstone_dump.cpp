// Prints what the reader makes of a Touchstone file, for the tests that
// compare it with another reader's or writer's values: a line "one-path"
// or "full", then a line a point, f in MHz and the real and imaginary
// parts of S11, S21, S12, S22 at 50 ohms, each to 17 digits. A refused
// file's line goes to the standard error, with status 2.
#include <cstdio>

#include "extract/touchstone_read.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: touchstone_dump FILE\n");
        return 2;
    }
    const TouchstoneReading r = read_touchstone_file(argv[1]);
    if (!r.read) {
        std::fprintf(stderr, "%s\n", r.refusal.c_str());
        return 2;
    }
    std::printf("%s\n", r.response.s11_s21_only ? "one-path" : "full");
    for (const MeasuredPoint& p : r.response.points) {
        std::printf("%.17g", p.f_mhz);
        for (const auto& s : {p.s11, p.s21, p.s12, p.s22})
            std::printf(" %.17g %.17g", s.real(), s.imag());
        std::printf("\n");
    }
    return 0;
}
