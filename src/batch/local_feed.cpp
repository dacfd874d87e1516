/*
 * Deals out the chunks the ledger still lacks, one at a time, and takes them back rolled, saving a
 * checkpoint when due; a failed write or save makes keepRolling() end the run.
 */
#include "batch/local_feed.h"

#include "batch/process.h"

#include <unistd.h>

LocalFeed::LocalFeed(Ledger& ledger, FacesSink* faces, const std::string& facesPath, bool quiet)
    : progress(!quiet && ::isatty(STDERR_FILENO) != 0), alreadyDone(ledger.record().sums.rolls),
      ledger(ledger), faces(faces), facesPath(facesPath),
      dispenser(ledger.record().run.plan, ledger.record().done)
{
}

long long LocalFeed::next()
{
    const std::vector<long long> chunk = dispenser.take(1);
    return chunk.empty() ? -1 : chunk.front();
}

bool LocalFeed::keepRolling()
{
    return interruptedBy == 0 && !failed.load();
}

void LocalFeed::finished(FinishedChunk&& chunk)
{
    if (failed)
        return;
    // Faces go before the ledger: once a checkpoint counts this chunk as done, a resume never
    // rolls it again.
    if (faces && !faces->write(chunk.firstRoll, chunk.faces)) {
        stop("writing '" + facesPath + "' failed: " + faces->reason());
        return;
    }
    rolled.add(chunk.sums);
    // A chunk cut short stays out of the ledger, so a resumed run rolls it again whole.
    if (chunk.complete)
        ledger.complete(chunk.chunk, chunk.sums);
    else
        cutShort.push_back({chunk.point, chunk.sums});
    std::string error;
    if (ledger.due() && !ledger.save(faces, &error)) {
        stop(error);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (progress && now - lastProgress > std::chrono::milliseconds(500)) {
        // Resumed at 3000 rolls with 500 made here, this passes 3500 done and 500 rolled.
        showProgress(alreadyDone + rolled.rolls, ledger.record().run.plan.rolls, rolled.rolls,
                     start);
        lastProgress = now;
    }
}

void LocalFeed::stop(const std::string& why)
{
    // Set before the flag, so whoever sees the flag finds the reason complete.
    failure = why;
    failed = true;  // seen by the rolling threads
}
