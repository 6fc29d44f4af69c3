/*
 * Draws the housing as an SVG sheet in millimetres, with y growing downwards. Elements are
 * appended as text to a Sheet, which also remembers the box of each label so that place can find a
 * free spot for the next one. draw picks orientation and scale, builds a Frame that maps inches to
 * the sheet, and then draws the title, plan, dimensions and section in a fixed order. It returns
 * how many tiers the ordinate values took, and housing_svg draws again with more room until they
 * fit.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "housing/drawing.h"
#include "housing/drawing_geometry.h"
#include "response/shortest_number.h"

namespace {

// Sizes on the sheet, in millimetres.
constexpr double font = 2.5;       // the lettering of dimensions and numbers
constexpr double title_font = 3.5; // the title block's first line
constexpr double margin = 8;
// Must exceed a label's height plus the clearance, here 3.5 against 2.5 + 0.4, or values on
// neighbouring tiers would count as overlapping.
constexpr double tier_pitch = font + 1;
constexpr double clearance = 0.4; // kept between two labels' boxes
constexpr double column = 14;     // between the box and a side dimension, and between two
// Room for the two columns of dimensions on the left, and below for the three on the right, with
// 14 mm more for the outermost value. Another column in side_dimensions needs more room here.
constexpr double left_room = 2 * column + 14;
constexpr double right_room = 3 * column + 14;
// The dimension of the box's length lies half way down this space.
constexpr double length_room = 18; // between the plan and the section
constexpr double below_section = 16;
constexpr double title_width = 112;
constexpr double title_height = 30;

// put_text uses these values as indices into its list of SVG anchor names, so the two must keep
// the same order.
enum class Anchor { start, middle, end };

struct Label {
    double x = 0;
    double y = 0; // the baseline
    double size = font;
    std::string text;
    Anchor anchor = Anchor::middle;
};

struct Box {
    double left, right, top, bottom;
};

std::size_t characters(const std::string& text)
{
    // Counts the bytes that do not continue a UTF-8 character, so the diameter sign, two bytes
    // long, counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

Box label_box(const Label& l)
{
    // An estimate that suits the monospace font set in the style: five characters at size 2.5 are
    // taken as 7.5 mm wide.
    const double width = 0.6 * l.size * static_cast<double>(characters(l.text));
    double left = l.x;
    if (l.anchor == Anchor::middle) left -= width / 2;
    if (l.anchor == Anchor::end) left -= width;
    return {left, left + width, l.y - 0.8 * l.size, l.y + 0.2 * l.size};
}

bool overlap(const Box& a, const Box& b)
{
    // Each side is widened by the clearance, so boxes closer than that count as overlapping even
    // when they do not touch.
    return a.left < b.right + clearance && b.left < a.right + clearance &&
           a.top < b.bottom + clearance && b.top < a.bottom + clearance;
}

// The sheet being drawn: its elements and the boxes of its labels so far.
struct Sheet {
    // Labels go in through put_text, which keeps body and boxes in step; text appended to body
    // directly would be invisible to later labels.
    double width = 0;
    double height = 0;
    std::string body;
    std::vector<Box> boxes;
};

std::string num(double v) { return fixed_text(v, 3); }

void line(Sheet& s, double x1, double y1, double x2, double y2, const char* cls)
{
    s.body += "<line class=\"" + std::string(cls) + "\" x1=\"" + num(x1) + "\" y1=\"" + num(y1) +
              "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\"/>\n";
}

void rect(Sheet& s, double x, double y, double w, double h, const char* cls)
{
    s.body += "<rect class=\"" + std::string(cls) + "\" x=\"" + num(x) + "\" y=\"" + num(y) +
              "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\"/>\n";
}

void circle(Sheet& s, double cx, double cy, double r, const char* cls)
{
    s.body += "<circle class=\"" + std::string(cls) + "\" cx=\"" + num(cx) + "\" cy=\"" + num(cy) +
              "\" r=\"" + num(r) + "\"/>\n";
}

void put_text(Sheet& s, const Label& l)
{
    static constexpr std::array<const char*, 3> anchors{"start", "middle", "end"};
    s.body += "<text x=\"" + num(l.x) + "\" y=\"" + num(l.y) + "\" font-size=\"" + num(l.size) +
              "\" text-anchor=\"" + anchors.at(static_cast<std::size_t>(l.anchor)) + "\">" +
              l.text + "</text>\n";
    // The box is recorded whether or not the spot was free, so labels put here directly, such as
    // the title's, also push later ones aside.
    s.boxes.push_back(label_box(l));
}

bool free_at(const Sheet& s, const Label& l)
{
    const Box b = label_box(l);
    return std::none_of(s.boxes.begin(), s.boxes.end(),
                        [&](const Box& other) { return overlap(b, other); });
}

// Places the label at the first of its shifts where it overlaps no other,
// trying the shifts again and again further out along the last one; returns
// where it went.
Label place(Sheet& s, const Label& l, const std::vector<Point>& shifts)
{
    // The list must not be empty. Round 0 tries the shifts as given, and round n adds n times the
    // last one, so a last shift of zero would search the same spots again.
    const Point step = shifts.back();
    for (int round = 0;; ++round) {
        for (const Point& shift : shifts) {
            Label moved = l;
            moved.x += shift.x + step.x * round;
            moved.y += shift.y + step.y * round;
            // The cap ends the search: past round 200 the label is put down even if it overlaps.
            if (free_at(s, moved) || round > 200) {
                put_text(s, moved);
                return moved;
            }
        }
    }
}

// Which standard scale the drawing takes, and where its parts go.
struct Frame {
    double scale = 1; // sheet millimetres per real millimetre
    // Always 25.4 times the scale once frame_for has filled it.
    double k = 25.4;  // sheet millimetres per inch
    double ox = 0;    // the datum on the sheet
    double oy = 0;    // the plan's near wall on the sheet
    double section_top = 0;
    double plan_top = 0;
    double px(double x_in) const { return ox + x_in * k; }
    // Turns y over: in the plan it grows towards the far wall, on the sheet downwards.
    double py(double y_in) const { return oy - y_in * k; }
};

// Must run from large to small, as fitting_scale takes the first that fits and falls back on the
// last.
constexpr std::array<double, 12> scales{10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002};

std::string scale_text(double scale)
{
    if (scale >= 1) return shortest_text(scale) + ":1";
    // The rounding removes what the division leaves over, so that 0.002 reads 1:500.
    return "1:" + shortest_text(std::round(1 / scale));
}

double needed_width(const Housing& h, double k)
{
    // The fixed parts add up to 114 mm. They must cover what frame_for and side_dimensions lay
    // out.
    return margin + left_room + h.inside_length_in * k + right_room + margin;
}

double needed_height(const Housing& h, double k, int tiers)
{
    // The fixed parts come to 84 mm plus 3.5 for each tier. The sum follows the layout in
    // frame_for from top to bottom, so a change in one needs the same in the other.
    return margin + tiers * tier_pitch + 4 + h.inside_width_in * k + length_room +
           h.inside_height_in * k + below_section + title_height + margin;
}

// The largest standard scale at which the drawing fits the sheet.
double fitting_scale(const Housing& h, double width, double height, int tiers)
{
    // A box of 4 x 2 in, 0.5 in high, with three tiers needs 215.6 x 158 mm at 1:1, which fits a
    // landscape sheet; at 2:1 it needs 317.2 mm of width, more than 297, so 1:1 is chosen.
    for (double scale : scales) {
        const double k = 25.4 * scale;
        if (needed_width(h, k) <= width && needed_height(h, k, tiers) <= height) return scale;
    }
    // Where nothing fits, the smallest scale is used although the drawing is then larger than the
    // sheet.
    return scales.back();
}

Frame frame_for(const Housing& h, double width, double scale, int tiers)
{
    Frame f;
    f.scale = scale;
    f.k = 25.4 * scale;
    const double plan_width = h.inside_length_in * f.k;
    const double free = width - 2 * margin - left_room - right_room - plan_width;
    // Spare width is split evenly to centre the drawing. It is negative when even the smallest
    // scale does not fit, and the plan then starts at the left room.
    f.ox = margin + left_room + std::max(0.0, free / 2);
    f.plan_top = margin + tiers * tier_pitch + 4;
    f.oy = f.plan_top + h.inside_width_in * f.k;
    f.section_top = f.oy + length_room;
    return f;
}

void arrowed(Sheet& s, double x1, double y1, double x2, double y2)
{
    // The ids refer to the two arrowheads defined in `markers`, which housing_svg puts into the
    // file.
    s.body += "<line class=\"dim\" marker-start=\"url(#from)\" marker-end=\"url(#to)\" x1=\"" +
              num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
              "\"/>\n";
}

// A horizontal dimension between x1 and x2 (sheet) at height y, extension
// lines from the features at y1 and y2; the value above the line, or beside
// it where the span is too short for it.
void horizontal_dimension(Sheet& s, double x1, double x2, double from_y1, double from_y2, double y,
                          const std::string& value, bool beside = false)
{
    // Extension lines pass the dimension line by 1.5 mm on the side away from the feature,
    // whichever way that is.
    const double beyond = y > from_y1 ? 1.5 : -1.5;
    line(s, x1, from_y1, x1, y + beyond, "ext");
    line(s, x2, from_y2, x2, y + beyond, "ext");
    arrowed(s, x1, y, x2, y);
    const Label l{(x1 + x2) / 2, y - 1, font, value, Anchor::middle};
    // Half the value's estimated width and 2 mm more. Shifting the centred label by half the span
    // and this much puts it clear of the line's end by 2 mm.
    const double half = 0.3 * font * static_cast<double>(characters(value)) + 2;
    // The baseline drops from 1 mm above the line to 0.75 mm below it, so that the value beside
    // the line is centred on it.
    const Point right{(x2 - x1) / 2 + half, 0.3 * font + 1};
    // The last shift, straight down, is also the step by which place goes on searching when the
    // others are taken.
    if (beside)
        place(s, l, {right, {-right.x, right.y}, {0, font + 1}});
    else
        place(s, l, {{0, 0}, right, {-right.x, right.y}, {0, font + 1}});
}

// A vertical dimension between y1 and y2 (sheet) at x, extension lines from
// the features at x1 and x2; the value beside the line, on the side away
// from the drawing (side -1 left, +1 right).
void vertical_dimension(Sheet& s, double y1, double y2, double from_x1, double from_x2, double x,
                        int side, const std::string& value)
{
    const double beyond = 1.5 * side;
    line(s, from_x1, y1, x + beyond, y1, "ext");
    line(s, from_x2, y2, x + beyond, y2, "ext");
    arrowed(s, x, y1, x, y2);
    // The baseline lies 0.3 of the font size below the middle, which centres the letters on the
    // line.
    const Label l{x + side, (y1 + y2) / 2 + 0.3 * font, font, value,
                  side < 0 ? Anchor::end : Anchor::start};
    const double half = std::abs(y2 - y1) / 2 + font;
    // After the middle the label tries beyond the upper end of the line, then beyond the lower,
    // then one row up; the last is repeated further up if needed.
    place(s, l, {{0, 0}, {0, -half}, {0, half}, {0, -(font + 1)}});
}

// The ordinate dimensions of the rod centres from the datum, above the
// plan, each value on the first tier where it is clear of the others.
int ordinate_dimensions(Sheet& s, const Frame& f, const Housing& h, LengthUnit unit)
{
    const ShownLengths lengths = shown_in(h.shown, unit);
    std::vector<double> xs{0};
    for (const RodPlace& rod : h.rods)
        xs.push_back(rod.x_in);
    xs.push_back(h.inside_length_in);
    int most = 0;
    // The one shift below applies from the first try, so the lowest values stand at 3 + 3.5 = 6.5
    // mm above the plan, and this height itself is not used.
    const double first_baseline = f.plan_top - 3;
    for (double x : xs) {
        const Label l{f.px(x), first_baseline, font, drawing_length_text(x, lengths),
                      Anchor::middle};
        const Label put = place(s, l, {{0, -tier_pitch}});
        // Counts from 0: a label moved up by one pitch is on tier 0, by two on tier 1. The count
        // returned is one more than the highest tier, ready to compare with the room given.
        const int tier = static_cast<int>(std::lround((first_baseline - put.y) / tier_pitch)) - 1;
        most = std::max(most, tier + 1);
        // Ends 0.3 mm below the label's box, so the line does not touch the value.
        line(s, f.px(x), f.plan_top - 0.5, f.px(x), put.y + 0.2 * font + 0.3, "ext");
    }
    return most;
}

void plan_view(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g)
{
    const double wall = 2;
    const double left = f.px(0);
    const double right = f.px(h.inside_length_in);
    const double top = f.py(h.inside_width_in);
    const double bottom = f.py(0);
    // SVG paints in order: the grey wall first, the white inside over it, then rods, discs and
    // taps. Another order would hide parts.
    rect(s, left - wall, top - wall, right - left + 2 * wall, bottom - top + 2 * wall, "wall");
    rect(s, left, top, right - left, bottom - top, "outline");
    // An SVG rectangle starts at its upper corner, which is the plan's y plus the height once y is
    // turned over.
    for (const Rect& bar : g.rod_bars)
        rect(s, f.px(bar.x), f.py(bar.y + bar.height), bar.width * f.k, bar.height * f.k, "rod");
    for (const Rect& disc : g.discs)
        rect(s, f.px(disc.x), f.py(disc.y + disc.height), disc.width * f.k, disc.height * f.k,
             "disc");
    for (const Tap& tap : g.taps) {
        const double outward = tap.connector.x > 0 ? 1 : -1;
        // The tap line ends 3 mm outside the 2 mm wall, where the connector's square begins.
        // side_dimensions starts its tap extension lines from this same 5 mm.
        const double end_x = f.px(tap.connector.x) + outward * (wall + 3);
        line(s, f.px(tap.on_rod.x), f.py(tap.on_rod.y), end_x, f.py(tap.connector.y), "tap");
        if (tap.lead_diameter > 0) {
            const Rect& r = tap.lead_plan;
            rect(s, f.px(r.x), f.py(r.y + r.height), r.width * f.k, r.height * f.k, "lead");
            const double hole = tap.hole_diameter * f.k;
            rect(s, std::min(f.px(tap.connector.x), f.px(tap.connector.x) + outward * wall),
                 f.py(tap.connector.y) - hole / 2, wall, hole, "hole");
        }
        circle(s, f.px(tap.on_rod.x), f.py(tap.on_rod.y), 0.5, "tap-point");
        rect(s, std::min(end_x, end_x + outward * 3), f.py(tap.connector.y) - 1.5, 3, 3,
             "connector");
    }
}

void rod_numbers(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g)
{
    for (std::size_t i = 0; i < h.rods.size(); ++i) {
        const Point end = g.open_ends.at(i);
        const double towards_wall = h.rods.at(i).grounded == Wall::near ? -1 : 1;
        // Above an end that points up, the baseline is 1 mm off; below one that points down, the
        // height of the letters, 0.8 of the font size, is added, so the clear space is 1 mm either
        // way.
        const double y = f.py(end.y) + (towards_wall < 0 ? -1 : 0.8 * font + 1);
        const Label l{f.px(end.x), y, font, std::to_string(h.rods.at(i).rod), Anchor::middle};
        place(s, l, {{0, 0}, {0, towards_wall * (font + 1)}});
    }
}

// A rod whose gap reads otherwise than every gap dimensioned so far (the
// end rods' walls change a combline rod's loading, their leads lengthen an
// interdigital end rod, the full-wave tuning gives every rod its own
// length) has its own, beside its open end.
void gap_dimensions(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g,
                    const ShownLengths& lengths)
{
    // The last rod's gap counts as shown, since side_dimensions has just drawn it. Comparing the
    // texts means that gaps reading alike on paper are dimensioned once.
    std::vector<std::string> shown{
        drawing_length_text(rod_gap_in(h, h.rods.back()), lengths, true)};
    for (std::size_t i = h.rods.size() - 1; i-- > 0;) {
        const RodPlace& rod = h.rods.at(i);
        const std::string text = drawing_length_text(rod_gap_in(h, rod), lengths, true);
        if (std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
        shown.push_back(text);
        const double x = f.px(rod.x_in) + std::max(h.disc_diameter_in, h.rod_diameter_in) * f.k / 2;
        vertical_dimension(s, f.py(g.open_ends.at(i).y), f.py(opposite_wall_y(h, rod)), x, x, x + 3,
                           1, text);
    }
}

void side_dimensions(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g,
                     LengthUnit unit)
{
    const ShownLengths lengths = shown_in(h.shown, unit);
    const double left = f.px(0);
    const double right = f.px(h.inside_length_in);
    const RodPlace& first = h.rods.front();
    const RodPlace& last = h.rods.back();
    const double first_ground = first.grounded == Wall::near ? f.py(0) : f.py(h.inside_width_in);
    const double last_ground = last.grounded == Wall::near ? f.py(0) : f.py(h.inside_width_in);
    // Outside the box the columns are fixed: taps in the first on either side, the first rod's
    // length in the second on the left, the last rod's gap in the second on the right and the
    // box's width in the third.
    for (const Tap& tap : g.taps) {
        // Exact comparison works because housing_geometry gives the first rod's connector a
        // literal 0. With it go the wall, the side and the rod to read.
        const bool at_first = tap.connector.x == 0;
        const RodPlace& rod = at_first ? first : last;
        const double ground = at_first ? first_ground : last_ground;
        const int side = at_first ? -1 : 1;
        const double edge = at_first ? left : right;
        vertical_dimension(s, ground, f.py(tap.on_rod.y), edge, edge + side * 5,
                           edge + side * column, side,
                           drawing_length_text(*rod.tap_height_in, lengths));
    }
    const Point first_end = g.open_ends.front();
    vertical_dimension(s, first_ground, f.py(first_end.y), left, f.px(first.x_in),
                       left - 2 * column, -1, drawing_length_text(first.length_in, lengths));
    const Point last_end = g.open_ends.back();
    const double opposite = last.grounded == Wall::near ? f.py(h.inside_width_in) : f.py(0);
    vertical_dimension(s, f.py(last_end.y), opposite, f.px(last.x_in), right, right + 2 * column, 1,
                       drawing_length_text(rod_gap_in(h, last), lengths, true));
    gap_dimensions(s, f, h, g, lengths);
    vertical_dimension(s, f.py(0), f.py(h.inside_width_in), right, right, right + 3 * column, 1,
                       drawing_length_text(h.inside_width_in, lengths));
    horizontal_dimension(s, left, right, f.py(0), f.py(0), f.py(0) + length_room / 2,
                         drawing_length_text(h.inside_length_in, lengths));
}

// The taps' leads in the section, midway between the planes, the
// connectors' holes through the end walls, and what they are, in words
// below the section.
void lead_sections(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g,
                   const ShownLengths& lengths, double middle, double bottom)
{
    // Also guards the reading of the lead's diameter further down, which must be set.
    if (!h.tap_lead_diameter_in || g.taps.empty()) return;
    for (const Tap& tap : g.taps) {
        const Rect& r = tap.lead_section;
        // Takes x and sizes from the geometry but not y: on the sheet the section hangs below the
        // plan at section_top, not at the geometry's section_y.
        rect(s, f.px(r.x), middle - r.height * f.k / 2, r.width * f.k, r.height * f.k, "lead");
        const double hole = tap.hole_diameter * f.k;
        const double outward = tap.connector.x > 0 ? 1 : -1;
        const double wall_x = f.px(tap.connector.x);
        rect(s, std::min(wall_x, wall_x + outward * 2), middle - hole / 2, 2, hole, "hole");
    }
    // The baseline is 13 mm below the section, two rows under the diameters' dimension line, and
    // so within the 16 mm kept free above the title block.
    const Label l{(f.px(0) + f.px(h.inside_length_in)) / 2, bottom + 6 + 2 * (font + 1), font,
                  "taps: \u00D8" + drawing_length_text(*h.tap_lead_diameter_in, lengths) +
                      " lead, " + drawing_length_text(h.tap_lead_length_in, lengths) +
                      " long, from a \u00D8" +
                      drawing_length_text(h.connector_hole_diameter_in, lengths) +
                      " connector hole at the tap height",
                  Anchor::middle};
    place(s, l, {{0, 0}, {0, font + 1}});
}

void section_view(Sheet& s, const Frame& f, const Housing& h, const HousingGeometry& g,
                  LengthUnit unit)
{
    const ShownLengths lengths = shown_in(h.shown, unit);
    const double left = f.px(0);
    const double right = f.px(h.inside_length_in);
    const double top = f.section_top;
    const double bottom = top + h.inside_height_in * f.k;
    rect(s, left, top, right - left, bottom - top, "section");
    // The planes run 4 mm past the end walls; the height dimension takes its extension lines from
    // there.
    line(s, left - 4, top, right + 4, top, "plane");
    line(s, left - 4, bottom, right + 4, bottom, "plane");
    const double middle = (top + bottom) / 2;
    // Discs come before rods so that the filled rod circles lie on top.
    if (has_discs(h))
        for (const RodPlace& rod : h.rods)
            circle(s, f.px(rod.x_in), middle, h.disc_diameter_in * f.k / 2, "disc-section");
    for (const RodPlace& rod : h.rods)
        circle(s, f.px(rod.x_in), middle, h.rod_diameter_in * f.k / 2, "rod-section");
    vertical_dimension(s, top, bottom, left - 4, left - 4, left - column, -1,
                       drawing_length_text(h.inside_height_in, lengths));
    const double r = h.rod_diameter_in * f.k / 2;
    const double cx = f.px(h.rods.front().x_in);
    horizontal_dimension(s, cx - r, cx + r, middle, middle, bottom + 6,
                         "\u00D8" + drawing_length_text(h.rod_diameter_in, lengths), true);
    lead_sections(s, f, h, g, lengths, middle, bottom);
    if (!has_discs(h)) return;
    const double rd = h.disc_diameter_in * f.k / 2;
    const double dx = f.px(h.rods.back().x_in);
    horizontal_dimension(s, dx - rd, dx + rd, middle, middle, bottom + 6,
                         "disc \u00D8" + drawing_length_text(h.disc_diameter_in, lengths), true);
}

void title_block(Sheet& s, const std::vector<std::string>& lines)
{
    // Sits in the lower right corner, inside the margin, whatever the orientation.
    const double x = s.width - margin - title_width;
    const double y = s.height - margin - title_height;
    rect(s, x, y, title_width, title_height, "title");
    double baseline = y + 2 + 0.8 * title_font + 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double size = i == 0 ? title_font : font;
        put_text(s, {x + 3, baseline, size, lines.at(i), Anchor::start});
        // After the larger first line the baseline moves down 4 mm, after the others 4.5 mm.
        // Starting 5.8 mm below the top, the sixth line is at 27.8 mm, so the 30 mm block holds
        // six.
        baseline += (i == 0 ? 1.2 : 1.4) * font + 1;
    }
}

// Leaves the style element open on purpose: housing_svg adds the disc rules when they are needed
// and then closes it.
constexpr const char* style =
    "<style>\n"
    "line, rect, circle { fill: none; stroke: black; stroke-width: 0.25; }\n"
    ".outline, .section, .plane { stroke-width: 0.5; }\n"
    ".wall { fill: #d8d8d8; stroke: none; }\n"
    ".outline { fill: white; }\n"
    ".rod { fill: #b0b0b0; stroke-width: 0.35; }\n"
    ".rod-section { fill: #b0b0b0; }\n"
    ".tap { stroke-width: 0.35; }\n"
    ".tap-point { fill: black; }\n"
    ".lead { fill: #606060; stroke: none; }\n"
    ".hole { fill: white; stroke-width: 0.18; }\n"
    ".ext, .dim { stroke-width: 0.18; }\n"
    "text { font-family: monospace; fill: black; }\n";

// The combline rods' discs, where they are larger than the rods.
constexpr const char* disc_style = ".disc { fill: #808080; stroke-width: 0.35; }\n"
                                   ".disc-section { stroke-dasharray: 1 0.6; }\n";

// The reference point of each head is its tip, so arrows end exactly on the dimension's ends.
// Markers scale with the stroke, 0.18 mm for .dim, which makes them 1.8 mm wide.
constexpr const char* markers =
    "<defs>\n"
    "<marker id=\"to\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"10\" "
    "markerHeight=\"10\" orient=\"auto\"><path d=\"M0,2 L10,5 L0,8 z\"/></marker>\n"
    "<marker id=\"from\" viewBox=\"0 0 10 10\" refX=\"0\" refY=\"5\" markerWidth=\"10\" "
    "markerHeight=\"10\" orient=\"auto\"><path d=\"M10,2 L0,5 L10,8 z\"/></marker>\n"
    "</defs>\n";

// The sheet drawn with room for the given tiers of ordinate values; the
// tiers it needed.
int draw(Sheet& s, const Housing& h, const DrawingTitle& title, LengthUnit unit, int tiers)
{
    // The two calls try an A4 sheet, 297 x 210 mm, lying and standing.
    const double landscape = fitting_scale(h, 297, 210, tiers);
    const double portrait = fitting_scale(h, 210, 297, tiers);
    // Upright where that draws larger, or as large and the box is the
    // taller way.
    const bool upright =
        portrait > landscape || (portrait == landscape && h.inside_width_in > h.inside_length_in);
    s.width = upright ? 210 : 297;
    s.height = upright ? 297 : 210;
    const double scale = std::max(landscape, portrait);
    const Frame f = frame_for(h, s.width, scale, tiers);
    std::vector<std::string> lines = title_lines(title, unit);
    // The scale is known only here, so it is added to the last shared line; title_lines must
    // return at least one.
    lines.back() += ", scale " + scale_text(scale);
    // The title goes first because its labels are put down without a search. Labels drawn
    // afterwards move out of the way of earlier ones, so changing the order of these calls changes
    // where values end up.
    title_block(s, lines);
    const HousingGeometry g = housing_geometry(h);
    plan_view(s, f, h, g);
    rod_numbers(s, f, h, g);
    side_dimensions(s, f, h, g, unit);
    section_view(s, f, h, g, unit);
    return ordinate_dimensions(s, f, h, unit);
}

} // namespace

std::string housing_svg(const Housing& h, const DrawingTitle& title, LengthUnit unit)
{
    Sheet s;
    // The tiers needed depend on the scale, and the scale on the room left for tiers, so the sheet
    // is drawn anew with one tier more until the count fits. Three is the least room given.
    for (int tiers = 3;; ++tiers) {
        // Elements and label boxes of the last try must go, or the new one would be drawn over it
        // and avoid its labels.
        s = Sheet{};
        if (draw(s, h, title, unit, tiers) <= tiers) break;
    }
    const std::string w = shortest_text(s.width);
    const std::string hh = shortest_text(s.height);
    // The view box has the sheet's size in millimetres, so one drawing unit prints as one
    // millimetre and the stated scale holds on paper.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           w + "mm\" height=\"" + hh + "mm\" viewBox=\"0 0 " + w + " " + hh + "\">\n" + style +
           (has_discs(h) ? disc_style : "") + "</style>\n" + markers +
           "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + hh +
           "\" fill=\"white\" stroke=\"none\"/>\n" + s.body + "</svg>\n";
}
