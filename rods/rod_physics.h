// The physics of the round rods between two ground planes, for both
// topologies: how a centre-line spacing couples two rods, how a tap loads
// an end rod, what loads a combline rod to resonance and where the next
// resonance of the rods lies. Plain double-precision functions of plain
// values: they read no design state and print nothing, so the command
// line, the housing and the tolerance trials call the same formula.
//
// The coupling model is the thin-rod (line-charge) one the spacing report
// uses: two rods C apart between planes B apart, of diameter T, have the
// ratio of potential coefficients
//     P12 / P11 = ln coth(pi C / 2B) / ln coth(pi T / 4B),
// close to kv = (Z0e - Z0o) / (Z0e + Z0o). The first-order coupling of
// two rods of electrical length theta0 at the centre frequency is
//     interdigital (grounded at opposite ends, theta0 = 90 degrees):
//         k = (4 / pi) kv
//     combline (grounded at the same end, loaded to resonance):
//         k = kv 2 sin(2 theta0) / (2 theta0 + sin(2 theta0)).
#pragma once

#include <complex>
#include <optional>

enum class Topology { interdigital, combline };

struct RodLine {
    Topology topology = Topology::interdigital;
    double theta0 = 0; // electrical length at the centre frequency, radians
};

RodLine interdigital_line(); // theta0 = 90 degrees
RodLine combline_line(double theta0_degrees);

// The speed of light in inches times MHz: 11802.852 / f is a wavelength
// in air in inches at f MHz.
inline constexpr double light_inch_mhz = 11802.852;

// P12 / P11 that a pair must have for the coupling k_bw (the normalized
// coupling times the fractional bandwidth), and back.
double potential_ratio_for_coupling(const RodLine& line, double k_bw);
double coupling_for_potential_ratio(const RodLine& line, double potential_ratio);

// P12 / P11 of two rods of diameter T at the centre-line spacing C, both
// as fractions of B.
double potential_ratio(double c_over_b, double t_over_b);

// The centre-line spacing C/B at which P12 / P11 is the given ratio:
// (2 / pi) arcoth(coth(pi T / 4B) ^ ratio). Its exact inverse is
// potential_ratio.
double centre_spacing_over_b(double potential_ratio, double t_over_b);

// The impedance of one rod between the planes, 138 log10(4B / (pi T)) ohms.
double rod_impedance_ohms(double b_over_t);

// The external Q of an end rod of impedance z0 tapped at the fraction t of
// its length from the grounded end, with a 50 ohm source or load:
//     Qe = (50 / (2 Z0)) (theta0 + sin theta0 cos theta0) / sin^2(t theta0);
// at theta0 = 90 degrees, (pi / 4) (50 / Z0) / sin^2(t pi / 2). It is the
// resonator's susceptance slope at the open end over the load's
// conductance carried there, to first order in that conductance against
// the admittance of the rod's section below the tap: with 50 ohms a line
// model of the tapped rod gives some 5 to 10 % more for taps near 0.1 to
// 0.2. Infinite at t = 0. With load_ohms the source or load is that
// resistance instead of 50 ohms (Qe grows with it). With tap_siemens a
// susceptance is connected at the tap beside it (a lead's, as
// lead_source_admittance gives it): the section below the tap and it
// together are a shorted section of the electrical length u with
// cot u = cot(t theta0) - Z0 b, which takes the place of t theta0 in
// sin^2: the voltage at the tap is that much lower (higher for a
// capacitive b), and Qe with it. The rod is then longer by
// tap_lengthening_in to resonate where it did.
double tap_external_q(const RodLine& line, double z0, double tap_fraction, double load_ohms = 50,
                      double tap_siemens = 0);

// The tap for a wanted Qe, from 0 to 1: none where the tap would have to
// lie beyond the open end (sin^2(t theta0) > sin^2 theta0) or the root is
// not real (Z0 or Qe not positive). For interdigital rods it is
// (2 / pi) asin(sqrt((pi / 4) (50 / Z0) / Qe)) to the last bit.
std::optional<double> tap_for_external_q(const RodLine& line, double z0, double external_q,
                                         double load_ohms = 50, double tap_siemens = 0);

// The admittance, in siemens, that a source of source_ohms presents at the
// far end of a lead: a lossless line of lead_ohms, lead_length_in long, at
// f_mhz. Its conductance is what loads the tap (a lead of 50 ohms or none
// leaves 1 / 50 S); its susceptance, negative for a lead of more than the
// source's impedance, detunes the rod.
std::complex<double> lead_source_admittance(double source_ohms, double lead_ohms,
                                            double lead_length_in, double f_mhz);

// The voltage at a tap tap_height_in above a rod's grounded end over the
// voltage at its open end, rod_length_in up, at f_mhz: sin(beta h) /
// sin(beta l) of a line shorted at the wall. A tap's share of the rod's
// resonance, and the external coupling with its square, rise with
// frequency as this does.
double tap_voltage_ratio(double tap_height_in, double rod_length_in, double f_mhz);

// The impedance at a tap tap_height_in above a rod's grounded end with the
// rod's open end, rod_length_in up, shorted, at f_mhz: the rod's two
// sections of a line of z0 ohms in parallel, j z0 / (cot(beta h) +
// cot(beta (l - h))). A source of impedance Zs at the tap loads the open
// end as n^2 / (Zs + this), n the tap's voltage ratio: beyond the ratio,
// the tap's own loading of the rod.
std::complex<double> tap_shorted_impedance(double z0, double tap_height_in, double rod_length_in,
                                           double f_mhz);

// The impedance at the near end of a lead, a lossless line of lead_ohms,
// lead_length_in long, that ends in load_ohms, at f_mhz.
std::complex<double> lead_input_impedance(std::complex<double> load_ohms, double lead_ohms,
                                          double lead_length_in, double f_mhz);

// How much longer a rod grounded at one end must be to resonate where it
// did once a susceptance of tap_siemens is connected from the tap at
// tap_height_in to ground, for a rod of z0 ohms a quarter wave long at
// f_mhz without it. Exact for the line model whatever loads the open end:
// the section above the tap must cancel the susceptance of the shorted
// section below and the tap's together, so with beta h the electrical
// height of the tap,
//     delta l = (atan(cot(beta h) - Z0 b) - (pi / 2 - beta h)) / beta;
// positive for an inductive (negative) b, which raises the resonance.
double tap_lengthening_in(double z0, double f_mhz, double tap_height_in, double tap_siemens);

// A rod grounded at one end, tapped and loaded by its source, as a line:
// the shorted section below the tap, the section above it ended by the
// open end's capacitance, and at the tap the source, through a lead of its
// own impedance or at the tap itself.
struct TappedRod {
    double z0 = 0;
    double length_in = 0;
    double tap_height_in = 0;
    double open_end_pf = 0;
    double source_ohms = 50;
    double lead_ohms = 0; // 0: no lead
    double lead_length_in = 0;
};

// The natural frequency of the loaded rod, MHz, complex (e^(+j omega t):
// a decaying ring has a positive imaginary part): the root of the
// admittance at the tap near f_guess_mhz, by Newton's method. A resonator
// of a coupled-resonator filter, G + j b (f / fr - fr / f) with a constant
// external Q, rings at fr (j / 2Qe + sqrt(1 - 1 / 4Qe^2)): so |f| is the
// frequency the filter's model sees the rod tuned to, and |f| / (2 Im f)
// its external Q, to every order in the loading. None when no root lies
// within half of f_guess.
std::optional<std::complex<double>> tapped_rod_resonance_mhz(const TappedRod& rod,
                                                             double f_guess_mhz);

// The rod's length: theta0 / 2 pi of the wavelength in air at f_center MHz.
double rod_length_in(const RodLine& line, double f_center_mhz);

// The capacitance at the open end that resonates a combline rod at
// f_center: cot(theta0) / (omega0 Z0), in pF; 0 for interdigital. The
// first-order value: the open end's own capacitance and the tuning finish
// it.
double loading_capacitance_pf(const RodLine& line, double z0, double f_center_mhz);

// A combline rod as a resonator of the filter's chain away from the centre
// frequency, at f = x f_center. The rod is a line of admittance Y0 shorted
// at its grounded end and loaded at its open end by the capacitance that
// resonates it at the centre, omega0 C = Y0 cot theta0; its susceptance
// there is omega C - Y0 cot(x theta0), and its slope parameter at the
// centre b = (omega0 / 2) dB/domega = (Y0 / 2)(cot theta0 + theta0 /
// sin^2 theta0). Two such rods grounded at the same wall are coupled by
// the mutual admittance of coupled lines shorted at one end, Ym cot(x
// theta0). susceptance_over_slope is B(f) / b, which is x - 1/x for a
// lumped resonator (equal near x = 1) and rises without bound towards x
// theta0 = pi; coupling_ratio is the coupling over its value at the
// centre, cot(x theta0) / cot(theta0), which vanishes where the rods are a
// quarter wave long: the combline's transmission zero.
struct ComblineDispersion {
    double susceptance_over_slope = 0;
    double coupling_ratio = 1;
};
ComblineDispersion combline_dispersion(double theta0, double x);

// Interdigital rods as lines: each shorted at its wall and open at its
// end, so that its susceptance over its slope parameter is
// combline_dispersion's with no loading (theta0 = 90 degrees: -(4 / pi)
// cot(x pi / 2)); but neighbours grounded at opposite walls are coupled
// from one's open end to the other's across the pair's far ends, by the
// coupled lines' mutual admittance j (Ye - Yo) / 2 csc(x theta0), where
// combline rods' open ends, side by side, see -j (Ye - Yo) / 2 cot(x
// theta0). The coupling over its value at the centre: sin(theta0) /
// sin(x theta0), flat near x = 1 (the lumped chain's).
double interdigital_coupling_ratio(double theta0, double x);

// An interdigital rod as a line detuned by its length: a rod of electrical
// length theta0 (1 + e) at the centre has, to first order in e, the
// susceptance Y0 x theta0 e csc^2(x theta0) more at x = f / f_center, its
// change at the centre times x csc^2(x theta0) / csc^2(theta0) (where a
// combline rod's change of loading capacitance grows as x). And the
// frequency ratio at which it resonates, whose change at the centre is
// delta times the slope parameter b = (Y0 / 2)(cot theta0 + theta0 /
// sin^2 theta0): 1 / (1 + e) with e = delta b / (Y0 theta0 csc^2 theta0);
// none where no length resonates so (1 + e not positive).
double interdigital_detuning_ratio(double theta0, double x);
std::optional<double> interdigital_frequency_ratio(double theta0, double delta);

// The frequency ratio x, from 0 to pi / theta0, at which a combline rod
// whose loading capacitance is changed by delta b / omega0 resonates: its
// susceptance over the slope parameter of the rod tuned to the centre is
// then susceptance_over_slope + delta x, which is 0 there. 1 for delta = 0.
double combline_frequency_ratio(double theta0, double delta);

// The next resonance of the rods above f_center, MHz: 3 f_center for
// quarter-wave rods; for combline the next root above f_center of
// x cot(theta0) = cot(x theta0), x = f / f_center.
double spurious_passband_mhz(const RodLine& line, double f_center_mhz);

// The resonance of a rod whose length is length_ratio (above 0) times the
// designed one and whose impedance is impedance_ratio times the designed
// one, MHz: f_center / length_ratio for a quarter-wave rod, whatever its
// impedance; for combline, with its loading capacitance held, the lowest
// root of x cot(theta0) impedance_ratio = cot(x theta0 length_ratio).
double detuned_frequency_mhz(const RodLine& line, double f_center_mhz, double length_ratio,
                             double impedance_ratio = 1);
