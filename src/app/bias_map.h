// The bias map: a sweep of the position along an axis or across a plane,
// with the six faces' frequencies at every point, in a window of its own.
#pragma once

#include "app/windows.h"
#include "sim/chunks.h"
#include "sim/sim.h"
#include "sim/sweep.h"

#include <FL/Enumerations.H>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class BiasChart;
class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Input;
class Fl_Widget;

// A bias map's sweep: what was asked for and what has been rolled. The
// window writes the request, the simulation worker the sums.
struct SweepProgress {
    Sweep sweep;
    std::vector<RollPosition> positions;  // one a point
    std::vector<RollSums> points;         // one a point
    long long rollsAPoint = 0;
    long long rolled = 0;  // at every point together
    bool running = false;  // from Start until the worker has finished
    bool stopped = false;  // ended by Stop or the close
    bool anySweep = false;
    std::string failure;   // why the sweep could not start
    std::uint32_t seed = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point latest;  // when the latest chunk came in
    long long totalRolls() const { return rollsAPoint * static_cast<long long>(positions.size()); }
};

// The window's widgets, made when first asked for and destroyed at close,
// and what it shows. GUI thread only.
struct BiasMapWindow : ExtraWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Choice* sweepChoice = nullptr;  // an axis or a plane
    Fl_Input* fromInput = nullptr;
    Fl_Input* toInput = nullptr;
    Fl_Input* stepsInput = nullptr;
    Fl_Input* rollsInput = nullptr;  // rolls a point
    Fl_Button* startButton = nullptr;  // "Stop" while a sweep goes on
    Fl_Button* saveButton = nullptr;
    Fl_Box* status = nullptr;
    BiasChart* chart = nullptr;
    Fl_Box* pointInfo = nullptr;  // the point under the pointer
    long long hoveredPoint = -1;  // the point pointInfo tells of; -1 for none
    bool sweepShownRunning = false;  // the sweep as the window last showed it

    void show() override;
    void refresh() override;
    void close() override;
};

BiasMapWindow& biasMapWindow();
// The menu's command.
void showBiasMap(Fl_Widget* widget, void* data);
constexpr int biasMapShortcut = FL_CTRL + 'b';
// On the simulation worker: rolls the sweep that app.sweep asks for.
void rollBiasMap();
// The window's refresh: every biasMapInterval seconds while it is shown or
// its sweep goes on.
constexpr double biasMapInterval = 0.25;
void biasMapTick(void*);
// "Rolling point 3 of 7: 260 / 700 rolls, 520 rolls/s, 0:01 left" and the like.
std::string sweepStatusText(const SweepProgress& progress);
