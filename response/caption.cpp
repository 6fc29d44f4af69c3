/*
 * Gathers the design state into a Caption and turns its fields into short phrases. The text
 * functions read nothing but the Caption, so a caller can change fields after design_caption, for
 * combline rods or millimetres, and the phrases follow. Flags and zero values decide which wording
 * is used.
 */
#include "response/caption.h"

#include "design_state.h"
#include "response/shortest_number.h"

// Topology, millimetres, the rod angle and the spurious passband keep their defaults here, so a
// caption of combline rods needs them set afterwards.
Caption design_caption(QuChoice qu, bool dimensions_given, bool as_built)
{
    Caption c;
    c.ripple_db = design.ripple_db;
    c.sections = design.sections;
    c.f_lower = design.f_lower;
    c.f_upper = design.f_upper;
    c.dimensions = dimensions_given;
    // Copied even when no dimensions were given; inputs_text leaves them out by testing the flag.
    c.ground_spacing = design.ground_spacing;
    c.rod_diameter = design.rod_diameter;
    c.qu = qu;
    c.as_built = as_built;
    c.tap_input = design.tap_fraction;
    c.tap_output = design.tap_fraction;
    return c;
}

std::string inputs_text(const Caption& caption)
{
    // A ripple of exactly 0 selects the Butterworth wording.
    std::string text = caption.ripple_db == 0 ? std::string("Butterworth")
                                              : shortest_text(caption.ripple_db) + " dB ripple";
    text += ", " + std::to_string(caption.sections) +
            (caption.sections == 1 ? " section, " : " sections, ") +
            shortest_text(caption.f_lower) + " to " + shortest_text(caption.f_upper) + " MHz";
    // The millimetre fields are separate from the inch ones and are not converted here, so whoever
    // sets the flag must fill both. The flag has no effect without dimensions.
    if (caption.dimensions && caption.millimetres)
        text += ", B = " + shortest_text(caption.ground_spacing_mm) +
                " mm, T = " + shortest_text(caption.rod_diameter_mm) + " mm";
    else if (caption.dimensions)
        text += ", B = " + shortest_text(caption.ground_spacing) +
                " in, T = " + shortest_text(caption.rod_diameter) + " in";
    return text;
}

std::string qu_text(const Caption& caption)
{
    // Zero stands for no loss, not for an infinitely poor resonator, and is tested first, so the
    // estimated mark is then ignored.
    if (caption.qu.qu == 0) return "lossless";
    return "Qu = " + fixed_text(caption.qu.qu, 1) + (caption.qu.estimated ? " (estimated)" : "");
}

std::string ends_text(const Caption& caption)
{
    if (!caption.as_built) return "designed";
    // Combline ends may be tapped at different points and are both printed. Otherwise tap_input
    // speaks for both ends, which holds for design_caption since it gives them the same fraction.
    if (caption.topology == Topology::combline)
        return "as built, tapped at " + fixed_text(caption.tap_input, 4) + " and " +
               fixed_text(caption.tap_output, 4) + " of the length";
    return "as built, both ends tapped at " + fixed_text(caption.tap_input, 4) + " of the length";
}

std::string rods_text(const Caption& caption)
{
    if (caption.topology == Topology::interdigital) return {};
    return "combline rods of " + shortest_text(caption.theta_deg) + " degrees";
}

std::string built_taps_text(const Caption& caption)
{
    return caption.topology == Topology::combline ? "as built, prototype's taps"
                                                  : "as built, report's tap";
}

// Needs spurious_passband_mhz filled in first, as design_caption leaves it at 0 and no check is
// made here.
std::string spurious_text(const Caption& caption)
{
    return "the rods' next passband at " + fixed_text(caption.spurious_passband_mhz, 1) + " MHz";
}
