// The position view's glue: what its changes, Reset View and the plane
// toggle do to AppState and the widgets.
#pragma once

class Fl_Widget;

void resetViewCallback(Fl_Widget* widget, void* data);
void planeToggleCallback(Fl_Widget* widget, void* data);
// Makes app.positionSync, taking the view's point as already shown.
void preparePositionSync();
// The position worker: carries the view's changes into the inputs until
// the program ends.
void positionSyncThread();
