/*
 * Splits a run into numbered chunks of rolls, tracks which chunks are done, hands out the rest and
 * rolls them on several threads. A chunk's number fixes its point, its first roll and so its
 * random draws, which lets chunks be rolled in whatever order the feed gives them. Finished rolls
 * are summed per chunk, and the sums can be added together or packed into plain integers. Sets of
 * chunks are kept as merged ranges with a strict text form, and the dispenser skips the chunks
 * such a set holds.
 */
#include "sim/chunks.h"

#include "base/assert.h"
#include "base/faces.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

// Only a point's last chunk can be short: with 1000 rolls a chunk, 2500 rolls and three chunks a
// point, chunk 2 gets min(1000, 2500 - 2000) = 500, and chunk 3 starts the next point with 1000.
long long ChunkPlan::rollsIn(long long chunk) const
{
    QUORVEL_ASSERT(chunkRolls > 0 && rollsAPoint() > 0, "a plan has rolls in every chunk");
    QUORVEL_ASSERT(chunk >= 0 && chunk < chunkCount(), "a chunk of the plan");
    return std::min(chunkRolls, rollsAPoint() - (chunk % chunksAPoint()) * chunkRolls);
}

// The division rounds down, so the clamp's lower bound keeps small runs from getting empty chunks:
// 500 rolls give 0, raised to 1; 100000 give 97; 5000000 give 4882, cut to 1000.
long long defaultChunkRolls(long long rolls)
{
    constexpr long long fewestChunks = 1024;
    constexpr long long mostRolls = 1000;
    return std::clamp(rolls / fewestChunks, 1LL, mostRolls);
}

void RollSums::add(const RollResult& roll)
{
    ++rolls;
    ++counts[faceIndex(roll.face)];
    steps += static_cast<std::uint64_t>(roll.steps);
    unsettled += roll.settled ? 0 : 1;
}

void RollSums::add(const RollSums& other)
{
    rolls += other.rolls;
    for (std::size_t f = 0; f < counts.size(); ++f)
        counts[f] += other.counts[f];
    steps += other.steps;
    unsettled += other.unsettled;
}

bool RollSums::operator==(const RollSums& other) const
{
    return rolls == other.rolls && counts == other.counts && steps == other.steps &&
           unsettled == other.unsettled;
}

// Fills nine words: rolls, the six face counts, steps, unsettled. fromWords reads the same places,
// so the two must change together.
void RollSums::toWords(std::int64_t* words) const
{
    words[0] = rolls;
    for (std::size_t f = 0; f < counts.size(); ++f)
        words[1 + f] = static_cast<std::int64_t>(counts[f]);
    words[7] = static_cast<std::int64_t>(steps);
    words[8] = static_cast<std::int64_t>(unsettled);
}

RollSums RollSums::fromWords(const std::int64_t* words)
{
    RollSums sums;
    sums.rolls = words[0];
    for (std::size_t f = 0; f < sums.counts.size(); ++f)
        sums.counts[f] = static_cast<std::uint64_t>(words[1 + f]);
    sums.steps = static_cast<std::uint64_t>(words[7]);
    sums.unsettled = static_cast<std::uint64_t>(words[8]);
    return sums;
}

// ---------------------------------------------------------------------------

void ChunkSet::add(long long chunk)
{
    // A duplicate must leave before the count goes up.
    if (contains(chunk))
        return;
    ++count;
    long long first = chunk, last = chunk;
    // Ranges never touch, so a new chunk can join at most one on each side. Adding 4 to 0-3 and
    // 5-7 first absorbs and erases 5-7, then stretches 0-3 to 0-7.
    auto after = ranges.upper_bound(chunk);
    if (after != ranges.end() && after->first == chunk + 1) {
        last = after->second;
        after = ranges.erase(after);
    }
    if (after != ranges.begin()) {
        auto before = std::prev(after);
        if (before->second == chunk - 1) {
            before->second = last;
            return;
        }
    }
    ranges.emplace(first, last);
}

bool ChunkSet::contains(long long chunk) const
{
    // Ranges are disjoint, so only the last one starting at or before the chunk can hold it.
    auto after = ranges.upper_bound(chunk);
    return after != ranges.begin() && std::prev(after)->second >= chunk;
}

long long ChunkSet::firstMissingFrom(long long chunk) const
{
    auto after = ranges.upper_bound(chunk);
    // One past the range's end is surely missing, since a range starting there would have been
    // merged.
    if (after != ranges.begin() && std::prev(after)->second >= chunk)
        return std::prev(after)->second + 1;
    return chunk;
}

long long ChunkSet::rollsIn(const ChunkPlan& plan) const
{
    long long rolls = 0;
    // Chunks of a range cover consecutive rolls, so its two ends are enough, even where short
    // chunks lie between.
    for (const auto& [first, last] : ranges)
        rolls += plan.firstRoll(last) + plan.rollsIn(last) - plan.firstRoll(first);
    return rolls;
}

std::string ChunkSet::text() const
{
    std::string text;
    for (const auto& [first, last] : ranges) {
        if (!text.empty())
            text += ',';
        text += std::to_string(first);
        if (last != first)
            text += '-' + std::to_string(last);
    }
    return text;
}

static bool parseChunkNumber(const char*& at, long long& value)
{
    // No run has anywhere near this many chunks; the bound keeps the
    // count of a range from overflowing.
    constexpr long long mostChunks = 1000000000000LL;
    // strtoll would also take leading spaces and a sign, so a digit is demanded first.
    if (*at < '0' || *at > '9')
        return false;
    char* end = nullptr;
    // strtoll sets errno only on failure; an old ERANGE would reject a good number.
    errno = 0;
    value = std::strtoll(at, &end, 10);
    if (errno == ERANGE || value > mostChunks)
        return false;
    at = end;
    return true;
}

bool ChunkSet::parse(const std::string& text, ChunkSet& set)
{
    // On failure the set keeps the ranges read before the bad one; empty text gives an empty set
    // and succeeds.
    set = ChunkSet();
    const char* at = text.c_str();
    while (*at) {
        long long first = 0, last = 0;
        if (!parseChunkNumber(at, first))
            return false;
        last = first;
        if (*at == '-' && !parseChunkNumber(++at, last))
            return false;
        // Ranges in increasing order, apart from each other: the form text() writes.
        if (last < first || (!set.ranges.empty() && first <= set.ranges.rbegin()->second + 1))
            return false;
        set.ranges.emplace(first, last);
        set.count += last - first + 1;
        // A comma is passed only when something follows it, so "1," is refused.
        if (*at == ',' && at[1] != '\0')
            ++at;
        else if (*at)
            return false;
    }
    return true;
}

// Gives fewer than wanted, or none, once the plan runs out. With 0-1 and 4 done and next at 0,
// asking for 3 gives 2, 3 and 5.
std::vector<long long> ChunkDispenser::take(long long wanted)
{
    QUORVEL_ASSERT(wanted >= 0, "no one asks for fewer than no chunks");
    std::vector<long long> chunks;
    while (static_cast<long long>(chunks.size()) < wanted) {
        next = done.firstMissingFrom(next);
        if (next >= plan.chunkCount())
            break;
        chunks.push_back(next++);
    }
    return chunks;
}

// ---------------------------------------------------------------------------

int rollChunks(const ChunkPlan& plan, std::uint32_t seed,
               const std::vector<RollPosition>& positions, int threads, ChunkFeed& feed)
{
    RandomSequence random;
    // The chunk whose rolls are being started; touched only by the start
    // callback, which rollInOrder calls under its lock.
    long long leftToStart = 0;
    RollPosition position;
    // Chunks with rolls started, oldest first; the finish side takes them
    // as their rolls come back in order.
    std::mutex startedMutex;
    std::deque<FinishedChunk> started;

    const int rolledOn = rollInOrder(
        random, threads,
        [&](long long, RollPosition& rollPosition) {
            // Asked before every roll, so a stop can fall in the middle of a chunk.
            if (!feed.keepRolling())
                return false;
            if (leftToStart == 0) {
                const long long chunk = feed.next();
                if (chunk < 0)
                    return false;
                QUORVEL_ASSERT(chunk < plan.chunkCount(), "the feed hands out chunks of the plan");
                FinishedChunk begun;
                begun.chunk = chunk;
                begun.point = plan.pointOf(chunk);
                begun.firstRoll = plan.firstRoll(chunk);
                position = positions.at(static_cast<std::size_t>(begun.point));
                begun.faces.reserve(static_cast<std::size_t>(faceLineBytes * plan.rollsIn(chunk)));
                leftToStart = plan.rollsIn(chunk);
                // Restarting the sequence at the chunk's own first roll makes its draws
                // independent of which chunks came before it here.
                random = sequenceAtRoll(seed, begun.firstRoll);
                std::lock_guard<std::mutex> lock(startedMutex);
                // Queued before its first roll starts, so the finish side always finds it.
                started.push_back(std::move(begun));
            }
            --leftToStart;
            rollPosition = position;
            return true;
        },
        [&](long long, const RollResult& roll) {
            std::unique_lock<std::mutex> lock(startedMutex);
            QUORVEL_ASSERT(!started.empty(), "a roll finishes only in a chunk that was begun");
            FinishedChunk& chunk = started.front();
            appendFaceLine(chunk.faces, roll.face);
            chunk.sums.add(roll);
            if (chunk.sums.rolls < plan.rollsIn(chunk.chunk))
                return;
            // Moved out before the pop destroys what the reference names, and handed over unlocked
            // so that the feed does not hold up the start of another chunk.
            FinishedChunk done = std::move(chunk);
            started.pop_front();
            lock.unlock();
            done.complete = true;
            feed.finished(std::move(done));
        });
    // Every started roll has finished: at most the last chunk is cut short.
    for (FinishedChunk& chunk : started) {
        // A chunk begun without a finished roll has nothing to hand over.
        if (chunk.sums.rolls > 0)
            feed.finished(std::move(chunk));
    }
    return rolledOn;
}
