// A two-port response as a file or a full-wave run gives it: frequencies in
// MHz, ascending, and the four S-parameters referred to 50 ohms.
#pragma once

#include <complex>
#include <vector>

struct MeasuredPoint {
    double f_mhz = 0;
    std::complex<double> s11, s21, s12, s22;
};

struct MeasuredResponse {
    std::vector<MeasuredPoint> points; // strictly ascending in f_mhz
    // True where the file holds S11 and S21 alone (S12 and S22 written as
    // zero, as one-path analysers do): the fit then uses S11 and S21.
    bool s11_s21_only = false;
};
