// Any bytes as a Touchstone file: the reader ends (in time linear in the
// text), reads nothing beyond it, and either reads points that rise from 0
// and are finite, or refuses the file naming it and a line it has.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "extract/touchstone_read.h"
#include "fuzz/check.h"

namespace {

bool finite(std::complex<double> s) { return std::isfinite(s.real()) && std::isfinite(s.imag()); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes in a block of their own size, so that a read past the text
    // is a read past the block.
    const std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    std::copy(data, data + size, bytes.get());
    const std::string_view text(bytes.get(), size);
    const TouchstoneReading r = parse_touchstone(text, "fuzz.s2p");
    if (!r.read) {
        const long lines = std::count(text.begin(), text.end(), '\n') + 1;
        check(r.line >= 1 && r.line <= lines, "a refusal names a line of the file");
        const std::string head = "fuzz.s2p:" + std::to_string(r.line) + ": ";
        check(r.refusal.size() > head.size() && r.refusal.compare(0, head.size(), head) == 0,
              "a refusal starts with the file's name and its line");
        check(r.response.points.empty(), "a refused file gives no points");
        return 0;
    }
    check(r.refusal.empty(), "a file read has no refusal");
    const auto& points = r.response.points;
    check(!points.empty(), "a file read has points");
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MeasuredPoint& p = points[i];
        check(std::isfinite(p.f_mhz) && p.f_mhz >= 0, "frequencies are finite and not below 0");
        check(i == 0 || p.f_mhz > points[i - 1].f_mhz, "frequencies rise");
        check(finite(p.s11) && finite(p.s21) && finite(p.s12) && finite(p.s22),
              "every parameter is finite");
        if (r.response.s11_s21_only)
            check(std::abs(p.s12) < 1e-15 && std::abs(p.s22) < 1e-15,
                  "a one-path file's S12 and S22 are zero");
    }
    return 0;
}
