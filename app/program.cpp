/*
 * Runs the interactive calculator as one fixed sequence around the global design state, through
 * which the steps pass their inputs and results. The arrays are sized once, after the start-up
 * wait and before the first design, and the loop does not size them again. Within a design the
 * prototype precedes the couplings, and the physical inputs repeat until the accuracy check
 * accepts them.
 */
#include "app/program.h"

#include <array>

#include "app/dialogue.h"
#include "console/arithmetic.h"
#include "console/faults.h"
#include "console/key_poll.h"
#include "console/output.h"
#include "design_state.h"
#include "layout/accuracy_check.h"
#include "layout/rod_spacing.h"
#include "layout/spacing_report.h"
#include "synthesis/element_table.h"
#include "synthesis/lowpass_prototype.h"

DesignState design;

namespace {

// The size is part of the type: a line too many fails to compile, a line too few leaves an empty
// view that prints as a blank last line.
constexpr std::array<std::string_view, 21> introduction_lines = {
    " Calculate dimensions for combline / Interdigital filters of up to 30 sections",
    "",
    " Values required are:    dB ripple",
    "                         Lower and Upper bandedges",
    "                         Number of sections",
    "",
    " A tabulation of normalized element values, normalized bandwidths and",
    " frequency scaled bandwidths",
    "",
    " The user then enters the physical parameters",
    " Values required are:     Ground Plane Spacing",
    "                          Diameter of rod",
    "",
    " A printout of edge to edge and center line spacings is given",
    "",
    "",
    " References: M Varnok, A Simple Design Procedure for Small Percentage",
    "             Round Rod Interdigital Filters. IEEE-MTT Sept. 1965",
    "",
    "",
    " Press < Enter > to continue",
};

void size_pair_matrix(PairMatrix& m, int first_count, int second_count)
{
    m.first_count = first_count;
    m.second_count = second_count;
    m.cells.assign(static_cast<std::size_t>(first_count) * static_cast<std::size_t>(second_count),
                   0.0f);
}

} // namespace

void banner()
{
    clear_screen();
    print_text(title_line, Eol::yes);
    end_line();
}

void show_introduction()
{
    for (std::string_view line : introduction_lines)
        print_text(line, Eol::yes);
}

void startup_wait()
{
    design.answer = key_poll();
    // An empty answer means no key yet; the key that ends the loop stays in design.answer.
    while (design.answer.empty()) {
        wait_for_input();
        design.answer = key_poll();
    }
}

void prepare_design_state()
{
    design.pi = to_single(ext_mul(ext_atan(1), 4));
    design.max_index = 30;
    // With max_index 30 the first index runs 0 to 30 and the second 0 to 31, so a pair matrix
    // holds 31 x 32 = 992 cells.
    int first_count = to_integer(design.max_index) + 1;
    int second_count = to_integer(ext_add(design.max_index, 1)) + 1;
    auto size = static_cast<std::size_t>(first_count);
    design.cheb_a.assign(size, 0.0f);
    design.cheb_b.assign(size, 0.0f);
    design.g.assign(size, 0.0f);
    design.end_k.assign(size, 0.0f);
    size_pair_matrix(design.k_coupling, first_count, second_count);
    size_pair_matrix(design.spacing, first_count, second_count);
    design.scaled_k.assign(size, 0.0f);
}

void run_design_loop()
{
    for (;;) {
        banner();
        end_line();
        design_inputs();
        lowpass_prototype();
        compute_couplings();
        banner();
        show_element_table();
        end_line();
        end_line();
        pause_prompt();
        // Repeats just the physical inputs; the prototype and couplings above stay as computed.
        do {
            banner();
            physical_input_pass();
        } while (accuracy_check() == Accuracy::re_enter);
        centre_line_conversion();
        tap_point();
        banner();
        spacing_report();
        if (closing_prompt() == Closing::end) return;
    }
}

void run_program()
{
    reserve_output();
    banner();
    show_introduction();
    startup_wait();
    prepare_design_state();
    run_design_loop();
    // run_program is declared noreturn, so control must not come back from here.
    end_program(KeyWait::no, exit_normal);
}
