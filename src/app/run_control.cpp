// Runs: Start Sim, Reset Sim, what the main window shows of a run's end,
// and the run's progress in the main window's title.
#include "app/run_control.h"

#include "app/background.h"
#include "app/commands.h"
#include "app/dialogs.h"
#include "app/inputs.h"
#include "app/menu.h"
#include "app/results_pane.h"
#include "app/state.h"
#include "app/windows.h"
#include "base/assert.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <memory>

// The end of a run as the window shows it.
static void showRunFinished(const RunSummary& summary)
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

void titleTick(void*)
{
    showProgressInTitle();
    refreshExtraWindows();
    if (app.simRunning || runProgress().running)
        Fl::repeat_timeout(titleInterval, titleTick);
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

void reportRunsToMainWindow()
{
    reportRunsTo(showRunFinished, runCouldNotStart);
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
    app.simRunning = true;  // before the commands are shown: Start Sim's tooltip tells of it
    showRunCommands();
    startJob(Job::run);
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
