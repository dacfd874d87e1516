// quorvel-batch-mpi: quorvel-batch's run spread over the processes of an
// MPI job. Process 0 hands out chunks of consecutive rolls as the processes
// ask for them, keeps the checkpoint and prints the report; every process
// rolls its chunks on threads of its own and writes their faces at their
// place in the faces file. Only each process's main thread calls MPI.
#include "base/assert.h"
#include "batch/fit.h"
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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One pass of the job's rolling over `plan`'s chunks not yet done: every
// process rolls on threads of its own, process 0 keeps the ledger. What was
// rolled, on process 0; `rolledOn` is raised to the threads this process
// rolled on.
Rolled rollTogether(const Options& options, const ChunkPlan& plan,
                    const std::vector<RollPosition>& positions, Ledger& ledger,
                    MpiFacesFile* faces, int& rolledOn)
{
    RankFeed feed(plan, options.threads);
    std::optional<Coordinator> coordinator;
    if (worldRank() == 0)
        coordinator.emplace(ledger, worldSize());
    Rank rank(options, feed, faces, coordinator ? &*coordinator : nullptr);
    std::thread roller([&] {
        std::string failure;
        try {
            rolledOn = std::max(rolledOn,
                                rollChunks(plan, options.seed, positions, options.threads, feed));
        } catch (const std::system_error& e) {
            failure = std::string("no thread could be started to roll on: ") + e.code().message();
        }
        feed.rollingEnded(failure);
    });
    rank.run();
    roller.join();
    return coordinator ? coordinator->finish(rank.failure) : Rolled();
}

// Who rolled, for the report: "3 process(es), 6 thread(s) in all" (on
// process 0), of the threads each process rolled on.
std::string workersText(int rolledOn)
{
    int threadsInAll = 0;
    MPI_Reduce(&rolledOn, &threadsInAll, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    return std::to_string(worldSize()) + " process(es), " + std::to_string(threadsInAll) +
           " thread(s) in all";
}

// Every process's search made process 0's: its points' rolls sent to all,
// who take them through the same stages.
void shareSearch(const Options& options, std::optional<FitSearch>& search)
{
    long long points = search ? static_cast<long long>(search->points().size()) : 0;
    MPI_Bcast(&points, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD);
    std::vector<std::int64_t> words(static_cast<std::size_t>(points) * RollSums::wordCount);
    if (worldRank() == 0) {
        for (std::size_t p = 0; p < search->points().size(); ++p)
            search->points()[p].sums.toWords(&words[p * RollSums::wordCount]);
    }
    MPI_Bcast(words.data(), static_cast<int>(words.size()), MPI_INT64_T, 0, MPI_COMM_WORLD);
    if (worldRank() == 0)
        return;
    std::vector<RollSums> sums;
    for (std::size_t p = 0; p < static_cast<std::size_t>(points); ++p)
        sums.push_back(RollSums::fromWords(&words[p * RollSums::wordCount]));
    search = FitSearch::restore(*options.fitCounts, options.rolls, sums);
    QUORVEL_ASSERT(search.has_value(), "every process takes process 0's search");
}

// A fit spread over the job: each stage rolled by every process, process 0
// choosing the next stage's positions and telling everyone.
int runFitJob(Options& options)
{
    JobStart start;
    int status = 0;
    std::string message;
    if (worldRank() == 0 && !readFitFaces(options, status, message))
        std::fprintf(stderr, "%s: %s\n", mpiRunnerName, message.c_str());
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (status != 0)
        return status;
    FaceCounts counts = options.fitCounts.value_or(FaceCounts{});
    MPI_Bcast(counts.data(), 6, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    options.fitCounts = counts;

    Ledger ledger;
    start.openLedger(options, ledger);
    std::optional<FitSearch> search;
    if (worldRank() == 0) {
        search = openFitSearch(options, ledger);
        status = search ? 0 : usageStatus;
    }
    start.agreeOrEnd(status, "the checkpoint '" + options.checkpointPath +
                                 "' cannot be resumed: its positions are not those this fit "
                                 "searches");
    shareSearch(options, search);
    start.startLedger(ledger, ledger.resumed());

    const bool first = worldRank() == 0;
    Rolled rolled;
    int rolledOn = 0;
    const auto started = std::chrono::steady_clock::now();
    rollingUnderway(true);
    for (;;) {
        if (first && !options.quiet)
            announceStage(mpiRunnerName, *search, ledger);
        const Rolled stage = rollTogether(options, search->plan(options.chunkRolls),
                                          search->positions(), ledger, nullptr, rolledOn);
        int goOn = 0;
        if (first)
            goOn = takeStage(*search, ledger, rolled, stage) ? 1 : 0;
        MPI_Bcast(&goOn, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (!goOn)
            break;
        shareSearch(options, search);
    }
    rolled.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rolled.workers = workersText(rolledOn);
    if (first)
        status = endFit(mpiRunnerName, options, ledger, *search, rolled);
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    startMpi(&argc, &argv);
    const bool first = worldRank() == 0;
    Options options = parseOptions({mpiRunnerName, Processes::mpiJob}, argc, argv,
                                   first ? Voice::speaks : Voice::quiet);
    options.processes = worldSize();
    if (options.threads == 0)
        options.threads = defaultThreads();
    else
        warnIfBound(options.threads);
    catchInterrupts(mpiRunnerName);
    if (options.fitting()) {
        const int status = runFitJob(options);
        MPI_Finalize();
        return status;
    }

    JobStart start;
    Ledger ledger;
    const bool resumed = start.openLedger(options, ledger);
    std::optional<MpiFacesFile> facesFile;
    PartFacesFile part;  // held by process 0
    if (!options.facesPath.empty())
        start.openFaces(options, ledger, resumed, part, facesFile.emplace());
    MpiFacesFile* faces = facesFile ? &*facesFile : nullptr;
    start.startLedger(ledger, resumed);

    const auto started = std::chrono::steady_clock::now();
    rollingUnderway(true);
    int rolledOn = 0;
    Rolled rolled = rollTogether(options, runIdentity(options).plan, pointPositions(options),
                                 ledger, faces, rolledOn);
    rolled.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rolled.workers = workersText(rolledOn);
    int status = 0;
    if (first) {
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
