// The main window's menu bar, controls and position view.
#pragma once

// Makes the menu bar, the inputs, the buttons, the results pane and the
// position view inside the main window, which is being built.
void buildControls();
