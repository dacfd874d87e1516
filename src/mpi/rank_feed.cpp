/*
 * Passes chunks between the main thread and the rolling threads under one mutex. supply() fills
 * the queue that next() empties, and finished() fills the outbox that takeFinished() empties;
 * queuedRolls against lowWater decides when wanted() asks for more. An empty grant lets the queue
 * drain, while stop() leaves queued chunks unstarted.
 */
#include "mpi/rank_feed.h"

#include "base/assert.h"
#include "batch/process.h"
#include "mpi/pacing.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often the main thread looks for messages when nothing wakes it.
constexpr auto pollInterval = std::chrono::milliseconds(5);

}  // namespace

RankFeed::RankFeed(const ChunkPlan& plan, int threads)
    : plan(plan), lowWater(rollsQueuedPerThread * threads)
{
    QUORVEL_ASSERT(threads > 0, "a process rolls on at least one thread");
    QUORVEL_ASSERT(plan.chunkRolls > 0, "a chunk holds at least one roll");
}

long long RankFeed::next()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (queue.empty())
        mainWake.notify_one();  // the rolling waits for more
    rollerWake.wait(lock, [this] { return !queue.empty() || noMore || stopped; });
    if (queue.empty() || stopped)
        return -1;
    const long long chunk = queue.front();
    queue.pop_front();
    queuedRolls -= plan.rollsIn(chunk);
    if (queuedRolls < lowWater)
        mainWake.notify_one();  // time to ask for more
    return chunk;
}

bool RankFeed::keepRolling()
{
    return interruptedBy == 0 && !stopped.load();
}

void RankFeed::finished(FinishedChunk&& chunk)
{
    std::lock_guard<std::mutex> lock(mutex);
    outbox.push_back(std::move(chunk));
}

long long RankFeed::wanted()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (noMore || stopped || queuedRolls >= lowWater)
        return 0;
    // Rounds the shortfall up to whole chunks: 4 threads give a lowWater of 64, so with 10 rolls
    // queued and chunks of 10 the answer is (54 + 9) / 10 = 6.
    return std::max(1LL, (lowWater - queuedRolls + plan.chunkRolls - 1) / plan.chunkRolls);
}

void RankFeed::supply(const std::vector<std::int64_t>& chunks)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (std::int64_t chunk : chunks) {
        QUORVEL_ASSERT(chunk >= 0 && chunk < plan.chunkCount(), "a granted chunk is the run's");
        queue.push_back(chunk);
        queuedRolls += plan.rollsIn(chunk);
    }
    noMore = chunks.empty();
    rollerWake.notify_all();
}

void RankFeed::stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    rollerWake.notify_all();
}

void RankFeed::rollingEnded(const std::string& failure)
{
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    rollingFailure = failure;
    if (!failure.empty())
        stopped = true;
    mainWake.notify_one();
}

bool RankFeed::hasEnded()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The end alone is not enough: chunks finished just before it may still lie in the outbox.
    return ended && outbox.empty();
}

std::string RankFeed::failureOfRolling()
{
    std::lock_guard<std::mutex> lock(mutex);
    return rollingFailure;
}

std::deque<FinishedChunk> RankFeed::takeFinished()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Emptied in one swap, so that the writing to disk happens without the lock that finished()
    // needs.
    return std::exchange(outbox, {});
}

void RankFeed::waitAWhile()
{
    std::unique_lock<std::mutex> lock(mutex);
    // A wake sent while the main thread is busy is lost, which costs about one poll interval at
    // most.
    mainWake.wait_for(lock, pollInterval);
}
