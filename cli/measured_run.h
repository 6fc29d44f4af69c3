// The filter as built from the command line: the --measured file read,
// and the extraction's inputs formed from the completed design and its
// housing, for the file and for the full-wave check alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extract/measured_check.h"
#include "response/network.h"

struct DesignRecord;

struct MeasuredRecord {
    std::string file; // as given
    MeasuredResponse response;
    MeasuredCheck check;
};

// The changes' inputs: the housing as drawn (its spacings, rod length,
// taps and, for combline rods, the impedances, the capacitance each disc
// adds and the disc), the designed network. Needs the housing; none where
// a tap is missing.
std::optional<ChangeInputs> change_inputs(const DesignRecord& record);

// With --measured: the file read and fitted. A file that cannot be read
// or describes no two-port is the refusal's text (status 2), else empty.
std::string run_measured_steps(DesignRecord& record);

// The extraction of a response the design's housing gave: its summary's
// next passband is the rods'.
MeasuredCheck extraction_of(const MeasuredResponse& response, const ChangeInputs& inputs,
                            const RodLine& line);
