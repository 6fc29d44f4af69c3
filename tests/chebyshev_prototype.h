// The Chebyshev lowpass prototype by its closed forms, in double: the
// extraction's tests make their files from it, independently of the
// program's own synthesis.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// g(0) .. g(N + 1) of a ripple of ripple_db.
inline std::vector<double> chebyshev_g(double ripple_db, int n)
{
    const double pi = std::numbers::pi;
    const double beta = std::log(1 / std::tanh(ripple_db / 17.37));
    const double gamma = std::sinh(beta / (2 * n));
    std::vector<double> g(static_cast<std::size_t>(n) + 2);
    g[0] = 1;
    auto a = [&](int k) { return std::sin((2 * k - 1) * pi / (2 * n)); };
    auto b = [&](int k) {
        const double s = std::sin(k * pi / n);
        return gamma * gamma + s * s;
    };
    g[1] = 2 * a(1) / gamma;
    for (int k = 2; k <= n; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        g[uk] = 4 * a(k - 1) * a(k) / (b(k - 1) * g[uk - 1]);
    }
    const double c = 1 / std::tanh(beta / 4);
    g[static_cast<std::size_t>(n) + 1] = n % 2 == 1 ? 1 : c * c;
    return g;
}
