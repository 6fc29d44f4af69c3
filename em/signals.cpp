#include "em/signals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

// The C library's streams rather than the C++ ones: those would bring the
// C++ locales, and their start-up, into the program.
namespace {

std::optional<Signal> read_probe(const std::string& path, bool whole_lines_only)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "r"),
                                                             &std::fclose);
    if (!in) return std::nullopt;
    Signal s;
    char line[512];
    while (std::fgets(line, sizeof line, in.get()) != nullptr) {
        if (line[0] == '%' || line[0] == '\n') continue;
        // A line still being written, at the end of a file still growing.
        if (whole_lines_only && std::strchr(line, '\n') == nullptr) break;
        char* end = nullptr;
        const double t = std::strtod(line, &end);
        char* const after_t = end;
        const double v = std::strtod(after_t, &end);
        if (after_t == line || end == after_t) return std::nullopt;
        s.t_s.push_back(t);
        s.value.push_back(v);
    }
    if (s.t_s.size() < 2) return std::nullopt;
    return s;
}

} // namespace

std::optional<Signal> read_probe_file(const std::string& path) { return read_probe(path, false); }

std::optional<Signal> read_probe_file_so_far(const std::string& path)
{
    return read_probe(path, true);
}

std::complex<double> spectrum_at(const Signal& s, double f_hz)
{
    // The mean interval, which needs at least two samples, as read_probe_file ensures: five
    // samples from 0 to 4 ns give 1 ns.
    const double dt = (s.t_s.back() - s.t_s.front()) / static_cast<double>(s.t_s.size() - 1);
    const double w = 2 * std::numbers::pi * f_hz;
    // A rotation advanced a sample at a time drifts; it is taken afresh
    // from the sample's own time every so many samples.
    constexpr std::size_t refresh = 64;
    const std::complex<double> step = std::polar(1.0, -w * dt);
    std::complex<double> sum = 0;
    std::complex<double> turn = 0;
    for (std::size_t i = 0; i < s.t_s.size(); ++i) {
        turn = i % refresh == 0 ? std::polar(1.0, -w * s.t_s[i]) : turn * step;
        sum += s.value[i] * turn;
    }
    return sum * dt;
}

std::vector<TwoPortPoint> two_port_response(const PortSignals& in, const PortSignals& out,
                                            double z0, std::span<const double> f_mhz, double scale)
{
    std::vector<TwoPortPoint> points;
    points.reserve(f_mhz.size());
    for (double f : f_mhz) {
        // With a scale of 2, the point at 100 MHz is read from the model's spectrum at 200 MHz but
        // is still reported as 100.
        const double model_hz = f * scale * 1e6;
        const std::complex<double> v1 = spectrum_at(in.voltage, model_hz);
        const std::complex<double> i1 = spectrum_at(in.current, model_hz);
        const std::complex<double> v2 = spectrum_at(out.voltage, model_hz);
        const std::complex<double> i2 = spectrum_at(out.current, model_hz);
        const std::complex<double> a1 = (v1 + z0 * i1) / 2.0;
        // Dividing by the incident wave a1 cancels the pulse's own spectrum. With v1 = 3 and z0 *
        // i1 = 1, a1 is 2, the reflected wave is 1 and S11 is 0.5.
        points.push_back({f, (v1 - z0 * i1) / 2.0 / a1, (v2 - z0 * i2) / 2.0 / a1});
    }
    return points;
}
