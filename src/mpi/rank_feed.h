// Between a process's rolling thread and its main thread: the chunks
// granted and not started yet, and the chunks rolled and not yet written.
#pragma once

#include "sim/chunks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class RankFeed : public ChunkFeed {
public:
    RankFeed(const ChunkPlan& plan, int threads);

    // --- the rolling threads' side
    long long next() override;
    bool keepRolling() override;
    // Taken on the main thread's next round, within a few milliseconds.
    void finished(FinishedChunk&& chunk) override;

    // --- the main thread's side

    // Chunks to ask for now (0: none): enough to keep the threads busy
    // while the next answer travels.
    long long wanted();
    // Granted chunks; none means there are no more.
    void supply(const std::vector<std::int64_t>& chunks);
    // No new chunk starts.
    void stop();
    // The rolling thread is done; `failure` says why it could not roll,
    // when it could not.
    void rollingEnded(const std::string& failure);
    bool hasEnded();
    std::string failureOfRolling();
    std::deque<FinishedChunk> takeFinished();
    // Until the rolling wants something, or a few milliseconds.
    void waitAWhile();

private:
    const ChunkPlan plan;
    const long long lowWater;  // rolls queued below which more are asked for
    std::mutex mutex;
    std::condition_variable rollerWake;
    std::condition_variable mainWake;
    std::deque<long long> queue;
    long long queuedRolls = 0;
    bool noMore = false;
    std::atomic<bool> stopped{false};  // also read by rolling threads, unlocked
    std::string rollingFailure;
    bool ended = false;
    std::deque<FinishedChunk> outbox;
};
