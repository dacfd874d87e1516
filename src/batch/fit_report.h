// A fit's report in its three forms, each from the same search: text for
// people (the answer's words as the desktop program shows them, with the
// table of the best offset), one JSON object, or CSV with a row for every
// position searched. Here rather than beside the search, since the JSON and
// the CSV name the run that made them.
#pragma once

#include "batch/options.h"
#include "batch/run_end.h"
#include "sim/fit.h"

#include <string>

// The answer for people, a line each: the verdict, the heavy side, the
// test against a fair die, the best offset with its frequencies beside the
// counts, and the region.
std::string fitText(const FitResult& result);

// The report in the options' format.
std::string fitReportText(const Options& options, const FitSearch& search, const Rolled& rolled);
