#include "response/plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "response/shortest_number.h"

namespace {

constexpr int image_width = 960;
constexpr int image_height = 800;

// The panels' rectangles: the whole sweep at the top, with the legend to
// its right, outside every panel; the passband and the group delay below.
constexpr double wide_left = 90;
// Leaves room above for the two title lines, with baselines at 30 and 54, and for the band edge
// labels 4 above the frame.
constexpr double wide_top = 92;
constexpr double wide_width = 550;
constexpr double wide_height = 330;
// Comes to 660, and the width below to 290, so the legend ends 10 short of the image's right edge.
constexpr double legend_left = wide_left + wide_width + 20;
constexpr double legend_width = image_width - 10 - legend_left;
// The passband panel runs from 90 to 470 and the delay panel from 550 to 920; the gap of 80
// between them holds the delay panel's tick labels and its rotated title, 48 left of its frame.
constexpr double band_width = 380;
constexpr double delay_width = 370;
// The sweep's panel ends at 92 + 330 = 422 and its axis title sits 34 lower, at 456, so the detail
// panels start clear of it. Their own titles fall at 500 + 220 + 34 = 754, inside the height of
// 800.
constexpr double detail_top = 500;
constexpr double detail_height = 220;

// The lowest level the sweep's panel shows: deeper stopbands are cut.
constexpr double floor_db = -150;
// Where the whole of |S21| lies below the floor, this much of it is shown.
constexpr double stopband_view_db = 60;
// How far the passband panel's top may lie above the highest level shown.
constexpr double top_margin_db = 0.5;

constexpr std::string_view s21_colour = "#1f5fbf";
constexpr std::string_view s11_colour = "#c0392b";
constexpr std::string_view delay_colour = "#1e8449";
constexpr std::string_view edge_colour = "#7d3c98";
constexpr std::string_view grid_colour = "#d9d9d9";

// Inverted infinities (low above high) stand for a range that holds no value yet; value_range and
// band_range return them when no point qualifies.
struct Range {
    double low = 0;
    double high = 1;
};

// A panel: its rectangle in the image and the ranges it shows.
struct Panel {
    // Panels are built by position, so the order of these members matters. The id must differ
    // between panels, as it also names the clip path in the image.
    std::string id;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    Range x;
    Range y;

    // Both mappings divide by the width of the range, so x.high and y.high must differ from their
    // lows before a panel is drawn on.
    double px(double value) const { return left + (value - x.low) / (x.high - x.low) * width; }
    double py(double value) const
    {
        // SVG's y grows downward, so the value is measured up from the bottom edge. With top 92,
        // height 330 and a range of -80 to 0, the value -20 lands at 422 - 0.75 * 330 = 174.5.
        return top + height - (value - y.low) / (y.high - y.low) * height;
    }
};

// A tenth of a pixel is fine enough for a coordinate and keeps long point lists short.
std::string num(double value) { return fixed_text(value, 1); }

// For text between tags only: quotes pass through unchanged, so the result does not fit inside an
// attribute value. Going character by character keeps the & of an inserted entity from being
// escaped again.
std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The step of about `count` round ticks (1, 2 or 5 times a power of ten).
double tick_step(Range r, int count)
{
    // Needs high above low, since the logarithm below has no finite value otherwise; rounded_out
    // sees to that before it calls.
    const double raw = (r.high - r.low) / count;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    // The first round step not below raw wins, so the range spans at most count steps. A range of
    // 70 with count 6 gives raw 11.67 and power 10; 10 is too small, so the step is 20.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    // Reached when raw lies above 5 * power: raw 7 has power 1 and gives a step of 10.
    return 10 * power;
}

int decimals_of(double step)
{
    // Counts the decimals a multiple of the step needs: 0.05 has a logarithm of -1.30, floored to
    // -2, hence 2 decimals, while 20 gives -1, raised to 0. The 1e-9 keeps a power of ten whose
    // logarithm comes out a hair low, such as 0.1, from gaining a decimal.
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

// The range widened outward to whole steps.
Range rounded_out(Range r, int count)
{
    // Catches the inverted infinities of a range without values, which would otherwise reach
    // tick_step.
    if (!std::isfinite(r.low) || !std::isfinite(r.high)) r = {0, 1};
    // A flat range gets one unit on either side, so that the panel's mapping has something to
    // divide by.
    if (!(r.high > r.low)) r = {r.low - 1, r.low + 1};
    const double step = tick_step(r, count);
    // The 1e-9 lets a bound that is already a multiple of the step stay put despite rounding,
    // instead of moving out by a whole step. With count 6, -73 to 0 has step 20 and becomes -80 to
    // 0.
    return {std::floor(r.low / step + 1e-9) * step, std::ceil(r.high / step - 1e-9) * step};
}

// Only the text is escaped. The anchor and extra go into the tag as they are, so extra must be
// well-formed attributes and begin with a space.
std::string text_at(double x, double y, std::string_view anchor, std::string_view text,
                    std::string_view extra = "")
{
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + std::string(anchor) +
           "\"" + std::string(extra) + ">" + escaped(text) + "</text>\n";
}

// The style is pasted into the tag unescaped, as ready-made attributes.
std::string line(double x1, double y1, double x2, double y2, std::string_view style)
{
    return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" +
           num(y2) + "\" " + std::string(style) + "/>\n";
}

// The grid, the frame, the ticks with their labels and the axis titles.
std::string axes(const Panel& p, std::string_view x_title, std::string_view y_title)
{
    // The white background is painted first and would hide anything drawn in the panel before it,
    // so a panel has to append its axes ahead of its bands and traces.
    std::string out = "<rect x=\"" + num(p.left) + "\" y=\"" + num(p.top) + "\" width=\"" +
                      num(p.width) + "\" height=\"" + num(p.height) +
                      "\" fill=\"white\" stroke=\"none\"/>\n";
    const std::string grid = "stroke=\"" + std::string(grid_colour) + "\" stroke-width=\"1\"";
    // The sweep's panel, 550 wide, has room for about ten frequency labels; the detail panels,
    // under 400, get about five.
    const double x_step = tick_step(p.x, p.width > 500 ? 10 : 5);
    const int x_decimals = decimals_of(x_step);
    // Starts at the first multiple of the step inside the range. The slack at both ends keeps a
    // tick that lies on the edge, even when the repeated additions have drifted slightly past it.
    for (double v = std::ceil(p.x.low / x_step - 1e-9) * x_step; v <= p.x.high + x_step * 1e-9;
         v += x_step) {
        out += line(p.px(v), p.top, p.px(v), p.top + p.height, grid);
        out += text_at(p.px(v), p.top + p.height + 16, "middle", fixed_text(v, x_decimals));
    }
    const double y_step = tick_step(p.y, 6);
    const int y_decimals = decimals_of(y_step);
    for (double v = std::ceil(p.y.low / y_step - 1e-9) * y_step; v <= p.y.high + y_step * 1e-9;
         v += y_step) {
        // Repeated additions can leave a tiny remainder where zero should be, and a negative one
        // would be labelled -0; the grid line itself still uses v.
        const double shown = std::abs(v) < y_step * 1e-6 ? 0 : v;
        out += line(p.left, p.py(v), p.left + p.width, p.py(v), grid);
        out += text_at(p.left - 6, p.py(v) + 4, "end", fixed_text(shown, y_decimals));
    }
    // The frame comes after the grid so that the grid lines do not paint over it.
    out += "<rect x=\"" + num(p.left) + "\" y=\"" + num(p.top) + "\" width=\"" + num(p.width) +
           "\" height=\"" + num(p.height) + "\" fill=\"none\" stroke=\"#404040\"/>\n";
    out += text_at(p.left + p.width / 2, p.top + p.height + 34, "middle", x_title);
    const double y_title_x = p.left - 48;
    const double y_title_y = p.top + p.height / 2;
    out += text_at(y_title_x, y_title_y, "middle", y_title,
                   " transform=\"rotate(-90 " + num(y_title_x) + " " + num(y_title_y) + ")\"");
    // Defines the clip path that trace and shaded_band refer to by the panel's id; without it
    // their shapes would not be confined to the frame.
    out += "<clipPath id=\"" + p.id + "\"><rect x=\"" + num(p.left) + "\" y=\"" + num(p.top) +
           "\" width=\"" + num(p.width) + "\" height=\"" + num(p.height) + "\"/></clipPath>\n";
    return out;
}

using Value = std::function<double(const ResponsePoint&)>;

double s21_db(const ResponsePoint& r) { return decibels(std::abs(r.s21)); }
double s11_db(const ResponsePoint& r) { return decibels(std::abs(r.s11)); }
double delay_ns(const ResponsePoint& r) { return r.group_delay_ns; }

// The designed filter solid, the as-built one dashed, the full-wave
// check's dotted; the tolerance trials' spread shaded.
enum class Mark { solid, dashed, dotted, shaded };

std::string dash_style(Mark mark)
{
    if (mark == Mark::dashed) return " stroke-dasharray=\"7 4\"";
    if (mark == Mark::dotted) return " stroke-dasharray=\"1.5 2.5\"";
    return "";
}

// A trace as a polyline clipped to its panel. Where the points outnumber
// the pixel columns, each column keeps its lowest and highest value.
std::string trace(const Panel& p, const std::vector<ResponsePoint>& points, const Value& value,
                  std::string_view colour, Mark mark)
{
    std::string coordinates;
    const double y_limit = 4 * p.height; // far outside, clipped, but bounded
    auto put = [&](double x, double y) {
        y = std::clamp(y, p.top - y_limit, p.top + p.height + y_limit);
        coordinates += num(x) + "," + num(y) + " ";
    };
    const auto visible = std::count_if(points.begin(), points.end(), [&](const ResponsePoint& r) {
        return r.f_mhz >= p.x.low && r.f_mhz <= p.x.high;
    });
    const bool thin = static_cast<double>(visible) > 2 * p.width;
    std::size_t i = 0;
    while (i < points.size()) {
        const double x = p.px(points[i].f_mhz);
        if (x < p.left - 1 || x > p.left + p.width + 1) {
            ++i;
            continue;
        }
        if (!thin) {
            put(x, p.py(value(points[i])));
            ++i;
            continue;
        }
        const double column = std::floor(x);
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        while (i < points.size() && std::floor(p.px(points[i].f_mhz)) == column) {
            low = std::min(low, value(points[i]));
            high = std::max(high, value(points[i]));
            ++i;
        }
        put(column, p.py(high));
        if (low != high) put(column, p.py(low));
    }
    return "<polyline clip-path=\"url(#" + p.id + ")\" fill=\"none\" stroke=\"" +
           std::string(colour) + "\" stroke-width=\"" + (mark == Mark::solid ? "1.8" : "1.6") +
           "\"" + dash_style(mark) + " points=\"" + coordinates + "\"/>\n";
}

Range value_range(const std::vector<ResponsePoint>& points, const Value& value, Range x)
{
    // With no point inside x this start value is returned as it is. It leaves the other operand of
    // joined unchanged, and rounded_out replaces it by 0 to 1 if nothing else was joined.
    Range r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const ResponsePoint& point : points) {
        if (point.f_mhz < x.low || point.f_mhz > x.high) continue;
        r.low = std::min(r.low, value(point));
        r.high = std::max(r.high, value(point));
    }
    return r;
}

Range joined(Range a, Range b) { return {std::min(a.low, b.low), std::max(a.high, b.high)}; }

std::string band_edges(const Panel& p, const PlotData& data, bool labelled)
{
    std::string out;
    const std::string style =
        "stroke=\"" + std::string(edge_colour) + "\" stroke-width=\"1.2\" stroke-dasharray=\"2 3\"";
    for (double f : {data.f_lower_mhz, data.f_upper_mhz}) {
        // An edge outside the panel is left out with its label; these lines carry no clip path
        // that would hide them.
        if (f < p.x.low || f > p.x.high) continue;
        out += line(p.px(f), p.top, p.px(f), p.top + p.height, style);
        // The cast restores the short decimal of a value that began as a single: 433.1 widened to
        // double would read 433.100006 and more digits.
        if (labelled)
            out += text_at(p.px(f), p.top - 4, "middle", shortest_text(static_cast<float>(f)),
                           " fill=\"" + std::string(edge_colour) + "\"");
    }
    return out;
}

struct LegendEntry {
    std::string_view colour;
    Mark mark;
    std::string label;
};

// How opaque a shaded band is: the traces show through it.
constexpr std::string_view band_opacity = "0.22";

// The characters of a text, each UTF-8 sequence one.
std::size_t characters_of(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text in as few lines as keep each within the width at the font size
// (a character taken as 0.6 em wide): broken after a separator ("; " or
// ", "), which keeps its mark at the line's end.
std::vector<std::string> wrapped(std::string_view text, std::string_view separator,
                                 double font_size, double width)
{
    const auto most = static_cast<std::size_t>(width / (0.6 * font_size));
    std::vector<std::string> lines{""};
    while (!text.empty()) {
        const std::size_t at = text.find(separator);
        const std::string_view piece =
            at == std::string_view::npos ? text : text.substr(0, at + separator.size() - 1);
        text =
            at == std::string_view::npos ? std::string_view() : text.substr(at + separator.size());
        std::string& last = lines.back();
        if (!last.empty() && characters_of(last) + 1 + characters_of(piece) > most)
            lines.emplace_back(piece);
        else
            last += (last.empty() ? "" : " ") + std::string(piece);
    }
    return lines;
}

// The legend beside the sweep's panel, where no trace is drawn.
std::string legend(const std::vector<LegendEntry>& entries)
{
    const double left = legend_left;
    const double top = wide_top;
    // A label too long for the box goes on over lines of its own.
    const double text_width = legend_width - 52;
    std::vector<std::vector<std::string>> labels;
    double height = 10;
    for (const LegendEntry& e : entries) {
        labels.push_back(wrapped(e.label, ", ", 12, text_width));
        height += 18 + 14 * static_cast<double>(labels.back().size() - 1);
    }
    std::string out = "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" +
                      num(legend_width) + "\" height=\"" + num(height) +
                      "\" fill=\"white\" stroke=\"#a0a0a0\"/>\n";
    double y = top + 18;
    auto label = labels.begin();
    for (const LegendEntry& e : entries) {
        if (e.mark == Mark::shaded)
            out += "<rect x=\"" + num(left + 10) + "\" y=\"" + num(y - 10) +
                   "\" width=\"34\" height=\"12\" fill=\"" + std::string(e.colour) +
                   "\" fill-opacity=\"" + std::string(band_opacity) + "\"/>\n";
        else
            out += line(left + 10, y - 4, left + 44, y - 4,
                        "stroke=\"" + std::string(e.colour) + "\" stroke-width=\"2\"" +
                            dash_style(e.mark));
        for (std::size_t i = 0; i < label->size(); ++i)
            out += text_at(left + 52, y + 14 * static_cast<double>(i), "start", label->at(i));
        y += 18 + 14 * static_cast<double>(label->size() - 1);
        ++label;
    }
    return out;
}

// Every trace of the image: each quantity of the designed filter, and of
// the one beside it.
std::vector<LegendEntry> legend_entries(const PlotData& data)
{
    const std::string designed = ends_text(data.caption);
    std::vector<LegendEntry> entries{{s21_colour, Mark::solid, "|S21|, " + designed},
                                     {s11_colour, Mark::solid, "|S11|, " + designed},
                                     {delay_colour, Mark::solid, "group delay, " + designed}};
    if (!data.dashed.empty()) {
        const std::string tapped =
            data.dashed_label.empty() ? built_taps_text(data.caption) : data.dashed_label;
        entries.push_back({s21_colour, Mark::dashed, "|S21|, " + tapped});
        entries.push_back({s11_colour, Mark::dashed, "|S11|, " + tapped});
        entries.push_back({delay_colour, Mark::dashed, "group delay, " + tapped});
    }
    if (!data.dotted.empty()) {
        const std::string full_wave =
            data.dotted_label.empty() ? "full-wave (openEMS)" : data.dotted_label;
        entries.push_back({s21_colour, Mark::dotted, "|S21|, " + full_wave});
        entries.push_back({s11_colour, Mark::dotted, "|S11|, " + full_wave});
        entries.push_back({delay_colour, Mark::dotted, "group delay, " + full_wave});
    }
    if (!data.band.f_mhz.empty()) {
        entries.push_back({s21_colour, Mark::shaded, "|S21|, " + data.band.label});
        entries.push_back({s11_colour, Mark::shaded, "|S11|, " + data.band.label});
    }
    return entries;
}

// A panel the sweep does not reach: its frame and the words instead of a
// trace.
std::string unreached(const Panel& p, std::string_view title)
{
    // Uses the panel's rectangle and not its ranges, which may be inverted when the sweep misses
    // the passband.
    std::string out = "<rect x=\"" + num(p.left) + "\" y=\"" + num(p.top) + "\" width=\"" +
                      num(p.width) + "\" height=\"" + num(p.height) +
                      "\" fill=\"white\" stroke=\"#404040\"/>\n";
    out += text_at(p.left + p.width / 2, p.top + p.height / 2 - 8, "middle", title);
    out += text_at(p.left + p.width / 2, p.top + p.height / 2 + 12, "middle",
                   "the sweep does not reach the passband");
    return out;
}

// The entered ripple as a shaded strip from the top of the solid |S21| in
// the band down by the ripple (for a maximally flat design, down to the
// half-power point of its band edges).
std::string ripple_mark(const Panel& p, const Caption& caption, double top_db)
{
    // A ripple of exactly 0 marks the maximally flat design; its strip is 10 log10 2 = 3.01 dB
    // deep.
    const double depth = caption.ripple_db == 0 ? 10 * std::log10(2.0) : caption.ripple_db;
    const std::string text = caption.ripple_db == 0
                                 ? "3.01 dB below the top: the band edges"
                                 : "entered ripple, " + shortest_text(caption.ripple_db) + " dB";
    // The lower level has the larger pixel coordinate, so the difference of the two is a positive
    // height.
    std::string out = "<rect x=\"" + num(p.left) + "\" y=\"" + num(p.py(top_db)) + "\" width=\"" +
                      num(p.width) + "\" height=\"" + num(p.py(top_db - depth) - p.py(top_db)) +
                      "\" fill=\"" + std::string(edge_colour) +
                      "\" fill-opacity=\"0.12\" stroke=\"" + std::string(edge_colour) +
                      "\" stroke-opacity=\"0.5\"/>\n";
    // Just above the strip, where no trace rises.
    out += text_at(p.left + 6, p.py(top_db) - 5, "start", text,
                   " fill=\"" + std::string(edge_colour) + "\"");
    return out;
}

struct TraceSet {
    const std::vector<ResponsePoint>* points;
    Mark mark;
};

std::vector<TraceSet> trace_sets(const PlotData& data)
{
    std::vector<TraceSet> sets{{&data.solid, Mark::solid}};
    if (!data.dashed.empty()) sets.push_back({&data.dashed, Mark::dashed});
    if (!data.dotted.empty()) sets.push_back({&data.dotted, Mark::dotted});
    return sets;
}

// One quantity of every set of traces.
template <typename Value>
std::string traces(const Panel& p, const PlotData& data, Value value, std::string_view colour)
{
    std::string out;
    for (const TraceSet& set : trace_sets(data))
        out += trace(p, *set.points, value, colour, set.mark);
    return out;
}

// A band between two traces as one polygon clipped to its panel: along
// its high values, then back along its low ones.
std::string shaded_band(const Panel& p, const PlotBand& band, const std::vector<double>& low,
                        const std::vector<double>& high, std::string_view colour)
{
    // Indices are kept rather than values because low and high run parallel to band.f_mhz and must
    // be as long as it.
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < band.f_mhz.size(); ++i)
        if (band.f_mhz[i] >= p.x.low && band.f_mhz[i] <= p.x.high) shown.push_back(i);
    // Fewer than two points enclose no area. This also covers a plot without a band, so callers
    // need not test for one.
    if (shown.size() < 2) return {};
    const double y_limit = 4 * p.height; // far outside, clipped, but bounded
    std::string coordinates;
    auto put = [&](std::size_t i, const std::vector<double>& value) {
        const double y = std::clamp(p.py(value[i]), p.top - y_limit, p.top + p.height + y_limit);
        coordinates += num(p.px(band.f_mhz[i])) + "," + num(y) + " ";
    };
    // Going out along the high values and back along the low ones in reverse order gives an
    // outline that does not cross itself.
    for (std::size_t i : shown)
        put(i, high);
    for (auto i = shown.rbegin(); i != shown.rend(); ++i)
        put(*i, low);
    return "<polygon clip-path=\"url(#" + p.id + ")\" fill=\"" + std::string(colour) +
           "\" fill-opacity=\"" + std::string(band_opacity) + "\" stroke=\"none\" points=\"" +
           coordinates + "\"/>\n";
}

// The range of a band's values over the frequencies x.
Range band_range(const PlotBand& band, const std::vector<double>& low,
                 const std::vector<double>& high, Range x)
{
    // Takes the lowest of the low curve and the highest of the high one, so the range covers the
    // whole shaded area; without a point inside x it stays inverted, as in value_range.
    Range r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < band.f_mhz.size(); ++i) {
        if (band.f_mhz[i] < x.low || band.f_mhz[i] > x.high) continue;
        r.low = std::min(r.low, low[i]);
        r.high = std::max(r.high, high[i]);
    }
    return r;
}

std::string transmission_panel(const PlotData& data)
{
    Panel p{"wide", wide_left, wide_top, wide_width, wide_height, {}, {}};
    p.x = {data.solid.front().f_mhz, data.solid.back().f_mhz};
    Range db = value_range(data.solid, s21_db, p.x);
    Range s21 = db;
    for (const TraceSet& set : trace_sets(data)) {
        s21 = joined(s21, value_range(*set.points, s21_db, p.x));
        db = joined(s21, value_range(*set.points, s11_db, p.x));
    }
    const PlotBand& band = data.band;
    if (!band.f_mhz.empty()) {
        s21 = joined(s21, band_range(band, band.s21_low_db, band.s21_high_db, p.x));
        db = joined(db, joined(s21, band_range(band, band.s11_low_db, band.s11_high_db, p.x)));
    }
    // Cut at the floor, unless the floor would hide the whole of |S21|.
    const double floor = std::min(floor_db, s21.high - stopband_view_db);
    p.y = rounded_out({std::max(db.low, floor), std::max(db.high, 0.0)}, 6);
    std::string out = axes(p, "frequency (MHz)", "|S21|, |S11| (dB)");
    out += shaded_band(p, band, band.s11_low_db, band.s11_high_db, s11_colour);
    out += shaded_band(p, band, band.s21_low_db, band.s21_high_db, s21_colour);
    out += band_edges(p, data, true);
    for (const TraceSet& set : trace_sets(data)) {
        out += trace(p, *set.points, s11_db, s11_colour, set.mark);
        out += trace(p, *set.points, s21_db, s21_colour, set.mark);
    }
    return out + legend(legend_entries(data));
}

// The passband and half a bandwidth on either side.
Range detail_span(const PlotData& data)
{
    const double half = (data.f_upper_mhz - data.f_lower_mhz) / 2;
    // A passband of 430 to 440 shows 425 to 445, cut to the sweep. If the sweep lies wholly
    // outside, low can exceed high, so the detail panels ask reaches_passband before they use this
    // range.
    return {std::max(data.f_lower_mhz - half, data.solid.front().f_mhz),
            std::min(data.f_upper_mhz + half, data.solid.back().f_mhz)};
}

// Whether a sweep point lies in the passband, where the detail panels
// have something to show.
bool reaches_passband(const PlotData& data)
{
    return std::any_of(data.solid.begin(), data.solid.end(), [&](const ResponsePoint& r) {
        return r.f_mhz >= data.f_lower_mhz && r.f_mhz <= data.f_upper_mhz;
    });
}

// The top of the passband panel: a little above the highest level, never
// more than a fraction of a dB above it, whatever the loss.
Range passband_levels(Range db)
{
    // The minimum of 0.05 dB keeps a nearly flat passband from being magnified without limit.
    const double depth = std::max(db.high - db.low, 0.05);
    Range shown = rounded_out({db.low - 0.5 * depth, db.high + 0.1 * depth}, 5);
    // Rounding outward can add most of a step of empty space, which this takes back, so the top
    // need not fall on a tick. Levels of -3.2 to -0.2 round out to -5 and 1, and the top then
    // comes down to 0.1.
    shown.high = std::min(shown.high, db.high + std::min(0.1 * depth, top_margin_db));
    return shown;
}

std::string passband_panel(const PlotData& data)
{
    Panel p{"band", wide_left, detail_top, band_width, detail_height, detail_span(data), {}};
    if (!reaches_passband(data)) return unreached(p, "|S21| in the passband");
    const Range band{data.f_lower_mhz, data.f_upper_mhz};
    const double top = value_range(data.solid, s21_db, band).high;
    const double ripple = data.caption.ripple_db == 0 ? 3.0103 : data.caption.ripple_db;
    Range db{top - ripple, top};
    for (const TraceSet& set : trace_sets(data))
        db = joined(db, value_range(*set.points, s21_db, band));
    const PlotBand& spread = data.band;
    if (!spread.f_mhz.empty())
        db = joined(db, band_range(spread, spread.s21_low_db, spread.s21_high_db, band));
    p.y = passband_levels(db);
    std::string out = axes(p, "frequency (MHz)", "|S21| in the passband (dB)");
    out += shaded_band(p, spread, spread.s21_low_db, spread.s21_high_db, s21_colour);
    out += band_edges(p, data, false);
    out += ripple_mark(p, data.caption, top);
    return out + traces(p, data, s21_db, s21_colour);
}

std::string delay_panel(const PlotData& data)
{
    Panel p{"delay", 550, detail_top, delay_width, detail_height, detail_span(data), {}};
    if (!reaches_passband(data)) return unreached(p, "group delay of S21");
    Range ns{0, 0};
    for (const TraceSet& set : trace_sets(data))
        ns = joined(ns, value_range(*set.points, delay_ns, p.x));
    p.y = rounded_out({std::min(ns.low, 0.0), ns.high * 1.05}, 5);
    std::string out = axes(p, "frequency (MHz)", "group delay of S21 (ns)");
    out += band_edges(p, data, false);
    return out + traces(p, data, delay_ns, delay_colour);
}

// The title and the line below it, each wrapped where it would pass the
// image's edges; the two take the room above the panels between them.
std::string title(const PlotData& data)
{
    std::string second = rods_text(data.caption);
    if (!second.empty()) second += "; ";
    second += qu_text(data.caption);
    if (data.caption.qu.estimated) second += " for copper rods, end walls and joints left out";
    second += "; " + spurious_text(data.caption);
    const std::vector<std::string> first_lines =
        wrapped("Band-pass response: " + inputs_text(data.caption), ", ", 18, image_width - 20);
    const std::vector<std::string> second_lines = wrapped(second, "; ", 14, image_width - 20);
    const bool two = first_lines.size() + second_lines.size() == 2;
    double y = two ? 30 : 24;
    std::string out;
    for (const std::string& line : first_lines) {
        out +=
            text_at(image_width / 2.0, y, "middle", line, " font-size=\"18\" font-weight=\"bold\"");
        y += 20;
    }
    y += two ? 4 : 2;
    for (const std::string& line : second_lines) {
        out += text_at(image_width / 2.0, y, "middle", line, " font-size=\"14\"");
        y += 16;
    }
    return out;
}

// The points of one pixel column that a drawing of it needs: its first
// and last, and where each quantity is lowest and highest.
struct ColumnExtremes {
    bool empty = true;
    ResponsePoint first;
    ResponsePoint last;
    std::array<ResponsePoint, 6> best; // the least of each quantity and of its negative

    // q / 2 picks the quantity and an odd q negates it, so that one less-than comparison finds
    // both minima and maxima: q = 2 seeks the lowest |S11|, q = 3 the highest.
    static double quantity(const ResponsePoint& r, std::size_t q)
    {
        const double v = q / 2 == 0 ? s21_db(r) : q / 2 == 1 ? s11_db(r) : delay_ns(r);
        return q % 2 == 0 ? v : -v;
    }
    void take(const ResponsePoint& r)
    {
        // The first point fills each slot, so the comparisons below start from real values and not
        // from leftovers of the previous column.
        if (empty) {
            first = r;
            best.fill(r);
            empty = false;
        }
        for (std::size_t q = 0; q < best.size(); ++q)
            if (quantity(r, q) < quantity(best.at(q), q)) best.at(q) = r;
        // Points must arrive in ascending frequency for first and last to be the column's ends;
        // they let the line join neighbouring columns at the right levels.
        last = r;
    }
    void move_into(std::vector<ResponsePoint>& kept)
    {
        // Makes the call harmless before the first point has been taken.
        if (empty) return;
        std::vector<ResponsePoint> column{first, last};
        column.insert(column.end(), best.begin(), best.end());
        auto by_frequency = [](const ResponsePoint& a, const ResponsePoint& b) {
            return a.f_mhz < b.f_mhz;
        };
        // The extremes were gathered by quantity, so they are put back in frequency order, which
        // trace depends on. One point may fill several slots; sorting brings its copies together
        // for unique to drop. A column leaves between one and eight points.
        std::sort(column.begin(), column.end(), by_frequency);
        auto same = [](const ResponsePoint& a, const ResponsePoint& b) {
            return a.f_mhz == b.f_mhz;
        };
        column.erase(std::unique(column.begin(), column.end(), same), column.end());
        kept.insert(kept.end(), column.begin(), column.end());
        // Marks the column as flushed; the old points stay until the next take overwrites them.
        empty = true;
    }
};

} // namespace

// Computes the response at each grid point but stores only what a half-pixel column needs, so the
// result's size depends on the image and not on how dense the sweep is.
std::vector<ResponsePoint> plotted_responses(const Network& network, const SweepGrid& sweep,
                                             double f_lower_mhz, double f_upper_mhz)
{
    // The finest pixel column of any panel, halved.
    const double span = sweep.f2 - sweep.f1;
    // The detail panels show the passband and half of it on either side, twice the bandwidth in
    // total, but no more than the sweep.
    const double detail = std::min(2 * (f_upper_mhz - f_lower_mhz), span);
    // For a sweep of 100 to 200 MHz with a 10 MHz passband, the candidates are 100 / 550 = 0.18
    // and 20 / 370 = 0.054 MHz; the smaller one halved gives columns of 0.027 MHz.
    const double column = std::min(span / wide_width, detail / delay_width) / 2;
    std::vector<ResponsePoint> kept;
    ColumnExtremes current;
    long current_column = -1;
    for (int i = 0; i < sweep.points; ++i) {
        const ResponsePoint r = response_at(network, frequency_of(sweep, i));
        const auto index = static_cast<long>(std::floor((r.f_mhz - sweep.f1) / column));
        // A new index closes the column before it, which works because the sweep visits each
        // column in one unbroken run.
        if (index != current_column) {
            current.move_into(kept);
            current_column = index;
        }
        current.take(r);
    }
    // The last column has no successor to close it, so it is flushed here; without this the end of
    // the sweep would be lost.
    current.move_into(kept);
    return kept;
}

// The order of the appended parts is the painting order, so the background must precede the
// panels. data.solid must hold at least one point, as the panels read its first and last.
std::string plot_svg(const PlotData& data)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           std::to_string(image_width) + "\" height=\"" + std::to_string(image_height) +
           "\" viewBox=\"0 0 " + std::to_string(image_width) + " " + std::to_string(image_height) +
           "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#202020\">\n";
    // This text does not pass through text_at, so it has to be escaped here.
    out += "<title>" + escaped(inputs_text(data.caption) + ", " + qu_text(data.caption)) +
           "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#f7f7f7\"/>\n";
    out += title(data);
    out += transmission_panel(data);
    out += passband_panel(data);
    out += delay_panel(data);
    out += "</svg>\n";
    return out;
}
