// The background work: the simulation worker, which rolls the runs (filling
// the results pane 25 lines at a time and recording every face) and the
// bias map's sweeps, and the fit's thread.
//
// Sections: a run, a sweep, a fit, then the jobs' one way in and out
// (start, stop, the progress read).
#include "app/background.h"

#include "app/results_pane.h"
#include "app/state.h"
#include "base/assert.h"
#include "base/faces.h"
#include "common/progress_text.h"

#include <FL/Fl.H>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <memory>
#include <system_error>

namespace {

// Rolls a chunk holds: small, so that the pictures and the progress follow
// closely and Stop takes effect within a few rolls. A sweep and a fit are
// the same for any.
constexpr long long sweepChunkRolls = 10;
constexpr long long fitChunkRolls = 10;

RunEnded runEnded = nullptr;
void (*runNotStarted)(void*) = nullptr;

int rollThreads()
{
    return app.rollThreads > 0 ? app.rollThreads : hardwareThreads();
}

// ---------------------------------------------------------------------------
// A run

class PaneOutput : public RunOutput {
public:
    void clearResults() override
    {
        Fl::lock();
        clearResultsPane();
        Fl::unlock();
    }
    void publish(const std::string& lines) override
    {
        Fl::lock();
        publishToPane(lines);
        Fl::unlock();
    }
    void listed(const RollResult& roll) override
    {
        QUORVEL_ASSERT(isFace(roll.face), "a face is 1 to 6");
        {
            std::lock_guard<std::mutex> lock(background().progressMutex);
            RunProgress& progress = background().progress;
            ++progress.run[faceIndex(roll.face)];
            ++progress.all[faceIndex(roll.face)];
            const long long unsettled = roll.settled ? 0 : 1;
            progress.runUnsettled += unsettled;
            progress.allUnsettled += unsettled;
            progress.latest = std::chrono::steady_clock::now();
            // A position changed during the run holds for the rolls after it:
            // the run then has no one position to name.
            const RollPosition& at = progress.position;
            progress.positionMoved = progress.positionMoved || at.x != app.xPos ||
                                     at.y != app.yPos || at.z != app.zPos;
        }
        Fl::awake();
    }
    void started(long long index, const RollPosition& at) override
    {
        std::lock_guard<std::mutex> lock(background().progressMutex);
        background().runPositions.started(index, at);
    }
};

// Windows hands focus, title and menu changes over to the thread that owns
// the window, which may itself be waiting for the toolkit lock a worker
// holds; so there the end is shown on the GUI thread, never from the worker.
void finishRun(const RunSummary& summary)
{
    QUORVEL_ASSERT(runEnded, "reportRunsTo was called");
#ifdef _WIN32
    Fl::awake(
        [](void* data) {
            const std::unique_ptr<RunSummary> kept(static_cast<RunSummary*>(data));
            runEnded(*kept);
        },
        new RunSummary(summary));
#else
    Fl::lock();
    runEnded(summary);
    Fl::unlock();
    Fl::awake();
#endif
}

void beginProgress(std::uint32_t seed)
{
    std::lock_guard<std::mutex> lock(background().progressMutex);
    RunProgress& progress = background().progress;
    progress.run = FaceCounts{};
    progress.runUnsettled = 0;
    progress.running = true;
    progress.anyRun = true;
    progress.seed = seed;
    progress.maxSteps = app.settleStepLimit;
    progress.position = {app.xPos, app.yPos, app.zPos};
    progress.positionMoved = false;
    progress.started = progress.latest = std::chrono::steady_clock::now();
    background().runPositions = RunPositions();
}

void endProgress(bool rolledAny)
{
    std::lock_guard<std::mutex> lock(background().progressMutex);
    background().progress.running = false;
    background().progress.runsRolled += rolledAny ? 1 : 0;
}

void runOnce(std::uint32_t seed)
{
    beginProgress(seed);
    const RunInputs inputs{app.simRunning, app.numRolls, app.xPos, app.yPos, app.zPos,
                          app.settleStepLimit};
    PaneOutput output;
    RunSummary summary;
    const std::size_t facesBefore = faceLog.size();
    try {
        summary = performRun(background().random, rollThreads(), inputs, faceLog, output);
    } catch (const std::system_error& e) {
        // Not one thread to roll on (the process limit, say): no roll was made.
        app.simRunning = false;
        endProgress(false);
        QUORVEL_ASSERT(runNotStarted, "reportRunsTo was called");
        Fl::awake(runNotStarted, new std::string(e.code().message()));
        return;
    }
    app.simRunning = false;
    endProgress(faceLog.size() > facesBefore);
    finishRun(summary);
}

// ---------------------------------------------------------------------------
// A sweep

// Rolls the sweep that background().sweep asks for.
void rollBiasMap()
{
    BackgroundWork& work = background();
    // Seeded with the time at which the sweep begins, as a run is.
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::vector<RollPosition> positions;
    long long rollsAPoint = 0;
    {
        std::lock_guard<std::mutex> lock(work.sweepMutex);
        work.sweep.seed = seed;
        work.sweep.started = work.sweep.latest = std::chrono::steady_clock::now();
        positions = work.sweep.positions;
        rollsAPoint = work.sweep.rollsAPoint;
    }
    try {
        rollSweep(
            positions, rollsAPoint, seed, rollThreads(), sweepChunkRolls,
            [] { return !app.sweepStopping && app.appRunning; },
            [&work](long long point, const RollSums& sums) {
                {
                    std::lock_guard<std::mutex> lock(work.sweepMutex);
                    const auto points = static_cast<long long>(work.sweep.points.size());
                    QUORVEL_ASSERT(point >= 0 && point < points, "a point of the sweep");
                    work.sweep.points[static_cast<std::size_t>(point)].add(sums);
                    work.sweep.rolled += sums.rolls;
                    work.sweep.latest = std::chrono::steady_clock::now();
                }
                Fl::awake();
            });
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(work.sweepMutex);
        work.sweep.failure = e.code().message();
    }
    {
        // Both at once: the window's refresh shows Start Sim again on the
        // first tick that sees the sweep over, and must then see it free.
        std::lock_guard<std::mutex> lock(work.sweepMutex);
        app.sweepRunning = false;
        work.sweep.running = false;
        work.sweep.stopped = work.sweep.rolled < work.sweep.totalRolls();
    }
    Fl::awake();
}

// ---------------------------------------------------------------------------
// A fit

// The fit's thread: rolls background().fit.search to its end, or until Stop
// or the close.
void fitThread(std::uint32_t seed, int threads, long long chunkRolls)
{
    BackgroundWork& work = background();
    FitSearch* search = nullptr;
    {
        std::lock_guard<std::mutex> lock(work.fitMutex);
        QUORVEL_ASSERT(work.fit.search, "a fit to roll");
        search = &*work.fit.search;  // the window leaves it in place until this thread has ended
    }
    try {
        rollFit(
            *search, work.fitMutex, seed, threads, chunkRolls,
            [] { return !app.fitStopping && app.appRunning; },
            [search, &work] {
                std::lock_guard<std::mutex> lock(work.fitMutex);
                work.fit.latest = std::chrono::steady_clock::now();
                // The next stage starts as soon as this one is complete.
                if (search->stageComplete())
                    work.fit.stageStarted = work.fit.latest;
            });
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(work.fitMutex);
        work.fit.failure = e.code().message();
    }
    {
        std::lock_guard<std::mutex> lock(work.fitMutex);
        work.fit.running = false;
    }
    Fl::awake();
}

void joinFitThread()
{
    if (background().fitThreadHandle.joinable())
        background().fitThreadHandle.join();
}

void startFit()
{
    BackgroundWork& work = background();
    joinFitThread();
    // Seeded with the time at which the fit begins, as a run is.
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    {
        std::lock_guard<std::mutex> lock(work.fitMutex);
        QUORVEL_ASSERT(work.fit.search && work.fit.running, "a fit asked for");
        work.fit.seed = seed;
        work.fit.started = work.fit.stageStarted = work.fit.latest =
            std::chrono::steady_clock::now();
    }
    app.fitStopping = false;
    try {
        work.fitThreadHandle = std::thread(fitThread, seed, rollThreads(), fitChunkRolls);
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(work.fitMutex);
        work.fit.running = false;
        work.fit.failure = e.code().message();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The jobs

// Never destroyed, as AppState is not: the workers may still be using it
// when an exit that does not come through the close runs the destructors.
BackgroundWork& background()
{
    static BackgroundWork& work = *new BackgroundWork;
    return work;
}

void startJob(Job job)
{
    switch (job) {
    case Job::run:
        app.simRunning = true;
        wakeSimulationThread();
        break;
    case Job::sweep:
        app.sweepStopping = false;
        app.sweepRunning = true;
        wakeSimulationThread();
        break;
    case Job::fit:
        startFit();
        break;
    }
}

void stopJob(Job job)
{
    switch (job) {
    case Job::run:
        app.simRunning = false;
        wakeSimulationThread();
        break;
    case Job::sweep:
        app.sweepStopping = true;
        break;
    case Job::fit:
        app.fitStopping = true;
        break;
    }
}

void joinJob(Job job)
{
    if (job == Job::fit)
        joinFitThread();
}

void reportRunsTo(RunEnded ended, void (*notStarted)(void*))
{
    runEnded = ended;
    runNotStarted = notStarted;
}

void RunPositions::started(long long index, const RollPosition& at)
{
    QUORVEL_ASSERT(changes.empty() || index > changes.back().first, "rolls start in order");
    if (changes.empty() || changes.back().second.x != at.x || changes.back().second.y != at.y ||
        changes.back().second.z != at.z)
        changes.emplace_back(index, at);
}

RollPosition RunPositions::of(long long index) const
{
    QUORVEL_ASSERT(!changes.empty() && index >= changes.front().first, "a roll that started");
    const auto after = std::upper_bound(
        changes.begin(), changes.end(), index,
        [](long long i, const std::pair<long long, RollPosition>& change) { return i < change.first; });
    return std::prev(after)->second;
}

RunProgress runProgress()
{
    std::lock_guard<std::mutex> lock(background().progressMutex);
    return background().progress;
}

SweepProgress sweepProgress()
{
    std::lock_guard<std::mutex> lock(background().sweepMutex);
    return background().sweep;
}

FitProgress fitProgress()
{
    std::lock_guard<std::mutex> lock(background().fitMutex);
    return background().fit;
}

std::string progressText(const RunProgress& p, long long target)
{
    const double elapsed = std::chrono::duration<double>(p.latest - p.started).count();
    return rollsProgressText(static_cast<long long>(totalRolls(p.run)), target, elapsed);
}

long long listedRollCount()
{
    std::lock_guard<std::mutex> lock(background().progressMutex);
    return static_cast<long long>(totalRolls(background().progress.run));
}

std::optional<ListedRoll> listedRoll(long long roll)
{
    std::lock_guard<std::mutex> lock(background().progressMutex);
    const BackgroundWork& work = background();
    if (roll < 1 || roll > static_cast<long long>(totalRolls(work.progress.run)))
        return std::nullopt;
    return ListedRoll{work.progress.seed, roll, work.runPositions.of(roll - 1),
                      work.progress.maxSteps};
}

void wakeSimulationThread()
{
    std::lock_guard<std::mutex> lock(background().wakeMutex);
    background().wakeSignal.notify_all();
}

void simulationThread()
{
    BackgroundWork& work = background();
    while (app.appRunning) {
        {
            // Idle: sleep until Start Sim, a sweep's Start or the close wakes us.
            std::unique_lock<std::mutex> lock(work.wakeMutex);
            work.wakeSignal.wait(lock, [] {
                return app.simRunning || app.sweepRunning || !app.appRunning;
            });
        }
        if (app.sweepRunning) {
            rollBiasMap();
            continue;
        }
        // Seeded with the time at which the run begins.
        const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
        work.random.seed(seed);
        if (app.simRunning)
            runOnce(seed);
    }
}
