#include "layout/rod_spacing.h"

#include <cstdint>

#include "console/arithmetic.h"
#include "console/faults.h"
#include "console/line_read.h"
#include "console/output.h"
#include "design_state.h"
#include "synthesis/numeric_functions.h"

namespace {

// The rod's term coth(pi / (4 B/T)) and its logarithm depend on B/T alone,
// the same for every pair of a pass. They are formed in the first pair's
// turn, in the order of the formula and where their faults would be, and
// the later pairs take the same values again.
struct RodTerm {
    bool formed = false;
    Ext log_coth = 0;
};

float& scale_pair_coupling(std::int16_t j)
{
    set_fault_pair(j);
    float& scaled = element(design.scaled_k, j);
    scaled = to_single(ext_mul(pair_cell(design.k_coupling, j, j + 1), design.frac_bw));
    return scaled;
}

void form_b_over_t()
{
    design.b_over_t = to_single(ext_div(design.ground_spacing, design.rod_diameter));
}

// C/B of pair (j, j + 1): (2 / pi) arcoth(coth(pi / (4 B/T)) ^ (kBW pi / 4)),
// the power taken as the exponential of a product with the logarithm.
void space_pair(std::int16_t j, RodTerm& rod)
{
    const float scaled = scale_pair_coupling(j);
    if (!rod.formed) {
        float coth_argument = to_single(ext_div(design.pi, ext_mul(4, design.b_over_t)));
        design.rod_coth = calc_coth(coth_argument);
        rod.log_coth = ext_ln(design.rod_coth);
        rod.formed = true;
    }
    Ext power = ext_div(ext_mul(ext_mul(rod.log_coth, scaled), design.pi), 4);
    float acoth_argument = to_single(ext_exp(power));
    design.rod_acoth = calc_acoth(acoth_argument);
    pair_cell(design.spacing, j, j + 1) =
        to_single(ext_div(ext_mul(design.rod_acoth, 2), design.pi));
}

} // namespace

void physical_input_pass()
{
    read_single(ground_spacing_prompt, design.ground_spacing);
    end_line();
    print_text(rod_diameter_text, Eol::no);
    print_template("#.##", {design.ground_spacing}, Eol::no);
    read_single(rod_diameter_prompt, design.rod_diameter);
    space_rods();
}

void space_rods()
{
    form_b_over_t();
    const std::int16_t n = design.sections;
    RodTerm rod;
    for (std::int16_t j = 1; j <= n - 1; ++j)
        space_pair(j, rod);
}

void scale_couplings()
{
    form_b_over_t();
    const std::int16_t n = design.sections;
    for (std::int16_t j = 1; j <= n - 1; ++j)
        scale_pair_coupling(j);
}

void centre_line_conversion()
{
    const std::int16_t n = design.sections;
    for (std::int16_t j = 1; j <= n - 1; ++j) {
        set_fault_pair(j);
        float& c = pair_cell(design.spacing, j, j + 1);
        c = to_single(ext_mul(c, design.ground_spacing));
    }
}
