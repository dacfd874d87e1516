// One roll of a run written step by step in place of its report (--trace):
// CSV, a row a step, or one JSON object with the roll's launch and result.
#pragma once

#include "batch/options.h"

#include <string>

// Rolls the options' trace roll of their run again and writes it where the
// report would go. Returns the exit status; when it is neither 0 nor
// readerGoneStatus, `error` says why in one line.
int writeTrace(const Options& options, std::string* error);
