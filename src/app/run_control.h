// Runs: Start Sim, Reset Sim, the simulation worker, the results pane and
// the run's progress in the main window's title.
#pragma once

#include "sim/sim.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Fl_Widget;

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
// How many rolls the current or last run has listed; 0 before any run.
long long listedRollCount();
// Roll `roll` (from 1) of them; nothing when it has not been listed.
std::optional<ListedRoll> listedRoll(long long roll);

// The results pane under its cap: result lines beyond it are dropped from
// the top and counted in a first line of their own.
struct PaneState {
    long long shownLines = 0;
    long long hiddenLines = 0;
};

void startSim(Fl_Widget* widget, void* data);
void resetSim(Fl_Widget* widget, void* data);
// The run state that decides which run commands can be used.
struct RunState {
    bool runSpent = false;
    bool simRunning = false;
    bool sweepRunning = false;
};
// Which of Start Sim, Reset Sim and Save Results can be used, each as its
// button and its menu item alike.
struct RunCommands {
    bool start = false;
    bool reset = false;
    bool save = false;
};
// Start Sim is usable until a run has been started, again after Reset Sim,
// and never while a bias map's sweep goes on; Reset Sim and Save Results
// once a run has ended, until Reset Sim.
RunCommands usableRunCommands(const RunState& state);
// Shows usableRunCommands of the state now on the buttons and the menu (a
// greyed Start Sim's tooltip says why); called wherever that state changes.
void showRunCommands();
// What a run that has ended leaves to do, said wherever Start Sim is greyed.
constexpr const char* startAfterResetText = "Reset Sim to start a new run";
// Wakes the simulation worker after a change of the run flags.
void wakeSimulationThread();
void simulationThread();
// On the GUI thread, through Fl::awake, when a run found no thread to roll
// on: says so and why (`reason`, a std::string it takes over) and goes back
// to Idle, so that Start Sim can be tried again.
void runCouldNotStart(void* reason);

// Lines the results pane shows besides the results: the count of the lines
// dropped from its top, the note after a run with unsettled rolls, and
// what Save Results wrote.
std::string hiddenLinesNote(long long hidden);
std::string unsettledNote(long long unsettled, long steps);
std::string savedResultsNote(long long faces, long long runs, const std::string& path);
// Whole lines, each with its line end, added at the end of the results
// pane. Under the toolkit lock.
void publishToPane(const std::string& lines);

// A copy of app.progress.
RunProgress runProgress();
// "1200 / 10000 rolls, 612 rolls/s, 0:14 left" for a running run.
std::string progressText(const RunProgress& progress, long long target);
// The main window's title: the program's own, with the progress while a run goes on.
void showProgressInTitle();
// The title's refresh: every titleInterval seconds while a run goes on.
constexpr double titleInterval = 0.5;
void titleTick(void*);
