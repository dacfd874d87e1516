// The windows besides the main one, all of one shape, and the one list of
// them that the run's changes and the close go through.
#pragma once

#include "app/extra_window.h"

#include <vector>

// Every extra window, in the order the close takes them.
const std::vector<ExtraWindow*>& extraWindows();
// refresh() of each: the run's changes, seen wherever they happen.
void refreshExtraWindows();
// close() of each.
void closeExtraWindows();
