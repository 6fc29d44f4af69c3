// A tuned housing without a full-wave run, for the drawing tests: the
// analytic housing of a design of the test's own, its dimensions moved as
// a tuning run might move them (every rod's length, every spacing and both
// taps by a different amount), made into the housing by tune/, then drawn.
// Writes the drawing and the CAD file, and on the standard output the
// housing's members the tests read, as the results' JSON names them.
//
// usage: tuned_housing_dump interdigital|combline SECTIONS in|mm SVG DXF
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "em/housing_geometry.h"
#include "housing/drawing.h"
#include "housing/housing.h"
#include "tune/tune.h"
#include "tune/tuned_housing.h"

namespace {

bool write_file(const std::string& path, const std::string& text)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    return std::fclose(f.release()) == 0 && written;
}

std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string optional_number(const std::optional<double>& v, LengthUnit unit)
{
    return v ? number(in_unit(*v, unit)) : "null";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: tuned_housing_dump TOPOLOGY SECTIONS UNITS SVG DXF\n");
        return 2;
    }
    const bool combline = std::string(argv[1]) == "combline";
    const int n = std::atoi(argv[2]);
    const LengthUnit unit = std::string(argv[3]) == "mm" ? LengthUnit::mm : LengthUnit::inch;
    // 140-150 MHz, B = 1 in, T = 0.25 in: every coupling 0.8 of the
    // fractional bandwidth and the ends' Qe 1 / FBW, about a 0.1 dB design's.
    const double f0 = std::sqrt(140.0 * 150.0);
    const double fbw = 10 / f0;
    HousingInputs in;
    in.line = combline ? combline_line(45) : interdigital_line();
    in.ground_spacing_in = 1;
    in.rod_diameter_in = 0.25;
    in.f_center_mhz = f0;
    for (int j = 1; j < n; ++j)
        in.centre_spacings_in.push_back(
            centre_spacing_over_b(potential_ratio_for_coupling(in.line, 0.8 * fbw), 0.25));
    in.qe_input = 1 / fbw;
    in.qe_output = 1 / fbw;
    in.tap_lead_diameter_in = default_tap_lead_in;
    in.shown.unit = unit;
    const Housing analytic = design_housing(in);
    const std::optional<EmGeometry> start = housing_geometry(analytic, 50);
    if (!start) return 1;
    TuneDimensions d = dimensions_of(*start);
    // A combline rod into or out of its gap by up to a third of it.
    for (std::size_t i = 0; i < d.rod_length_in.size(); ++i) {
        const double move = std::sin(1.7 * static_cast<double>(i) + 0.5);
        const double gap = analytic.inside_width_in - d.rod_length_in[i];
        d.rod_length_in[i] += combline ? gap * move / 3 : 0.004 * move * d.rod_length_in[i];
    }
    for (std::size_t j = 0; j < d.spacing_in.size(); ++j)
        d.spacing_in[j] *= 1 + 0.03 * std::cos(2.3 * static_cast<double>(j));
    d.tap_input_in *= 0.94;
    d.tap_output_in *= 1.07;
    const std::optional<Housing> tuned = tuned_housing(analytic, with_dimensions(*start, d), f0);
    if (!tuned) return 1;
    const Housing& h = *tuned;
    DrawingTitle title{0.1f, n, 140, 150, in.line, "test"};
    title.tuned_run = 3;
    if (!write_file(argv[4], housing_svg(h, title, unit)) ||
        !write_file(argv[5], housing_dxf(h, title, unit)))
        return 1;
    const std::string u(unit_key(unit));
    std::string json = "{\"units\": \"" + u + "\"";
    json += ", \"inside_length_" + u + "\": " + number(in_unit(h.inside_length_in, unit));
    json += ", \"inside_width_" + u + "\": " + number(in_unit(h.inside_width_in, unit));
    json += ", \"tap_lead_diameter_" + u + "\": " + optional_number(h.tap_lead_diameter_in, unit);
    if (combline) {
        json += ", \"disc_diameter_" + u + "\": " + number(in_unit(h.disc_diameter_in, unit));
        json += ", \"disc_thickness_" + u + "\": " + number(in_unit(h.disc_thickness_in, unit));
    }
    json += ", \"rods\": [";
    for (const RodPlace& rod : h.rods) {
        if (rod.rod > 1) json += ", ";
        json += "{\"rod\": " + std::to_string(rod.rod);
        json += ", \"x_" + u + "\": " + number(in_unit(rod.x_in, unit));
        json += std::string(", \"grounded\": \"") + (rod.grounded == Wall::near ? "near" : "far") +
                "\"";
        json += ", \"length_" + u + "\": " + number(in_unit(rod.length_in, unit));
        json += ", \"tap_height_" + u + "\": " + optional_number(rod.tap_height_in, unit);
        json += ", \"disc_gap_" + u + "\": " + optional_number(rod.disc_gap_in, unit) + "}";
    }
    json += "]}\n";
    std::fputs(json.c_str(), stdout);
    return 0;
}
