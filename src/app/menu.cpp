// The menu table, and the digits and reset commands.
#include "app/menu.h"

#include "app/bias_map.h"
#include "app/find_weight.h"
#include "app/help.h"
#include "app/lifecycle.h"
#include "app/position_view.h"
#include "app/results.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "common/settings.h"
#include "view/view.h"

#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>

#include <iterator>
#include <string>

static void digits1Callback(Fl_Widget*, void*) { selectDigits(1); }
static void digits2Callback(Fl_Widget*, void*) { selectDigits(2); }
static void digits3Callback(Fl_Widget*, void*) { selectDigits(3); }
static void digits4Callback(Fl_Widget*, void*) { selectDigits(4); }

Fl_Menu_Item menuTable[menuSize] = {
    {"File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&Save Results...", FL_CTRL + 's', saveResults, nullptr, 0, 0, 0, 0, 0},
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
    {"S&tart Sim...", FL_CTRL + 't', startSim, nullptr, 0, 0, 0, 0, 0},
    {"R&eset Sim...", FL_CTRL + 'e', resetSim, nullptr, 0, 0, 0, 0, 0},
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

void reinstallMenu()
{
    QUORVEL_ASSERT(app.menuBar, "the menu bar is made");
    app.menuBar->clear();
    app.menuBar->copy(menuTable, nullptr);
}

Fl_Menu_Item& menuItem(Fl_Callback* command)
{
    QUORVEL_ASSERT(command, "a command");
    for (Fl_Menu_Item& item : menuTable) {
        if (item.callback_ == command)
            return item;
    }
    QUORVEL_ASSERT(false, "a command the menu offers");
    return menuTable[menuSize - 1];
}

Fl_Menu_Item& digitsItem(int digits)
{
    QUORVEL_ASSERT(digits >= minDigits && digits <= maxDigits, "digits the menu offers");
    static Fl_Callback* const commands[] = {digits1Callback, digits2Callback, digits3Callback,
                                            digits4Callback};
    static_assert(std::size(commands) == maxDigits - minDigits + 1, "a command for each count");
    return menuItem(commands[digits - minDigits]);
}

void setMenuFlag(Fl_Menu_Item& item, int flag, bool on)
{
    if (on)
        item.flags |= flag;
    else
        item.flags &= ~flag;
}

void markDigitsItem(int digits)
{
    QUORVEL_ASSERT(digits >= minDigits && digits <= maxDigits, "digits the menu offers");
    for (int n = minDigits; n <= maxDigits; ++n)
        setMenuFlag(digitsItem(n), FL_MENU_VALUE, n == digits);
}

static void showPositions(int digits)
{
    app.xInput->value(formatPosition(digits, app.xPos).c_str());
    app.yInput->value(formatPosition(digits, app.yPos).c_str());
    app.zInput->value(formatPosition(digits, app.zPos).c_str());
}

void selectDigits(int n)
{
    QUORVEL_ASSERT(n >= minDigits && n <= maxDigits, "digits the menu offers");
    markDigitsItem(n);
    reinstallMenu();
    app.sigDigits = n;
    // The values keep their precision; only their text changes.
    showPositions(n);
}

void resetSettings()
{
    const RunSettings defaults;
    markDigitsItem(defaults.sigDigits);
    applyRunSettings(defaults);
    reinstallMenu();
    showPositions(defaults.sigDigits);
    app.rollsInput->value(std::to_string(defaults.numRolls).c_str());
    app.positionView->pointX = app.xPos.load();
    app.positionView->pointY = app.yPos.load();
    app.positionView->pointZ = app.zPos.load();
    app.positionView->zActive = app.zActive;
    app.positionView->take_focus();
    app.positionView->redraw();
}

void resetSettingsCallback(Fl_Widget*, void*)
{
    resetSettings();
}
