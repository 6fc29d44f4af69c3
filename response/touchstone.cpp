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
    return text;
}

// The column heads and the option line, then a line a point.
template <typename PointAt>
std::string with_points(std::string text, std::size_t count, PointAt point_at)
{
    text += "! f/MHz, then S11, S21, S12, S22 as dB and degrees\n";
    text += "# MHz S DB R 50\n";
    const std::size_t head = text.size();
    text.resize(head + count * line_room);
    char* at = text.data() + head;
    for (std::size_t i = 0; i < count; ++i) {
        char* const end = at + line_room;
        const ResponsePoint r = point_at(i);
        at = put_number(at, end, r.f_mhz);
        at = put_parameter(at, end, r.s11);
        char* const s21 = at;
        at = put_parameter(at, end, r.s21);
        // S12 is S21: the same characters again.
        at = std::copy(s21, at, at);
        at = put_parameter(at, end, r.s22);
        *at++ = '\n';
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
    return text;
}

} // namespace

std::string touchstone_text(const Network& network, std::span<const double> frequencies,
                            const Caption& caption)
{
    return with_points(header(caption), frequencies.size(),
                       [&](std::size_t i) { return response_at(network, frequencies[i]); });
}

std::string touchstone_points_text(std::span<const ResponsePoint> points,
                                   const std::string& comments)
{
    return with_points(comments, points.size(), [&](std::size_t i) { return points[i]; });
}
