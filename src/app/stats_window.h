// The statistics window: counts, frequencies with their 95 % intervals, the
// chi-square test against a fair die and the rolls that would tell a die
// like this one from a fair one, a bar chart, progress, and saving the
// figures as CSV.
#pragma once

#include "app/extra_window.h"

#include <FL/Enumerations.H>

class Fl_Box;
class Fl_Double_Window;
class Fl_Radio_Round_Button;
class Fl_Text_Buffer;
class Fl_Text_Display;
class Fl_Widget;
class FrequencyChart;

// Made when first asked for, and destroyed at close.
struct StatisticsWindow : ExtraWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Box* summary = nullptr;
    FrequencyChart* chart = nullptr;
    Fl_Radio_Round_Button* runChoice = nullptr;
    Fl_Radio_Round_Button* allChoice = nullptr;
    Fl_Text_Display* table = nullptr;
    Fl_Text_Buffer* tableText = nullptr;

    void show() override;
    void refresh() override;
    void close() override;
};

// The window's size as it opens, and its smallest: as wide, with a few
// lines of the table.
constexpr int statisticsWidth = 560;
constexpr int statisticsHeight = 634;
constexpr int statisticsMinWidth = statisticsWidth;
constexpr int statisticsMinHeight = 456;

StatisticsWindow& statisticsWindow();
// The menu's command.
void showStatistics(Fl_Widget* widget, void* data);
constexpr int statisticsShortcut = FL_CTRL + 'g';
// The window's refresh: every statisticsInterval seconds while it is shown.
constexpr double statisticsInterval = 0.25;
void statisticsTick(void*);
