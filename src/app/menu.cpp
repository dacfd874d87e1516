// The menu table, the digits and reset commands, and the help window.
#include "app/app.h"

#include "common/files.h"
#include "common/input_text.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>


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
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Graphics", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"Reset &View...", FL_CTRL + 'v', resetViewCallback, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"Help", 0, showHelp, nullptr, 0, 0, 0, 0, 0},
    {"&Statistics...", statisticsShortcut, showStatistics, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

void reinstallMenu()
{
    app.menuBar->clear();
    app.menuBar->copy(menuTable, nullptr);
}

void setMenuFlag(int item, int flag, bool on)
{
    if (on)
        menuTable[item].flags |= flag;
    else
        menuTable[item].flags &= ~flag;
}

void markDigitsItem(int digits)
{
    for (int n = minDigits; n <= maxDigits; ++n)
        setMenuFlag(firstDigitsItem + n - 1, FL_MENU_VALUE, n == digits);
}

static void showPositions(int digits)
{
    app.xInput->value(formatPosition(digits, app.xPos).c_str());
    app.yInput->value(formatPosition(digits, app.yPos).c_str());
    app.zInput->value(formatPosition(digits, app.zPos).c_str());
}

void selectDigits(int n)
{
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

// ---------------------------------------------------------------------------
// Help

// The help window's text: the guide, or why it could not be read.
static std::string helpText()
{
    std::string error;
    const std::string& path = app.files.help;
    std::optional<std::string> text = readWholeFile(path, &error);
    if (!text)
        return "The help file " + path + " could not be read: " + error +
#ifdef _WIN32
               ".\n\nQuorvel looks for it in the assets folder of the folder it was started "
               "from, or else in the one beside quorvel.exe.";
#else
               ".\n\nQuorvel looks for it in the assets folder of the folder it was started "
               "from, or else among its installed files.";
#endif
    return *text;
}

static void closeHelp(Fl_Widget* widget, void*)
{
    widget->window()->hide();
}

void showHelp(Fl_Widget*, void*)
{
    // One window, made on first use and shown again afterwards. The guide is
    // laid out in columns of fixed-width text up to 78 characters wide, so it
    // is shown in a fixed-width font in a window wide enough for 80: nothing
    // wraps a second time, and only a longer line wraps at the edge.
    HelpWindow& help = app.help;
    if (!help.window) {
        constexpr int fontSize = 13, columns = 80, margin = 10, buttonHeight = 25;
        fl_font(FL_COURIER, fontSize);
        // The display's frame and margins take a few pixels of its width.
        const int textWidth = static_cast<int>(fl_width('0') * columns) + Fl::scrollbar_size() + 16;
        const int w = textWidth + 2 * margin, h = 560;
        help.window = new Fl_Double_Window(w, h, "Quorvel Help");
        Fl_Text_Display* display =
            new Fl_Text_Display(margin, margin, textWidth, h - 3 * margin - buttonHeight);
        help.text = new Fl_Text_Buffer();
        display->buffer(help.text);
        display->textfont(FL_COURIER);
        display->textsize(fontSize);
        display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
        Fl_Button* close = new Fl_Button(w - margin - 90, h - margin - buttonHeight, 90,
                                         buttonHeight, "Close");
        close->callback(closeHelp);
        help.window->resizable(display);
        help.window->end();
    }
    help.text->text(helpText().c_str());
    showBesideMainWindow(help.window);
}

void destroyHelpWindow()
{
    // The window deletes its widgets; the display lets go of its buffer.
    delete app.help.window;
    delete app.help.text;
    app.help = HelpWindow();
}
