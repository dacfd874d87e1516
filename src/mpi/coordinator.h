// What process 0 alone does for the job: hands out the chunks left, keeps
// the ledger and its checkpoint, tells everyone to stop, and gathers each
// process's final word.
#pragma once

#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/run_end.h"
#include "mpi/messages.h"
#include "mpi/rank_feed.h"

#include <string>
#include <utility>
#include <vector>

class Coordinator {
public:
    Coordinator(Ledger& ledger, int processes);

    // Chunks for process 0's own threads (none once the job stops).
    std::vector<long long> grant(long long wanted);
    // Complete chunks of process 0's own.
    void complete(const std::vector<std::pair<long long, RollSums>>& chunks);
    // Everyone's requests, reports and final words waiting now; then, once
    // an interrupt came or some process failed (`failedHere` for this one),
    // every process still rolling is told to stop (`own`, this process's
    // rolling, too); then the checkpoint when it is due. False, with the
    // reason, when the checkpoint cannot be written.
    bool serve(bool failedHere, RankFeed& own, FacesSink* faces, std::string* error);
    // Process 0's own final word.
    void takeOwnFinal(const FinalWord& word);
    // Every other process has given its final word.
    bool allFinal() const;
    // Every message sent has been read; what the job rolled, for its end.
    Rolled finish(const std::string& failureHere);

    Ledger& ledger;
    RollSums cutShort;  // every process's chunks cut short, for the progress shown

private:
    void take(int from, const FinalWord& word);

    ChunkDispenser dispenser;
    Outgoing outgoing;
    std::vector<bool> finalFrom;
    bool stopping = false;
    bool stopSent = false;
    int signal = 0;           // the first interrupt any process reported
    bool failed = false;      // some process could not go on
    std::vector<std::pair<long long, RollSums>> cutShortPoints;  // with their points
    long long rolledHere = 0; // by every process of this command
};
