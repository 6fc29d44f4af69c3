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
    // The design's own chain, and the filter as built (its rods as lines,
    // each end fed by its tap and lead): a filter's own file has its
    // feeds, a file of the circuit model (or of a filter fed by short
    // probes) has none, and the closer fit is kept. Combline rods are
    // their own model's chain; a file that no such chain describes is
    // fitted by the lumped chain too (the program's own circuit model is
    // one, and so is a filter of lumped loading capacitors).
    auto closer = [](const CouplingFit& a, const CouplingFit& b) {
        if (a.resonator_mhz.empty() || b.resonator_mhz.empty()) return !a.resonator_mhz.empty();
        if (a.fits != b.fits) return a.fits;
        return a.rms_db < b.rms_db;
    };
    auto keep_closer = [&](const FitRequest& request) {
        CouplingFit fit = fit_coupled_resonators(measured, request);
        if (closer(fit, check.fit)) check.fit = std::move(fit);
    };
    FitRequest own;
    own.design = inputs.plan.designed;
    own.line = inputs.plan.dimensions.line;
    check.fit = fit_coupled_resonators(measured, own);
    if (inputs.feeds) {
        FitRequest as_built = own;
        as_built.feeds = inputs.feeds;
        as_built.interdigital_as_lines = true;
        keep_closer(as_built);
    }
    if (own.line.topology == Topology::combline && !check.fit.fits) {
        FitRequest lumped = own;
        lumped.line = interdigital_line();
        keep_closer(lumped);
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
