// The bias map: a sweep of the position along an axis or across a plane,
// with the six faces' frequencies at every point, in a window of its own.
#pragma once

#include "app/extra_window.h"
#include "app/background.h"

#include <FL/Enumerations.H>

#include <string>
#include <vector>

class BiasChart;
class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Input;
class Fl_Widget;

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
// The window's refresh: every biasMapInterval seconds while it is shown or
// its sweep goes on.
constexpr double biasMapInterval = 0.25;
void biasMapTick(void*);
// "Rolling point 3 of 7: 260 / 700 rolls, 520 rolls/s, 0:01 left" and the like.
std::string sweepStatusText(const SweepProgress& progress);
