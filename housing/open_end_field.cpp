#include "housing/open_end_field.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using Sparse = Eigen::SparseMatrix<double>;
using Triplets = std::vector<Eigen::Triplet<double>>;

// How far the box reaches beyond the rod, in B: the end's disturbance and
// the rod's field sideways both die away as exp(-pi d / B) at least, and
// what the truncation reflects back to the rod as exp(-2 pi d / B): a box
// half as large again moves C_end by about 1e-3. A wall further than
// gap_reach from the end face changes C_end by less than that, so it is
// moved in to there.
constexpr double rod_reach = 1.3;
constexpr double side_reach = 1.3;
constexpr double gap_reach = 1.5;

// Cells grow by at most this ratio from one to the next away from the
// surfaces where the field changes fastest.
constexpr double growth = 1.25;

// Points from u0 to u1 whose spacing is h0 at u0 and h1 at u1, growing
// geometrically towards the middle and never more than h_max.
std::vector<double> graded_points(double u0, double u1, double h0, double h1, double h_max)
{
    const double k = growth - 1;
    const auto spacing = [&](double u) {
        return std::min({h0 + k * (u - u0), h1 + k * (u1 - u), h_max});
    };
    constexpr int samples = 2000;
    std::vector<double> count(samples + 1, 0.0);
    const double du = (u1 - u0) / samples;
    for (int s = 1; s <= samples; ++s) {
        const double ua = u0 + du * (s - 1);
        count[s] = count[s - 1] + du * 0.5 * (1 / spacing(ua) + 1 / spacing(ua + du));
    }
    const int cells = std::max(1, static_cast<int>(std::ceil(count[samples] - 1e-9)));
    std::vector<double> points{u0};
    int s = 0;
    for (int c = 1; c < cells; ++c) {
        const double wanted = count[samples] * c / cells;
        while (count[s + 1] < wanted)
            ++s;
        const double f = (wanted - count[s]) / (count[s + 1] - count[s]);
        points.push_back(u0 + du * (s + f));
    }
    points.push_back(u1);
    return points;
}

// Every interval split into 2^refinement equal parts.
std::vector<double> refined(const std::vector<double>& points, int refinement)
{
    const int parts = 1 << refinement;
    std::vector<double> fine{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i)
        for (int p = 1; p <= parts; ++p)
            fine.push_back(points[i - 1] + (points[i] - points[i - 1]) * p / parts);
    return fine;
}

// Appends `tail` without its first point, which is `head`'s last.
std::vector<double> joined(std::vector<double> head, const std::vector<double>& tail)
{
    head.insert(head.end(), tail.begin() + 1, tail.end());
    return head;
}

struct Point {
    double y = 0;
    double z = 0;
};

// The quarter cross-section, y >= 0 and z >= 0 about the rod's axis: rings
// around the axis at the radii `radii` (the rod's surface among them) out
// to r_polar, then rings that blend from the circle r_polar to the box's
// outline (the plane z = 1/2 and the side wall y = side_reach) by the
// fractions `blend`; spokes at the angles `angles` from the y axis.
struct CrossSection {
    std::vector<Point> nodes; // node 0 is the axis; then ring by ring
    int spokes = 0;           // nodes in a ring
    int rod_rings = 0;        // rings 1 .. rod_rings are in the rod
    int disc_rings = 0;       // rings 1 .. disc_rings are in the disc (rod_rings without one)
    int rings = 0;            // the last ring is the grounded outline

    int node(int ring, int spoke) const { return ring == 0 ? 0 : 1 + (ring - 1) * spokes + spoke; }
};

// The outline point for the angle theta: the side wall from the midplane
// up to the corner at theta_corner, then the plane back to the axis.
Point outline_point(double theta, double theta_corner)
{
    constexpr double half = 0.5;
    if (theta <= theta_corner) return {side_reach, half * theta / theta_corner};
    const double f = (theta - theta_corner) / (std::numbers::pi / 2 - theta_corner);
    return {side_reach * (1 - f), half};
}

// With a disc of radius disc_r beyond the rod's radius, the rings run on
// from the rod's surface across the disc to its rim, refined towards the
// rim, whose corners are where the field is strongest; the rod's surface
// then meets the disc's back in a corner the field does not enter.
CrossSection cross_section(double t_over_b, double disc_r, double rim_cell, int refinement)
{
    const double a = t_over_b / 2;
    const double half = 0.5;
    const bool disc = disc_r > a;
    const double rim = disc ? disc_r : a;
    const double r_polar = rim + 0.5 * (half - rim);
    const double far_cell = 0.12;

    const double coarse = std::max(rim_cell, 0.25 * (rim - a));
    const std::vector<double> inside =
        graded_points(0, a, a / 2, disc ? std::min(a / 2, coarse) : rim_cell, a / 2);
    const std::vector<double> across =
        disc ? joined(inside, graded_points(a, rim, coarse, rim_cell, coarse)) : inside;
    const std::vector<double> polar =
        graded_points(rim, r_polar, rim_cell, far_cell, std::min(far_cell, (r_polar - rim) / 2));
    const double blend_length = 0.5 * (side_reach + half) - r_polar;
    const double first = (polar[polar.size() - 1] - polar[polar.size() - 2]) / blend_length;
    const std::vector<double> blend =
        graded_points(0, 1, first, far_cell / blend_length, far_cell / blend_length);

    const std::vector<double> radii = refined(joined(across, polar), refinement);
    const std::vector<double> fractions = refined(blend, refinement);
    // Six intervals between the spokes, the outline's corner at the end of
    // the second.
    constexpr int base_intervals = 6;
    const int intervals = base_intervals << refinement;
    const double theta_corner = std::numbers::pi / 2 * 2 / base_intervals;

    CrossSection section;
    section.spokes = intervals + 1;
    section.rod_rings = static_cast<int>(inside.size() - 1) << refinement;
    section.disc_rings = static_cast<int>(across.size() - 1) << refinement;
    section.rings = static_cast<int>(radii.size() + fractions.size()) - 2;
    section.nodes.push_back({0, 0});
    const auto angle = [&](int j) { return std::numbers::pi / 2 * j / intervals; };
    // The rings are polygons: their corners lie a little outside the
    // circles, so that each polygon has its circle's area. The rod's end
    // face then has its true area, which is what the capacitance across a
    // small gap is proportional to.
    const double step = angle(1);
    const double equal_area = std::sqrt(step / std::sin(step));
    for (std::size_t i = 1; i < radii.size(); ++i) {
        const double r = radii[i] * equal_area;
        for (int j = 0; j < section.spokes; ++j)
            section.nodes.push_back({r * std::cos(angle(j)), r * std::sin(angle(j))});
    }
    for (std::size_t i = 1; i < fractions.size(); ++i)
        for (int j = 0; j < section.spokes; ++j) {
            const double w = fractions[i];
            const Point out = outline_point(angle(j), theta_corner);
            const double r = r_polar * equal_area;
            section.nodes.push_back({(1 - w) * r * std::cos(angle(j)) + w * out.y,
                                     (1 - w) * r * std::sin(angle(j)) + w * out.z});
        }
    return section;
}

// The stiffness and mass matrices of a mesh's elements.
struct ElementMatrices {
    Sparse stiffness;
    Sparse mass;
};

// The cross-section's, of bilinear quadrilaterals (those at the axis
// degenerate to triangles), by 2 x 2 Gauss points.
ElementMatrices section_matrices(const CrossSection& section)
{
    const auto n = static_cast<Eigen::Index>(section.nodes.size());
    Triplets k_entries;
    Triplets m_entries;
    const double g = 1 / std::sqrt(3.0);
    const std::array<double, 4> xi{-1, 1, 1, -1};
    const std::array<double, 4> eta{-1, -1, 1, 1};
    for (int i = 0; i < section.rings; ++i)
        for (int j = 0; j + 1 < section.spokes; ++j) {
            const std::array<int, 4> ids{section.node(i, j), section.node(i + 1, j),
                                         section.node(i + 1, j + 1), section.node(i, j + 1)};
            std::array<std::array<double, 4>, 4> k{};
            std::array<std::array<double, 4>, 4> m{};
            for (const double gx : {-g, g})
                for (const double ge : {-g, g}) {
                    std::array<double, 4> shape{};
                    std::array<double, 4> d_xi{};
                    std::array<double, 4> d_eta{};
                    for (int c = 0; c < 4; ++c) {
                        shape[c] = 0.25 * (1 + xi[c] * gx) * (1 + eta[c] * ge);
                        d_xi[c] = 0.25 * xi[c] * (1 + eta[c] * ge);
                        d_eta[c] = 0.25 * eta[c] * (1 + xi[c] * gx);
                    }
                    double j11 = 0;
                    double j12 = 0;
                    double j21 = 0;
                    double j22 = 0;
                    for (int c = 0; c < 4; ++c) {
                        const Point& p = section.nodes[ids[c]];
                        j11 += d_xi[c] * p.y;
                        j12 += d_xi[c] * p.z;
                        j21 += d_eta[c] * p.y;
                        j22 += d_eta[c] * p.z;
                    }
                    const double det = j11 * j22 - j12 * j21;
                    std::array<double, 4> dy{};
                    std::array<double, 4> dz{};
                    for (int c = 0; c < 4; ++c) {
                        dy[c] = (j22 * d_xi[c] - j12 * d_eta[c]) / det;
                        dz[c] = (-j21 * d_xi[c] + j11 * d_eta[c]) / det;
                    }
                    const double weight = std::abs(det);
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) {
                            k[r][c] += weight * (dy[r] * dy[c] + dz[r] * dz[c]);
                            m[r][c] += weight * shape[r] * shape[c];
                        }
                }
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    k_entries.emplace_back(ids[r], ids[c], k[r][c]);
                    m_entries.emplace_back(ids[r], ids[c], m[r][c]);
                }
        }
    ElementMatrices matrices{Sparse(n, n), Sparse(n, n)};
    matrices.stiffness.setFromTriplets(k_entries.begin(), k_entries.end());
    matrices.mass.setFromTriplets(m_entries.begin(), m_entries.end());
    return matrices;
}

// The potential held at a node, or none where the field decides it.
enum class Held { free, rod, ground };

Held section_node_held(const CrossSection& section, int node)
{
    if (node == 0) return Held::rod;
    const int ring = 1 + (node - 1) / section.spokes;
    if (ring <= section.rod_rings) return Held::rod;
    if (ring == section.rings) return Held::ground;
    return Held::free;
}

// Solves K u = 0 with u held at 1 on the rod's nodes and 0 on the ground's;
// returns u everywhere. `held` gives each node's condition.
Eigen::VectorXd solve_held(const Sparse& matrix, const std::vector<Held>& held)
{
    const auto n = static_cast<Eigen::Index>(held.size());
    std::vector<Eigen::Index> unknown(held.size(), -1);
    Eigen::Index unknowns = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (held[i] == Held::free) unknown[i] = unknowns++;
    Triplets entries;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(unknowns);
    for (Eigen::Index col = 0; col < matrix.outerSize(); ++col)
        for (Sparse::InnerIterator it(matrix, col); it; ++it) {
            const Eigen::Index row = it.row();
            if (unknown[row] < 0) continue;
            if (unknown[col] >= 0)
                entries.emplace_back(unknown[row], unknown[col], it.value());
            else if (held[col] == Held::rod)
                rhs[unknown[row]] -= it.value();
        }
    Sparse reduced(unknowns, unknowns);
    reduced.setFromTriplets(entries.begin(), entries.end());
    // Conjugate gradients with the diagonal as preconditioner: on these
    // few thousand unknowns faster than an incomplete or a complete
    // factorization. The energy's error is of the order of the residual's
    // square, so a residual of 1e-7 leaves it exact to many digits.
    Eigen::ConjugateGradient<Sparse, Eigen::Lower | Eigen::Upper> solver;
    solver.setTolerance(1e-7);
    solver.compute(reduced);
    Eigen::VectorXd free = solver.solve(rhs);
    if (solver.info() != Eigen::Success) free.setConstant(std::numeric_limits<double>::quiet_NaN());
    Eigen::VectorXd u(n);
    for (Eigen::Index i = 0; i < n; ++i)
        u[i] = unknown[i] >= 0 ? free[unknown[i]] : held[i] == Held::rod ? 1.0 : 0.0;
    return u;
}

// The 1-D stiffness and mass matrices of linear elements on the points.
ElementMatrices line_matrices(const std::vector<double>& x)
{
    const auto n = static_cast<Eigen::Index>(x.size());
    Triplets k;
    Triplets m;
    for (Eigen::Index i = 0; i + 1 < n; ++i) {
        const double h = x[i + 1] - x[i];
        for (const Eigen::Index r : {i, i + 1})
            for (const Eigen::Index c : {i, i + 1}) {
                k.emplace_back(r, c, r == c ? 1 / h : -1 / h);
                m.emplace_back(r, c, r == c ? h / 3 : h / 6);
            }
    }
    ElementMatrices matrices{Sparse(n, n), Sparse(n, n)};
    matrices.stiffness.setFromTriplets(k.begin(), k.end());
    matrices.mass.setFromTriplets(m.begin(), m.end());
    return matrices;
}

// The points along the rod's axis: from the box's end across the rod to
// its end face (through the disc's back, refined towards it, where there
// is a disc), then across the gap to the wall, refined towards the face
// and the wall.
std::vector<double> axial_points(double gap, double thickness, double rim_cell, int refinement)
{
    const double far_cell = 0.2;
    const double wall_cell = std::max(rim_cell, 0.25 * std::min(gap, 0.5));
    const std::vector<double> across_gap = graded_points(0, gap, rim_cell, wall_cell, far_cell);
    if (!(thickness > 0))
        return refined(
            joined(graded_points(-rod_reach, 0, far_cell, rim_cell, far_cell), across_gap),
            refinement);
    const double disc_cell = std::max(rim_cell, thickness / 4);
    return refined(
        joined(joined(graded_points(-rod_reach, -thickness, far_cell, rim_cell, far_cell),
                      graded_points(-thickness, 0, rim_cell, rim_cell, disc_cell)),
               across_gap),
        refinement);
}

// The box's matrix is the sum of the Kronecker products line mass x
// section stiffness and line stiffness x section mass: its elements are
// the cross-section's extruded along the axis. Node p n2 + q is the
// section's node q at the axial point p.
Sparse box_matrix(const ElementMatrices& line, const ElementMatrices& plane)
{
    const Eigen::Index nx = line.mass.rows();
    const Eigen::Index n2 = plane.mass.rows();
    Triplets entries;
    entries.reserve(static_cast<std::size_t>(2 * line.mass.nonZeros() * plane.mass.nonZeros()));
    for (const auto& [outer, inner] :
         {std::pair{&line.mass, &plane.stiffness}, std::pair{&line.stiffness, &plane.mass}})
        for (Eigen::Index p = 0; p < nx; ++p)
            for (Sparse::InnerIterator lp(*outer, p); lp; ++lp)
                for (Eigen::Index q = 0; q < n2; ++q)
                    for (Sparse::InnerIterator sq(*inner, q); sq; ++sq)
                        entries.emplace_back(lp.row() * n2 + sq.row(), p * n2 + q,
                                             lp.value() * sq.value());
    Sparse box(nx * n2, nx * n2);
    box.setFromTriplets(entries.begin(), entries.end());
    return box;
}

// The box's conditions: the section's at every axial point, but that the
// rod ends at x = 0, the disc's rings are the rod's from its back at
// x = -thickness to the face, and the wall at the last point is grounded.
std::vector<Held> box_conditions(const CrossSection& section, const std::vector<Held>& held2,
                                 const std::vector<double>& x, double thickness)
{
    std::vector<Held> held;
    held.reserve(held2.size() * x.size());
    for (std::size_t p = 0; p < x.size(); ++p)
        for (std::size_t q = 0; q < held2.size(); ++q) {
            const Held h = held2[q];
            const int ring = q == 0 ? 0 : 1 + (static_cast<int>(q) - 1) / section.spokes;
            const bool in_disc = ring <= section.disc_rings && x[p] >= -thickness && x[p] <= 0;
            held.push_back(p + 1 == x.size()            ? Held::ground
                           : in_disc                    ? Held::rod
                           : h == Held::rod && x[p] > 0 ? Held::free
                                                        : h);
        }
    return held;
}

} // namespace

OpenEndField open_end_field(const EndShape& shape, int refinement)
{
    const double a = shape.t_over_b / 2;
    const double gap = std::min(shape.gap_over_b, gap_reach);
    const bool disc = shape.disc_over_b > shape.t_over_b && shape.thickness_over_b > 0;
    const double disc_r = disc ? shape.disc_over_b / 2 : a;
    const double thickness = disc ? shape.thickness_over_b : 0;
    // The rim, where the field is strongest, is resolved on the scale of
    // the rod's radius or of the gap, whichever is smaller (and of the
    // disc's thickness).
    const double rim_cell = 0.06 * (disc ? std::min({a, gap, thickness}) : std::min(a, gap));

    const CrossSection section = cross_section(shape.t_over_b, disc_r, rim_cell, refinement);
    const ElementMatrices plane = section_matrices(section);
    std::vector<Held> held2(section.nodes.size());
    for (std::size_t q = 0; q < held2.size(); ++q)
        held2[q] = section_node_held(section, static_cast<int>(q));
    const Eigen::VectorXd u2 = solve_held(plane.stiffness, held2);
    const double energy2 = u2.dot(plane.stiffness * u2);

    const std::vector<double> x = axial_points(gap, thickness, rim_cell, refinement);
    const Sparse box = box_matrix(line_matrices(x), plane);
    const std::vector<Held> held3 = box_conditions(section, held2, x, thickness);
    const Eigen::VectorXd u3 = solve_held(box, held3);
    const double energy3 = u3.dot(box * u3);

    // A quarter of the field; the energy at unit potential is C / epsilon0.
    constexpr double quarters = 4;
    return {quarters * (energy3 - rod_reach * energy2), quarters * energy2,
            std::count(held3.begin(), held3.end(), Held::free)};
}

OpenEndField open_end_field(double t_over_b, double gap_over_b, int refinement)
{
    return open_end_field(EndShape{t_over_b, gap_over_b, 0, 0}, refinement);
}

double open_end_excess_extrapolated(const EndShape& shape)
{
    const double base = open_end_field(shape, 0).excess;
    const double fine = open_end_field(shape, 1).excess;
    return fine + (fine - base) / 3;
}

double open_end_excess_extrapolated(double t_over_b, double gap_over_b)
{
    return open_end_excess_extrapolated(EndShape{t_over_b, gap_over_b, 0, 0});
}
