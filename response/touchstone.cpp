#include "response/touchstone.h"

#include "response/extended_math.h"
#include "response/shortest_number.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double degrees_per_radian = 180 / std::numbers::pi;

// The longest line: nine numbers of at most 24 characters and their blanks.
constexpr int line_room = 9 * 25 + 2;

char* put_number(char* at, char* /*end*/, double value) { return put_shortest(at, value); }

// dB and degrees, each after a blank.
char* put_parameter(char* at, char* end, std::complex<double> s)
{
    *at++ = ' ';
    at = put_number(at, end, decibels(std::abs(s)));
    *at++ = ' ';
    return put_number(at, end, phase(s) * degrees_per_radian);
}

std::string header(const Caption& caption)
{
    std::string text = "! zobran: response of a coupled-resonator band-pass filter\n";
    text += "! design: " + inputs_text(caption);
    if (const std::string rods = rods_text(caption); !rods.empty()) text += ", " + rods;
    text += "\n";
    text += "! ends: " + ends_text(caption) + "\n";
    text += "! unloaded Q: " + qu_text(caption);
    if (caption.qu.estimated)
        text += ", copper rods between ground planes; end walls, joints and surface finish "
                "left out";
    text += "\n";
    text += "! f/MHz, then S11, S21, S12, S22 as dB and degrees\n";
    text += "# MHz S DB R 50\n";
    return text;
}

// Lines are formed in a buffer of this many and handed on together.
constexpr std::size_t lines_a_piece = 256;

} // namespace

void write_touchstone(const Network& network, const SweepGrid& sweep, const Caption& caption,
                      const TextSink& sink)
{
    sink(header(caption));
    std::string piece(lines_a_piece * line_room, '\0');
    char* const start = piece.data();
    char* at = start;
    for (int i = 0; i < sweep.points; ++i) {
        char* const end = at + line_room;
        const double f = frequency_of(sweep, i);
        const ResponsePoint r = response_at(network, f);
        at = put_number(at, end, f);
        at = put_parameter(at, end, r.s11);
        char* const s21 = at;
        at = put_parameter(at, end, r.s21);
        // S12 is S21: the same characters again.
        at = std::copy(s21, at, at);
        at = put_parameter(at, end, r.s22);
        *at++ = '\n';
        if (static_cast<std::size_t>(at - start) > (lines_a_piece - 1) * line_room) {
            sink({start, static_cast<std::size_t>(at - start)});
            at = start;
        }
    }
    if (at != start) sink({start, static_cast<std::size_t>(at - start)});
}

std::string touchstone_text(const Network& network, const SweepGrid& sweep, const Caption& caption)
{
    std::string text;
    // Room for the longest lines: the text is never moved as it grows.
    text.reserve(1024 + static_cast<std::size_t>(sweep.points) * line_room);
    write_touchstone(network, sweep, caption, [&](std::string_view piece) { text += piece; });
    return text;
}
