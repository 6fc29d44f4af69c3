// The port signals openEMS writes and what they become on the sweep: the
// spectrum of each by a direct discrete Fourier transform, and from the
// two ports' voltages and currents the two-port's S11 and S21.
//
// The transform is direct, a sum over the samples at each wanted
// frequency, rather than a fast one: the sweep is a few hundred arbitrary
// frequencies in a narrow band, not the evenly spaced bins of an FFT, and
// each sample is taken at its own time (openEMS samples currents half a
// step after voltages), which a direct sum uses as it is. A few hundred
// frequencies times some ten thousand samples is milliseconds of work,
// and the program needs no library for it.
#pragma once

#include <complex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Signal {
    std::vector<double> t_s; // ascending, evenly spaced
    std::vector<double> value;
};

// A probe file: comment lines starting with %, then lines of time and
// value. None when the file cannot be read or holds fewer than two samples.
std::optional<Signal> read_probe_file(const std::string& path);

// The same of a file openEMS is still writing: its last line only once it
// is whole.
std::optional<Signal> read_probe_file_so_far(const std::string& path);

// The spectrum at f_hz: the sum of value(t) e^(-j 2 pi f t) dt over the
// samples, dt the sampling interval.
std::complex<double> spectrum_at(const Signal& s, double f_hz);

struct PortSignals {
    Signal voltage, current; // of the rod over the plane, into the rod
};

struct TwoPortPoint {
    double f_mhz = 0;
    std::complex<double> s11, s21;
};

// S11 and S21 of the model fed at port 1, both ports of reference
// impedance z0: at each f, the waves a = (V + z0 I) / 2 and b = (V - z0 I)
// / 2 of the spectra at f * scale (the model's frequency of the point).
std::vector<TwoPortPoint> two_port_response(const PortSignals& in, const PortSignals& out,
                                            double z0, std::span<const double> f_mhz, double scale);
