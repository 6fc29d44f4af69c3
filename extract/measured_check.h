// The filter as built, read back: a measured or full-wave response fitted
// by the chain of the design's resonators, what to change on the filter
// to bring the chain to the design, and the response once it is changed.
#pragma once

#include <optional>
#include <vector>

#include "extract/coupling_fit.h"
#include "extract/dimension_changes.h"
#include "extract/measured.h"
#include "response/network.h"
#include "response/summary.h"

struct MeasuredCheck {
    CouplingFit fit;
    // The fitted values beside the design's and the changes they ask for,
    // which are advice only where the chain fits; there, the summary of
    // the fitted chain once they are made, over the design's passband.
    DimensionChanges changes;
    std::optional<ResponseSummary> after;
};

// The fit of the design's chain to the response, then the changes. The
// summary's next passband is left to the caller, as the response's is.
MeasuredCheck check_measured(const MeasuredResponse& measured, const ChangeInputs& inputs,
                             double f_lower_mhz, double f_upper_mhz);

// A full-wave run's response as the fit takes it: S11 and S21, S12 and S22
// left zero, since the run's S22 is S11's mirror only by its symmetry.
MeasuredResponse full_wave_response(const std::vector<ResponsePoint>& points);

// The response's points between f_first and f_last, as the plot draws
// them: S11, S21 and S22 as measured, and the group delay of S21 from the
// slope of its phase between neighbouring points, less the delay of both
// ports' cables that the fit took out.
std::vector<ResponsePoint> measured_response_points(const MeasuredResponse& measured,
                                                    const CouplingFit& fit, double f_first_mhz,
                                                    double f_last_mhz);
