// The files a run writes, checked together before it rolls.
#pragma once

#include "batch/options.h"

#include <string>

// Empty when the run's outputs may be written; else a line that names them
// and says why not: two of them (the faces, their part file, the
// checkpoint, its lock, the plot, the report) are one file, directly or
// through links, or the plot or the report would replace something other
// than a regular file.
std::string outputsRefused(const Options& options);
