// The model file openEMS reads: the FDTD settings (a Gaussian pulse, the
// energy at which the run ends, its step limit, perfectly conducting box
// walls) and the structure (the rods, their loading capacitors, the ports
// with their probes, the mesh in inches).
#pragma once

#include <string>

#include "em/geometry.h"
#include "em/mesh.h"

struct EmPulse {
    double f0_mhz = 0;          // the pulse's centre
    double fc_mhz = 0;          // its spectrum 20 dB down at f0 - fc and f0 + fc
    long max_steps = 0;         // the step limit
    double end_energy_db = -50; // the run ends when the energy has fallen this far
};

// The probes of port k (from 1) are the files port_ut<k> and port_it<k>:
// the voltage of the rod over the plane and the current into the rod.
std::string port_voltage_file(int port);
std::string port_current_file(int port);

std::string model_xml(const EmGeometry& g, const EmMesh& m, const EmPulse& pulse);
