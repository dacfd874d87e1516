/*
 * Takes the processes of the job from MPI's start to the first roll, or ends them together.
 * Process 0 checks the outputs and the checkpoint, and its result is shared so that all take the
 * same branch. The steps are collective: every process makes them in the same order, ledger, then
 * faces if wanted, then the first save. Meanwhile process 0 remembers what it holds, for endAll to
 * give up.
 */
#include "mpi/job.h"

#include "batch/outputs.h"
#include "sim/run.h"
#include "batch/process.h"
#include "common/platform.h"

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void finalizeAtExit()
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    // The normal end of main has finalized MPI already, and it may be finalized only once.
    if (!finalized)
        MPI_Finalize();
}

}  // namespace

int worldRank()
{
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    return rank;
}

int worldSize()
{
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

void startMpi(int* argc, char*** argv)
{
    int provided = 0;
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    std::atexit(finalizeAtExit);
    if (provided < MPI_THREAD_FUNNELED)
        JobStart().endAll(1, "this MPI library does not allow a process to have threads");
}

void JobStart::endAll(int status, const std::string& message)
{
    if (part)
        part->giveUp();
    if (ledger)
        ledger->giveUp();
    if (worldRank() == 0 && !message.empty())
        std::fprintf(stderr, "%s: %s\n", mpiRunnerName, message.c_str());
    std::exit(status);
}

void JobStart::agreeOrEnd(int status, const std::string& message)
{
    int worst = 0;
    MPI_Allreduce(&status, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    // Statuses 0, 2 and 1 from processes 0, 1 and 2 make worst 2: processes 1 and 2 print their
    // own messages, process 0 passes on an empty one, and all exit with 2.
    if (worst != 0) {
        if (status != 0 && worldRank() != 0)
            std::fprintf(stderr, "%s: process %d: %s\n", mpiRunnerName, worldRank(),
                         message.c_str());
        endAll(worst, status != 0 ? message : "");
    }
}

bool JobStart::openLedger(Options& options, Ledger& opened)
{
    int status = 0, resumed = 0;
    std::string message;
    if (worldRank() == 0) {
        drawSeed(options);
        message = outputsRefused(options, &status);
        // An open that fails but leaves status at 0 becomes 1, or every process would go on
        // without a ledger.
        if (message.empty() && !opened.open(options, status, message))
            status = status != 0 ? status : 1;
        if (status != 0)
            std::fprintf(stderr, "%s: %s\n", mpiRunnerName, message.c_str());
        resumed = opened.resumed() ? 1 : 0;
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (status != 0)
        std::exit(status);
    if (worldRank() == 0)
        ledger = &opened;
    MPI_Bcast(&resumed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    // Without --seed only process 0 drew one: its seed (or the resumed
    // run's) is the run's, and every process rolls with it.
    MPI_Bcast(&options.seed, 1, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    return resumed != 0;
}

void JobStart::openFaces(const Options& options, const Ledger& opened, bool resumed,
                         PartFacesFile& held, MpiFacesFile& faces)
{
    std::string message;
    int status = 0;
    if (worldRank() == 0 && held.open(options.facesPath, opened.record(), resumed, &message, &status))
        part = &held;
    // Process 0 must have made the part file by now, as the open below does not create one.
    agreeOrEnd(status, message);
    const std::string partPath = PartFacesFile::partPath(options.facesPath);
    status = faces.open(partPath, &message) ? 0 : 1;
    agreeOrEnd(status, "cannot open '" + partPath + "': " + message);
}

void JobStart::startLedger(Ledger& opened, bool resumed)
{
    std::string message;
    const int status = worldRank() == 0 && !resumed && !opened.save(nullptr, &message) ? 1 : 0;
    agreeOrEnd(status, message);
    // The start is over: a later endAll on this object gives up neither.
    ledger = nullptr;
    part = nullptr;
}

int defaultThreads()
{
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int onNode = 1;
    MPI_Comm_size(node, &onNode);
    MPI_Comm_free(&node);
    // With 16 hardware threads, 4 processes on the node and 3 usable processors this is min(4, 3)
    // = 3; with more processes than hardware threads the division gives 0, raised to 1.
    return std::max(1, std::min(hardwareThreads() / onNode, usableProcessors()));
}

void warnIfBound(int threads)
{
    const int usable = usableProcessors();
    if (worldRank() == 0 && threads > usable)
        std::fprintf(stderr,
                     "%s: process 0 may run on %d processor(s) but rolls on %d threads; "
                     "start it with mpirun --bind-to none (or --map-by slot:PE=%d) to use more\n",
                     mpiRunnerName, usable, threads, threads);
}
