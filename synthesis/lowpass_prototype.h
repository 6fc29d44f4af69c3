// The normalized lowpass prototype: element values g(0) to g(N + 1) and the
// bandwidth ratio, maximally flat for a ripple of 0, equal-ripple above it.
#pragma once

// Reads ripple_db, sections and pi; writes g, bw_ratio and, for an
// equal-ripple design, cheb_a, cheb_b and the intermediates. Prints nothing.
void lowpass_prototype();
