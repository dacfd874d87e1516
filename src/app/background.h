// The work done off the GUI thread: the runs and the bias map's sweeps,
// rolled one at a time on the simulation worker, and Find the Weight's fit
// on a thread of its own. Every job is started and stopped the same way,
// and tells of itself the same way: its progress under its mutex, a copy of
// which the windows read on their timers, and Fl::awake at every change.
#pragma once

#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/run.h"
#include "sim/sim.h"
#include "sim/sweep.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What the statistics window and the title show of the runs. The simulation
// worker writes it; the GUI reads copies of it.
struct RunProgress {
    FaceCounts run{};  // the current or last run
    FaceCounts all{};  // every roll since start-up
    long long runUnsettled = 0;
    long long allUnsettled = 0;
    bool running = false;
    bool anyRun = false;
    long long runsRolled = 0;  // since start-up, each that rolled a face
    std::uint32_t seed = 0;
    long maxSteps = maxSettleSteps;  // a die still moving then was given up on
    RollPosition position;  // at the start of the run
    bool positionMoved = false;  // changed while the run's rolls were listed
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point latest;  // when the latest roll was listed
};

// Where the rolls of the current or last run were rolled: each position
// with the first roll (from 0) rolled at it. A position changed during a
// run holds from the next roll that starts.
class RunPositions {
public:
    void started(long long index, const RollPosition& at);
    RollPosition of(long long index) const;

private:
    std::vector<std::pair<long long, RollPosition>> changes;
};

// A roll listed by the current or last run, with what it takes to roll it
// again on its own.
struct ListedRoll {
    std::uint32_t seed = 0;
    long long roll = 0;  // from 1, as the results pane numbers it
    RollPosition position;
    long maxSteps = maxSettleSteps;  // the run's
};

// A bias map's sweep: what was asked for and what has been rolled. The
// window writes the request, the simulation worker the sums.
struct SweepProgress {
    Sweep sweep;
    std::vector<RollPosition> positions;  // one a point
    std::vector<RollSums> points;         // one a point
    long long rollsAPoint = 0;
    long long rolled = 0;  // at every point together
    bool running = false;  // from Start until the worker has finished
    bool stopped = false;  // ended by Stop or the close
    bool anySweep = false;
    std::string failure;   // why the sweep could not start
    std::uint32_t seed = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point latest;  // when the latest chunk came in
    long long totalRolls() const { return rollsAPoint * static_cast<long long>(positions.size()); }
};

// A fit: what was asked for and what has been rolled. The window writes the
// request, the fit's thread the rest; under fitMutex, which is also the
// guard of `search` while the thread rolls it.
struct FitProgress {
    std::optional<FitSearch> search;  // the fit being rolled, or the last one
    std::uint32_t seed = 0;
    long long number = 0;  // counts the fits started, so that a new one is told from the last
    bool running = false;  // from Start until the thread has finished
    std::string failure;   // why the fit could not start
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point stageStarted;
    std::chrono::steady_clock::time_point latest;  // when the latest chunk came in
};

// What the jobs share with the GUI; never destroyed, as AppState is not.
struct BackgroundWork {
    // The simulation worker sleeps on this between jobs.
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;
    // The runs' random sequence, seeded at the start of each run; the
    // simulation worker's alone.
    RandomSequence random;

    // Written by the simulation worker, read by the GUI; under progressMutex.
    std::mutex progressMutex;
    RunProgress progress;
    RunPositions runPositions;  // of the run in progress

    // The bias map's sweep; under sweepMutex.
    std::mutex sweepMutex;
    SweepProgress sweep;

    // Find the Weight's fit; under fitMutex.
    std::mutex fitMutex;
    FitProgress fit;
    // Rolls a fit; started by startJob, joined by joinJob once the fit has
    // ended, and at close.
    std::thread fitThreadHandle;
};
BackgroundWork& background();

// The jobs. A run rolls app.numRolls at app.xPos, yPos, zPos; a sweep and
// a fit roll the request their window has put in background().sweep or
// background().fit, with the mutex held.
enum class Job { run, sweep, fit };
// A run and a sweep wake the simulation worker (its flag, app.simRunning or
// app.sweepRunning, is set here); a fit starts its own thread, and when it
// cannot, says why in background().fit.failure.
void startJob(Job job);
// Asks the job to stop at its next chunk (a run: at its next roll), and
// returns at once.
void stopJob(Job job);
// Waits for a fit's thread to end: at once when its fit has ended, else
// for the fit (its current chunk, after stopJob). A run and a sweep have
// no thread of their own: the simulation worker is joined at close.
void joinJob(Job job);

// How a run's end reaches the GUI: `ended` under the toolkit lock (through
// Fl::awake on Windows), `notStarted` through Fl::awake with the reason, a
// std::string it takes over, when no thread could be started to roll on.
// Set once, before the simulation worker starts.
using RunEnded = void (*)(const RunSummary& summary);
void reportRunsTo(RunEnded ended, void (*notStarted)(void* reason));

// Copies of the jobs' progress.
RunProgress runProgress();
SweepProgress sweepProgress();
FitProgress fitProgress();
// "1200 / 10000 rolls, 612 rolls/s, 0:14 left" for a running run.
std::string progressText(const RunProgress& progress, long long target);
// How many rolls the current or last run has listed; 0 before any run.
long long listedRollCount();
// Roll `roll` (from 1) of them; nothing when it has not been listed.
std::optional<ListedRoll> listedRoll(long long roll);

// Wakes the simulation worker after a change of the run flags.
void wakeSimulationThread();
// The simulation worker's thread procedure: sleeps between jobs, until the
// close (app.appRunning cleared).
void simulationThread();
