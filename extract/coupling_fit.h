// The coupled-resonator chain that a measured two-port response is: each
// resonator's frequency, each adjacent pair's coupling, the external Q of
// both ends, one unloaded Q for all resonators, and the phase loading of
// both ports (a delay and a phase each: the cables and connectors), fitted
// to the points of a window around the passband.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "extract/measured.h"
#include "response/network.h"
#include "rods/rod_physics.h"

struct FitRequest {
    // The design the measurement is compared with: its element values,
    // centre, ripple bandwidth and ends. N = resonators(design).
    Network design;
    // The rods the filter is made of, which decide how the chain's
    // resonators and couplings vary over the window: interdigital rods (and
    // a request that names none) are the lumped chain of the response's
    // network; combline rods are each a shorted line loaded by its
    // capacitance and coupled by their lines' mutual admittance
    // (combline_dispersion), whose resonators and couplings change with
    // frequency several times as fast. The fitted values are those at the
    // centre frequency either way: each resonator's own resonance, k and
    // the external Qs at f_center.
    RodLine line = interdigital_line();
    // Each end's feed as built, port 1's first, where the request names
    // them: the tap's height above the rod's grounded end and the rod's
    // length, and the lead from the connector to the tap (lead_ohms 0:
    // none). The external coupling then varies over the window as the
    // source's conductance through the lead (lead_source_admittance) does,
    // and where the rods are lines as the tap's share of the rod's voltage
    // at its open end (tap_voltage_ratio) does; the lead's susceptance detunes
    // the end resonator as it varies from its value at the centre. The
    // fitted Qe and the end resonators are those at f_center, the lead's
    // own phase beside the ports' delays and phases. None: a coupling that
    // holds over the window.
    struct Feed {
        double tap_height_in = 0;
        double rod_length_in = 0;
        double lead_ohms = 0;
        double lead_length_in = 0;
        // The end rod's impedance as a line among its neighbours (the
        // inverse of the rods' characteristic admittance matrix at its
        // place, a little above its impedance alone), for combline rods:
        // with it the tap's own loading of the rod is modelled
        // (tap_shorted_impedance) beside its voltage's share; 0: the share
        // alone, a tap that barely loads its rod. The command line leaves
        // it 0: the full-wave combline example fits its file closer with
        // the share alone (0.17 dB rms, 0.27 with the end rod's impedance
        // as the housing gives it): its lead meets the rod as no point
        // source does.
        double rod_ohms = 0;
    };
    std::optional<std::array<Feed, 2>> feeds = std::nullopt;
    // Interdigital rods as lines too, as the filter as built has them:
    // each shorted at one end and open at the other, neighbours coupled
    // across their far ends (interdigital_coupling_ratio); false: the
    // lumped chain of the circuit model. Combline rods are lines either way.
    bool interdigital_as_lines = false;
};

// The lumped chain (the circuit model's), the rods as lines with ends that
// hold (combline rods' own model), or the rods as lines fed through their
// taps and leads as built (a request with feeds).
enum class FitModel { lumped, lines, as_built };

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
    // What the chain was modelled as (the request's line and feeds).
    FitModel model = FitModel::lumped;

    // The fitted filter as the response's network of the design's element
    // values: coupling ratios, detunings, qe1 and qen, qu; its response_at
    // is the fitted model without the ports' phase loading.
    Network fitted;
};

CouplingFit fit_coupled_resonators(const MeasuredResponse& measured, const FitRequest& request);
