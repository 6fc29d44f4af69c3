// The coupled-resonator chain that a measured two-port response is: each
// resonator's frequency, each adjacent pair's coupling, the external Q of
// both ends, one unloaded Q for all resonators, and the phase loading of
// both ports (a delay and a phase each: the cables and connectors), fitted
// to the points of a window around the passband.
#pragma once

#include <string>
#include <vector>

#include "extract/measured.h"
#include "response/network.h"

struct FitRequest {
    // The design the measurement is compared with: its element values,
    // centre, ripple bandwidth and ends. N = resonators(design).
    Network design;
};

struct CouplingFit {
    // False where no chain of N resonators describes the points (no
    // passband in the file, a wrong number of sections, cross couplings):
    // reason then says so in words and the values below are the best found.
    bool fits = false;
    std::string reason;

    double window_lower_mhz = 0, window_upper_mhz = 0; // the points used
    int points_used = 0;
    bool s22_used = false;

    std::vector<double> resonator_mhz; // N: where each resonator alone resonates
    std::vector<double> k;             // N - 1: pair (i, i+1) at i - 1, as k = FBW m
    double qe_input = 0, qe_output = 0;
    double qu = 0; // one for all resonators
    double port_delay_ns[2] = {0, 0};
    double port_phase_deg[2] = {0, 0};
    // Each port's phase is known to a half turn (a reflection sees it
    // twice); the half turn left over is S21's sign: -1 where the fitted
    // chain's S21 is turned over, as couplings of opposite signs or an
    // analyser's convention turn it.
    int s21_sign = 1;

    // |S11| and |S21| of the file against the fitted model over the window,
    // in dB: the largest difference and the rms of all differences.
    double max_db = 0, rms_db = 0;

    // The fitted filter as the response's network of the design's element
    // values: coupling ratios, detunings, qe1 and qen, qu; its response_at
    // is the fitted model without the ports' phase loading.
    Network fitted;
};

CouplingFit fit_coupled_resonators(const MeasuredResponse& measured, const FitRequest& request);
