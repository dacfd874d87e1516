// Help: the user's guide in a window of its own.
#pragma once

#include "app/extra_window.h"

class Fl_Double_Window;
class Fl_Text_Buffer;

// The window, made when first asked for and shown again afterwards, and the
// guide's text in it; both destroyed at close.
struct HelpWindow : ExtraWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Text_Buffer* text = nullptr;

    void show() override;
    void refresh() override;
    void close() override;
};

class Fl_Widget;

HelpWindow& helpWindow();
// The menu's command.
void showHelp(Fl_Widget* widget, void* data);
