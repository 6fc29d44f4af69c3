"""The Touchstone file's angles read back as degrees by scikit-rf: the group
delay their slope gives at the centre is the one the program's summary
computes from its own derivative, which angles in any other unit would miss
by their factor.

usage: touchstone_phase_test.py ZOBRAN FOLDER
"""
import json
import subprocess
import sys

import numpy as np
import skrf


def main():
    program, folder = sys.argv[1:]
    path = f"{folder}/phase.s2p"
    design = ["-r", ".1", "-n", "5", "-l", "140", "-u", "150", "--qu=0"]
    run = subprocess.run(
        [program, *design, "--response", "--format=json", f"--touchstone={path}",
         "--sweep=144:146:4001"],
        check=True, capture_output=True, text=True)
    results = json.loads(run.stdout)
    expected_ns = results["response"]["group_delay_center_ns"]
    centre_mhz = (140.0 * 150.0) ** 0.5
    network = skrf.Network(path)
    phase = np.unwrap(np.angle(network.s[:, 1, 0]))
    delay_ns = -np.gradient(phase, 2 * np.pi * network.f) * 1e9
    measured_ns = float(np.interp(centre_mhz * 1e6, network.f, delay_ns))
    print(f"group delay at the centre: {measured_ns} ns from the file's phases, "
          f"{expected_ns} ns from the summary")
    if abs(measured_ns - expected_ns) > 1e-3 * expected_ns:
        print("the phases do not read back as degrees")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
