"""Reads a two-port Touchstone file back with scikit-rf: the number of points,
|S21| at both band edges, and S21 = S12.

usage: touchstone_read_test.py FILE POINTS F_LOWER F_UPPER EDGE_LOSS_DB
"""
import sys

import numpy as np
import skrf


def main():
    path, points, f_lower, f_upper, edge_loss = sys.argv[1:]
    network = skrf.Network(path)
    failures = []
    if network.nports != 2:
        failures.append(f"{network.nports} ports")
    if len(network.f) != int(points):
        failures.append(f"{len(network.f)} points, not {points}")
    if not np.all(np.diff(network.f) > 0):
        failures.append("frequencies not strictly ascending")
    for edge in (float(f_lower), float(f_upper)):
        i = int(np.argmin(np.abs(network.f - edge * 1e6)))
        if abs(network.f[i] - edge * 1e6) > 1:
            failures.append(f"no point at {edge} MHz")
            continue
        s21_db = network.s_db[i, 1, 0]
        if abs(s21_db + float(edge_loss)) > 1e-4:
            failures.append(f"|S21| at {edge} MHz is {s21_db} dB, not -{edge_loss}")
    if not np.array_equal(network.s[:, 1, 0], network.s[:, 0, 1]):
        failures.append("S21 differs from S12")
    for failure in failures:
        print(failure)
    print("read back:", path, len(network.f), "points")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
