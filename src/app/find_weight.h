// Find the Weight: a real die's counts of each face, and where in the cube
// its weight most likely is, found by rolling positions over the whole range
// on a thread of its own, with maps of how likely each position is.
#pragma once

#include "app/windows.h"
#include "sim/fit.h"
#include "sim/sim.h"

#include <FL/Enumerations.H>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class FitMaps;
class Fl_Box;
class Fl_Button;
class Fl_Double_Window;
class Fl_Input;
class Fl_Progress;
class Fl_Widget;

// A fit: what was asked for and what has been rolled. The window writes the
// request, the fit's thread the rest; under app.fitMutex, which is also the
// guard of `search` while the thread rolls it.
struct FitProgress {
    std::optional<FitSearch> search;  // the fit being rolled, or the last one
    std::uint32_t seed = 0;
    long long number = 0;  // counts the fits started, so that a new one is told from the last
    bool running = false;  // from Start until the thread has finished
    std::string failure;   // why the fit could not start
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point stageStarted;
    std::chrono::steady_clock::time_point latest;  // when the latest chunk came in
};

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

// The fit's thread: rolls app.fit.search to its end, or until Stop or the close.
void fitThread(std::uint32_t seed, int threads, long long chunkRolls);
