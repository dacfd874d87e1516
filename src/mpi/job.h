// The MPI job a quorvel-batch-mpi process is one of, and its start up to
// the first roll: every process agrees on the run, or all of them end.
#pragma once

#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/options.h"
#include "mpi/faces_file.h"

#include <string>

constexpr const char* mpiRunnerName = "quorvel-batch-mpi";

int worldRank();
int worldSize();

// MPI started for rolling threads beside a main thread that makes every
// MPI call, and finished however the process exits.
void startMpi(int* argc, char*** argv);

class JobStart {
public:
    // Ends every process with `status`; process 0 says why.
    [[noreturn]] void endAll(int status, const std::string& message);
    // The first nonzero status of any process ends them all, with its
    // message from process 0 and each other process's own.
    void agreeOrEnd(int status, const std::string& message);
    // Checks the run's outputs and opens the command's checkpoint on
    // process 0, which draws the seed of a command without --seed, and
    // tells everyone the run's seed and whether it resumes (the result);
    // ends every process when it cannot go on.
    bool openLedger(Options& options, Ledger& ledger);
    // Process 0 makes (or, resuming, checks) the part file and holds it in
    // `held` for the run; then every process opens it.
    void openFaces(const Options& options, const Ledger& ledger, bool resumed,
                   PartFacesFile& held, MpiFacesFile& faces);
    // A new run's checkpoint is written before the first roll, so that one
    // that cannot be written stops the run before it has rolled.
    void startLedger(Ledger& ledger, bool resumed);

private:
    // What process 0 holds while the job starts: given up if the job ends
    // before it rolls, since std::exit unwinds nothing.
    Ledger* ledger = nullptr;
    FacesSink* part = nullptr;
};

// Rolling threads for this process when none are asked for: the node's
// hardware threads shared among the processes on it, and no more than this
// process may use.
int defaultThreads();
// Threads crowded onto fewer processors roll no faster than those
// processors; says so once, on process 0.
void warnIfBound(int threads);
