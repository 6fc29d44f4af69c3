// The full-wave tuning loop: the housing run by a fine model (openEMS, or
// any function from a geometry to a two-port response), its resonators,
// couplings and external Qs extracted by the coupled-resonator fit, and
// every rod's length, every spacing and both tap heights corrected by the
// extracted differences, until the extracted filter is the design's.
//
// The correction is aggressive space mapping. The coarse model is the
// rods' physics of rods/: a spacing's coupling, a rod's resonance with its
// length, a tap's external Q with its height. Its inverse maps a run's
// extracted filter to the coarse dimensions that would give it (the
// spacing that gives the extracted k, the length that resonates at the
// extracted frequency, the tap height that gives the extracted Qe); the
// difference from the coarse dimensions of the loop's targets (the
// design's own values; for combline rods, tune_targets below) is the
// run's error in dimensions, f(x). The step h solves B h = -f(x), with B
// the identity at first (the first correction is the rods' physics alone,
// each dimension moved by what the coarse model says its value is off)
// and, after every later run, Broyden's rank-one update
//     B += (f(x + h) - f(x) - B h) h^T / (h^T h),
// which learns how the fine model's dimensions act on each other (a tap
// that also detunes its rod, a spacing that also moves its neighbours'
// resonances). Plain data and plain functions in double precision; the
// fine model and the extraction are parameters, so that the loop runs on
// a synthetic model as well as on openEMS.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "em/geometry.h"
#include "extract/coupling_fit.h"
#include "extract/measured.h"
#include "response/network.h"
#include "rods/rod_physics.h"

// The design the runs are corrected towards and the coarse model's
// values: the rods' line, B and T, the end rods' impedance (the taps'),
// the designed network (its resonators' frequency, couplings and ends),
// and the analytic housing that is run first.
struct TuneDesign {
    RodLine line;
    double ground_spacing_in = 0; // B
    double rod_diameter_in = 0;   // T
    double end_rod_impedance_ohms = 0;
    // Combline: an inner rod's impedance. A combline rod's length is its
    // disc gap too: the box's inside width along the rods (start.length_in)
    // stays, so a longer rod faces the far wall across a narrower gap and
    // is loaded by more of its end's capacitance (the disc's, or the bare
    // end's for a rod without one, housing/'s field solution).
    double rod_impedance_ohms = 0;
    Network design;
    EmGeometry start; // its ports on the first and the last rod, the input first
    // The end rods as the rods' line model sees them tapped through their
    // leads (at the start's lengths and tap heights): their resonance and
    // external Q then depend on the length and the tap together, and the
    // coarse model inverts both at once. None: a point tap, each alone.
    std::optional<TappedRod> input_rod, output_rod;
};

// The design's own values as the fit reports a filter's: every resonator at
// the centre, k = FBW m, external Qs unnormalized.
struct TuneTargets {
    std::vector<double> resonator_mhz;
    std::vector<double> k;
    double qe_input = 0, qe_output = 0;
    double bandwidth_mhz = 0;
};
TuneTargets tune_targets(const Network& design);
// The fit's request for a run of the geometry: the design's chain, and
// where the design's end rods are fed through leads, the filter as built
// (FitRequest::feeds: the rods as lines, the run's taps and the leads),
// whose extracted end resonators and external Qs are those at the centre
// with the leads, as the coarse model's tapped rods have them.
FitRequest run_request(const TuneDesign& design, const EmGeometry& g);

// The values the loop tunes a design's runs to: the chain of the runs' own
// model (run_request's, at the start's taps) whose response is nearest the
// circuit model's over its passband, so that the loop compares like with
// like. Rods as lines pass the band askew at the design's values at the
// centre (combline couplings fall with frequency, the example's centred
// 0.6 % low with a return loss of 10.4 dB for 16.4 dB; the leads load the
// ends less as the frequency rises); the fit of their model to the circuit
// model's own response gives the values at the centre that make up for
// it. The design's own where that fit finds no chain.
TuneTargets tune_targets(const TuneDesign& design);

// The tuned dimensions of a geometry, in inches: each rod's length, each
// adjacent pair's centre spacing, both taps' heights.
struct TuneDimensions {
    std::vector<double> rod_length_in; // N
    std::vector<double> spacing_in;    // N - 1: pair (i, i + 1) at i - 1
    double tap_input_in = 0, tap_output_in = 0;
};
TuneDimensions dimensions_of(const EmGeometry& g);
// The geometry with the dimensions: the first rod's place and both end
// walls' distances from the end rods kept, the box's length along the rods
// kept.
EmGeometry with_dimensions(const EmGeometry& g, const TuneDimensions& d);

// How far a run's extracted filter is from the design: each resonator's
// offset in ripple bandwidths, each coupling's and each external Q's
// relative error.
struct TuneDifferences {
    std::vector<double> resonator_offset_bw;
    std::vector<double> coupling_error;
    double external_q_error[2] = {0, 0}; // input, output
    // The largest of each, by magnitude, with its sign.
    double largest_offset_bw = 0, largest_coupling_error = 0, largest_external_q_error = 0;
};
TuneDifferences tune_differences(const CouplingFit& fit, const TuneTargets& targets);

// What the loop asks of a run: every resonator within 1 % of the bandwidth
// of its frequency, every coupling within 1 %, both external Qs within 2 %.
inline constexpr double resonator_tolerance_bw = 0.01;
inline constexpr double coupling_tolerance = 0.01;
inline constexpr double external_q_tolerance = 0.02;
bool within_tolerances(const TuneDifferences& d);
// The largest of the three differences over its tolerance: 1 or less is
// within them; the loop's best run is the one of the least.
double tune_merit(const TuneDifferences& d);

// The coarse model's dimensions of a filter: the spacing whose coupling is
// each k, the length (from the start's) whose rod resonates at each
// frequency, the tap heights whose external Qs are the Qs. A combline
// rod's length is the one at which the shorted rod, loaded by its end's
// capacitance across the gap that length leaves, resonates there (its end
// rods' through their leads with their taps, the line model loaded so). None where the
// coarse model has no such dimension (a Qe the tap cannot give, a
// coupling no spacing gives).
std::optional<std::vector<double>> coarse_dimensions(const TuneDesign& design,
                                                     const std::vector<double>& resonator_mhz,
                                                     const std::vector<double>& k, double qe_input,
                                                     double qe_output);

// A run whose fit misses the fit's own bounds (a few tenths of a dB rms
// over its window) still steers the loop where the chain's values are
// near enough to correct from: a full-wave housing's skirts hold what no
// chain holds (the leads, the walls' modes), and the passband's values
// are what is tuned. Beyond this rms difference the run is not used.
inline constexpr double usable_fit_rms_db = 1.0;
bool usable_fit(const CouplingFit& fit);

enum class TuneStep { none, rods_physics, broyden };

struct TuneRun {
    int run = 0; // from 1
    EmGeometry geometry;
    CouplingFit fit;
    TuneDifferences differences;
    TuneStep next = TuneStep::none; // the correction made after this run
    int step_from = 0;              // the run whose dimensions it corrects: the best so far
};

enum class TuneStop {
    converged,    // the last run is within the tolerances
    runs_used,    // the runs allowed are used, the last one outside
    fine_stopped, // the fine model gave no response (a failure or a signal)
    no_fit,       // the fit does not describe a run's response
    no_step,      // no correction: the coarse model has no dimension for it, or
                  // every shortened step leaves the geometry unbuildable
};

struct TuneResult {
    bool converged = false;
    TuneStop stop = TuneStop::runs_used;
    std::string reason;        // for no_fit and no_step, in words
    std::vector<TuneRun> runs; // the completed runs, in order
    // The index in runs of the best run (the least tune_merit), the last
    // one where the loop converged; -1 where no run was fitted.
    int best = -1;
};

// The fine model: the response of a geometry, or none when it gave none
// (the loop then ends with the runs so far). run counts from 1.
using FineModel = std::function<std::optional<MeasuredResponse>(const EmGeometry&, int run)>;
using Extraction = std::function<CouplingFit(const MeasuredResponse&, const FitRequest&)>;

// Runs the fine model at most most_runs times (at least 1) from
// design.start; progress is called with the runs so far after each
// completed run, before the next one starts. Each step starts from the best run so far, so that a
// run that came out worse (the fine model's own noise, a step too long)
// updates B but is not built on.
TuneResult tune_geometry(const TuneDesign& design, int most_runs, const FineModel& fine,
                         const Extraction& extract = fit_coupled_resonators,
                         const std::function<void(const TuneResult&)>& progress = {});
