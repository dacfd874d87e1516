// Runs: Start Sim, Reset Sim, what the main window shows of a run's end,
// and the run's progress in the main window's title.
#pragma once

#include "app/background.h"

#include <string>

class Fl_Widget;

// The main window's title while no run goes on.
constexpr const char* programTitle = "Quorvel v" QUORVEL_VERSION;

void startSim(Fl_Widget* widget, void* data);
void resetSim(Fl_Widget* widget, void* data);
// Has the background work tell the end of each run to the main window;
// before the simulation worker starts.
void reportRunsToMainWindow();
// On the GUI thread, through Fl::awake, when a run found no thread to roll
// on: says so and why (`reason`, a std::string it takes over) and goes back
// to Idle, so that Start Sim can be tried again.
void runCouldNotStart(void* reason);

// The main window's title: the program's own, with the progress while a run goes on.
void showProgressInTitle();
// The title's refresh, and the extra windows': every titleInterval seconds
// while a run goes on.
constexpr double titleInterval = 0.5;
void titleTick(void*);
