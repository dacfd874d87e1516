#include "batch/bench.h"

#include "common/platform.h"
#include "physics/physics.h"
#include "sim/replay.h"
#include "sim/run.h"
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t benchSeed = 1;
// The machine's speed drifts; each measurement takes its turn on a share of
// the rolls, round after round, so that drift falls on all of them alike.
constexpr int benchRounds = 20;
// A roll to watch again: roll 480 of seed 1 at 0,0,0 takes 2997 steps,
// about the length the replay's target is set for.
constexpr std::uint32_t replayedSeed = 1;
constexpr long long replayedRoll = 480;

double seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

struct Rate {
    double rolls = 0.0;
    double seconds = 0.0;
    double perSecond() const { return seconds > 0 ? rolls / seconds : 0.0; }
};

// Only the stepping is timed: the worlds are built and torn down outside it.
// On a thread of its own, as the rolls of a run are.
void physicsBoundOnThisThread(long long rolls, std::uint32_t seed, Rate& rate)
{
    RandomSequence random;
    random.seed(seed);
    for (long long i = 0; i < rolls; ++i) {
        PhysicsScene scene = buildPhysicsScene(0, 0, 0, drawLaunch(random));
        const auto start = Clock::now();
        settleDie(scene);
        rate.seconds += seconds(start, Clock::now());
        destroyPhysicsScene(scene);
    }
    rate.rolls += rolls;
}

void physicsBound(long long rolls, std::uint32_t seed, Rate& rate)
{
    std::thread worker(physicsBoundOnThisThread, rolls, seed, std::ref(rate));
    worker.join();
}

void fullRolls(long long rolls, int threads, std::uint32_t seed, Rate& rate)
{
    RandomSequence random;
    random.seed(seed);
    long long finished = 0;
    const auto start = Clock::now();
    rollInOrder(
        random, threads, [rolls](long long index, RollPosition&) { return index < rolls; },
        [&finished](long long, const RollResult&) { ++finished; });
    rate.seconds += seconds(start, Clock::now());
    rate.rolls += finished;
}

// One roll rolled again with every step recorded, as it is for watching.
double replayMilliseconds(long& steps)
{
    const auto start = Clock::now();
    const RollReplay replay = replayRoll(replayedSeed, replayedRoll, RollPosition{});
    const double milliseconds = 1000.0 * seconds(start, Clock::now());
    steps = replay.result.steps;
    return milliseconds;
}

class CountingOutput : public RunOutput {
public:
    void clearResults() override {}
    void publish(const std::string&) override {}
    void listed(const RollResult&) override { ++rolls; }
    long long rolls = 0;
};

// The desktop program's run loop; the face log lives on across rounds, as it
// does in the program.
void desktopRunLoop(long long rolls, int threads, std::uint32_t seed, std::string& faceLog,
                    Rate& rate)
{
    RandomSequence random;
    random.seed(seed);
    std::atomic<bool> running{true};
    std::atomic<int> numRolls{static_cast<int>(rolls)};
    std::atomic<float> x{0.0f}, y{0.0f}, z{0.0f};
    CountingOutput output;
    const auto start = Clock::now();
    performRun(random, threads, RunInputs{running, numRolls, x, y, z}, faceLog, output);
    rate.seconds += seconds(start, Clock::now());
    rate.rolls += output.rolls;
}

}  // namespace

int runBenchmark(long long rolls, int threads)
{
    const long long share = std::max(1LL, rolls / benchRounds);
    std::printf("benchmark: %lld rolls for each measurement, in %d rounds, position 0,0,0, "
                "%d thread(s)\n",
                share * benchRounds, benchRounds, threads);
    Rate bound, one, all, desktop;
    std::vector<double> replays;
    long replaySteps = 0;
    std::string faceLog;
    long warmResident = 0;
    std::size_t warmFaces = 0;
    for (int round = 0; round < benchRounds; ++round) {
        const std::uint32_t seed = benchSeed + round;
        physicsBound(share, seed, bound);
        fullRolls(share, 1, seed, one);
        fullRolls(share, threads, seed, all);
        desktopRunLoop(share, threads, seed, faceLog, desktop);
        replays.push_back(replayMilliseconds(replaySteps));
        if (round == 0) {
            // Thread arenas and collision pools are in place after the first round.
            warmResident = residentBytes();
            warmFaces = faceLog.size();
        }
    }
    const double residentPerRoll = static_cast<double>(residentBytes() - warmResident) /
                                   static_cast<double>(std::max<std::size_t>(1, faceLog.size() - warmFaces));
    std::printf("physics bound (stepping only, 1 thread) %10.1f rolls/s\n", bound.perSecond());
    std::printf("full roll, 1 thread                     %10.1f rolls/s\n", one.perSecond());
    std::printf("full roll, %3d threads                  %10.1f rolls/s\n", threads,
                all.perSecond());
    std::printf("desktop run loop, %3d threads           %10.1f rolls/s\n", threads,
                desktop.perSecond());
    std::printf("\n");
    std::printf("full 1 thread / bound                   %10.3f  (target >= 0.95)\n",
                one.perSecond() / bound.perSecond());
    std::printf("all threads / (threads x 1 thread)      %10.3f  (target >= 0.90)\n",
                all.perSecond() / (threads * one.perSecond()));
    std::printf("desktop loop / batch, %3d threads       %10.3f  (target >= 0.95)\n", threads,
                desktop.perSecond() / all.perSecond());
    std::printf("resident growth after the first round   %10.1f bytes per roll\n",
                residentPerRoll);
    // A replay is waited for once, so the typical one counts: the median.
    std::nth_element(replays.begin(), replays.begin() + benchRounds / 2, replays.end());
    const std::string replayed =
        "replay for watching, a " + std::to_string(replaySteps) + "-step roll";
    std::printf("%-40s%10.1f ms  (target < 50 ms for a roll of 3000 steps)\n", replayed.c_str(),
                replays[benchRounds / 2]);
    return 0;
}
