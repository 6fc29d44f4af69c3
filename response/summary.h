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

// The four figures of a filter's passband that the tolerance trials take:
// the lossless ripple, the smallest return loss and the outermost 3 dB
// points, as the summary defines them.
struct BandFigures {
    double ripple_db = 0;
    double min_return_loss_db = 0;
    double f_3db_lower_mhz = 0;
    double f_3db_upper_mhz = 0;
    // Which searches took the sampled way: where the guided one could not
    // vouch for its answer, or the network was the designed one.
    bool ripple_sampled = false;
    bool band_sampled = false; // the return loss and the largest |S21|
    bool lower_3db_sampled = false;
    bool upper_3db_sampled = false;
};

// The figures as the summary finds them, by sampling the band.
BandFigures sampled_band_figures(const Network& network, double f_lower_mhz, double f_upper_mhz);

// What the designed filter tells the searches of the filters built near
// it: places across its band where the response of a filter near it is
// steep, midway between the critical points of its lossless |S21| (2N - 1
// of them for a Chebyshev design: N reflection zeros and the N - 1 ripple
// troughs between); which interval between them holds a maximum or a
// minimum of its lossless |S21|; its 3 dB points, and its own figures.
struct BandGuide {
    Network designed;
    double f_lower_mhz = 0;
    double f_upper_mhz = 0;
    bool guides = false;            // where the design has 2N - 1 critical points in its band
    std::vector<double> places_mhz; // ascending, from f_lower to f_upper
    // The sign change of the slope of the design's lossless |S21| across
    // each interval between places: +1 a maximum, -1 a minimum.
    std::vector<signed char> lossless_s21;
    // The same of the design's |S11| and |S21| with its losses.
    std::vector<signed char> s11;
    std::vector<signed char> s21;
    double sampled_step_mhz = 0; // the sampled search's
    // The intervals whose lossy extremes must be the design's are those at
    // least this wide: 30 of the sampled search's steps, or every one where
    // the design has as few as 12 resonators (its intervals few and wide).
    double wide_mhz = 0;
    double f_3db_lower_mhz = 0;
    double f_3db_upper_mhz = 0;
    BandFigures designed_figures;
};

BandGuide band_guide(const Network& designed, double f_lower_mhz, double f_upper_mhz);

// The figures of a network near the guide's design (the same number of
// resonators, its centre, bandwidth and Qu), as sampled_band_figures gives
// them to well within 1e-4 dB and 1e-6 MHz, in a few tens of points of the
// response: every search starts where the design says and refines by
// secant steps on the slope of the response. Where a search cannot vouch
// for its answer it takes the sampled way: the ripple unless the slopes at
// the guide's places and at the band's edges change sign 2N - 1 times,
// which are then all the critical points |S21| has (its squared magnitude
// is the inverse of a polynomial of degree 2N in the lowpass frequency); a
// 3 dB point unless it lies beyond every resonance of the coupling matrix,
// where |S21| falls monotonically, so that no other crossing lies outside.
BandFigures guided_band_figures(const Network& network, const BandGuide& guide);
