// The run settings as AppState holds them, and their file.
#pragma once

#include "common/settings.h"

RunSettings currentRunSettings();
// Puts settings into AppState (not into the widgets or the view).
void applyRunSettings(const RunSettings& settings);
void loadRunSettings();
void saveRunSettings();
