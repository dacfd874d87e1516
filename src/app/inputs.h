// The callbacks of the main window's four inputs, and what the commands
// that use their values do first.
#pragma once

#include "sim/sim.h"

class Fl_Widget;

void xInputCallback(Fl_Widget* widget, void* data);
void yInputCallback(Fl_Widget* widget, void* data);
void zInputCallback(Fl_Widget* widget, void* data);
void rollsInputCallback(Fl_Widget* widget, void* data);
// Runs the callback of every input whose text was typed but not yet taken,
// as leaving it would; commands that use the inputs' values call it first.
void commitTypedInputs();
// Sets X, Y and Z, their inputs and the view to a position, as typing would.
void moveToPosition(const RollPosition& position);
