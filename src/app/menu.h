// The menu bar's items and their flags, and the commands of the digits and
// Reset Settings.
#pragma once

#include <FL/Fl_Menu_Item.H>

class Fl_Widget;

constexpr int menuSize = 24;
constexpr int saveResultsItem = 1;
constexpr int firstDigitsItem = 7;  // items 7..10 are 1..4 digits
constexpr int startSimItem = 12;
constexpr int resetSimItem = 13;
constexpr int biasMapItem = 14;
constexpr int findWeightItem = 15;
constexpr int resetViewItem = 18;
constexpr int watchRollItem = 19;
constexpr int helpItem = 21;
constexpr int statisticsItem = 22;
// The only record of the items and their flags; the bar shows a copy of it,
// renewed by reinstallMenu.
extern Fl_Menu_Item menuTable[menuSize];

void reinstallMenu();
void setMenuFlag(int item, int flag, bool on);
void markDigitsItem(int digits);
void selectDigits(int n);
void resetSettings();
void resetSettingsCallback(Fl_Widget* widget, void* data);
