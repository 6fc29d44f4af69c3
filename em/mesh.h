// The rectilinear mesh of a model: graded from a fine cell across the rods,
// their open ends and the taps to a coarse cell far from them, with a line
// at every surface and port the model needs to see sharply.
#pragma once

#include <vector>

#include "em/geometry.h"

struct EmMesh {
    std::vector<double> x, y, z; // ascending mesh lines, inches, the walls included
};

struct MeshRule {
    int cells_across_rod = 12;
    int cells_across_gap = 4; // between a rod's end and the far wall, where it is small
    double max_cell_in = 0;   // lambda / 20 at the top of the band
    double growth = 1.3;      // largest ratio of neighbouring cells
};

// The lines between lo and hi through every fixed point, with cells of
// about fine_cell inside the fine ranges growing by about the rule's ratio
// away from them up to its largest cell (exactly fine_cell where a range
// runs between fixed points a whole number of fine cells apart). Fixed
// points closer together than a third of the finest cell merge into the
// first. A range with a cell of its own (a small gap) has that cell
// inside it instead of fine_cell.
struct FineRange {
    double lo = 0, hi = 0;
    double cell = 0; // 0: fine_cell
};
std::vector<double> graded_lines(double lo, double hi, std::vector<double> fixed,
                                 const std::vector<FineRange>& fine, double fine_cell,
                                 const MeshRule& rule);

EmMesh housing_mesh(const EmGeometry& g, const MeshRule& rule);

// The mesh cells of a model: the product of the cells along each axis.
long mesh_cells(const EmMesh& m);
