#include "mpi/rank.h"

#include "batch/ledger.h"
#include "batch/process.h"
#include "mpi/job.h"
#include "mpi/pacing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Whether the person who started the job sees a terminal. Under mpirun a
// process's stderr is a pipe to mpirun, which passes it on to its own: that
// is the one to look at.
bool stderrReachesATerminal()
{
    if (::isatty(STDERR_FILENO))
        return true;
    // The parent's stderr is opened anew only to be tested. O_NOCTTY keeps a terminal found there
    // from becoming this process's controlling one, and O_NONBLOCK keeps the open from hanging on
    // a pipe that nobody reads.
    const std::string parents = "/proc/" + std::to_string(::getppid()) + "/fd/2";
    const int fd = ::open(parents.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal;
}

std::chrono::steady_clock::duration reportGapFor(const Options& options, bool facesCheckpointed)
{
    // With 100 processes and faces checkpointed every 4 seconds the gap is max(0.01, min(5, 2)) =
    // 2 seconds; without faces it is 1 second.
    const double seconds = reportGapSeconds(
        worldSize(), facesCheckpointed ? static_cast<double>(options.checkpointSeconds)
                                       : noFacesCheckpointed);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

Rank::Rank(const Options& options, RankFeed& feed, MpiFacesFile* faces, Coordinator* coordinator)
    : options(options), feed(feed), faces(faces), coordinator(coordinator),
      reportGap(reportGapFor(options, faces && !options.checkpointPath.empty()))
{
}

void Rank::run()
{
    const bool progress = coordinator && !options.quiet && stderrReachesATerminal();
    const auto start = Clock::now();
    auto lastProgress = start;
    // The rate is this command's: a resumed run's earlier rolls have none.
    const long long alreadyDone = coordinator ? coordinator->ledger.record().sums.rolls : 0;
    auto show = [&](long long done) {
        showProgress(done, coordinator->ledger.record().run.plan.rolls, done - alreadyDone, start);
    };
    for (;;) {
        writeFinished();
        const bool rollingOver = feed.hasEnded();
        if (!complete.empty() && (rollingOver || Clock::now() - lastReport >= reportGap))
            reportComplete();
        askForChunks();
        if (coordinator) {
            std::string error;
            if (!coordinator->serve(!failure.empty(), feed, faces, &error))
                fail(error);
        } else {
            listen();
        }
        if (rollingOver && complete.empty() && finishSelf())
            break;
        if (progress && Clock::now() - lastProgress > std::chrono::milliseconds(500)) {
            show(coordinator->ledger.record().sums.rolls);
            lastProgress = Clock::now();
        }
        feed.waitAWhile();
    }
    if (progress) {
        show(coordinator->ledger.record().sums.rolls + coordinator->cutShort.rolls);
        std::fputc('\n', stderr);
    }
}

void Rank::fail(const std::string& why)
{
    if (failure.empty())
        failure = why;
    feed.stop();
}

void Rank::writeFinished()
{
    for (FinishedChunk& chunk : feed.takeFinished()) {
        // After a failure the chunks are still taken, so that hasEnded() can come true, but they
        // are neither written nor counted.
        if (!failure.empty())
            continue;
        if (faces && !faces->write(chunk.firstRoll, chunk.faces)) {
            fail("writing '" + options.facesPath + "' failed: " + faces->reason());
            continue;
        }
        rolledHere += chunk.sums.rolls;
        if (chunk.complete) {
            complete.push_back({chunk.chunk, chunk.sums});
        } else {
            cutShort.add(chunk.sums);
            cutShortPoint = chunk.point;
        }
    }
}

// Complete chunks go into the ledger once their faces are durable.
void Rank::reportComplete()
{
    lastReport = Clock::now();
    // A checkpoint may count these chunks only once their faces are on
    // the disk.
    if (faces && !options.checkpointPath.empty() && !faces->sync()) {
        // Chunks whose faces could not be synced are dropped unreported, so the coordinator is
        // never told they are complete.
        fail("writing '" + options.facesPath + "' failed: " + faces->reason());
        complete.clear();
        return;
    }
    if (coordinator)
        coordinator->complete(complete);
    else
        send(reportWords(complete), 0, reportTag);
    complete.clear();
}

void Rank::askForChunks()
{
    // One request at a time: until the grant arrives the queue still looks short, and each round
    // would ask for the same chunks again.
    if (asked)
        return;
    const long long wanted = feed.wanted();
    if (wanted == 0)
        return;
    if (coordinator) {
        const std::vector<long long> chunks = coordinator->grant(wanted);
        feed.supply(Words(chunks.begin(), chunks.end()));
    } else {
        send({wanted}, 0, requestTag);
        asked = true;
    }
}

void Rank::listen()
{
    Words words;
    MPI_Status status;
    while (receive(0, words, status)) {
        if (status.MPI_TAG == grantTag) {
            feed.supply(words);
            asked = false;
        } else if (status.MPI_TAG == stopTag) {
            feed.stop();
        }
    }
}

// This process has rolled all it will. True when the loop may end: at once
// for any process but 0, which waits for everyone's final word.
bool Rank::finishSelf()
{
    // Process 0 comes here every round until all have finished; fail() keeps the first reason, so
    // repeating this changes nothing.
    if (const std::string why = feed.failureOfRolling(); !why.empty())
        fail(why);
    FinalWord word;
    word.signal = interruptedBy;
    word.failed = !failure.empty();
    word.rolled = rolledHere;
    word.cutShortPoint = cutShortPoint;
    word.cutShort = cutShort;
    if (coordinator) {
        if (!selfFinal) {
            selfFinal = true;
            coordinator->takeOwnFinal(word);
        }
        return coordinator->allFinal();
    }
    std::string error;
    // Finished before the word is sent, so that a failure here still reaches process 0 in it.
    if (faces && !faces->finish(&error)) {
        fail("writing '" + options.facesPath + "' failed: " + error);
        word.failed = true;
    }
    if (!failure.empty())
        std::fprintf(stderr, "%s: process %d: %s\n", mpiRunnerName, worldRank(), failure.c_str());
    send(word.toWords(), 0, finalTag);
    // Whatever 0 sent before it had the final word is read and dropped.
    Words words;
    MPI_Status status;
    while (receive(0, words, status, Wait::yes) && status.MPI_TAG != byeTag) {
    }
    return true;
}
