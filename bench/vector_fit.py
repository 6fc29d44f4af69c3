#!/usr/bin/python3
"""The rational fit alone, timed on a Touchstone file: scikit-rf's vector
fitting (skrf.VectorFitting) where the installed scikit-rf has it; else the
same algorithm here in NumPy (relaxed vector fitting with fast pole
relocation, common poles for S11, S21, S12 and S22, complex pairs in s, a
constant and a proportional term), the file read by scikit-rf.

Usage: vector_fit.py FILE.s2p POLE_PAIRS [RUNS]"""
import sys
import time

import numpy as np
import skrf


def vector_fit(s, responses, pairs, iterations=100, tolerance=1e-3):
    """Poles and residues of the responses (points x K) at s = j omega."""
    w = s.imag
    poles = -0.01 * np.linspace(w[0], w[-1], pairs) + 1j * np.linspace(w[0], w[-1], pairs)
    m, k_count = responses.shape
    for _ in range(iterations):
        phi = basis(s, poles)  # m x 2 pairs
        n = phi.shape[1]
        # Per response: [phi, 1, s | -H phi, -H], relaxed sigma.
        blocks = []
        rhs = []
        for k in range(k_count):
            h = responses[:, k][:, None]
            a = np.hstack([phi, np.ones((m, 1)), s[:, None], -h * phi, -h])
            a = np.vstack([a.real, a.imag])
            q, r = np.linalg.qr(a)
            blocks.append(r[n + 2:, n + 2:])
            rhs.append(np.zeros(r.shape[0] - n - 2))
        # The relaxation's row: the real sum of sigma over the points.
        scale = np.linalg.norm(responses) / m
        relax = np.hstack([np.sum(phi.real, axis=0), [m]]) * scale
        a = np.vstack(blocks + [relax[None, :]])
        b = np.hstack(rhs + [[m * scale]])
        x = np.linalg.lstsq(a, b, rcond=None)[0]
        c, d = x[:-1], x[-1]
        if abs(d) < 1e-8:
            d = 1e-8
        new = relocated(poles, c, d)
        change = np.max(np.abs(new - poles) / np.abs(new))
        poles = new
        if change < tolerance:
            break
    # The residues for the poles found.
    phi = basis(s, poles)
    a = np.hstack([phi, np.ones((m, 1)), s[:, None]])
    a = np.vstack([a.real, a.imag])
    b = np.vstack([responses.real, responses.imag])
    x = np.linalg.lstsq(a, b, rcond=None)[0]
    fitted = np.hstack([phi, np.ones((m, 1)), s[:, None]]) @ x
    return poles, x, np.sqrt(np.mean(np.abs(fitted - responses) ** 2))


def basis(s, poles):
    columns = []
    for a in poles:
        columns.append(1 / (s - a) + 1 / (s - np.conj(a)))
        columns.append(1j / (s - a) - 1j / (s - np.conj(a)))
    return np.array(columns).T


def relocated(poles, c, d):
    """The zeros of sigma: eig(A - b c^T / d) in the real block form."""
    n = 2 * len(poles)
    a = np.zeros((n, n))
    b = np.zeros(n)
    for i, p in enumerate(poles):
        a[2 * i:2 * i + 2, 2 * i:2 * i + 2] = [[p.real, p.imag], [-p.imag, p.real]]
        b[2 * i] = 2
    zeros = np.linalg.eigvals(a - np.outer(b, c) / d)
    zeros = zeros[zeros.imag > 0]
    # Unstable zeros are flipped into the left half plane.
    zeros = np.where(zeros.real > 0, -zeros.real + 1j * zeros.imag, zeros)
    return np.sort_complex(zeros)


def main():
    path, pairs = sys.argv[1], int(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    network = skrf.Network(path)
    times = []
    if hasattr(skrf, "VectorFitting"):
        how = "scikit-rf's VectorFitting"
        for _ in range(runs):
            vf = skrf.VectorFitting(network)
            start = time.perf_counter()
            vf.vector_fit(n_poles_real=0, n_poles_cmplx=pairs)
            times.append(time.perf_counter() - start)
        rms = vf.get_rms_error()
    else:
        how = f"vector fitting in NumPy (scikit-rf {skrf.__version__} has none)"
        f = network.f
        s = 1j * 2 * np.pi * f / 1e9  # in rad/ns, for the conditioning
        responses = network.s.reshape(len(f), 4)
        for _ in range(runs):
            start = time.perf_counter()
            _, _, rms = vector_fit(s, responses, pairs)
            times.append(time.perf_counter() - start)
    times.sort()
    print(f"rational fit alone ({how}), {pairs} pole pairs:"
          f" {1000 * times[len(times) // 2]:8.1f} ms (median of {runs}; rms error {rms:.2g})")


if __name__ == "__main__":
    main()
