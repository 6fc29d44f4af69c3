// The tuning table of the reflected group delay method: for k = 1 .. N, the
// group delay of S11 at the centre frequency looking into resonators 1 .. k,
// all tuned to it, with resonator k + 1 detuned far enough to leave it out.
#pragma once

#include <vector>

#include "response/network.h"

struct TuningStep {
    int resonators = 0;
    double s11_group_delay_ns = 0;
};

// Ness's closed form, tau(k) = (4 / dw) (g(k) + g(k-2) + ... down to g(1) or
// g(2)), times g(0) for odd k, divided by g(0) for even k, with
// dw = 2 pi bandwidth in rad/s; from the design state's element values.
std::vector<TuningStep> tuning_table();

// Resonators 1 .. k of a network, lossless, the input loaded as before and
// the far end open: the k x k matrix the table describes.
Network truncated_network(const Network& network, int k);
