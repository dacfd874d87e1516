// Help: the user's guide in a window of its own.
#pragma once

class Fl_Double_Window;
class Fl_Text_Buffer;

// The window, made when first asked for and shown again afterwards, and the
// guide's text in it; both destroyed at close.
struct HelpWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Text_Buffer* text = nullptr;
};

class Fl_Widget;

void showHelp(Fl_Widget* widget, void* data);
// Destroys the help window, if it was made.
void destroyHelpWindow();
