// Runs: Start Sim, Reset Sim, and the simulation worker that rolls, fills the
// results pane 25 lines at a time and records every face.
#include "app/app.h"

#include "physics/physics.h"
#include "sim/sim.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <condition_variable>
#include <ctime>
#include <mutex>

std::string faceLog;

namespace {

std::mutex wakeMutex;
std::condition_variable wakeSignal;

void clearResults()
{
    app.resultsBuffer->remove(0, app.resultsBuffer->length());
}

void publish(std::string& pendingResults)
{
    Fl::lock();
    app.resultsDisplay->insert(pendingResults.c_str());
    app.resultsDisplay->show_insert_position();
    Fl::unlock();
    pendingResults.clear();
}

void appendResultLine(std::string& pendingResults, long long n, char face)
{
    pendingResults += "Sim ";
    pendingResults += std::to_string(n);
    pendingResults += ": ";
    pendingResults += face;
    pendingResults += '\n';
}

void finishRun(long long unsettled)
{
    Fl::lock();
    app.positionView->take_focus();
    setMenuFlag(saveResultsItem, FL_MENU_INACTIVE, false);
    setMenuFlag(resetSimItem, FL_MENU_INACTIVE, false);
    app.resetButton->activate();
    app.saveButton->activate();
    reinstallMenu();
    if (unsettled > 0) {
        // Rare enough to say in the pane itself, after the run's lines.
        app.resultsDisplay->insert(
            ("Note: " + std::to_string(unsettled) +
             " roll(s) did not settle within 100000 steps; their faces are as the die lay.\n")
                .c_str());
    }
    Fl::unlock();
    Fl::awake();
}

void performRun()
{
    Fl::lock();
    clearResults();
    Fl::unlock();
    std::string pendingResults;
    long long unsettled = 0;
    for (long long i = 0; i < app.numRolls; ++i) {
        if (!app.simRunning)
            break;
        // The position in effect when the roll starts.
        const RollResult roll =
            rollDie(app.xPos, app.yPos, app.zPos, drawLaunch(rollRandom));
        if (i > 0 && i % batchSize == 0)
            publish(pendingResults);
        appendResultLine(pendingResults, i + 1, roll.face);
        faceLog += roll.face;
        unsettled += roll.settled ? 0 : 1;
        Fl::awake();
    }
    publish(pendingResults);
    app.simRunning = false;
    finishRun(unsettled);
}

}  // namespace

void wakeSimulationThread()
{
    std::lock_guard<std::mutex> lock(wakeMutex);
    wakeSignal.notify_all();
}

void simulationThread()
{
    while (app.appRunning) {
        {
            // Idle: sleep until Start Sim or the close wakes us.
            std::unique_lock<std::mutex> lock(wakeMutex);
            wakeSignal.wait(lock, [] { return app.simRunning || !app.appRunning; });
        }
        // Seeded with the time at which the run begins.
        rollRandom.seed(static_cast<std::uint32_t>(std::time(nullptr)));
        if (app.simRunning)
            performRun();
    }
}

void startSim(Fl_Widget*, void*)
{
    setMenuFlag(startSimItem, FL_MENU_INACTIVE, true);
    app.startButton->deactivate();
    reinstallMenu();
    app.simRunning = true;
    wakeSimulationThread();
}

void resetSim(Fl_Widget*, void*)
{
    if (askUser("Do you want to keep current settings loaded?") == 0) {
        resetSettings();
        resetViewCallback(nullptr, nullptr);
    }
    clearResults();
    setMenuFlag(saveResultsItem, FL_MENU_INACTIVE, true);
    setMenuFlag(resetSimItem, FL_MENU_INACTIVE, true);
    setMenuFlag(startSimItem, FL_MENU_INACTIVE, false);
    reinstallMenu();
    app.resetButton->deactivate();
    app.saveButton->deactivate();
    app.startButton->activate();
}
