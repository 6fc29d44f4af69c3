// What to change on the filter as built to bring the fitted chain back to
// the design: each rod's length (and, for combline rods, the loading
// capacitance and the disc gap it means), each pair's centre-line
// spacing and each end's tap height. Every change is the inverse of the
// rods' own physics, read as the tolerance trials read a dimension: a
// resonator's frequency through the resonance of a rod of another length,
// a pair's coupling as a ratio on the designed one through the spacing
// formula, an end's external Q as a ratio through the tap formula. Lengths
// in inches; each change is what to add to the filter (negative: shorten,
// bring closer, lower).
#pragma once

#include <optional>
#include <vector>

#include "extract/coupling_fit.h"
#include "tolerance/built_filter.h"

struct ChangeInputs {
    // The dimensions as drawn and the designed network (its ends loaded
    // with the designed external Q, g(0) g(1) and g(N) g(N+1)).
    TolerancePlan plan;
    // Combline rods, rod i at i - 1: the impedance of each (the end rods'
    // with their wall), the capacitance of its end with its disc at the gap
    // drawn (none where no gap resonates it), and the disc's diameter.
    std::vector<double> rod_impedance_ohms;
    std::vector<std::optional<double>> loading_pf;
    std::optional<double> disc_diameter_in;
    // Both ends' taps and leads as built, which the fit models as the
    // external couplings vary over its window; none: couplings that hold.
    std::optional<std::array<FitRequest::Feed, 2>> feeds;
};

struct ResonatorChange {
    int rod = 0;
    double f_mhz = 0, design_f_mhz = 0, offset_mhz = 0;
    // None where no length of the rod resonates at the design's frequency
    // as the fitted one does at its own.
    std::optional<double> length_change_in;
    // Combline: the capacitance to add at the open end, and the disc gap
    // that gives the rod's end the capacitance it has now with it; none
    // where no gap the disc's field solve holds does.
    std::optional<double> capacitance_change_pf;
    std::optional<double> disc_gap_in;
};

struct CouplingChange {
    int pair = 0; // rods pair and pair + 1
    double k = 0, design_k = 0, ratio = 0;
    // None where no spacing of the rods gives the design's coupling from
    // the fitted one (the rods would touch).
    std::optional<double> spacing_change_in;
};

struct DimensionChanges {
    std::vector<ResonatorChange> resonators;
    std::vector<CouplingChange> couplings;
    double qe_input = 0, qe_output = 0;
    double design_qe_input = 0, design_qe_output = 0;
    // None where the tap would have to lie beyond the open end.
    std::optional<double> tap_change_input_in, tap_change_output_in;
    // The fitted chain (its unloaded Q) with the designed value wherever a
    // change corrects it: what the filter becomes once the changes are
    // made, as a network of the design's element values.
    Network after;
};

// Needs a fit of the plan's number of resonators.
DimensionChanges dimension_changes(const ChangeInputs& inputs, const CouplingFit& fit);
