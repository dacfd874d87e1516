// The main window's menu bar, controls and position view, and the callbacks
// of its four inputs.
#pragma once

#include "sim/sim.h"

class Fl_Widget;

// The main window's title while no run goes on.
constexpr const char* programTitle = "Quorvel v" QUORVEL_VERSION;

// Makes the menu bar, the inputs, the buttons, the results pane and the
// position view inside the main window, which is being built.
void buildControls();
void xInputCallback(Fl_Widget* widget, void* data);
void yInputCallback(Fl_Widget* widget, void* data);
void zInputCallback(Fl_Widget* widget, void* data);
void rollsInputCallback(Fl_Widget* widget, void* data);
// Runs the callback of every input whose text was typed but not yet taken,
// as leaving it would; commands that use the inputs' values call it first.
void commitTypedInputs();
// Sets X, Y and Z, their inputs and the view to a position, as typing would.
void moveToPosition(const RollPosition& position);
