// The DXF file is written by a program of its own, zobran-dxf: the
// library that writes it brings the C++ streams and locales, whose start-up
// every run of zobran, the dialogue's above all, would pay otherwise. Both
// programs are this same command line; zobran links cli/dxf_hand_over.cpp,
// zobran-dxf links cli/dxf_writer.cpp and the writer.
#pragma once

#include <string>

#include "housing/drawing.h"

// Before any step of a design that asks for a DXF file. zobran replaces
// the process by zobran-dxf with the same arguments, so that every rule of
// the run is the same code, and returns only when that cannot be run, with
// the error line saying why; zobran-dxf writes the file itself and returns
// an empty line.
std::string hand_over_dxf(char** argv);

// The housing's DXF text. zobran never asks for it: a design with a DXF
// file has been handed over before its first step.
std::string dxf_text(const Housing& h, const DrawingTitle& title, LengthUnit unit);
