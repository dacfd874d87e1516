// The menu bar's items and their flags, and the commands of the digits and
// Reset Settings.
#pragma once

#include <FL/Fl_Menu_Item.H>

class Fl_Widget;

// The only record of the items and their flags; the bar shows a copy of it,
// renewed by reinstallMenu. Its items are found by their command (or, for
// the digits, their number), never by where they stand: a row added
// anywhere moves the rest.
extern Fl_Menu_Item menuTable[];
// Its items, the last one (no text) that ends it included; a row added to
// the table counts by itself.
extern const int menuSize;

// The labels of the items whose flags follow the run state.
constexpr const char* saveResultsLabel = "&Save Results...";
constexpr const char* startSimLabel = "S&tart Sim...";
constexpr const char* resetSimLabel = "R&eset Sim...";

void reinstallMenu();
// The table's item of a command, or with a label; every command the menu
// offers has one.
Fl_Menu_Item& menuItem(Fl_Callback* command);
Fl_Menu_Item& menuItem(const char* label);
// The table's item for `digits` decimals, 1 to 4.
Fl_Menu_Item& digitsItem(int digits);
void setMenuFlag(Fl_Menu_Item& item, int flag, bool on);
void markDigitsItem(int digits);
void selectDigits(int n);
// The digits commands: selectDigits(1) to (4).
void digits1Callback(Fl_Widget* widget, void* data);
void digits2Callback(Fl_Widget* widget, void* data);
void digits3Callback(Fl_Widget* widget, void* data);
void digits4Callback(Fl_Widget* widget, void* data);
void resetSettings();
void resetSettingsCallback(Fl_Widget* widget, void* data);
