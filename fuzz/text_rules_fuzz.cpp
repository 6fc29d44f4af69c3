// Any line at a text prompt: a refused line leaves the target as it was;
// an accepted one is the quoted text exactly, or the plain text without a
// comma and without blanks at its end.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/input_rules.h"
#include "fuzz/check.h"

namespace {

bool only_blanks(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer's bytes, read as characters.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::string before = "unchanged";
    std::string target = before;
    LineVerdict verdict = accept_line(line, target);
    check(verdict.message.empty(), "a text refusal is a plain one");

    std::size_t start = line.find_first_not_of(" \t");
    std::string_view text = start == std::string_view::npos ? "" : line.substr(start);
    bool quoted = !text.empty() && text.front() == '"';
    std::size_t close = quoted ? text.find('"', 1) : std::string_view::npos;
    bool acceptable = quoted
                          ? close == std::string_view::npos || only_blanks(text.substr(close + 1))
                          : text.find(',') == std::string_view::npos;
    check(verdict.accepted == acceptable,
          "a line is refused only for a comma outside quotes or text after the closing quote");
    if (!verdict.accepted) {
        check(target == before, "a refused line leaves the text target unchanged");
        return 0;
    }
    if (quoted) {
        check(target == text.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                       : close - 1),
              "a quoted text is everything up to the closing quote, exactly");
    } else {
        check(text.substr(0, target.size()) == target, "a plain text is the start of the line");
        check(target.empty() || target.back() != ' ', "a plain text has no blank at its end");
        check(text.substr(target.size()).find_first_not_of(' ') == std::string_view::npos,
              "only blanks are dropped after a plain text");
    }
    return 0;
}
