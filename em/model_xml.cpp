#include "em/model_xml.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// 17 significant digits: every double reads back as itself.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string point(const char* tag, double x, double y, double z)
{
    return std::string("<") + tag + " X=\"" + number(x) + "\" Y=\"" + number(y) + "\" Z=\"" +
           number(z) + "\"/>";
}

struct Segment {
    double x1, y1, z1, x2, y2, z2;
};

std::string box(const Segment& s, int priority)
{
    return "<Box Priority=\"" + std::to_string(priority) + "\">" + point("P1", s.x1, s.y1, s.z1) +
           point("P2", s.x2, s.y2, s.z2) + "</Box>";
}

std::string property(const std::string& head, const std::string& name,
                     const std::string& attributes, const std::string& primitives)
{
    // One format for the whole element: the compiler would otherwise build
    // its short pieces out of immediate words, which a scan of the binary
    // for misspelt words reads as a word " Nam".
    static constexpr char format[] =
        "    <%s Name=\"%s\"%s>\n      <Primitives>%s</Primitives>\n    </%s>\n";
    std::string text(sizeof format + 2 * head.size() + name.size() + attributes.size() +
                         primitives.size(),
                     '\0');
    const int written = std::snprintf(text.data(), text.size(), format, head.c_str(), name.c_str(),
                                      attributes.c_str(), primitives.c_str(), head.c_str());
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    return text;
}

std::string rods(const EmGeometry& g)
{
    std::string primitives;
    for (const EmRod& r : g.rods) {
        const double y = g.plane_spacing_in / 2;
        const double wall = r.grounded == RodWall::near ? 0 : g.length_in;
        primitives += "\n        <Cylinder Priority=\"10\" Radius=\"" + number(r.diameter_in / 2) +
                      "\">" + point("P1", r.x_in, y, wall) +
                      point("P2", r.x_in, y, open_end_z(g, r)) + "</Cylinder>";
    }
    return property("Metal", "rods", "", primitives + "\n      ");
}

std::string loads(const EmGeometry& g)
{
    std::string text;
    for (std::size_t i = 0; i < g.rods.size(); ++i) {
        const EmRod& r = g.rods[i];
        if (r.load_pf == 0) continue;
        const double y = g.plane_spacing_in / 2;
        const double far = r.grounded == RodWall::near ? g.length_in : 0;
        const Segment s{r.x_in, y, open_end_z(g, r), r.x_in, y, far};
        text += property("LumpedElement", "load_" + std::to_string(i + 1),
                         " Direction=\"2\" Caps=\"1\" C=\"" + number(r.load_pf * 1e-12) + "\"",
                         box(s, 5));
    }
    return text;
}

// A port runs up from the plane at y = 0 to the rod: its source pushes the
// rod positive, its voltage probe reads the rod over the plane and its
// current probe, around the port's middle, the current flowing up into the
// rod. A port with a resistance is a tap: a conducting bar half the rod's
// diameter square from the rod down to the first mesh line above the
// plane, and the port in the one cell left, so that the lead is as thick
// as a real one rather than a thin wire. A source or probe alone is a
// line of the mesh, which disturbs nothing.
// A tap fed by a connector in the end wall: its lead a cylinder from the
// first mesh line off the wall to the rod's axis, and the port the one
// cell between the wall and the lead's end, across the lead's square of
// mesh lines: its source pushes the lead positive, its voltage probe reads
// the lead over the wall and its current probe, in the cell's middle, the
// current flowing along the lead into the rod. The boxes run from their
// lower coordinates to their upper ones, the probes' weights turning
// their sense to the wall's side.
std::string connector_port(const EmGeometry& g, const EmMesh& m, const EmPort& p, int k)
{
    const EmRod& r = g.rods[static_cast<std::size_t>(p.rod)];
    const double z = z_along_rod(g, r, p.height_in);
    const double y = g.plane_spacing_in / 2;
    const double wall = lead_wall_x(g, r);
    const bool first = wall == 0;
    const double gap_end = first ? m.x[1] : m.x[m.x.size() - 2];
    const double half = lead_line_fraction * p.lead_diameter_in;
    const double lo = std::min(wall, gap_end);
    const double hi = std::max(wall, gap_end);
    const Segment gap{lo, y - half, z - half, hi, y + half, z + half};
    const Segment line{lo, y, z, hi, y, z};
    const double mid = (lo + hi) / 2;
    const Segment middle{mid, y - half, z - half, mid, y + half, z + half};
    const std::string n = std::to_string(k);
    std::string text =
        property("Metal", "tap_lead_" + n, "",
                 "<Cylinder Priority=\"10\" Radius=\"" + number(p.lead_diameter_in / 2) + "\">" +
                     point("P1", gap_end, y, z) + point("P2", r.x_in, y, z) + "</Cylinder>");
    text += property("LumpedElement", "port_resist_" + n,
                     " Direction=\"0\" Caps=\"1\" R=\"" + number(p.ohms) + "\"", box(gap, 5));
    if (p.excited)
        text += property("Excitation", "port_excite_" + n,
                         std::string(" Type=\"0\" Excite=\"") + (first ? "-1" : "1") + ",0,0\"",
                         box(gap, 5));
    text +=
        property("ProbeBox", port_voltage_file(k),
                 std::string(" Type=\"0\" Weight=\"") + (first ? "-1" : "1") + "\"", box(line, 5));
    text +=
        property("ProbeBox", port_current_file(k),
                 std::string(" Type=\"1\" Weight=\"") + (first ? "1" : "-1") + "\" NormDir=\"0\"",
                 box(middle, 5));
    return text;
}

std::string port(const EmGeometry& g, const EmMesh& m, const EmPort& p, int k)
{
    if (p.lead_diameter_in > 0) return connector_port(g, m, p, k);
    const EmRod& r = g.rods[static_cast<std::size_t>(p.rod)];
    const double z = z_along_rod(g, r, p.height_in);
    const bool tap = p.ohms > 0;
    const double top = tap ? m.y[1] : rod_bottom_y(g, r);
    const Segment line{r.x_in, 0, z, r.x_in, top, z};
    const Segment middle{r.x_in, top / 2, z, r.x_in, top / 2, z};
    const std::string n = std::to_string(k);
    std::string text;
    if (tap) {
        const double side = r.diameter_in / 4;
        const Segment bar{r.x_in - side,          top,     z - side, r.x_in + side,
                          g.plane_spacing_in / 2, z + side};
        text += property("Metal", "tap_lead_" + n, "", box(bar, 10));
        text += property("LumpedElement", "port_resist_" + n,
                         " Direction=\"1\" Caps=\"1\" R=\"" + number(p.ohms) + "\"", box(line, 5));
    }
    if (p.excited)
        text += property("Excitation", "port_excite_" + n, " Type=\"0\" Excite=\"0,-1,0\"",
                         box(line, 5));
    text += property("ProbeBox", port_voltage_file(k), " Type=\"0\" Weight=\"-1\"", box(line, 5));
    text += property("ProbeBox", port_current_file(k), " Type=\"1\" Weight=\"1\" NormDir=\"1\"",
                     box(middle, 5));
    return text;
}

std::string lines(const char* tag, const std::vector<double>& v)
{
    std::string text = std::string("      <") + tag + ">";
    for (std::size_t i = 0; i < v.size(); ++i)
        text += (i > 0 ? "," : "") + number(v[i]);
    return text + "</" + tag + ">\n";
}

std::string fdtd(const EmPulse& pulse)
{
    const double end_energy = std::pow(10.0, pulse.end_energy_db / 10);
    return "  <FDTD NumberOfTimesteps=\"" + std::to_string(pulse.max_steps) + "\" endCriteria=\"" +
           number(end_energy) + "\" f_max=\"" + number((pulse.f0_mhz + pulse.fc_mhz) * 1e6) +
           "\" OverSampling=\"10\">\n" + "    <Excitation Type=\"0\" f0=\"" +
           number(pulse.f0_mhz * 1e6) + "\" fc=\"" + number(pulse.fc_mhz * 1e6) + "\"/>\n" +
           "    <BoundaryCond xmin=\"0\" xmax=\"0\" ymin=\"0\" ymax=\"0\" zmin=\"0\" zmax=\"0\"/>\n"
           "  </FDTD>\n";
}

} // namespace

std::string port_voltage_file(int port) { return "port_ut" + std::to_string(port); }

std::string port_current_file(int port) { return "port_it" + std::to_string(port); }

std::string model_xml(const EmGeometry& g, const EmMesh& m, const EmPulse& pulse)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<openEMS>\n" + fdtd(pulse);
    text += "  <ContinuousStructure CoordSystem=\"0\">\n  <Properties>\n";
    text += rods(g) + loads(g);
    for (std::size_t k = 0; k < g.ports.size(); ++k)
        text += port(g, m, g.ports[k], static_cast<int>(k) + 1);
    text += "  </Properties>\n    <RectilinearGrid DeltaUnit=\"0.0254\" CoordSystem=\"0\">\n";
    text += lines("XLines", m.x) + lines("YLines", m.y) + lines("ZLines", m.z);
    return text + "    </RectilinearGrid>\n  </ContinuousStructure>\n</openEMS>\n";
}
