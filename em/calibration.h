// The slow wave of staircased rods. On a rectangular mesh the electric and
// magnetic fields of a round rod see slightly different staircases, so a
// rod carries its wave a little slower than light (some 3 % with 8 cells
// across it, 2 % with 12). A rod grounded at both walls is a TEM line
// resonator whose lowest resonance, without the mesh, is c / 2L; the same
// mesh's run of it measures the factor, and every frequency of the
// housing's run is divided by it.
#pragma once

#include <optional>

#include "em/signals.h"

// The lowest resonance of a line of length_in shorted at both ends, MHz:
// its length is half a wavelength in air.
double line_resonance_mhz(double length_in);

// The frequency of the strongest ringing of s between f_low and f_high,
// from start_s on: the peak of the spectrum of the signal under a Hann
// window, found on a grid and refined by golden-section search. None when
// fewer than 16 samples lie after start_s.
std::optional<double> ringing_frequency_mhz(const Signal& s, double start_s, double f_low_mhz,
                                            double f_high_mhz);

// The length of openEMS's Gaussian pulse of 20 dB half-width fc, seconds.
double pulse_length_s(double fc_mhz);
