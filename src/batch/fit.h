// A fit run by the batch runners (--fit, --fit-faces): its counts, its
// search kept in the run's ledger stage by stage, and its end (its report
// in fit_report.h).
#pragma once

#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/run_end.h"
#include "sim/fit.h"

#include <optional>
#include <string>

// The counts of --fit-faces's file put in the options. False with the exit
// status and a line for the user when it cannot be read or is not a faces
// file.
bool readFitFaces(Options& options, int& status, std::string& message);

// The search a run's ledger records: a new one, or the one its checkpoint
// resumes. Nothing when the checkpoint's points are not those of this fit.
std::optional<FitSearch> openFitSearch(const Options& options, const Ledger& ledger);

// The stage now starting, on stderr: "stage 2 of 3: 58 positions ...".
void announceStage(const char* runner, const FitSearch& search, const Ledger& ledger);

// A stage rolled, the same in both runners: its rolls added to the fit's
// (`rolled`) and taken into the search, then the next stage begun, its
// points added to the ledger and the checkpoint written. False when the
// fit ends here: stopped, failed (said in `rolled`, a checkpoint that
// cannot be written too) or over.
bool takeStage(FitSearch& search, Ledger& ledger, Rolled& rolled, const Rolled& stage);

// Ends the fit whose rolling is over, as endRun ends a run: the checkpoint
// kept or discarded, the report and the plot, the exit status.
int endFit(const char* runner, const Options& options, Ledger& ledger, const FitSearch& search,
           const Rolled& rolled);
