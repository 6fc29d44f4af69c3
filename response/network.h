// The response of the synchronously tuned coupled-resonator filter a
// design describes, in ordinary double precision: the normalized coupling
// matrix of its resonators, loaded at both ends, evaluated one frequency at
// a time. The time convention is e^(+j omega t).
#pragma once

#include <complex>
#include <vector>

// The filter as the matrix A = p U + [q] - j m sees it. The couplings are
// m(j, j+1) = 1 / sqrt(g(j) g(j+1)) of the element values; the ends are
// loaded through qe1 and qen, normalized (g(0) g(1) and g(N) g(N+1) for the
// designed filter); an infinite qen leaves the last resonator unloaded.
struct Network {
    std::vector<double> g;    // g(0) .. g(N + 1); N = g.size() - 2 resonators
    double f_center_mhz = 0;  // every resonator is tuned here
    double bandwidth_mhz = 0; // the ripple bandwidth; FBW = bandwidth / f_center
    double qu = 0;            // unloaded Q of every resonator; 0 is lossless
    double qe1 = 0;
    double qen = 0;
    // A filter off its design: empty for the designed one. Each pair's
    // coupling as a ratio of 1 / sqrt(g(j) g(j+1)), pair (j, j+1) at j - 1,
    // and each resonator's tuning as a normalized diagonal term m(i, i),
    // resonator i at i - 1: it resonates where (f/f0 - f0/f) / FBW = m(i, i).
    std::vector<double> coupling_ratio;
    std::vector<double> detuning;
};

struct ResponsePoint {
    double f_mhz = 0;
    std::complex<double> s11;
    std::complex<double> s21; // equals S12
    std::complex<double> s22;
    double group_delay_ns = 0; // of S21, -d(phase)/d(omega)
};

int resonators(const Network& network);

// The designed filter of the design state: its element values and bandwidth
// as stored, the centre sqrt(f_lower f_upper) of the stored band edges in
// double (f_center rounded to single tunes the resonators up to 10 Hz off
// the band's centre), qe1 = g(0) g(1), qen = g(N) g(N+1).
Network designed_network(double qu);

// Needs at least one resonator and f_mhz above 0. The three corner elements
// of A^-1 come from the leading and trailing principal minors by their
// three-term recurrences, O(N); the group delay from the derivative of the
// leading minors, carried along the same recurrence.
ResponsePoint response_at(const Network& network, double f_mhz);

// S21 alone and S11 alone, the same values response_at gives, for the
// searches that need one of them a point.
std::complex<double> transmission_at(const Network& network, double f_mhz);
std::complex<double> reflection_at(const Network& network, double f_mhz);

// A network as a search that evaluates it at many frequencies reads it:
// each pair's squared coupling and each resonator's detuning formed once.
struct PreparedNetwork {
    double f_center_mhz = 0;
    double fbw = 0;
    double loss = 0; // 1 / (FBW Qu), 0 lossless
    double load_first = 0;
    double load_last = 0;
    std::vector<double> coupling_squared; // pair (j, j+1) at j - 1
    std::vector<double> detuning;         // resonator i at i - 1
    double through_log = 0;               // ln(4 product of m^2 / (qe1 qen))
};
PreparedNetwork prepared_network(const Network& network);

// |S21|^2 and |S11|^2 as natural logarithms, and their slopes in frequency
// (per MHz), from the trailing minors and their derivatives in one pass:
// what the band's searches need of a point. Without `reflection`, |S21|
// alone (the |S11| members 0).
struct LogMagnitudes {
    double s21 = 0;
    double s11 = 0;
    double s21_slope = 0;
    double s11_slope = 0;
};
LogMagnitudes log_magnitudes_at(const PreparedNetwork& network, double f_mhz,
                                bool reflection = true);

// ln |S21|^2 alone, by the same recurrence without the slopes.
double log_transmission_at(const PreparedNetwork& network, double f_mhz);

// m(j, j+1) of the network, its ratio included; 1 <= j < N.
double coupling(const Network& network, int j);

// The group delay of S11, -d(phase)/d(omega), in ns, by the same recurrences.
double s11_group_delay_ns(const Network& network, double f_mhz);

// The frequency in MHz at a normalized lowpass frequency omega, the inverse
// of omega = (f/f0 - f0/f) / FBW with FBW = bandwidth / f0, formed without
// cancellation on either side of the centre.
double frequency_at_omega(double f_center_mhz, double bandwidth_mhz, double omega);

// 20 log10 of a magnitude; a magnitude below the smallest normal double
// counts as that, so that the result is always finite.
double decibels(double magnitude);
