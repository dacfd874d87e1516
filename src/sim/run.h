// Runs of many rolls on several threads whose faces do not depend on the
// thread count, and the desktop program's run loop without its widgets.
#pragma once

#include "physics/physics.h"
#include "sim/sim.h"

#include <atomic>
#include <functional>
#include <string>

// Asked in roll order, one roll at a time, before roll `index` (from 0)
// starts: false ends the run, so that no further roll starts. Sets the
// roll's position in millimetres. The roll's launch is drawn right after,
// under the same lock, so it may also move the run's random sequence to
// another point (to roll a chosen stretch of a longer run).
using StartRoll = std::function<bool(long long index, RollPosition& position)>;
// Told in roll order, on the calling thread, of every roll that started.
using FinishRoll = std::function<void(long long index, const RollResult& result)>;

// Rolls on `threads` worker threads. Each roll's launch values are drawn
// from `random` in roll order together with its position, and each roll is
// simulated in a world of its own by whichever worker is free, so the faces
// are those of a single thread rolling one roll after another. A die still
// moving after `maxSteps` steps is given up on. Fewer workers roll when no
// more threads can be started; std::system_error when not even one can,
// before any roll has started. The workers that rolled.
int rollInOrder(RandomSequence& random, int threads, const StartRoll& startRoll,
                const FinishRoll& finishRoll, long maxSteps = maxSettleSteps);

// The hardware's thread count, at least 1.
int hardwareThreads();

// ---------------------------------------------------------------------------
// The desktop program's run

constexpr int resultsBatchSize = 25;

// Where a run's results go; the desktop program's widgets, or counters.
class RunOutput {
public:
    virtual ~RunOutput() = default;
    virtual void clearResults() = 0;
    // One batch of result lines, each ending in "\n".
    virtual void publish(const std::string& lines) = 0;
    // A roll has been listed (the window may want to show progress).
    virtual void listed(const RollResult& roll) = 0;
    // Roll `index` (from 0) starts at `position`: told in roll order, under
    // the run's lock, so it must be quick.
    virtual void started(long long /*index*/, const RollPosition& /*position*/) {}
};

// The shared settings a run reads while it goes on.
struct RunInputs {
    const std::atomic<bool>& running;  // cleared: no further roll starts
    const std::atomic<int>& numRolls;  // read before every roll
    const std::atomic<float>& xPos;    // read when a roll starts
    const std::atomic<float>& yPos;
    const std::atomic<float>& zPos;
    long maxSteps = maxSettleSteps;  // a die still moving then is given up on
};

struct RunSummary {
    long long rolls = 0;
    long long unsettled = 0;
};

// What a run does with a finished roll, in roll order, when the roll count
// may have been lowered while it was rolling.
enum class Listing {
    list,         // within the count
    listAndEnd,   // the count fell below the rolls listed: this roll was in
                  // progress, and is the last one listed
    endUnlisted,  // the count is the rolls listed: this roll and any beyond it
                  // are dropped
};
// Roll `index` (from 0) finished when the count is `count`; the first roll
// that does not get Listing::list ends the run.
Listing listingOf(long long index, long long count);

// Clears the results, rolls while `running` is set and fewer than
// `numRolls` rolls have started, publishes "Sim n: face" lines 25 at a time
// (lines 1-25 once roll 26 is done, and the rest at the end), and appends
// every listed face to `faceLog`, one character a roll. A count lowered
// during the run ends it as listingOf says.
// std::system_error when no thread can be started to roll on.
RunSummary performRun(RandomSequence& random, int threads, const RunInputs& inputs,
                      std::string& faceLog, RunOutput& output);
