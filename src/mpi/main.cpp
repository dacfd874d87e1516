// quorvel-batch-mpi: quorvel-batch's run spread over the processes of an
// MPI job. Process 0 hands out chunks of consecutive rolls as the processes
// ask for them, keeps the checkpoint and prints the report; every process
// rolls its chunks on threads of its own and writes their faces at their
// place in the faces file. Only each process's main thread calls MPI.
#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/process.h"
#include "batch/run_end.h"
#include "mpi/coordinator.h"
#include "mpi/faces_file.h"
#include "mpi/job.h"
#include "mpi/rank.h"
#include "mpi/rank_feed.h"
#include "sim/chunks.h"
#include "sim/run.h"

#include <mpi.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    startMpi(&argc, &argv);
    const bool first = worldRank() == 0;
    Options options = parseOptions({mpiRunnerName, Processes::mpiJob}, argc, argv,
                                   first ? Voice::speaks : Voice::quiet);
    if (options.threads == 0)
        options.threads = defaultThreads();
    else
        warnIfBound(options.threads);
    catchInterrupts(mpiRunnerName);

    JobStart start;
    Ledger ledger;
    const bool resumed = start.openLedger(options, ledger);
    std::optional<MpiFacesFile> facesFile;
    PartFacesFile part;  // held by process 0
    if (!options.facesPath.empty())
        start.openFaces(options, ledger, resumed, part, facesFile.emplace());
    MpiFacesFile* faces = facesFile ? &*facesFile : nullptr;
    start.startLedger(ledger, resumed);

    const ChunkPlan plan = runIdentity(options).plan;
    const std::vector<RollPosition> positions = pointPositions(options);
    RankFeed feed(plan, options.threads);
    std::optional<Coordinator> coordinator;
    if (first)
        coordinator.emplace(ledger, worldSize());
    Rank rank(options, feed, faces, coordinator ? &*coordinator : nullptr);

    const auto started = std::chrono::steady_clock::now();
    rollingUnderway(true);
    std::thread roller([&] {
        std::string failure;
        try {
            rollChunks(plan, options.seed, positions, options.threads, feed);
        } catch (const std::system_error& e) {
            failure = std::string("no thread could be started to roll on: ") + e.code().message();
        }
        feed.rollingEnded(failure);
    });
    rank.run();
    roller.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int threadsInAll = 0;
    MPI_Reduce(&options.threads, &threadsInAll, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    int status = 0;
    if (first) {
        Rolled rolled = coordinator->finish(rank.failure);
        rolled.seconds = seconds;
        rolled.workers = std::to_string(worldSize()) + " process(es), " +
                         std::to_string(threadsInAll) + " thread(s) in all";
        std::optional<MpiFacesEnd> facesEnd;
        if (faces)
            facesEnd.emplace(*faces, part, options.facesPath);
        status = endRun(mpiRunnerName, options, ledger, facesEnd ? &*facesEnd : nullptr, rolled);
        // A run that stopped keeps its part file for the checkpoint.
        if (faces)
            faces->finish(nullptr);
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return status;
}
