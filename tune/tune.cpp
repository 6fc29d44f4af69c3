#include "tune/tune.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

#include "housing/housing.h"
#include "housing/open_end.h"

namespace {

// A step that leaves the geometry unbuildable is halved this many times
// at most before the loop gives up.
constexpr int most_halvings = 12;

std::size_t count(int n) { return static_cast<std::size_t>(n); }

int rods_of(const TuneDesign& d) { return static_cast<int>(d.start.rods.size()); }

// The quarter wave (or theta0's fraction of the wavelength) whose length
// the tap heights and the resonances are fractions of.
double electrical_length_in(const TuneDesign& d)
{
    return rod_length_in(d.line, d.design.f_center_mhz);
}

// The length ratio at which the coarse model's rod resonates at f_mhz: the
// root of detuned_frequency_mhz, which falls as the rod grows, by
// bisection between a quarter and four times the designed length.
std::optional<double> length_ratio_for(const RodLine& line, double f_center_mhz, double f_mhz)
{
    double low = 0.25;
    double high = 4;
    const double f_low = detuned_frequency_mhz(line, f_center_mhz, low);
    const double f_high = detuned_frequency_mhz(line, f_center_mhz, high);
    if (!(f_mhz < f_low && f_mhz > f_high)) return std::nullopt;
    for (int i = 0; i < 200 && high - low > 1e-15; ++i) {
        const double mid = (low + high) / 2;
        (detuned_frequency_mhz(line, f_center_mhz, mid) > f_mhz ? low : high) = mid;
    }
    return (low + high) / 2;
}

bool combline(const TuneDesign& d) { return d.line.topology == Topology::combline; }

// A combline rod's loading at a length: the capacitance of its end (its
// disc's, or its own) across the gap that the length leaves in the box's
// inside width; NaN where no gap is left or the field solution holds none.
double combline_end_pf(const TuneDesign& d, int rod, double length_in)
{
    const double gap = d.start.length_in - length_in;
    if (!(gap > 0)) return std::numeric_limits<double>::quiet_NaN();
    return disc_end_capacitance_pf(d.ground_spacing_in, d.rod_diameter_in,
                                   end_diameter_in(d.start.rods.at(count(rod))), gap);
}

// The length at which a combline rod of z0 resonates at f_mhz, loaded by
// its end across the rest of the box: the length that resonates there
// with the capacitance of the gap it leaves. Less the rod, that length
// grows as the gap widens (less capacitance) while the rod leaves less,
// so the root is one, found by bisection in ln(gap); none where no gap
// the field solution holds gives it.
std::optional<double> combline_length_for(const TuneDesign& d, int rod, double z0, double f_mhz)
{
    const double width = d.start.length_in;
    const double quarter_wave = light_inch_mhz / (4 * f_mhz);
    const auto excess = [&](double gap) {
        const double c = combline_end_pf(d, rod, width - gap);
        return rod_length_corrected_in(quarter_wave, f_mhz, z0, c) - (width - gap);
    };
    double lo = 1e-4 * d.ground_spacing_in;
    double hi = std::min(1.5 * d.ground_spacing_in, width / 2);
    if (!(excess(lo) < 0) || !(excess(hi) > 0)) return std::nullopt;
    for (int i = 0; i < 200; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (!(mid > lo && mid < hi)) break;
        const double e = excess(mid);
        if (!std::isfinite(e)) return std::nullopt;
        (e < 0 ? lo : hi) = mid;
    }
    return width - std::sqrt(lo * hi);
}

// The length and tap height at which the line model of a tapped end rod
// rings at f_mhz with the external Q qe: Newton's method on both at once
// from the rod's own, the Jacobian by differences; a combline rod's open
// end loaded by its end's capacitance across the gap its length leaves.
// None where the model has no ring or the iteration does not settle.
std::optional<std::pair<double, double>>
tapped_rod_for(const TuneDesign& d, int index, const TappedRod& base, double f_mhz, double qe)
{
    TappedRod rod = base;
    auto residual = [&](double length, double height) -> std::optional<Eigen::Vector2d> {
        rod.length_in = length;
        rod.tap_height_in = height;
        if (combline(d)) {
            rod.open_end_pf = combline_end_pf(d, index, length);
            if (!std::isfinite(rod.open_end_pf)) return std::nullopt;
        }
        const std::optional<std::complex<double>> ring = tapped_rod_resonance_mhz(rod, f_mhz);
        if (!ring || !(ring->imag() > 0)) return std::nullopt;
        const double f = std::abs(*ring);
        return Eigen::Vector2d((f - f_mhz) / f_mhz, (f / (2 * ring->imag()) - qe) / qe);
    };
    double length = base.length_in;
    double height = base.tap_height_in;
    constexpr double delta = 1e-5; // inches
    for (int i = 0; i < 50; ++i) {
        const std::optional<Eigen::Vector2d> r = residual(length, height);
        if (!r) return std::nullopt;
        if (r->norm() < 1e-12) return std::pair{length, height};
        const std::optional<Eigen::Vector2d> by_length = residual(length + delta, height);
        const std::optional<Eigen::Vector2d> by_height = residual(length, height + delta);
        if (!by_length || !by_height) return std::nullopt;
        Eigen::Matrix2d j;
        j.col(0) = (*by_length - *r) / delta;
        j.col(1) = (*by_height - *r) / delta;
        Eigen::Vector2d step = j.fullPivLu().solve(-*r);
        // At most a tenth of the rod a step, so that the root found is the
        // one near the rod's own dimensions.
        const double longest = 0.1 * base.length_in;
        if (step.norm() > longest) step *= longest / step.norm();
        length += step(0);
        height += step(1);
        if (!(height > 0 && height < length)) return std::nullopt;
    }
    const std::optional<Eigen::Vector2d> r = residual(length, height);
    if (!r || r->norm() > 1e-9) return std::nullopt;
    return std::pair{length, height};
}

std::vector<double> as_vector(const TuneDimensions& d)
{
    std::vector<double> x = d.rod_length_in;
    x.insert(x.end(), d.spacing_in.begin(), d.spacing_in.end());
    x.push_back(d.tap_input_in);
    x.push_back(d.tap_output_in);
    return x;
}

TuneDimensions as_dimensions(const std::vector<double>& x, int n)
{
    TuneDimensions d;
    d.rod_length_in.assign(x.begin(), x.begin() + n);
    d.spacing_in.assign(x.begin() + n, x.begin() + (2 * static_cast<std::ptrdiff_t>(n) - 1));
    d.tap_input_in = x.at(count(2 * n - 1));
    d.tap_output_in = x.at(count(2 * n));
    return d;
}

double largest_by_magnitude(const std::vector<double>& v)
{
    double largest = 0;
    for (double e : v)
        if (std::fabs(e) > std::fabs(largest)) largest = e;
    return largest;
}

const char* no_coarse_dimension =
    "the rods' physics has no dimension for the extracted filter (a coupling no spacing "
    "gives, a resonance no length gives or an external Q no tap gives)";

} // namespace

TuneTargets tune_targets(const Network& design)
{
    TuneTargets t;
    const int n = resonators(design);
    const double fbw = design.bandwidth_mhz / design.f_center_mhz;
    t.resonator_mhz.assign(count(n), design.f_center_mhz);
    for (int j = 1; j < n; ++j)
        t.k.push_back(fbw * coupling(design, j));
    t.qe_input = design.qe1 / fbw;
    t.qe_output = design.qen / fbw;
    t.bandwidth_mhz = design.bandwidth_mhz;
    return t;
}

FitRequest run_request(const TuneDesign& design, const EmGeometry& g)
{
    FitRequest request{design.design, design.line};
    if (!design.input_rod || !design.output_rod || g.ports.size() < 2) return request;
    auto feed_of = [&](const EmPort& port, const TappedRod& rod) {
        FitRequest::Feed feed;
        feed.tap_height_in = port.height_in;
        feed.rod_length_in = g.rods.at(static_cast<std::size_t>(port.rod)).length_in;
        feed.lead_ohms = rod.lead_ohms;
        feed.lead_length_in = rod.lead_length_in;
        return feed;
    };
    request.interdigital_as_lines = true;
    request.feeds = std::array<FitRequest::Feed, 2>{feed_of(g.ports[0], *design.input_rod),
                                                    feed_of(g.ports[1], *design.output_rod)};
    return request;
}

TuneTargets tune_targets(const TuneDesign& design)
{
    TuneTargets t = tune_targets(design.design);
    // The circuit model's response from well below the passband's edges to
    // well above them, where its skirts hold the couplings and the Qs.
    const Network& network = design.design;
    const double f0 = network.f_center_mhz;
    const double bw = network.bandwidth_mhz;
    constexpr double span = 1.5; // bandwidths either side of the centre
    MeasuredResponse circuit;
    circuit.s11_s21_only = true;
    constexpr int points = 801;
    for (int i = 0; i < points; ++i) {
        const double f = f0 - span * bw + 2 * span * bw * i / (points - 1);
        const ResponsePoint p = response_at(network, f);
        circuit.points.push_back({f, p.s11, p.s21, {}, {}});
    }
    const CouplingFit fit = fit_coupled_resonators(circuit, run_request(design, design.start));
    if (fit.resonator_mhz.size() != t.resonator_mhz.size() || fit.k.size() != t.k.size()) return t;
    t.resonator_mhz = fit.resonator_mhz;
    t.k = fit.k;
    t.qe_input = fit.qe_input;
    t.qe_output = fit.qe_output;
    return t;
}

TuneDimensions dimensions_of(const EmGeometry& g)
{
    TuneDimensions d;
    for (std::size_t i = 0; i < g.rods.size(); ++i) {
        d.rod_length_in.push_back(g.rods[i].length_in);
        if (i > 0) d.spacing_in.push_back(g.rods[i].x_in - g.rods[i - 1].x_in);
    }
    d.tap_input_in = g.ports.at(0).height_in;
    d.tap_output_in = g.ports.at(1).height_in;
    return d;
}

EmGeometry with_dimensions(const EmGeometry& g, const TuneDimensions& d)
{
    EmGeometry out = g;
    const double last_wall = g.width_in - g.rods.back().x_in;
    for (std::size_t i = 0; i < out.rods.size(); ++i) {
        out.rods[i].length_in = d.rod_length_in.at(i);
        if (i > 0) out.rods[i].x_in = out.rods[i - 1].x_in + d.spacing_in.at(i - 1);
    }
    out.width_in = out.rods.back().x_in + last_wall;
    out.ports.at(0).height_in = d.tap_input_in;
    out.ports.at(1).height_in = d.tap_output_in;
    return out;
}

TuneDifferences tune_differences(const CouplingFit& fit, const TuneTargets& targets)
{
    TuneDifferences d;
    for (std::size_t i = 0; i < targets.resonator_mhz.size() && i < fit.resonator_mhz.size(); ++i)
        d.resonator_offset_bw.push_back((fit.resonator_mhz[i] - targets.resonator_mhz[i]) /
                                        targets.bandwidth_mhz);
    for (std::size_t j = 0; j < targets.k.size() && j < fit.k.size(); ++j)
        d.coupling_error.push_back(std::fabs(fit.k[j]) / targets.k[j] - 1);
    d.external_q_error[0] = fit.qe_input / targets.qe_input - 1;
    d.external_q_error[1] = fit.qe_output / targets.qe_output - 1;
    d.largest_offset_bw = largest_by_magnitude(d.resonator_offset_bw);
    d.largest_coupling_error = largest_by_magnitude(d.coupling_error);
    d.largest_external_q_error =
        largest_by_magnitude({d.external_q_error[0], d.external_q_error[1]});
    return d;
}

bool usable_fit(const CouplingFit& fit)
{
    return fit.fits || (!fit.resonator_mhz.empty() && fit.rms_db <= usable_fit_rms_db);
}

double tune_merit(const TuneDifferences& d)
{
    return std::max({std::fabs(d.largest_offset_bw) / resonator_tolerance_bw,
                     std::fabs(d.largest_coupling_error) / coupling_tolerance,
                     std::fabs(d.largest_external_q_error) / external_q_tolerance});
}

bool within_tolerances(const TuneDifferences& d)
{
    return std::fabs(d.largest_offset_bw) <= resonator_tolerance_bw &&
           std::fabs(d.largest_coupling_error) <= coupling_tolerance &&
           std::fabs(d.largest_external_q_error) <= external_q_tolerance;
}

std::optional<std::vector<double>> coarse_dimensions(const TuneDesign& design,
                                                     const std::vector<double>& resonator_mhz,
                                                     const std::vector<double>& k, double qe_input,
                                                     double qe_output)
{
    const int n = rods_of(design);
    if (resonator_mhz.size() != count(n) || k.size() != count(n - 1)) return std::nullopt;
    const double electrical = electrical_length_in(design);
    const double b = design.ground_spacing_in;
    const double t_over_b = design.rod_diameter_in / b;
    std::vector<double> x;
    for (int i = 0; i < n && combline(design); ++i) {
        const bool end = i == 0 || i == n - 1;
        const std::optional<double> length = combline_length_for(
            design, i, end ? design.end_rod_impedance_ohms : design.rod_impedance_ohms,
            resonator_mhz[count(i)]);
        if (!length) return std::nullopt;
        x.push_back(*length);
    }
    for (int i = 0; i < n && !combline(design); ++i) {
        const std::optional<double> ratio =
            length_ratio_for(design.line, design.design.f_center_mhz, resonator_mhz[count(i)]);
        if (!ratio) return std::nullopt;
        x.push_back(design.start.rods[count(i)].length_in + electrical * (*ratio - 1));
    }
    for (double kj : k) {
        const double c_over_b = centre_spacing_over_b(
            potential_ratio_for_coupling(design.line, std::fabs(kj)), t_over_b);
        if (!std::isfinite(c_over_b) || !(c_over_b > 0)) return std::nullopt;
        x.push_back(c_over_b * b);
    }
    for (double qe : {qe_input, qe_output}) {
        const std::optional<double> fraction =
            tap_for_external_q(design.line, design.end_rod_impedance_ohms, qe);
        if (!fraction) return std::nullopt;
        x.push_back(*fraction * electrical);
    }
    // The end rods through their leads: length and tap together.
    const std::optional<TappedRod>* ends[2] = {&design.input_rod, &design.output_rod};
    const double qe[2] = {qe_input, qe_output};
    for (int e = 0; e < 2; ++e) {
        if (!*ends[e]) continue;
        const int rod = e == 0 ? 0 : n - 1;
        const std::optional<std::pair<double, double>> built =
            tapped_rod_for(design, rod, **ends[e], resonator_mhz[count(rod)], qe[e]);
        if (!built) return std::nullopt;
        x.at(count(rod)) = built->first;
        x.at(count(2 * n - 1 + e)) = built->second;
    }
    return x;
}

TuneResult tune_geometry(const TuneDesign& design, int most_runs, const FineModel& fine,
                         const Extraction& extract,
                         const std::function<void(const TuneResult&)>& progress)
{
    TuneResult result;
    const int n = rods_of(design);
    const TuneTargets targets = tune_targets(design);
    const std::optional<std::vector<double>> aim = coarse_dimensions(
        design, targets.resonator_mhz, targets.k, targets.qe_input, targets.qe_output);
    if (!aim) {
        result.stop = TuneStop::no_step;
        result.reason = no_coarse_dimension;
        return result;
    }
    const Eigen::Index size = 2 * n + 1;
    Eigen::MatrixXd b = Eigen::MatrixXd::Identity(size, size);
    Eigen::VectorXd x =
        Eigen::Map<const Eigen::VectorXd>(as_vector(dimensions_of(design.start)).data(), size);
    // The base is the best run so far, which every step starts from: a
    // run that came out worse still teaches B, but is not built on.
    Eigen::VectorXd base_x = x;
    Eigen::VectorXd base_error(size);
    EmGeometry base_geometry = design.start;
    double base_merit = INFINITY;
    int base_run = 0;
    Eigen::VectorXd step(size);
    bool stepped = false;
    // A step that made the filter worse bounds the next one to half its
    // length: near the design the fine model's own noise is of the size
    // of the errors, and a shorter step is what B can still be trusted for.
    double radius = INFINITY;
    EmGeometry geometry = design.start;

    for (int run = 1; run <= std::max(1, most_runs); ++run) {
        const std::optional<MeasuredResponse> response = fine(geometry, run);
        if (!response) {
            result.stop = TuneStop::fine_stopped;
            return result;
        }
        TuneRun r;
        r.run = run;
        r.geometry = geometry;
        r.fit = extract(*response, run_request(design, geometry));
        r.differences = tune_differences(r.fit, targets);
        auto finish = [&](TuneStop stop, std::string reason) {
            result.stop = stop;
            result.converged = stop == TuneStop::converged;
            result.reason = std::move(reason);
            result.runs.push_back(std::move(r));
            if (progress) progress(result);
            return result;
        };
        if (!usable_fit(r.fit)) return finish(TuneStop::no_fit, r.fit.reason);
        const double merit = tune_merit(r.differences);
        if (within_tolerances(r.differences)) {
            result.best = run - 1;
            return finish(TuneStop::converged, {});
        }
        const std::optional<std::vector<double>> extracted = coarse_dimensions(
            design, r.fit.resonator_mhz, r.fit.k, r.fit.qe_input, r.fit.qe_output);
        if (extracted) {
            const Eigen::VectorXd error =
                Eigen::Map<const Eigen::VectorXd>(extracted->data(), size) -
                Eigen::Map<const Eigen::VectorXd>(aim->data(), size);
            if (stepped)
                b += (error - base_error - b * step) * step.transpose() / step.squaredNorm();
            if (stepped) radius = merit < base_merit ? INFINITY : step.norm() / 2;
            if (merit < base_merit) {
                base_x = x;
                base_error = error;
                base_geometry = geometry;
                base_merit = merit;
                base_run = run;
                result.best = run - 1;
            }
        }
        if (run >= most_runs) return finish(TuneStop::runs_used, {});
        if (!extracted) return finish(TuneStop::no_step, no_coarse_dimension);
        r.next = stepped ? TuneStep::broyden : TuneStep::rods_physics;
        r.step_from = base_run;
        Eigen::FullPivLU<Eigen::MatrixXd> lu(b);
        if (!lu.isInvertible()) {
            // What the runs taught is no map of the dimensions: start again
            // from the rods' physics.
            b.setIdentity();
            r.next = TuneStep::rods_physics;
            step = -base_error;
        } else {
            step = lu.solve(-base_error);
        }
        if (step.norm() > radius) step *= radius / step.norm();
        EmGeometry next;
        for (int halvings = 0;; ++halvings) {
            const Eigen::VectorXd moved = base_x + step;
            next = with_dimensions(
                base_geometry, as_dimensions(std::vector<double>(moved.begin(), moved.end()), n));
            if (*geometry_fault(next) == '\0') break;
            if (halvings == most_halvings)
                return finish(TuneStop::no_step,
                              std::string("every step towards the design leaves the housing "
                                          "unbuildable: ") +
                                  geometry_fault(next));
            step /= 2;
        }
        x = base_x + step;
        geometry = std::move(next);
        stepped = true;
        result.runs.push_back(std::move(r));
        if (progress) progress(result);
    }
    return result;
}
