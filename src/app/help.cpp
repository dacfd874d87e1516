// Help: the user's guide, in a fixed-width font in a window of its own.
#include "app/help.h"

#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/files.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <optional>
#include <string>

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
    QUORVEL_ASSERT(widget && widget->window(), "the Close button, inside the help window");
    widget->window()->hide();
}

HelpWindow& helpWindow()
{
    static HelpWindow help;
    return help;
}

void HelpWindow::show()
{
    // One window, made on first use and shown again afterwards. The guide is
    // laid out in columns of fixed-width text up to 78 characters wide, so it
    // is shown in a fixed-width font in a window wide enough for 80: nothing
    // wraps a second time, and only a longer line wraps at the edge.
    HelpWindow& help = *this;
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

void HelpWindow::refresh()
{
    // The guide does not change with the runs.
}

void HelpWindow::close()
{
    // The window deletes its widgets; the display lets go of its buffer.
    delete window;
    delete text;
    *this = HelpWindow();
}

void showHelp(Fl_Widget*, void*)
{
    helpWindow().show();
}
