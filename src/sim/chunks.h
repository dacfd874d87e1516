// A run's rolls in chunks of consecutive rolls: the unit of work handed to
// each process, recorded in a checkpoint and skipped on a resume. Roll i of
// a run is the same roll whoever rolls it, because its launch comes from
// draws 3i..3i+2 of the run's sequence.
#pragma once

#include "sim/run.h"
#include "sim/sim.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A run's rolls, in points of `pointRolls` consecutive rolls each rolled at
// a position of its own (one point, all the rolls, for a run at one
// position), and each point in chunks of `chunkRolls` rolls, the last of a
// point maybe shorter. Chunks are numbered in roll order.
struct ChunkPlan {
    long long rolls = 0;
    long long chunkRolls = 1;
    long long pointRolls = 0;  // 0: one point of all the rolls

    long long rollsAPoint() const { return pointRolls > 0 ? pointRolls : rolls; }
    long long pointCount() const { return rolls / rollsAPoint(); }
    long long chunksAPoint() const { return (rollsAPoint() + chunkRolls - 1) / chunkRolls; }
    long long chunkCount() const { return pointCount() * chunksAPoint(); }
    long long pointOf(long long chunk) const { return chunk / chunksAPoint(); }
    long long firstRoll(long long chunk) const
    {
        return pointOf(chunk) * rollsAPoint() + (chunk % chunksAPoint()) * chunkRolls;
    }
    long long rollsIn(long long chunk) const;
};

constexpr long long maxChunkRolls = 1000000;

// The chunk size when none is given: at least about a thousand chunks, so
// that many processes share even a short run, and at most a thousand rolls
// (a few seconds of one core), so that processes finish within seconds of
// each other. It depends on the roll count only, so a run may be resumed
// on any number of processes.
long long defaultChunkRolls(long long rolls);

// What some rolls add up to. Exact integers, so sums gathered in any order
// and from any number of processes are the same.
struct RollSums {
    long long rolls = 0;
    FaceCounts counts{};
    std::uint64_t steps = 0;
    std::uint64_t unsettled = 0;

    void add(const RollResult& roll);
    void add(const RollSums& other);
    bool operator==(const RollSums& other) const;

    // Flattened for sending between processes: rolls, six counts, steps,
    // unsettled.
    static constexpr int wordCount = 9;
    void toWords(std::int64_t* words) const;
    static RollSums fromWords(const std::int64_t* words);
};

// A set of chunk numbers, kept as ranges: chunks are mostly finished in
// order, so even a million of them take a few ranges.
class ChunkSet {
public:
    void add(long long chunk);
    bool contains(long long chunk) const;
    long long size() const { return count; }
    // The highest chunk in the set; -1 when it is empty.
    long long last() const { return ranges.empty() ? -1 : ranges.rbegin()->second; }
    // The rolls of the chunks in the set.
    long long rollsIn(const ChunkPlan& plan) const;
    // Calls f(first, last) for each range of chunks, in order.
    template <class F>
    void forEachRange(F f) const
    {
        for (const auto& [first, last] : ranges)
            f(first, last);
    }
    // The first chunk from `chunk` on that is not in the set.
    long long firstMissingFrom(long long chunk) const;
    // "0-15,17,19-30"; empty for no chunks.
    std::string text() const;
    // False for text that is not in that form.
    static bool parse(const std::string& text, ChunkSet& set);

private:
    std::map<long long, long long> ranges;  // first -> last, disjoint, not touching
    long long count = 0;
};

// Hands out the chunks a run still needs, in order, each once.
class ChunkDispenser {
public:
    ChunkDispenser(const ChunkPlan& plan, const ChunkSet& done) : plan(plan), done(done) {}
    // Up to `wanted` chunks; none once every chunk has been handed out.
    std::vector<long long> take(long long wanted);

private:
    ChunkPlan plan;
    ChunkSet done;
    long long next = 0;
};

// A chunk's rolls, in roll order.
struct FinishedChunk {
    long long chunk = 0;
    long long point = 0;
    long long firstRoll = 0;
    RollSums sums;
    std::string faces;      // "f\n" a roll
    bool complete = false;  // false: the run stopped inside the chunk
};

// Where one process's chunks come from and where they go.
class ChunkFeed {
public:
    virtual ~ChunkFeed() = default;
    // The next chunk to roll, or -1 when there are no more. Asked from a
    // rolling thread, and may wait.
    virtual long long next() = 0;
    // Asked before each roll starts: false starts no more rolls (the ones in
    // flight still finish and are handed on).
    virtual bool keepRolling() = 0;
    // A chunk whose rolls have all finished, or the last one, cut short,
    // when the run stops inside it. On the thread that called rollChunks.
    virtual void finished(FinishedChunk&& chunk) = 0;
};

// Rolls the feed's chunks on `threads` threads, each at the position of its
// point (`positions` has one a point), with the launches of the run seeded
// with `seed`, until the feed has no more or says stop. The faces are those
// of the same rolls of a run made in one go. std::system_error when no
// thread can be started, as rollInOrder; else the threads that rolled.
int rollChunks(const ChunkPlan& plan, std::uint32_t seed,
               const std::vector<RollPosition>& positions, int threads, ChunkFeed& feed);
