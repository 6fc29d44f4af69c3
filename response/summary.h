// The figures an engineer checks before cutting metal: the loss at the
// centre, the ripple and return loss over the passband, the 3 dB points,
// the group delay at the centre and the attenuation at chosen frequencies.
#pragma once

#include <vector>

#include "response/network.h"

struct Rejection {
    double f_mhz = 0;
    double attenuation_db = 0;
};

// Losses and attenuations are positive dB.
struct ResponseSummary {
    double qu = 0; // 0 when lossless
    bool qu_estimated = false;
    double loss_at_center_db = 0;
    double ripple_db = 0;          // of the lossless response over the passband
    double min_return_loss_db = 0; // over the passband
    double f_3db_lower_mhz = 0;
    double f_3db_upper_mhz = 0;
    double group_delay_center_ns = 0;
    std::vector<Rejection> rejection;
    // The rods' next resonance above the band, which the network's
    // narrow-band model does not show; its caller's to fill.
    double spurious_passband_mhz = 0;
};

// The spread of |S21| in dB over the passband of the network made lossless.
double lossless_ripple_db(const Network& network, double f_lower_mhz, double f_upper_mhz);

// The summary of a network (at least one resonator) over the passband
// [f_lower, f_upper]. The ripple is the spread of |S21| in dB of the same
// network made lossless; everything else is of the network as given. A 3 dB
// point is the outermost frequency on its side of the centre where |S21|
// crosses 3 dB below its largest value in the passband, found by bisection
// on the response to well within 1 Hz. Reject frequencies must lie above 0.
ResponseSummary response_summary(const Network& network, bool qu_estimated, double f_lower_mhz,
                                 double f_upper_mhz, const std::vector<double>& reject_mhz);

// The smallest return loss over the passband alone, as the summary finds it.
double passband_return_loss_db(const Network& network, double f_lower_mhz, double f_upper_mhz);
