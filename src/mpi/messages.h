// What the processes of a quorvel-batch-mpi job tell each other. Every
// message is an array of 64-bit integers; only a process's main thread
// sends or receives.
#pragma once

#include "sim/chunks.h"

#include <mpi.h>

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

enum Tag : int {
    requestTag = 1,  // to 0: [chunks wanted]
    grantTag,        // from 0: [chunk...]; none: no more chunks
    reportTag,       // to 0: [chunk, sums]... complete chunks, faces on disk
    finalTag,        // to 0: FinalWord
    stopTag,         // from 0: []; start no more rolls
    byeTag,          // from 0: []; 0 has this process's final message
};

using Words = std::vector<std::int64_t>;

// A process's last message to process 0: how its rolling ended.
struct FinalWord {
    int signal = 0;          // the interrupt it saw first, or 0
    bool failed = false;     // it could not go on (and said why itself)
    long long rolled = 0;    // rolls it made, its chunk cut short included
    long long cutShortPoint = 0;
    RollSums cutShort;       // the rolls of the chunk an interrupt cut short

    Words toWords() const;
    static FinalWord fromWords(const Words& words);
};

// Complete chunks with their sums, as a report to process 0 carries them.
Words reportWords(const std::vector<std::pair<long long, RollSums>>& chunks);
std::vector<std::pair<long long, RollSums>> reportedChunks(const Words& words);

// A message to `to`, which always comes to read it.
void send(const Words& words, int to, Tag tag);

// A message waiting for this process, if any (from any process when `from`
// is MPI_ANY_SOURCE); with `wait`, the next one.
enum class Wait { no, yes };
bool receive(int from, Words& words, MPI_Status& status, Wait wait = Wait::no);

// Process 0's messages to the others. Sent without waiting: a long one goes
// only when its receiver reads it, and a process sending its own long
// report to 0 at that moment would otherwise wait for 0 while 0 waits for
// it.
class Outgoing {
public:
    void send(Words words, int to, Tag tag);
    // Forgets the messages that have gone.
    void collect();
    // Every process reads what 0 sent it until its farewell.
    void finish();

private:
    struct Message {
        Words words;
        MPI_Request request;
    };
    std::list<Message> pending;  // a list: the buffers must not move
};
