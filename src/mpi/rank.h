// A process's main loop in a quorvel-batch-mpi job: writes the faces of its
// finished chunks, reports complete ones, keeps its queue of chunks
// filled, and on process 0 serves everyone and keeps the checkpoint.
#pragma once

#include "batch/options.h"
#include "mpi/coordinator.h"
#include "mpi/faces_file.h"
#include "mpi/rank_feed.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

class Rank {
public:
    // `faces` is null without --faces; `coordinator` is process 0's alone.
    Rank(const Options& options, RankFeed& feed, MpiFacesFile* faces, Coordinator* coordinator);
    // Until this process has rolled all it will and, on process 0, every
    // process has given its final word.
    void run();

    std::string failure;  // why this process stopped early, when it did

private:
    using Clock = std::chrono::steady_clock;

    void fail(const std::string& why);
    void writeFinished();
    void reportComplete();
    void askForChunks();
    // Any process but 0: answers and orders from process 0.
    void listen();
    bool finishSelf();

    const Options& options;
    RankFeed& feed;
    MpiFacesFile* faces;
    Coordinator* coordinator;
    const Clock::duration reportGap;
    Clock::time_point lastReport = Clock::now();
    // Chunks written and not yet reported, with their sums.
    std::vector<std::pair<long long, RollSums>> complete;
    RollSums cutShort;
    long long cutShortPoint = 0;
    long long rolledHere = 0;
    bool asked = false;       // a request to 0 awaits its answer
    bool selfFinal = false;
};
