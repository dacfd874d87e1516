#include "sim/run.h"

#include "sim/result_line.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int hardwareThreads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// What the workers and the calling thread share during rollInOrder.
struct RollQueue {
    std::mutex mutex;
    std::condition_variable roomForMore;  // workers wait here when far ahead
    std::condition_variable rollDone;     // the calling thread waits here
    long long nextToStart = 0;
    long long nextToFinish = 0;
    bool stopped = false;
    int workersLeft = 0;
    std::map<long long, RollResult> done;  // finished, not yet handed on
    long long window = 0;                  // at most this many rolls ahead
};

void workerLoop(RollQueue& q, RandomSequence& random, const StartRoll& startRoll, long maxSteps)
{
    // The worker's own kit, released as the loop returns, rather than a
    // thread_local one released as the thread ends: MinGW's runtime runs
    // thread_local destructors at thread exit in a way that now and then
    // called a freed pointer under Wine.
    const CollisionKit kit;
    for (;;) {
        long long index = 0;
        RollPosition position;
        LaunchValues launch;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.roomForMore.wait(lock,
                               [&q] { return q.stopped || q.nextToStart - q.nextToFinish < q.window; });
            if (q.stopped)
                break;
            index = q.nextToStart;
            if (!startRoll(index, position)) {
                q.stopped = true;
                q.roomForMore.notify_all();
                break;
            }
            // Drawn in roll order, whichever worker takes the roll.
            launch = drawLaunch(random);
            ++q.nextToStart;
        }
        const RollResult result =
            rollDie(position.x, position.y, position.z, launch, maxSteps, kit);
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            q.done.emplace(index, result);
        }
        q.rollDone.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        --q.workersLeft;
    }
    q.rollDone.notify_one();
}

}  // namespace

int rollInOrder(RandomSequence& random, int threads, const StartRoll& startRoll,
                const FinishRoll& finishRoll, long maxSteps)
{
    threads = std::max(1, threads);
    RollQueue q;
    q.window = 4LL * threads;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            ++q.workersLeft;
        }
        try {
            workers.emplace_back(workerLoop, std::ref(q), std::ref(random), std::cref(startRoll),
                                 maxSteps);
        } catch (const std::system_error&) {
            // The process may start no more threads: roll on those there are.
            {
                std::lock_guard<std::mutex> lock(q.mutex);
                --q.workersLeft;
            }
            if (workers.empty())
                throw;
            break;
        }
    }

    for (;;) {
        std::unique_lock<std::mutex> lock(q.mutex);
        q.rollDone.wait(lock, [&q] { return q.done.count(q.nextToFinish) || q.workersLeft == 0; });
        auto next = q.done.find(q.nextToFinish);
        if (next == q.done.end())
            break;  // every worker has ended and every started roll is handed on
        const RollResult result = next->second;
        q.done.erase(next);
        const long long index = q.nextToFinish++;
        lock.unlock();
        q.roomForMore.notify_one();
        finishRoll(index, result);
    }
    for (std::thread& worker : workers)
        worker.join();
    return static_cast<int>(workers.size());
}

// ---------------------------------------------------------------------------

Listing listingOf(long long index, long long count)
{
    if (index < count)
        return Listing::list;
    return index > count ? Listing::listAndEnd : Listing::endUnlisted;
}

RunSummary performRun(RandomSequence& random, int threads, const RunInputs& inputs,
                      std::string& faceLog, RunOutput& output)
{
    output.clearResults();
    std::string pendingResults;
    RunSummary summary;
    // Set once a finished roll lies beyond the roll count: nothing more is
    // started or listed, even if the count is raised again.
    std::atomic<bool> ended{false};
    rollInOrder(
        random, threads,
        [&inputs, &ended, &output](long long index, RollPosition& position) {
            if (ended || !inputs.running || index >= inputs.numRolls)
                return false;
            position = {inputs.xPos, inputs.yPos, inputs.zPos};
            output.started(index, position);
            return true;
        },
        [&](long long index, const RollResult& roll) {
            if (ended)
                return;
            const Listing listing = listingOf(index, inputs.numRolls);
            if (listing != Listing::list)
                ended = true;
            if (listing == Listing::endUnlisted)
                return;
            if (index > 0 && index % resultsBatchSize == 0) {
                output.publish(pendingResults);
                pendingResults.clear();
            }
            appendResultLine(pendingResults, index + 1, roll.face);
            faceLog += roll.face;
            ++summary.rolls;
            summary.unsettled += roll.settled ? 0 : 1;
            output.listed(roll);
        },
        inputs.maxSteps);
    if (!pendingResults.empty())
        output.publish(pendingResults);
    return summary;
}
