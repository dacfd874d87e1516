// The menu table itself: it names every command the menu offers, and so
// stands above them all; everything else reaches its items through menu.h.
#include "app/menu.h"

#include "app/bias_map.h"
#include "app/find_weight.h"
#include "app/help.h"
#include "app/lifecycle.h"
#include "app/position_view.h"
#include "app/results.h"
#include "app/run_control.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"

#include <iterator>

// Each FL_SUBMENU row opens a level that the next unmatched row without text closes: the first
// such row after "4 Digits" ends Significant Digits, the one after "Find the &Weight..." ends
// Simulation. Help and Statistics stand in the bar itself, and the last row ends the whole table.
// The four radio rows must stay adjacent to form one group; none is marked here, as markDigitsItem
// does that before the bar is first filled. The table is not const because flags are changed in
// place.
Fl_Menu_Item menuTable[] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {saveResultsLabel, FL_CTRL + 's', saveResults, nullptr, 0, 0, 0, 0, 0},
    {"&Reset Settings...", FL_CTRL + 'r', resetSettingsCallback, nullptr, 0, 0, 0, 0, 0},
    {"&Close Program...", FL_CTRL + 'c', closeProgram, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Simulation", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"Significant Digits", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"1 Digit", 0, digits1Callback, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {"2 Digits", 0, digits2Callback, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {"3 Digits", 0, digits3Callback, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {"4 Digits", 0, digits4Callback, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {startSimLabel, FL_CTRL + 't', startSim, nullptr, 0, 0, 0, 0, 0},
    {resetSimLabel, FL_CTRL + 'e', resetSim, nullptr, 0, 0, 0, 0, 0},
    {"&Bias Map...", biasMapShortcut, showBiasMap, nullptr, 0, 0, 0, 0, 0},
    {"Find the &Weight...", findWeightShortcut, showFindWeight, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Graphics", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"Reset &View...", FL_CTRL + 'v', resetViewCallback, nullptr, 0, 0, 0, 0, 0},
    {"&Watch Roll...", watchRollShortcut, showWatchRoll, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Help", 0, showHelp, nullptr, 0, 0, 0, 0, 0},
    {"&Statistics...", statisticsShortcut, showStatistics, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// Counted here because menu.h declares the array without a bound, so other files cannot take its
// size. End rows count too, which makes menuSize - 1 the index of the final one.
const int menuSize = static_cast<int>(std::size(menuTable));
