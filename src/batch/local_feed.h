// The chunks of a run rolled by this process alone (quorvel-batch): every
// chunk the run still needs, in order, their faces written and the ledger
// kept.
#pragma once

#include "batch/faces.h"
#include "batch/ledger.h"
#include "sim/chunks.h"

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

class LocalFeed : public ChunkFeed {
public:
    // `faces` (none without --faces) is written to `facesPath`; `quiet`
    // (--quiet): no progress line.
    LocalFeed(Ledger& ledger, FacesSink* faces, const std::string& facesPath, bool quiet);

    long long next() override;
    bool keepRolling() override;
    void finished(FinishedChunk&& chunk) override;

    RollSums rolled;          // by this command, cut-short chunks included
    // The rolls of the chunk the run stopped inside, with its point.
    std::vector<std::pair<long long, RollSums>> cutShort;
    std::string failure;      // why the run stopped early, when it did
    const bool progress;      // shown on stderr, when it is a terminal
    const long long alreadyDone;  // rolls the ledger held at the start
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

private:
    void stop(const std::string& why);

    Ledger& ledger;
    FacesSink* const faces;
    const std::string facesPath;
    std::atomic<bool> failed{false};
    ChunkDispenser dispenser;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};
