// Find the Weight: a real die's counts of each face, and where in the cube
// its weight most likely is, found by rolling positions over the whole range
// on a thread of its own, with maps of how likely each position is.
#pragma once

#include "app/extra_window.h"
#include "app/background.h"

#include <FL/Enumerations.H>

#include <optional>
#include <string>

class FitMaps;
class Fl_Box;
class Fl_Button;
class Fl_Double_Window;
class Fl_Input;
class Fl_Progress;
class Fl_Widget;

// The window's widgets, made when first asked for and destroyed at close,
// and what it shows. GUI thread only.
struct FindWeightWindow : ExtraWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Input* countInputs[6] = {};
    Fl_Button* loadButton = nullptr;
    Fl_Input* rollsInput = nullptr;  // rolls a position
    Fl_Button* startButton = nullptr;  // "Stop" while a fit goes on
    Fl_Button* moveButton = nullptr;
    Fl_Progress* progress = nullptr;
    Fl_Box* message = nullptr;  // hints, and what was refused
    FitMaps* maps = nullptr;
    Fl_Box* answer = nullptr;
    std::optional<RollPosition> best;  // as shown: where Move the Cube There moves
    // The fit, its rolls and the decimals the maps and the answer show.
    long long shownFit = -1;
    long long shownRolls = -1;
    int shownDigits = 0;

    void show() override;
    void refresh() override;
    void close() override;
};

// The window's size as it opens, and its smallest, at which the maps
// still read and the longest answer is whole below them. It opens beside a
// main window on a screen 1280 wide, and framed on one 768 high.
constexpr int findWeightWidth = 850;
constexpr int findWeightHeight = 680;
constexpr int findWeightMinWidth = 680;
constexpr int findWeightMinHeight = 600;

FindWeightWindow& findWeightWindow();
// The menu's command.
void showFindWeight(Fl_Widget* widget, void* data);
constexpr int findWeightShortcut = FL_CTRL + 'f';
// Stops a fit, if one goes on, and waits for its thread.
void stopFindingWeight();
// The window's refresh: every findWeightInterval seconds while it is shown
// or its fit goes on.
constexpr double findWeightInterval = 0.25;
void findWeightTick(void*);
