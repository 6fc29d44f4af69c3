// Files a design from the command line writes: whole or not at all.
#pragma once

#include <string>
#include <string_view>

// Writes the text to a temporary file beside the path and renames it into
// place, so that a reader never sees half a file and a failure leaves no
// file. Returns the reason of a failure, empty when the file is written.
std::string write_file_whole(const std::string& path, std::string_view text);
