// The tolerance trials of a design from the command line: what they start
// from, taken from the completed design state, and what they need of it.
#pragma once

#include <optional>
#include <string>

#include "cli/housing_run.h"
#include "cli/options.h"
#include "cli/response_run.h"
#include "response/network.h"
#include "response/tap_q.h"
#include "tolerance/trials.h"

// The rods as the design lays them out (the planes and the rods'
// diameter from the design state), tapped at the prototype's taps (both
// present), the designed network and its passband.
TolerancePlan tolerance_plan(const RodLine& line, double rod_length_in,
                             const std::vector<double>& centre_spacing_in,
                             const PrototypeTaps& taps, const Network& designed);

// Why the trials cannot start from these taps, or empty: they need both.
std::string taps_refusal(const std::optional<PrototypeTaps>& taps);

// Why the filter cannot be built within the options' tolerances, or
// empty; the refusal quotes them as typed.
std::string buildability_refusal(const DesignOptions& options, const TolerancePlan& plan);

TrialSettings trial_settings(const DesignOptions& options);

// The plan as the housing builds the filter: tapped at the housing's taps
// (the impedance of the end rods with their walls), giving its external
// Q's, the rods cut to its corrected length where it has one, their open
// ends its gap from the wall, the end rods its end wall's distance from
// theirs. Why the housing's taps cannot start the trials, or empty: they
// need both.
std::string housing_plan(const HousingRecord& housing, const PrototypeTaps& taps,
                         TolerancePlan& plan);

// With --tolerance, after the response and the housing: the trials of the
// filter built within the tolerances as the housing builds it (the
// prototype's taps without one). What the design cannot give is told as a
// usage error: its text, or empty.
std::string run_tolerance_trials(const DesignOptions& options, const RodsOfDesign& rods,
                                 const HousingRecord& housing, ResponseRecord& record);

// "spacing 1,2", "diameter 3", "length 3", "tap input", "tap output".
std::string dimension_name(const Dimension& dimension);
