"""Reads the full-wave check's Touchstone file back with scikit-rf: two
ports, the number of points, S21 = S12, and a lossless network (S^H S = 1
within the given tolerance), as the model of perfect conductors in air is.

usage: em_touchstone_read.py FILE POINTS TOLERANCE
"""
import sys

import numpy as np
import skrf


def main():
    path, points, tolerance = sys.argv[1:]
    network = skrf.Network(path)
    failures = []
    if network.nports != 2:
        failures.append(f"{network.nports} ports")
    if len(network.f) != int(points):
        failures.append(f"{len(network.f)} points, not {points}")
    if not np.array_equal(network.s[:, 1, 0], network.s[:, 0, 1]):
        failures.append("S21 differs from S12")
    unitary = np.einsum("fji,fjk->fik", network.s.conj(), network.s)
    worst = np.max(np.abs(unitary - np.eye(2)))
    if worst > float(tolerance):
        failures.append(f"not lossless: S^H S differs from 1 by {worst}")
    for failure in failures:
        print(failure)
    print("read back:", path, len(network.f), "points; S^H S within", worst)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
