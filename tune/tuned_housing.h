// The housing of a full-wave run: the analytic housing with the
// dimensions the tuning loop gave the run (each rod's place and length,
// both tap heights, the box's inside length), and what follows from them
// in the housing (each combline rod's disc gap and its loading, each
// tap's lead at its new height), so that the results, the drawing and the
// CAD file show the filter the run built. Plain values in inches.
#pragma once

#include <optional>

#include "em/geometry.h"
#include "housing/housing.h"

// The housing whose full-wave geometry (em/housing_geometry.h) is the
// run's, to the bit: the run's geometry carries the dimensions as the loop
// built them, the first rod's place and both end walls' distances from the
// end rods kept. The box's inside width, the planes, the rods' diameter,
// the end walls, the discs and the leads stay the analytic housing's; the
// design's values (the quarter wave, the open end's correction and
// capacitance at the open gap, the rods' impedances) stay too. Each
// combline rod's gap is the inside width less its length and its loading
// the disc end's capacitance across it (none where the disc end's table
// holds no such gap); each tap's lead has its impedance and susceptance at
// the run's tap height, f_center_mhz the design's centre; the end rods'
// lengthening for their leads, a first-order part of the analytic length,
// is not a part of a tuned one and is left out. None for a geometry of
// other rods, or without its two ports on the first and the last rod.
std::optional<Housing> tuned_housing(const Housing& analytic, const EmGeometry& run,
                                     double f_center_mhz);
