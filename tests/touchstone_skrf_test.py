"""Writes two-port Touchstone files with scikit-rf in every format, unit and
reference it writes, and compares what the program's reader makes of them
(through touchstone_dump) with the network written, referred to 50 ohms.

usage: touchstone_skrf_test.py TOUCHSTONE_DUMP FOLDER
"""
import os
import subprocess
import sys

import numpy as np

# Debian's scikit-rf renormalizes through numpy's complex alias, which
# newer numpy has dropped.
if "complex" not in np.__dict__:
    np.complex = complex
import skrf  # noqa: E402


def network(points, one_path, seed):
    rng = np.random.default_rng(seed)
    # Unevenly spaced frequencies across 100 to 200 MHz.
    f = np.sort(rng.uniform(100, 200, points))
    s = (rng.normal(size=(points, 2, 2)) + 1j * rng.normal(size=(points, 2, 2))) * 0.4
    if one_path:
        s[:, 0, 1] = 0
        s[:, 1, 1] = 0
    return skrf.Network(frequency=skrf.Frequency.from_f(f, unit="mhz"), s=s, z0=50)


def read_back(dump, path):
    run = subprocess.run([dump, path], capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip()
    lines = run.stdout.splitlines()
    values = np.array([[float(v) for v in line.split()] for line in lines[1:]])
    s = np.empty((len(values), 2, 2), dtype=complex)
    for k, (i, j) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
        s[:, i, j] = values[:, 1 + 2 * k] + 1j * values[:, 2 + 2 * k]
    return (values[:, 0], s, lines[0]), ""


def main():
    dump, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    failures = []
    cases = 0
    for seed, (form, unit, z0, one_path) in enumerate(
        [(form, unit, z0, False) for form in ("ri", "ma", "db")
         for unit in ("hz", "khz", "mhz", "ghz") for z0 in (50, 75, 20)]
        + [(form, "mhz", 50, True) for form in ("ri", "ma")]
    ):
        written = network(201, one_path, seed)
        to_file = written.copy()
        if z0 != 50:
            to_file.renormalize(z0)
        to_file.frequency.unit = unit
        path = os.path.join(folder, f"skrf_{form}_{unit}_{z0}_{seed}.s2p")
        to_file.write_touchstone(filename=path, form=form)
        got, refusal = read_back(dump, path)
        cases += 1
        name = f"{form} {unit} R {z0}" + (" one-path" if one_path else "")
        if got is None:
            failures.append(f"{name}: refused: {refusal}")
            continue
        f_mhz, s, kind = got
        if kind != ("one-path" if one_path else "full"):
            failures.append(f"{name}: read as {kind}")
        if len(f_mhz) != len(written.f):
            failures.append(f"{name}: {len(f_mhz)} points")
            continue
        f_error = np.max(np.abs(f_mhz * 1e6 - written.f) / written.f)
        s_error = np.max(np.abs(s - written.s))
        if f_error > 1e-13 or s_error > 1e-12:
            failures.append(f"{name}: frequencies within {f_error}, S within {s_error}")
    for failure in failures:
        print(failure)
    print(f"{cases} files written by scikit-rf read back")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
