/*
 * Copies the analytic housing, overwrites the dimensions the run changed, then recomputes the disc
 * loadings and tap leads that depend on them; a run whose rods or ports do not match is refused
 * before the copy.
 */
#include "tune/tuned_housing.h"

#include <cmath>
#include <complex>

#include "rods/rod_physics.h"

namespace {

// Turns a NaN or infinite capacitance into an empty optional, so later code tests for presence.
std::optional<double> if_finite(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A tap's lead as it meets its rod at the run's height.
void tap_at(const Housing& h, RodPlace& rod, double height_in, double f_center_mhz)
{
    rod.tap_height_in = height_in;
    rod.tap_lengthening_in.reset();
    // Without a lead, the lead's impedance and susceptance stay as copied.
    if (!h.tap_lead_diameter_in) return;
    const double lead = lead_impedance_ohms(h.inside_height_in, *h.tap_lead_diameter_in, height_in);
    rod.tap_lead_ohms = lead;
    rod.tap_susceptance_s =
        lead_source_admittance(tap_source_ohms, lead, h.tap_lead_length_in, f_center_mhz).imag();
}

} // namespace

std::optional<Housing> tuned_housing(const Housing& analytic, const EmGeometry& run,
                                     double f_center_mhz)
{
    // Equal rod counts keep run.rods[i] in range in the loop below.
    if (run.rods.size() != analytic.rods.size() || run.ports.size() != 2 || run.ports[0].rod != 0 ||
        run.ports[1].rod != static_cast<int>(analytic.rods.size()) - 1)
        return std::nullopt;
    Housing h = analytic;
    h.inside_length_in = run.width_in;
    const double b = h.inside_height_in;
    const double t = h.rod_diameter_in;
    for (std::size_t i = 0; i < h.rods.size(); ++i) {
        RodPlace& rod = h.rods[i];
        rod.x_in = run.rods[i].x_in;
        rod.length_in = run.rods[i].length_in;
        if (!rod.disc_gap_in) continue;
        // An inside width of 2.0 with a rod of 1.8 leaves 0.2.
        const double gap = h.inside_width_in - rod.length_in;
        rod.disc_gap_in = gap;
        rod.loading_capacitance_pf =
            if_finite(disc_end_capacitance_pf(b, t, h.disc_diameter_in, gap));
        // Cleared first, so no analytic value outlives a missing loading. The bare end is computed
        // as a disc of the rod's own diameter t; a disc that wide adds 0.
        rod.capacitance_to_add_pf.reset();
        if (rod.loading_capacitance_pf)
            rod.capacitance_to_add_pf =
                if_finite(*rod.loading_capacitance_pf - disc_end_capacitance_pf(b, t, t, gap));
    }
    tap_at(h, h.rods.front(), run.ports[0].height_in, f_center_mhz);
    tap_at(h, h.rods.back(), run.ports[1].height_in, f_center_mhz);
    return h;
}
