// What a response file or plot says about the filter it shows: the design's
// inputs, the unloaded Q and how the ends are loaded.
#pragma once

#include <string>

#include "response/unloaded_q.h"
#include "rods/rod_physics.h"

struct Caption {
    float ripple_db = 0;
    int sections = 0;
    float f_lower = 0;
    float f_upper = 0;
    bool dimensions = false;
    float ground_spacing = 0;
    float rod_diameter = 0;
    // Dimensions typed in millimetres, shown as typed in place of the inches.
    bool millimetres = false;
    double ground_spacing_mm = 0;
    double rod_diameter_mm = 0;
    QuChoice qu;
    bool as_built = false; // the ends loaded through the taps below
    double tap_input = 0;  // fractions of the rods' length from the grounded end
    double tap_output = 0;
    Topology topology = Topology::interdigital;
    double theta_deg = 0;             // of combline rods
    double spurious_passband_mhz = 0; // the rods' next resonance above the band
};

// The caption of the design state's filter, on interdigital rods tapped at
// the report's tapping point when as built.
Caption design_caption(QuChoice qu, bool dimensions_given, bool as_built);

// "0.1 dB ripple, 5 sections, 140 to 150 MHz, B = 1 in, T = 0.25 in"
// ("Butterworth" for a ripple of 0; no dimensions when none were given;
// "B = 25 mm, T = 8 mm" in millimetres).
std::string inputs_text(const Caption& caption);

// "combline rods of 45 degrees"; empty for interdigital rods.
std::string rods_text(const Caption& caption);

// "Qu = 1507.3 (estimated)", "Qu = 2000" or "lossless".
std::string qu_text(const Caption& caption);

// "designed" or "as built, both ends tapped at .1130 of the length"
// (combline: "as built, tapped at 0.0995 and 0.0995 of the length").
std::string ends_text(const Caption& caption);

// Where the filter as built is tapped: "as built, report's tap" or, for
// combline rods, "as built, prototype's taps".
std::string built_taps_text(const Caption& caption);

// "the rods' next passband at 434.7 MHz".
std::string spurious_text(const Caption& caption);
