// The results of a design as one JSON object.
#pragma once

#include <string>

#include "cli/design_run.h"

inline constexpr int json_format_version = 1;

std::string json_results(const DesignRecord& record);
