// Which commands can be used: Start Sim, Reset Sim and Save Results,
// each as its button and its menu item alike, by one rule of the run state.
#include "app/commands.h"

#include "app/menu.h"
#include "app/state.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

RunCommands usableRunCommands(const RunState& state)
{
    RunCommands usable;
    usable.start = !state.runSpent && !state.sweepRunning;
    usable.reset = usable.save = state.runSpent && !state.simRunning;
    return usable;
}

static void showCommand(const char* label, Fl_Button* button, bool usable)
{
    setMenuFlag(menuItem(label), FL_MENU_INACTIVE, !usable);
    if (usable)
        button->activate();
    else
        button->deactivate();
}

void showRunCommands()
{
    const RunCommands usable =
        usableRunCommands({app.runSpent, app.simRunning, app.sweepRunning});
    showCommand(startSimLabel, app.startButton, usable.start);
    showCommand(resetSimLabel, app.resetButton, usable.reset);
    showCommand(saveResultsLabel, app.saveButton, usable.save);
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
