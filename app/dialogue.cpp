/*
 * Fills the shared design state from prompts, in the order ripple, sections, lower and upper
 * bandedge; the pause and the closing question both overwrite design.answer.
 */
#include "app/dialogue.h"

#include "console/key_poll.h"
#include "console/line_read.h"
#include "console/output.h"
#include "design_state.h"

void design_inputs()
{
    read_single("Enter ripple in dB. ( 0 for Butterworth ): ", design.ripple_db, ripples);
    end_line();
    read_integer("Enter number of sections ( N < 30 ): ", design.sections, section_counts);
    end_line();
    read_single("Enter lower bandedge frequency ( MHz.): ", design.f_lower);
    end_line();
    print_text("Enter upper bandedge frequency ( >", Eol::no);
    // Quotes the lower bandedge just entered, so f_lower must be read first.
    print_template("#####.#", {design.f_lower}, Eol::no);
    print_text(" MHz.): ", Eol::no);
    read_single("", design.f_upper);
}

void pause_prompt() { read_text("Press any key to continue: ", design.answer); }

Closing closing_prompt()
{
    read_text("Enter [  N ] - for New design: ", design.answer);
    // An answer other than n or N ends the design loop.
    return texts_equal(upper_case(design.answer), "N") ? Closing::new_design : Closing::end;
}
