// The files a design from the command line writes, as a careful tool
// writes them: every output complete before any of them appears, nothing
// left behind by a failure, an existing file's kind, link and mode kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "response/text_sink.h"

// One output: its path as given ("-": the standard output) and what
// streams its text into a sink. Another output is one more of these.
struct OutputFile {
    std::string path;
    std::function<void(const TextSink&)> write;
};

// What becomes of an output once it is written.
struct PendingOutput {
    std::string target;    // the file replaced, its links followed
    std::string temporary; // beside it; empty when written in place
};

// Whether two paths name one output: the same text, or the same file once
// links are followed and the paths made absolute ("-" only as itself).
bool same_output(const std::string& a, const std::string& b);

// Writes every output with a path: a regular file (or none yet) to a
// temporary file beside it, a device or FIFO in place, "-" to the standard
// output. Returns the error line of the first failure, the temporary
// files then removed, or empty with the renames still to do.
std::string write_outputs(const std::vector<OutputFile>& outputs,
                          std::vector<PendingOutput>& pending);

// Renames the temporary files over their targets, once everything else
// the design writes is written. Returns the error line of a failure, the
// temporary files not yet renamed then removed.
std::string commit_outputs(std::vector<PendingOutput>& pending);
