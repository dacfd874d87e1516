// The files a run writes, checked together before it rolls.
#pragma once

#include "batch/options.h"

#include <string>

// Empty when the run's outputs may be written; else a line that names them
// and says why not, with the exit status in `status`. Refused with
// usageStatus: two of them (the faces, their part file, the checkpoint,
// its lock, the plot, the report) are one file, directly or through links,
// or one is the faces file a fit reads; the plot or the report would
// replace something other than a regular file; the plot's format cannot be
// drawn here. Refused with 1: no file can be made in the folder of one of
// them.
std::string outputsRefused(const Options& options, int* status);
