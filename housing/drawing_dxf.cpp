/*
 * Writes the housing as DXF text through dxflib, with a writer that collects the output in memory.
 * housing_dxf sets up one Out, which the drawing helpers receive, then writes the header, tables
 * and blocks, next the entities, and last the objects and the end mark. Coordinates stay in
 * inches, the plan's datum at the origin, until a helper converts them with Out::u as it writes.
 * Dimensions are built from plain lines and texts, not from DXF dimension entities.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <dl_dxf.h>
#include <dl_writer_ascii.h>

#include "housing/drawing.h"
#include "housing/drawing_geometry.h"
#include "response/shortest_number.h"

namespace {

// The library's ASCII writer, writing into a string instead of a file: the
// caller writes the file whole, as it does every other. The base opens no
// file for an empty name.
class StringWriter : public DL_WriterA {
public:
    // AC1015 is the format of AutoCAD 2000.
    StringWriter() : DL_WriterA("", DL_Codes::AC1015) {}
    void dxfReal(int gc, double value) const override { put(gc, shortest_text(value)); }
    void dxfInt(int gc, int value) const override { put(gc, std::to_string(value)); }
    void dxfHex(int gc, int value) const override
    {
        // Sixteen characters hold the eight digits of a 32-bit value with its terminator; the cast
        // is there because %X takes an unsigned argument.
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "%X", static_cast<unsigned>(value));
        put(gc, digits.data());
    }
    void dxfString(int gc, const char* value) const override { put(gc, value); }
    void dxfString(int gc, const std::string& value) const override { put(gc, value); }
    // Because text_ is mutable, this moves the text out even though the method is const. Call it
    // once, after the last write.
    std::string take() const { return std::move(text_); }

private:
    void put(int gc, const std::string& value) const
    {
        std::string code = std::to_string(gc);
        // Codes are right-aligned to three characters, so 9 becomes two spaces and a 9. The test
        // keeps the unsigned subtraction from wrapping for codes of four digits.
        text_.append(code.size() < 3 ? 3 - code.size() : 0, ' ');
        text_ += code;
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    // Mutable because the library declares the write methods const.
    mutable std::string text_;
};

// The order matters: tables() pairs these names with its colours by index.
constexpr std::array<const char*, 5> layers{"outline", "rods", "taps", "dimensions", "text"};

// Holds references, so the DL_Dxf and the writer must outlive it. The members are filled by
// position in housing_dxf, so their order counts.
struct Out {
    DL_Dxf& dxf;
    StringWriter& w;
    LengthUnit unit = LengthUnit::inch;
    double text_in = 0; // the lettering's height
    ShownLengths shown; // the typed lengths, which the file repeats as typed
    double u(double inches) const { return shown_length(inches, shown); }
    double text_height() const { return u(text_in); }
};

// Colour 256, line weight -1 and line type BYLAYER make the entity take its looks from its layer,
// so a change to the layer in CAD reaches what is drawn on it.
DL_Attributes on(const char* layer) { return {layer, 256, -1, "BYLAYER", 1.0}; }

void segment(const Out& o, const char* layer, Point a, Point b)
{
    o.dxf.writeLine(o.w, DL_LineData(o.u(a.x), o.u(a.y), 0, o.u(b.x), o.u(b.y), 0), on(layer));
}

void rectangle(const Out& o, const char* layer, const Rect& r)
{
    // The vertex count of 4 is announced ahead and must match the loop below. Flag 1 closes the
    // outline, so the first corner is not repeated.
    o.dxf.writePolyline(o.w, DL_PolylineData(4, 0, 0, 1), on(layer));
    for (const Point p : {Point{r.x, r.y}, Point{r.x + r.width, r.y},
                          Point{r.x + r.width, r.y + r.height}, Point{r.x, r.y + r.height}})
        o.dxf.writeVertex(o.w, DL_VertexData(o.u(p.x), o.u(p.y), 0, 0));
    o.dxf.writePolylineEnd(o.w);
}

void circle(const Out& o, const char* layer, const Circle& c)
{
    o.dxf.writeCircle(o.w, DL_CircleData(o.u(c.centre.x), o.u(c.centre.y), 0, o.u(c.radius)),
                      on(layer));
}

// The file's texts are ASCII: the diameter and degree signs are written as
// the format's %%c and %%d, any other character beyond ASCII as \U+XXXX.
std::string ascii_text(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the character has; the input is taken to be valid
        // UTF-8.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1) {
            out += utf8[i++];
            continue;
        }
        // The mask keeps the lead byte's payload bits. For the diameter sign, bytes C3 98, it
        // leaves 3, and the loop makes (3 << 6) | 0x18 = 0xD8, which is written as %%c.
        unsigned code = lead & (0x7FU >> length);
        // The second bound stops at the end of the string, so a character cut short reads nothing
        // beyond it.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
        std::array<char, 16> escape{};
        std::snprintf(escape.data(), escape.size(), "\\U+%04X", code);
        out += code == 0xD8 ? "%%c" : code == 0xB0 ? "%%d" : escape.data();
        i += length;
    }
    return out;
}

// A text with its baseline's middle at p (inches), turned by the angle in
// radians.
void text(const Out& o, const char* layer, Point p, const std::string& value, double angle = 0)
{
    const double x = o.u(p.x);
    const double y = o.u(p.y);
    // The point is passed twice, as insertion and as alignment point: with the horizontal
    // justification 1 (centred) the format places the text by the second.
    o.dxf.writeText(o.w,
                    DL_TextData(x, y, 0, x, y, 0, o.text_height(), 1, 0, 1, 0, ascii_text(value),
                                "Standard", angle),
                    on(layer));
}

// The distance is a true length only for a direction of unit length.
Point along(Point p, Point direction, double distance)
{
    return {p.x + direction.x * distance, p.y + direction.y * distance};
}

// An arrowhead at the tip, pointing away from the tail.
void arrowhead(const Out& o, Point tip, Point tail)
{
    const double length = std::hypot(tip.x - tail.x, tip.y - tail.y);
    // A span of no length has no direction, and dividing by it would put NaN into the file.
    if (!(length > 0)) return;
    const Point back{(tail.x - tip.x) / length, (tail.y - tip.y) / length};
    // At most a third of the span, so that the heads at the two ends of a short dimension do not
    // meet.
    const double size = std::min(o.text_in, length / 3);
    for (double side : {-1.0, 1.0}) {
        // Each barb goes back by size and sideways by a third of it: for a tip at the origin and a
        // tail along +x, the barbs end at (size, size / 3) and (size, -size / 3).
        const Point barb{tip.x + size * (back.x - side * back.y / 3),
                         tip.y + size * (back.y + side * back.x / 3)};
        segment(o, "dimensions", tip, barb);
    }
}

// A linear dimension of the span a to b, its line `offset` away along the
// unit normal, with extension lines, arrowheads and the value beside it.
void dimension(const Out& o, Point a, Point b, Point normal, double offset,
               const std::string& value)
{
    const double gap = o.text_in / 4;
    const Point a_line = along(a, normal, offset);
    const Point b_line = along(b, normal, offset);
    // Extension lines start a small gap off the feature and run the same gap past the dimension
    // line.
    segment(o, "dimensions", along(a, normal, gap), along(a_line, normal, gap));
    segment(o, "dimensions", along(b, normal, gap), along(b_line, normal, gap));
    segment(o, "dimensions", a_line, b_line);
    arrowhead(o, a_line, b_line);
    arrowhead(o, b_line, a_line);
    const Point middle{(a_line.x + b_line.x) / 2, (a_line.y + b_line.y) / 2};
    // An exact comparison, so callers must give both ends of a vertical dimension the same x. Its
    // value is turned to read upwards, to the left of the line.
    const bool vertical = a.x == b.x;
    const Point at = along(middle, vertical ? Point{-1, 0} : Point{0, 1}, gap);
    text(o, "dimensions", at, value, vertical ? std::numbers::pi / 2 : 0);
}

// The combline rods' discs: the diameter on the last rod's section; and
// the gap of every rod whose gap reads otherwise than every gap
// dimensioned so far, beside its open end.
void disc_dimensions(const Out& o, const Housing& h, const HousingGeometry& g)
{
    const double step = 2.5 * o.text_in;
    if (!g.disc_sections.empty()) {
        const Circle& c = g.disc_sections.back();
        // The offset counts from the circle's centre, so half the height is added to bring the
        // line a full step below the section. The last rod is used because the first carries the
        // rod's diameter.
        dimension(o, {c.centre.x - c.radius, c.centre.y}, {c.centre.x + c.radius, c.centre.y},
                  {0, -1}, h.inside_height_in / 2 + step,
                  "disc \u00D8" + drawing_length_text(h.disc_diameter_in, o.unit));
    }
    // Starts with the last rod's gap, which linear_dimensions has already drawn. Gaps are compared
    // as text, so two that differ by less than the shown digits count as one.
    std::vector<std::string> shown{drawing_length_text(rod_gap_in(h, h.rods.back()), o.unit, true)};
    // Counts down from the rod before the last to the first; with five rods i takes 3, 2, 1, 0,
    // and with one rod the loop does not run.
    for (std::size_t i = h.rods.size() - 1; i-- > 0;) {
        const RodPlace& rod = h.rods.at(i);
        const std::string value = drawing_length_text(rod_gap_in(h, rod), o.unit, true);
        if (std::find(shown.begin(), shown.end(), value) != shown.end()) continue;
        shown.push_back(value);
        // Measured from the side of the wider of rod and disc, so the line clears both.
        const double x = rod.x_in + std::max(h.disc_diameter_in, h.rod_diameter_in) / 2;
        dimension(o, {x, g.open_ends.at(i).y}, {x, opposite_wall_y(h, rod)}, {1, 0}, step / 2,
                  value);
    }
}

// The box, the rod length, the taps, the open-end gap and the diameter,
// placed as the drawing places them.
void linear_dimensions(const Out& o, const Housing& h, const HousingGeometry& g)
{
    // Dimension lines beside the plan are stacked in whole steps: taps at one, rod length or open
    // gap at two, the box's width at three. A new one needs a distance of its own.
    const double step = 2.5 * o.text_in;
    const double l = h.inside_length_in;
    const double w = h.inside_width_in;
    const ShownLengths& u = o.shown;
    dimension(o, {0, 0}, {l, 0}, {0, -1}, step, drawing_length_text(l, u));
    dimension(o, {l, 0}, {l, w}, {1, 0}, 3 * step, drawing_length_text(w, u));
    const RodPlace& first = h.rods.front();
    const Rect& bar = g.rod_bars.front();
    dimension(o, {0, bar.y}, {0, bar.y + bar.height}, {-1, 0}, 2 * step,
              drawing_length_text(first.length_in, u));
    for (const Tap& tap : g.taps) {
        // The comparison with 0 is exact because housing_geometry puts the first rod's connector
        // at a literal 0.
        const bool at_first = tap.connector.x == 0;
        const RodPlace& rod = at_first ? first : h.rods.back();
        const double ground = rod.grounded == Wall::near ? 0 : w;
        // The height can be read without a check, since housing_geometry makes a tap only for a
        // rod that has one.
        dimension(o, {tap.connector.x, ground}, tap.connector, {at_first ? -1.0 : 1.0, 0}, step,
                  drawing_length_text(*rod.tap_height_in, u));
    }
    const RodPlace& last = h.rods.back();
    const Point end = g.open_ends.back();
    const double opposite = last.grounded == Wall::near ? w : 0;
    dimension(o, {l, end.y}, {l, opposite}, {1, 0}, 2 * step,
              drawing_length_text(rod_gap_in(h, last), u, true));
    dimension(o, {0, g.section.y}, {0, g.section.y + g.section.height}, {-1, 0}, step,
              drawing_length_text(h.inside_height_in, u));
    const Circle& c = g.rod_sections.front();
    dimension(o, {c.centre.x - c.radius, c.centre.y}, {c.centre.x + c.radius, c.centre.y}, {0, -1},
              h.inside_height_in / 2 + step, "\u00D8" + drawing_length_text(h.rod_diameter_in, u));
    disc_dimensions(o, h, g);
}

// The order of the calls is the order of the file: header, tables, blocks. Text in entities()
// relies on the layers and the "Standard" style defined here.
void tables(const Out& o)
{
    o.dxf.writeHeader(o.w);
    o.w.dxfString(9, "$INSUNITS");
    // In these header variables 4 means millimetres and 1 inches; for $MEASUREMENT 1 is metric and
    // 0 imperial. They must agree with the unit Out::u converts to.
    o.w.dxfInt(70, o.unit == LengthUnit::mm ? 4 : 1);
    o.w.dxfString(9, "$MEASUREMENT");
    o.w.dxfInt(70, o.unit == LengthUnit::mm ? 1 : 0);
    // writeHeader leaves its section open, which is what lets the two variables above be added to
    // it.
    o.w.sectionEnd();
    o.w.sectionTables();
    o.dxf.writeVPort(o.w);
    // The number announces how many entries follow, so a further line type needs it raised.
    o.w.tableLinetypes(3);
    o.dxf.writeLinetype(o.w, DL_LinetypeData("BYBLOCK", "BYBLOCK", 0, 0, 0.0));
    o.dxf.writeLinetype(o.w, DL_LinetypeData("BYLAYER", "BYLAYER", 0, 0, 0.0));
    o.dxf.writeLinetype(o.w, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    o.w.tableEnd();
    // One more than our own layers, for the layer "0" that DXF expects.
    o.w.tableLayers(static_cast<int>(layers.size()) + 1);
    o.dxf.writeLayer(o.w, DL_LayerData("0", 0), DL_Attributes("", 7, 100, "CONTINUOUS", 1.0));
    // Colour numbers in the order of `layers`: white or black for outline and text, red for rods,
    // blue for taps, green for dimensions.
    const std::array<int, 5> colours{7, 1, 5, 3, 7};
    for (std::size_t i = 0; i < layers.size(); ++i)
        o.dxf.writeLayer(o.w, DL_LayerData(layers.at(i), 0),
                         DL_Attributes("", colours.at(i), 100, "CONTINUOUS", 1.0));
    o.w.tableEnd();
    o.w.tableStyle(1);
    o.dxf.writeStyle(o.w,
                     DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, o.text_height(), "txt", ""));
    o.w.tableEnd();
    o.dxf.writeView(o.w);
    o.dxf.writeUcs(o.w);
    o.w.tableAppid(1);
    o.dxf.writeAppid(o.w, "ACAD");
    o.w.tableEnd();
    const double size = o.text_height();
    o.dxf.writeDimStyle(o.w, size, size / 2, size / 2, size / 2, size);
    o.dxf.writeBlockRecord(o.w);
    o.w.tableEnd();
    o.w.sectionEnd();
    o.w.sectionBlocks();
    // These names match the records writeBlockRecord wrote; the blocks are empty, as the drawing
    // goes into the entities section.
    for (const char* block : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
        o.dxf.writeBlock(o.w, DL_BlockData(block, 0, 0.0, 0.0, 0.0));
        o.dxf.writeEndBlock(o.w, block);
    }
    o.w.sectionEnd();
}

// The ordinate dimensions of the rod centres from the datum, above the
// plan: an extension line and the value at each.
void ordinates(const Out& o, const Housing& h)
{
    const double step = o.text_in;
    const double top = h.inside_width_in;
    std::vector<double> xs{0};
    for (const RodPlace& rod : h.rods)
        xs.push_back(rod.x_in);
    xs.push_back(h.inside_length_in);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Heights cycle through 2, 3.5 and 5 letterings, so values of neighbouring rods do not
        // share a line; the fourth returns to the first height.
        const double rise = step * (2 + 1.5 * static_cast<double>(i % 3));
        segment(o, "dimensions", {xs.at(i), top}, {xs.at(i), top + rise});
        text(o, "dimensions", {xs.at(i), top + rise + step / 2},
             drawing_length_text(xs.at(i), o.shown));
    }
}

void entities(const Out& o, const Housing& h, const DrawingTitle& title)
{
    const HousingGeometry g = housing_geometry(h);
    o.w.sectionEntities();
    rectangle(o, "outline", g.inside);
    rectangle(o, "outline", g.section);
    for (const Rect& bar : g.rod_bars)
        rectangle(o, "rods", bar);
    for (const Circle& c : g.rod_sections)
        circle(o, "rods", c);
    for (const Rect& disc : g.discs)
        rectangle(o, "rods", disc);
    for (const Circle& c : g.disc_sections)
        circle(o, "rods", c);
    for (const Tap& tap : g.taps) {
        segment(o, "taps", tap.on_rod, tap.connector);
        circle(o, "taps", {tap.connector, h.rod_diameter_in / 4});
        if (tap.lead_diameter > 0) {
            rectangle(o, "taps", tap.lead_plan);
            rectangle(o, "taps", tap.lead_section);
            // The hole is drawn outside the box. At the first wall, x = 0, outward is -1, so the
            // rectangle runs from -wall to 0; min picks its left edge for either wall. Its depth,
            // half the hole's diameter, is a drawn size, not a wall thickness from the housing.
            const double outward = tap.connector.x > 0 ? 1 : -1;
            const double wall = tap.hole_diameter / 2;
            const double middle = g.section.y + g.section.height / 2;
            rectangle(o, "taps",
                      {std::min(tap.connector.x, tap.connector.x + outward * wall),
                       middle - tap.hole_diameter / 2, wall, tap.hole_diameter});
        }
    }
    if (h.tap_lead_diameter_in && !g.taps.empty())
        text(o, "text", {h.inside_length_in / 2, g.section_y - o.text_in},
             "taps: \u00D8" + drawing_length_text(*h.tap_lead_diameter_in, o.unit) + " lead, " +
                 drawing_length_text(h.tap_lead_length_in, o.unit) + " long, from a \u00D8" +
                 drawing_length_text(h.connector_hole_diameter_in, o.unit) +
                 " connector hole at the tap height");
    ordinates(o, h);
    linear_dimensions(o, h, g);
    const double step = o.text_in;
    for (std::size_t i = 0; i < h.rods.size(); ++i) {
        const Point end = g.open_ends.at(i);
        // The baseline is half a lettering above an end that points up, but one and a half below
        // one that points down, as the letters themselves take up one.
        const double away = h.rods.at(i).grounded == Wall::near ? step / 2 : -1.5 * step;
        text(o, "text", {end.x, end.y + away}, std::to_string(h.rods.at(i).rod));
    }
    double y = g.section_y - 2 * step;
    for (const std::string& line : title_lines(title, o.unit)) {
        text(o, "text", {h.inside_length_in / 2, y}, line);
        y -= 1.6 * step;
    }
    o.w.sectionEnd();
}

} // namespace

std::string housing_dxf(const Housing& h, const DrawingTitle& title, LengthUnit unit)
{
    DL_Dxf dxf;
    StringWriter w;
    // The lettering is a sixtieth of the box's longer side: 0.1 in for a box 6 in long.
    const double size_in = std::max(h.inside_length_in, h.inside_width_in) / 60;
    const Out o{dxf, w, unit, size_in, shown_in(h.shown, unit)};
    // The tables must come before the entities that name their layers and style, and the objects
    // after both; the end mark is last before the text is taken.
    tables(o);
    entities(o, h, title);
    dxf.writeObjects(w);
    dxf.writeObjectsEnd(w);
    w.dxfEOF();
    return w.take();
}
