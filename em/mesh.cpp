#include "em/mesh.h"

#include <algorithm>
#include <cmath>

namespace {

double range_cell(const FineRange& r, double fine_cell) { return r.cell > 0 ? r.cell : fine_cell; }

// The cell wanted at x: a geometric growth from a fine range is a cell
// growing linearly with the distance; the smallest such cell of all the
// ranges.
double wanted_cell(double x, const std::vector<FineRange>& fine, double fine_cell,
                   const MeshRule& rule)
{
    double grown = INFINITY;
    for (const FineRange& r : fine)
        grown = std::min(grown, range_cell(r, fine_cell) +
                                    (rule.growth - 1) * std::max({r.lo - x, x - r.hi, 0.0}));
    return std::min(rule.max_cell_in, grown);
}

std::vector<double> merged_points(double lo, double hi, std::vector<double> fixed, double closest)
{
    fixed.push_back(lo);
    fixed.push_back(hi);
    std::sort(fixed.begin(), fixed.end());
    std::vector<double> kept;
    for (double p : fixed) {
        if (p < lo || p > hi) continue;
        if (kept.empty() || p - kept.back() >= closest) kept.push_back(p);
    }
    if (kept.back() != hi) kept.back() = hi; // the wall, never a point merged into it
    return kept;
}

// Lines strictly between a and b, spaced so that each cell holds an equal
// share of the integral of 1 / wanted_cell.
void fill_between(double a, double b, const std::vector<FineRange>& fine, double fine_cell,
                  const MeshRule& rule, std::vector<double>& lines)
{
    constexpr int steps = 400;
    std::vector<double> cumulative(steps + 1, 0.0);
    const double h = (b - a) / steps;
    for (int i = 0; i < steps; ++i) {
        const double mid = a + (i + 0.5) * h;
        cumulative[static_cast<std::size_t>(i) + 1] =
            cumulative[static_cast<std::size_t>(i)] + h / wanted_cell(mid, fine, fine_cell, rule);
    }
    // The nearest whole number of cells, so that no cell is squeezed to
    // much less than its neighbours, and never one above the largest cell.
    const double total = cumulative.back();
    const int cells = std::max({1, static_cast<int>(std::lround(total)),
                                static_cast<int>(std::ceil((b - a) / rule.max_cell_in - 1e-9))});
    std::size_t i = 0;
    for (int k = 1; k < cells; ++k) {
        const double target = total * k / cells;
        while (cumulative[i + 1] < target)
            ++i;
        const double share = (target - cumulative[i]) / (cumulative[i + 1] - cumulative[i]);
        lines.push_back(a + (static_cast<double>(i) + share) * h);
    }
}

} // namespace

std::vector<double> graded_lines(double lo, double hi, std::vector<double> fixed,
                                 const std::vector<FineRange>& fine, double fine_cell,
                                 const MeshRule& rule)
{
    double finest = fine_cell;
    for (const FineRange& r : fine)
        finest = std::min(finest, range_cell(r, fine_cell));
    const std::vector<double> points = merged_points(lo, hi, std::move(fixed), finest / 3);
    std::vector<double> lines{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        fill_between(points[i - 1], points[i], fine, fine_cell, rule, lines);
        lines.push_back(points[i]);
    }
    return lines;
}

namespace {

// A rod's cross-section: lines at its surface and axis, fine cells across.
void add_range(std::vector<double>& fixed, std::vector<FineRange>& fine, double centre, double half)
{
    fixed.insert(fixed.end(), {centre - half, centre, centre + half});
    fine.push_back({centre - half, centre + half});
}

// An open end or a tap along the rods: a line there, fine cells around it.
void add_spot(std::vector<double>& fixed, std::vector<FineRange>& fine, double at, double half)
{
    fixed.push_back(at);
    fine.push_back({at - half, at + half});
}

// A disc's section: lines at its rim and axis, and across it cells no
// larger than its gap (cell, 0 for the fine cell), so that the field at
// its rim, which reaches about a gap into the gap's sides, and the
// staircase of its face are resolved as finely as the gap itself.
void add_disc(std::vector<double>& fixed, std::vector<FineRange>& fine, double centre,
              double diameter, double cell)
{
    add_range(fixed, fine, centre, diameter / 2);
    if (cell > 0) fine.push_back({centre - diameter / 2, centre + diameter / 2, cell});
}

// The calibration's rod meshed across as the housing's disc-loaded rods:
// cut by the lines of their discs' section (the rod lies inside it).
void add_disc_lines(std::vector<double>& fixed, std::vector<FineRange>& fine, const EmGeometry& g,
                    double centre, double fine_cell)
{
    if (!(g.disc_lines_in > 0)) return;
    add_disc(fixed, fine, centre, g.disc_lines_in, g.disc_cell_in < fine_cell ? g.disc_cell_in : 0);
}

bool has_tap(const EmGeometry& g)
{
    return std::ranges::any_of(
        g.ports, [](const EmPort& p) { return p.ohms > 0 && p.lead_diameter_in == 0; });
}

// A lead's square of lines either side of its axis.
void add_lead(std::vector<double>& fixed, double axis, double diameter)
{
    const double half = lead_line_fraction * diameter;
    fixed.insert(fixed.end(), {axis - half, axis + half});
}

} // namespace

EmMesh housing_mesh(const EmGeometry& g, const MeshRule& rule)
{
    const double fine_cell = g.rods.front().diameter_in / rule.cells_across_rod;
    EmMesh m;
    std::vector<double> fixed;
    std::vector<FineRange> fine;
    for (const EmRod& r : g.rods) {
        add_range(fixed, fine, r.x_in, r.diameter_in / 2);
        if (has_disc(r))
            add_disc(fixed, fine, r.x_in, r.disc_diameter_in,
                     disc_section_cell_in(g, r, fine_cell));
        add_disc_lines(fixed, fine, g, r.x_in, fine_cell);
    }
    // A connector's port fills the first cell off its end wall, a fine one.
    for (const EmPort& p : g.ports) {
        if (p.lead_diameter_in == 0) continue;
        const double wall = lead_wall_x(g, g.rods[static_cast<std::size_t>(p.rod)]);
        const double gap_end = wall == 0 ? fine_cell : g.width_in - fine_cell;
        fixed.push_back(gap_end);
        fine.push_back({std::min(wall, gap_end), std::max(wall, gap_end)});
    }
    m.x = graded_lines(0, g.width_in, fixed, fine, fine_cell, rule);

    fixed.clear();
    fine.clear();
    for (const EmRod& r : g.rods) {
        add_range(fixed, fine, g.plane_spacing_in / 2, r.diameter_in / 2);
        if (has_disc(r))
            add_disc(fixed, fine, g.plane_spacing_in / 2, r.disc_diameter_in,
                     disc_section_cell_in(g, r, fine_cell));
        add_disc_lines(fixed, fine, g, g.plane_spacing_in / 2, fine_cell);
    }
    // A tap's port fills the first cell above the plane, a fine one.
    if (has_tap(g)) {
        fixed.push_back(fine_cell);
        fine.push_back({0, fine_cell});
    }
    for (const EmPort& p : g.ports)
        if (p.lead_diameter_in > 0) add_lead(fixed, g.plane_spacing_in / 2, p.lead_diameter_in);
    if (g.lead_lines_in > 0) add_lead(fixed, g.plane_spacing_in / 2, g.lead_lines_in);
    m.y = graded_lines(0, g.plane_spacing_in, fixed, fine, fine_cell, rule);

    fixed.clear();
    fine.clear();
    for (const EmRod& r : g.rods) {
        if (!(r.length_in < g.length_in)) continue;
        const double end = open_end_z(g, r);
        add_spot(fixed, fine, end, r.diameter_in / 2);
        if (has_disc(r))
            add_spot(fixed, fine, z_along_rod(g, r, r.length_in - r.disc_thickness_in), 0);
        // A gap narrower than the rule's cells across it: lines at both
        // its faces (the wall is one) and that many equal cells between.
        const double gap = open_end_gap_in(g, r);
        const double wall = r.grounded == RodWall::near ? g.length_in : 0;
        if (gap < rule.cells_across_gap * fine_cell)
            fine.push_back({std::min(end, wall), std::max(end, wall), gap / rule.cells_across_gap});
    }
    for (const EmPort& p : g.ports) {
        const EmRod& r = g.rods[static_cast<std::size_t>(p.rod)];
        const double z = z_along_rod(g, r, p.height_in);
        add_spot(fixed, fine, z, r.diameter_in / 2);
        if (p.lead_diameter_in > 0) add_lead(fixed, z, p.lead_diameter_in);
    }
    m.z = graded_lines(0, g.length_in, fixed, fine, fine_cell, rule);
    return m;
}

long mesh_cells(const EmMesh& m)
{
    return static_cast<long>(m.x.size() - 1) * static_cast<long>(m.y.size() - 1) *
           static_cast<long>(m.z.size() - 1);
}
