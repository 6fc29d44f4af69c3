// One whole design's computation, without its screens: the 29-section
// Chebyshev prototype, the couplings, the rod spacings and the tap point.
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "design_state.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

namespace {

void ChebyshevDesignOf29Sections(benchmark::State& state)
{
    design = DesignState{};
    prepare_design_state();
    for (auto _ : state) {
        design.ripple_db = 0.1f;
        design.sections = 29;
        design.f_lower = 140;
        design.f_upper = 150;
        design.ground_spacing = 1;
        design.rod_diameter = 0.25f;
        lowpass_prototype();
        compute_couplings();
        space_rods();
        centre_line_conversion();
        tap_point();
        benchmark::DoNotOptimize(design.tap_fraction);
    }
}
BENCHMARK(ChebyshevDesignOf29Sections);

} // namespace
