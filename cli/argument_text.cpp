#include "cli/argument_text.h"

#include <vector>

namespace {

constexpr std::size_t most_shown = 60;
constexpr std::string_view cut_mark = "...";

std::string hex_escape(unsigned char byte)
{
    constexpr std::string_view digits = "0123456789abcdef";
    return std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
}

std::string control_escape(unsigned char byte)
{
    switch (byte) {
    case 0x1b: return "\\e";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\\': return "\\\\";
    default: return hex_escape(byte);
    }
}

// The length of the UTF-8 sequence at the start of the text, or 0 where
// it is not one (a stray continuation, an overlong form, a surrogate, a
// cut sequence).
std::size_t utf8_length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second >= 0xA0) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second >= 0x90) return 0;
    return length;
}

// Each character of the text as it is shown, one piece a character.
std::vector<std::string> shown_pieces(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t taken = 1;
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            pieces.push_back(control_escape(byte));
        } else if (byte < 0x80) {
            pieces.emplace_back(1, text[0]);
        } else if (std::size_t length = utf8_length(text); length != 0) {
            pieces.emplace_back(text.substr(0, length));
            taken = length;
        } else {
            pieces.push_back(hex_escape(byte));
        }
        text.remove_prefix(taken);
    }
    return pieces;
}

// A piece's width in characters: an escape counts every character of it.
std::size_t width_of(const std::string& piece)
{
    return static_cast<unsigned char>(piece[0]) >= 0x80 ? 1 : piece.size();
}

} // namespace

std::string shown_argument(std::string_view text)
{
    const std::vector<std::string> pieces = shown_pieces(text);
    std::size_t total = 0;
    for (const std::string& piece : pieces)
        total += width_of(piece);
    const std::size_t room = total > most_shown ? most_shown - cut_mark.size() : most_shown;
    std::string shown;
    std::size_t width = 0;
    for (const std::string& piece : pieces) {
        if (width + width_of(piece) > room) break;
        shown += piece;
        width += width_of(piece);
    }
    if (total > most_shown) shown += cut_mark;
    return shown;
}
