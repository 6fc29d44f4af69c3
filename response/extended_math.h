// The trigonometry the response needs, evaluated through
// the C library's extended versions, which the program links already: the
// double ones come in several processor-specific versions of tens of
// kilobytes each, and a static program's whole size is resident while it
// runs. Each result is the extended value rounded to double.
#pragma once

#include <cmath>
#include <complex>

// The phase of a complex number in radians, -pi to pi.
inline double phase(std::complex<double> z)
{
    return static_cast<double>(
        std::atan2(static_cast<long double>(z.imag()), static_cast<long double>(z.real())));
}
