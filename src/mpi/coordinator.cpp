/*
 * Serves the other processes from one message loop and folds their results into the ledger and the
 * job's totals. Process 0's own threads go through the same dispenser, ledger and totals by direct
 * calls instead of messages. An interrupt or a failure turns into one lasting stop state, after
 * which grants are empty. The final words must be in before finish, which only copies out what
 * they added up to.
 */
#include "mpi/coordinator.h"

#include "base/assert.h"
#include "batch/process.h"

#include <algorithm>
#include <cstddef>

// The dispenser starts from the chunks the ledger already records as done, which is how a resumed
// run avoids rolling them again.
Coordinator::Coordinator(Ledger& ledger, int processes)
    : ledger(ledger), dispenser(ledger.record().run.plan, ledger.record().done),
      finalFrom(static_cast<std::size_t>(processes), false)
{
}

std::vector<long long> Coordinator::grant(long long wanted)
{
    QUORVEL_ASSERT(wanted > 0, "a request asks for at least one chunk");
    // An empty grant is still sent by serve, so a process that asks after the stop gets an answer.
    return stopping ? std::vector<long long>() : dispenser.take(wanted);
}

void Coordinator::complete(const std::vector<std::pair<long long, RollSums>>& chunks)
{
    for (const auto& [chunk, sums] : chunks)
        ledger.complete(chunk, sums);
}

bool Coordinator::serve(bool failedHere, RankFeed& own, FacesSink* faces, std::string* error)
{
    Words words;
    MPI_Status status;
    while (receive(MPI_ANY_SOURCE, words, status)) {
        const int from = status.MPI_SOURCE;
        if (status.MPI_TAG == requestTag) {
            QUORVEL_ASSERT(words.size() == 1, "a request holds the number of chunks wanted");
            const std::vector<long long> chunks = grant(words[0]);
            outgoing.send(Words(chunks.begin(), chunks.end()), from, grantTag);
        } else if (status.MPI_TAG == reportTag) {
            complete(reportedChunks(words));
        } else if (status.MPI_TAG == finalTag) {
            take(from, FinalWord::fromWords(words));
            // The sender is marked final before this goodbye is queued, so the stop loop below
            // passes it over and no stop follows the goodbye.
            outgoing.send({}, from, byeTag);
        }
    }
    outgoing.collect();
    // A signal already taken from another process's final word is kept over this one.
    if (interruptedBy != 0 && signal == 0)
        signal = interruptedBy;
    failed = failed || failedHere;
    stopping = signal != 0 || failed;
    // serve runs many times, but the stop goes out once. Rank 0 has no message to itself:
    // own.stop() does its part.
    if (stopping && !stopSent) {
        stopSent = true;
        own.stop();
        for (std::size_t rank = 1; rank < finalFrom.size(); ++rank) {
            if (!finalFrom[rank])
                outgoing.send({}, static_cast<int>(rank), stopTag);
        }
    }
    // Saving comes after the message loop, so the checkpoint holds the reports just read. When
    // none is due, the error text is left alone.
    return !ledger.due() || ledger.save(faces, error);
}

void Coordinator::takeOwnFinal(const FinalWord& word)
{
    take(0, word);
}

bool Coordinator::allFinal() const
{
    // Slot 0 is left out: with 4 processes 3 final words are needed, and with 1 process this is
    // true at once.
    return std::count(finalFrom.begin() + 1, finalFrom.end(), true) ==
           static_cast<std::ptrdiff_t>(finalFrom.size()) - 1;
}

void Coordinator::take(int from, const FinalWord& word)
{
    QUORVEL_ASSERT(from >= 0 && static_cast<std::size_t>(from) < finalFrom.size(),
                   "a final word comes from a process of the job");
    QUORVEL_ASSERT(!finalFrom[static_cast<std::size_t>(from)],
                   "each process gives its final word once");
    if (from != 0)
        finalFrom[static_cast<std::size_t>(from)] = true;
    if (word.signal != 0 && signal == 0)
        signal = word.signal;
    failed = failed || word.failed;
    rolledHere += word.rolled;
    cutShort.add(word.cutShort);
    // cutShort merges everything into one sum, while this list keeps an entry for each final word
    // with its point.
    cutShortPoints.push_back({word.cutShortPoint, word.cutShort});
}

Rolled Coordinator::finish(const std::string& failureHere)
{
    // The queue owns the message buffers, so the sends must complete before the coordinator goes
    // away.
    outgoing.finish();
    Rolled rolled;
    rolled.rolls = rolledHere;
    rolled.cutShort = cutShortPoints;
    rolled.signal = signal;
    rolled.failed = failed || !failureHere.empty();
    rolled.failure = failureHere;
    return rolled;
}
