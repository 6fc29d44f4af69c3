/*
 * Compares the design's B/T and the C/B of its adjacent pairs with two limits, prints a warning
 * for each failure and offers a return to the inputs. The outcome goes two ways: as findings to
 * the caller, and as a flag in the shared design state that the interactive check reads. B/T and
 * the spacings must be formed beforehand, and the spacings must still be ratios, not yet turned
 * into inches.
 */
#include "layout/accuracy_check.h"

#include <cstdint>

#include "console/arithmetic.h"
#include "console/key_poll.h"
#include "console/line_read.h"
#include "console/output.h"
#include "design_state.h"

namespace {

void check_thickness(AccuracyFindings& found)
{
    // The test is on B/T, the inverse of the T/B in the warning: B/T = 2 fails and prints .5,
    // while exactly 4 passes.
    if (!(design.b_over_t < 4)) return;
    print_text(thickness_warning, Eol::no);
    found.thickness_failed = true;
    found.t_over_b = to_single(ext_div(1, design.b_over_t));
    print_real(found.t_over_b, Eol::no);
    print_text(" )", Eol::yes);
    design.accuracy_warning = 1;
}

void warn_pair(std::int16_t j, AccuracyFindings& found)
{
    design.accuracy_warning = 1;
    found.failed_pairs.push_back(j);
    print_text(pair_warning, Eol::no);
    print_int(j, Eol::no);
    print_int(static_cast<std::int16_t>(j + 1), Eol::no);
    print_text(") are not meet", Eol::yes);
}

void check_pair(std::int16_t j, AccuracyFindings& found)
{
    // The bound stays extended; the C/B it is compared with is the stored single.
    Ext bound = ext_div(ext_mul(3, design.rod_diameter), design.ground_spacing);
    // With T = .25 and B = 1 the bound is .75; a pair at exactly .75 passes.
    if (pair_cell(design.spacing, j, j + 1) < bound) warn_pair(j, found);
}

} // namespace

AccuracyFindings check_accuracy_conditions()
{
    AccuracyFindings found;
    // Cleared first, so that a warning from earlier dimensions does not outlive a corrected pass.
    design.accuracy_warning = 0;
    check_thickness(found);
    const std::int16_t n = design.sections;
    for (std::int16_t j = 1; j <= n - 1; ++j)
        check_pair(j, found);
    return found;
}

AccuracyFindings check_accuracy_conditions(const std::vector<double>& c_over_b)
{
    AccuracyFindings found;
    design.accuracy_warning = 0;
    check_thickness(found);
    const double bound =
        3 * static_cast<double>(design.rod_diameter) / static_cast<double>(design.ground_spacing);
    const std::int16_t n = design.sections;
    // Pairs count from 1, so element 0 is never read and the vector needs at least n elements;
    // at() throws if it is shorter. A single section has no pairs.
    for (std::int16_t j = 1; j <= n - 1; ++j)
        if (c_over_b.at(static_cast<std::size_t>(j)) < bound) warn_pair(j, found);
    return found;
}

Accuracy accuracy_check()
{
    check_accuracy_conditions();
    if (design.accuracy_warning == 0) return Accuracy::go_on;
    end_line();
    print_text(accuracy_advice, Eol::yes);
    read_text(accuracy_prompt, design.answer);
    // A lower-case t counts too; another answer, or an empty one, continues with the dimensions as
    // they are.
    return texts_equal(upper_case(design.answer), "T") ? Accuracy::re_enter : Accuracy::go_on;
}
