// Runs: Start Sim, Reset Sim, and the simulation worker that rolls, fills the
// results pane 25 lines at a time and records every face.
#include "app/run_control.h"

#include "app/bias_map.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/menu.h"
#include "app/results.h"
#include "common/progress_text.h"
#include "app/state.h"
#include "app/windows.h"
#include "base/assert.h"
#include "sim/run.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

void clearResultsPane()
{
    app.resultsBuffer->remove(0, app.resultsBuffer->length());
    app.pane = PaneState();
}

void dropOldestLines(long long count)
{
    QUORVEL_ASSERT(count > 0 && count <= app.pane.shownLines, "lines the pane shows");
    Fl_Text_Buffer* buffer = app.resultsBuffer;
    PaneState& pane = app.pane;
    const int noteEnd = pane.hiddenLines > 0 ? buffer->line_end(0) + 1 : 0;
    buffer->remove(noteEnd, buffer->skip_lines(noteEnd, static_cast<int>(count)));
    pane.hiddenLines += count;
    pane.shownLines -= count;
    const std::string note = hiddenLinesNote(pane.hiddenLines);
    if (noteEnd > 0)
        buffer->replace(0, noteEnd, note.c_str());
    else
        buffer->insert(0, note.c_str());
}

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
        QUORVEL_ASSERT(roll.face >= '1' && roll.face <= '6', "a face is 1 to 6");
        {
            std::lock_guard<std::mutex> lock(app.progressMutex);
            RunProgress& progress = app.progress;
            ++progress.run[roll.face - '1'];
            ++progress.all[roll.face - '1'];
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
        std::lock_guard<std::mutex> lock(app.progressMutex);
        app.runPositions.started(index, at);
    }
};

// The end of a run as the window shows it. Windows hands focus, title and
// menu changes over to the thread that owns the window, which may itself be
// waiting for the toolkit lock a worker holds; so there they are made on
// the GUI thread, never from the worker.
void showRunFinished(const RunSummary& summary)
{
    showProgressInTitle();
    app.positionView->take_focus();
    showRunCommands();  // Start Sim greyed still, for a new reason
    refreshExtraWindows();
    if (summary.unsettled > 0) {
        // Rare enough to say in the pane itself, after the run's lines.
        publishToPane(unsettledNote(summary.unsettled, app.settleStepLimit));
    }
}

void finishRun(const RunSummary& summary)
{
#ifdef _WIN32
    Fl::awake(
        [](void* data) {
            const std::unique_ptr<RunSummary> kept(static_cast<RunSummary*>(data));
            showRunFinished(*kept);
        },
        new RunSummary(summary));
#else
    Fl::lock();
    showRunFinished(summary);
    Fl::unlock();
    Fl::awake();
#endif
}

void beginProgress(std::uint32_t seed)
{
    std::lock_guard<std::mutex> lock(app.progressMutex);
    RunProgress& progress = app.progress;
    progress.run = FaceCounts{};
    progress.runUnsettled = 0;
    progress.running = true;
    progress.anyRun = true;
    progress.seed = seed;
    progress.maxSteps = app.settleStepLimit;
    progress.position = {app.xPos, app.yPos, app.zPos};
    progress.positionMoved = false;
    progress.started = progress.latest = std::chrono::steady_clock::now();
    app.runPositions = RunPositions();
}

void endProgress(bool rolledAny)
{
    std::lock_guard<std::mutex> lock(app.progressMutex);
    app.progress.running = false;
    app.progress.runsRolled += rolledAny ? 1 : 0;
}

void runOnce(std::uint32_t seed)
{
    beginProgress(seed);
    const RunInputs inputs{app.simRunning, app.numRolls, app.xPos, app.yPos, app.zPos,
                          app.settleStepLimit};
    PaneOutput output;
    const int threads = app.rollThreads > 0 ? app.rollThreads : hardwareThreads();
    RunSummary summary;
    const std::size_t facesBefore = faceLog.size();
    try {
        summary = performRun(app.random, threads, inputs, faceLog, output);
    } catch (const std::system_error& e) {
        // Not one thread to roll on (the process limit, say): no roll was made.
        app.simRunning = false;
        endProgress(false);
        Fl::awake(runCouldNotStart, new std::string(e.code().message()));
        return;
    }
    app.simRunning = false;
    endProgress(faceLog.size() > facesBefore);
    finishRun(summary);
}

}  // namespace

void titleTick(void*)
{
    showProgressInTitle();
    refreshExtraWindows();
    if (app.simRunning || runProgress().running)
        Fl::repeat_timeout(titleInterval, titleTick);
}

void publishToPane(const std::string& lines)
{
    QUORVEL_ASSERT(!lines.empty() && lines.back() == '\n', "whole lines, each with its line end");
    // Always at the end, wherever a click in the pane left its cursor.
    app.resultsDisplay->insert_position(app.resultsBuffer->length());
    app.resultsDisplay->insert(lines.c_str());
    app.pane.shownLines += std::count(lines.begin(), lines.end(), '\n');
    const long long cap = std::max(1, app.resultsPaneCap);
    if (app.pane.shownLines > cap)
        dropOldestLines(app.pane.shownLines - cap);
    app.resultsDisplay->insert_position(app.resultsBuffer->length());
    app.resultsDisplay->show_insert_position();
}

std::string hiddenLinesNote(long long hidden)
{
    QUORVEL_ASSERT(hidden > 0, "a note only for lines dropped");
    return "[" + std::to_string(hidden) + " earlier lines not shown]\n";
}

std::string savedResultsNote(long long faces, long long runs, const std::string& path)
{
    QUORVEL_ASSERT(faces >= 0 && runs >= 0, "counts of what was saved");
    // Two lines: the pane is narrow.
    return "Saved " + std::to_string(faces) + (faces == 1 ? " face" : " faces") + " from " +
           std::to_string(runs) + (runs == 1 ? " run" : " runs") + "\nto " +
           std::filesystem::path(path).filename().string() + "\n";
}

std::string unsettledNote(long long unsettled, long steps)
{
    QUORVEL_ASSERT(unsettled > 0 && steps > 0, "a note only for rolls that did not settle");
    // In lines short enough for the pane, which has no horizontal scrollbar.
    return "Note: " + std::to_string(unsettled) + " roll(s) did not settle\nwithin " +
           std::to_string(steps) + " steps; their faces\nare as the die lay.\n";
}

void runCouldNotStart(void* reason)
{
    QUORVEL_ASSERT(reason, "the reason, a std::string made for it");
    const std::unique_ptr<std::string> why(static_cast<std::string*>(reason));
    app.runSpent = false;
    showRunCommands();
    showProgressInTitle();
    app.dialogs->tellUser("Run Not Started",
             "The run could not start: no thread could be started to roll on (" + *why + ").");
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

long long listedRollCount()
{
    std::lock_guard<std::mutex> lock(app.progressMutex);
    return static_cast<long long>(totalRolls(app.progress.run));
}

std::optional<ListedRoll> listedRoll(long long roll)
{
    std::lock_guard<std::mutex> lock(app.progressMutex);
    if (roll < 1 || roll > static_cast<long long>(totalRolls(app.progress.run)))
        return std::nullopt;
    return ListedRoll{app.progress.seed, roll, app.runPositions.of(roll - 1),
                      app.progress.maxSteps};
}

RunProgress runProgress()
{
    std::lock_guard<std::mutex> lock(app.progressMutex);
    return app.progress;
}

std::string progressText(const RunProgress& p, long long target)
{
    const double elapsed = std::chrono::duration<double>(p.latest - p.started).count();
    return rollsProgressText(static_cast<long long>(totalRolls(p.run)), target, elapsed);
}

void showProgressInTitle()
{
    const RunProgress p = runProgress();
    if (!p.running) {
        app.mainWindow->label(programTitle);
        return;
    }
    app.mainWindow->copy_label(
        (std::string(programTitle) + " - " + progressText(p, app.numRolls)).c_str());
}

RunCommands usableRunCommands(const RunState& state)
{
    RunCommands usable;
    usable.start = !state.runSpent && !state.sweepRunning;
    usable.reset = usable.save = state.runSpent && !state.simRunning;
    return usable;
}

static void showCommand(Fl_Callback* command, Fl_Button* button, bool usable)
{
    setMenuFlag(menuItem(command), FL_MENU_INACTIVE, !usable);
    if (usable)
        button->activate();
    else
        button->deactivate();
}

void showRunCommands()
{
    const RunCommands usable =
        usableRunCommands({app.runSpent, app.simRunning, app.sweepRunning});
    showCommand(startSim, app.startButton, usable.start);
    showCommand(resetSim, app.resetButton, usable.reset);
    showCommand(saveResults, app.saveButton, usable.save);
    // A greyed button says why where the person points at it.
    app.startSimWhyGrey->tooltip(
        app.sweepRunning ? "Start Sim waits until the bias map's sweep ends"
        : app.simRunning ? "A run is going on; after it, Reset Sim to start a new run"
                         : startAfterResetText);
    if (usable.start)
        app.startSimWhyGrey->hide();
    else
        app.startSimWhyGrey->show();
    reinstallMenu();
}

void wakeSimulationThread()
{
    std::lock_guard<std::mutex> lock(app.wakeMutex);
    app.wakeSignal.notify_all();
}

void simulationThread()
{
    while (app.appRunning) {
        {
            // Idle: sleep until Start Sim or the close wakes us.
            std::unique_lock<std::mutex> lock(app.wakeMutex);
            app.wakeSignal.wait(lock, [] {
                return app.simRunning || app.sweepRunning || !app.appRunning;
            });
        }
        if (app.sweepRunning) {
            rollBiasMap();
            continue;
        }
        // Seeded with the time at which the run begins.
        const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
        app.random.seed(seed);
        if (app.simRunning)
            runOnce(seed);
    }
}

void startSim(Fl_Widget*, void*)
{
    // A value typed but not yet taken (Ctrl+T while still in the field)
    // counts, as if the field had been left.
    commitTypedInputs();
    // The shortcut still reaches here while a bias map is being rolled.
    if (app.sweepRunning)
        return;
    app.runSpent = true;
    app.simRunning = true;
    showRunCommands();
    wakeSimulationThread();
    Fl::add_timeout(titleInterval, titleTick);
}

void resetSim(Fl_Widget*, void*)
{
    commitTypedInputs();
    if (app.dialogs->askUser("Reset Sim", "Do you want to keep current settings loaded?",
                             Dialogs::OnReturn::yes) == 0) {
        resetSettings();
        resetViewAndPlane(*app.positionView);
    }
    clearResultsPane();
    app.runSpent = false;
    showRunCommands();
}
