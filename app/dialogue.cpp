#include "app/dialogue.h"

#include <limits>

#include "console/key_poll.h"
#include "console/line_read.h"
#include "console/output.h"
#include "design_state.h"

namespace {

// The arrays hold no larger design, so a count outside them is asked for
// again like a value that does not fit.
const ValueRange<std::int16_t> section_counts{0, max_sections, sections_refusal};
// A negative ripple selects no prototype at all; -0 is not below 0.
const ValueRange<float> ripples{0, std::numeric_limits<float>::infinity(), ripple_refusal};

} // namespace

void design_inputs()
{
    read_single("Enter ripple in dB. ( 0 for Butterworth ): ", design.ripple_db, ripples);
    end_line();
    read_integer("Enter number of sections ( N < 30 ): ", design.sections, section_counts);
    end_line();
    read_single("Enter lower bandedge frequency ( MHz.): ", design.f_lower);
    end_line();
    print_text("Enter upper bandedge frequency ( >", Eol::no);
    print_template("#####.#", {design.f_lower}, Eol::no);
    print_text(" MHz.): ", Eol::no);
    read_single("", design.f_upper);
}

void pause_prompt() { read_text("Press any key to continue: ", design.answer); }

Closing closing_prompt()
{
    read_text("Enter [  N ] - for New design: ", design.answer);
    return texts_equal(upper_case(design.answer), "N") ? Closing::new_design : Closing::end;
}
