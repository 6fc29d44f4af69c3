#include "extract/measured_check.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>

MeasuredCheck check_measured(const MeasuredResponse& measured, const ChangeInputs& inputs,
                             double f_lower_mhz, double f_upper_mhz)
{
    MeasuredCheck check;
    FitRequest request;
    request.design = inputs.plan.designed;
    request.line = inputs.plan.dimensions.line;
    request.feeds = inputs.feeds;
    request.interdigital_as_lines = inputs.feeds.has_value();
    // The chain with the ends' taps and leads as built, and with ends that
    // hold over the window: a filter's own file has its feeds, a file of
    // the circuit model (or of a filter fed by short probes) has none, and
    // the closer fit is kept. Combline rods are fitted by their own model
    // first; a file that it does not describe is fitted by the lumped
    // chain too (the program's own circuit model is one, and so is a
    // filter of lumped loading capacitors).
    auto closer = [](const CouplingFit& a, const CouplingFit& b) {
        if (a.resonator_mhz.empty() || b.resonator_mhz.empty()) return !a.resonator_mhz.empty();
        if (a.fits != b.fits) return a.fits;
        return a.rms_db < b.rms_db;
    };
    auto fit_both_ends = [&](const FitRequest& r) {
        CouplingFit fit = fit_coupled_resonators(measured, r);
        if (!r.feeds) return fit;
        FitRequest held = r;
        held.feeds.reset();
        held.interdigital_as_lines = false;
        CouplingFit other = fit_coupled_resonators(measured, held);
        return closer(other, fit) ? other : fit;
    };
    check.fit = fit_both_ends(request);
    if (request.line.topology == Topology::combline && !check.fit.fits) {
        FitRequest lumped = request;
        lumped.line = interdigital_line();
        CouplingFit other = fit_both_ends(lumped);
        if (closer(other, check.fit)) check.fit = std::move(other);
    }
    check.changes = dimension_changes(inputs, check.fit);
    if (!check.fit.fits) return check;
    check.after = response_summary(check.changes.after, false, f_lower_mhz, f_upper_mhz, {});
    return check;
}

MeasuredResponse full_wave_response(const std::vector<ResponsePoint>& points)
{
    MeasuredResponse m;
    m.s11_s21_only = true;
    for (const ResponsePoint& p : points)
        m.points.push_back({p.f_mhz, p.s11, p.s21, {}, {}});
    return m;
}

std::vector<ResponsePoint> measured_response_points(const MeasuredResponse& measured,
                                                    const CouplingFit& fit, double f_first_mhz,
                                                    double f_last_mhz)
{
    const std::vector<MeasuredPoint>& all = measured.points;
    const double ports_ns = fit.port_delay_ns[0] + fit.port_delay_ns[1];
    std::vector<ResponsePoint> points;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].f_mhz < f_first_mhz || all[i].f_mhz > f_last_mhz) continue;
        ResponsePoint p;
        p.f_mhz = all[i].f_mhz;
        p.s11 = all[i].s11;
        p.s21 = all[i].s21;
        p.s22 = measured.s11_s21_only ? all[i].s11 : all[i].s22;
        const std::size_t a = i > 0 ? i - 1 : i;
        const std::size_t b = i + 1 < all.size() ? i + 1 : i;
        const std::complex<double> turn = all[b].s21 * std::conj(all[a].s21);
        if (b > a && std::abs(turn) > 0) {
            const double dw = 2 * std::numbers::pi * (all[b].f_mhz - all[a].f_mhz) * 1e6;
            p.group_delay_ns = -std::arg(turn) / dw * 1e9 - ports_ns;
        }
        points.push_back(p);
    }
    return points;
}
