// The menu table's items found and flagged, and the digits and reset commands.
#include "app/menu.h"

#include "app/run_settings.h"
#include "app/state.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "common/settings.h"
#include "view/view.h"

#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>

#include <iterator>
#include <cstring>
#include <string>

// A flag changed in the table shows only after this call. The null argument to copy leaves each
// item's own user data as the table has it.
void reinstallMenu()
{
    QUORVEL_ASSERT(app.menuBar, "the menu bar is made");
    app.menuBar->clear();
    app.menuBar->copy(menuTable, nullptr);
}

// Returns the first row with this callback, in the table and not in the bar's copy. Submenu titles
// and end rows have a null callback, so a null command would match "File".
Fl_Menu_Item& menuItem(Fl_Callback* command)
{
    QUORVEL_ASSERT(command, "a command");
    for (int i = 0; i < menuSize; ++i) {
        if (menuTable[i].callback_ == command)
            return menuTable[i];
    }
    QUORVEL_ASSERT(false, "a command the menu offers");
    return menuTable[menuSize - 1];
}

// The match is exact, "&" and dots included. End rows have no text and are passed over before
// strcmp, which cannot take null.
Fl_Menu_Item& menuItem(const char* label)
{
    QUORVEL_ASSERT(label, "a label");
    for (int i = 0; i < menuSize; ++i) {
        if (menuTable[i].text && std::strcmp(menuTable[i].text, label) == 0)
            return menuTable[i];
    }
    QUORVEL_ASSERT(false, "a label the menu shows");
    return menuTable[menuSize - 1];
}

void digits1Callback(Fl_Widget*, void*) { selectDigits(1); }
void digits2Callback(Fl_Widget*, void*) { selectDigits(2); }
void digits3Callback(Fl_Widget*, void*) { selectDigits(3); }
void digits4Callback(Fl_Widget*, void*) { selectDigits(4); }

// The commands stand in order of their digits, so with minDigits 1, digits 3 gives index 2,
// digits3Callback.
Fl_Menu_Item& digitsItem(int digits)
{
    QUORVEL_ASSERT(digits >= minDigits && digits <= maxDigits, "digits the menu offers");
    static Fl_Callback* const commands[] = {digits1Callback, digits2Callback, digits3Callback,
                                            digits4Callback};
    static_assert(std::size(commands) == maxDigits - minDigits + 1, "a command for each count");
    return menuItem(commands[digits - minDigits]);
}

// Touches only the given bits: a digits item that loses FL_MENU_VALUE keeps FL_MENU_RADIO.
void setMenuFlag(Fl_Menu_Item& item, int flag, bool on)
{
    if (on)
        item.flags |= flag;
    else
        item.flags &= ~flag;
}

// Clears the mark on the other counts as it sets one, so exactly one stays marked. Callers run
// reinstallMenu afterwards to show it.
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
    // From here on the input callbacks and the position worker format with the new count too.
    app.sigDigits = n;
    // The values keep their precision; only their text changes.
    showPositions(n);
}

void resetSettings()
{
    const RunSettings defaults;
    markDigitsItem(defaults.sigDigits);
    // Comes before the inputs and the view are filled, because both read the positions back from
    // app.
    applyRunSettings(defaults);
    reinstallMenu();
    showPositions(defaults.sigDigits);
    app.rollsInput->value(std::to_string(defaults.numRolls).c_str());
    app.positionView->pointX = app.xPos.load();
    app.positionView->pointY = app.yPos.load();
    app.positionView->pointZ = app.zPos.load();
    // The toggle's label is not set here; the position worker changes it when it reports the
    // plane.
    app.positionView->zActive = app.zActive;
    app.positionView->take_focus();
    app.positionView->redraw();
}

void resetSettingsCallback(Fl_Widget*, void*)
{
    resetSettings();
}
