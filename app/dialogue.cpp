#include "app/dialogue.h"

#include "console/key_poll.h"
#include "console/line_read.h"
#include "console/output.h"
#include "design_state.h"

namespace {

// The arrays hold no larger design, so a count outside them is asked for
// again like a value that does not fit.
void read_sections(std::string_view prompt)
{
    for (;;) {
        IntegerReading r = read_integer_rules(read_line(prompt));
        if (r.refusal != Refusal::none) {
            refuse_line(refusal_message(r.refusal));
        } else if (r.value < 0 || r.value > max_sections) {
            refuse_line(sections_refusal);
        } else {
            design.sections = r.value;
            return;
        }
    }
}

// A negative ripple selects no prototype at all; -0 is not below 0.
void read_ripple(std::string_view prompt)
{
    for (;;) {
        SingleReading r = read_single_rules(read_line(prompt));
        if (r.refusal != Refusal::none) {
            refuse_line(refusal_message(r.refusal));
        } else if (r.value < 0) {
            refuse_line(ripple_refusal);
        } else {
            design.ripple_db = r.value;
            return;
        }
    }
}

} // namespace

void design_inputs()
{
    read_ripple("Enter ripple in dB. ( 0 for Butterworth ): ");
    end_line();
    read_sections("Enter number of sections ( N < 30 ): ");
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
