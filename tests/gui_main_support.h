// What the tests of the main window share: its menu items as the bar
// shows them, the first child of a kind, and Help opened as a click opens it.
#pragma once

#include "gui_support.h"

#include "axis_letters_support.h"
#include "jpeg_support.h"
#include "mount_support.h"
#include "position_cases.h"
#include "user_support.h"

#include "app/bias_map.h"
#include "app/commands.h"
#include "app/dialogs.h"
#include "app/find_weight.h"
#include "app/help.h"
#include "app/icon.h"
#include "app/lifecycle.h"
#include "app/menu.h"
#include "app/position_view.h"
#include "app/watch_roll.h"
#include "common/progress_text.h"
#include "app/results.h"
#include "app/run_control.h"
#include "app/save_dialog.h"
#include "app/state.h"
#include "app/stats_window.h"
#include "app/window_placement.h"
#include "app/windows.h"
#include "sim/chart.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <sstream>


inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bar's copy of the item of a command, or of the digits item for n.
inline const Fl_Menu_Item& shownItem(Fl_Callback* command)
{
    const Fl_Menu_Item* item = app.menuBar->find_item(command);
    EXPECT_NE(item, nullptr);
    return *item;
}

inline const Fl_Menu_Item& shownDigitsItem(int digits)
{
    return shownItem(digitsItem(digits).callback_);
}


// The shown window labelled `label`, or none.
inline Fl_Window* findWindow(const char* label)
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::strcmp(w->label(), label) == 0)
            return w;
    }
    return nullptr;
}

// The first child of `window` of type T (with that label, if one is given).
template <typename T> T* childOf(Fl_Window* window, const char* label = nullptr)
{
    for (int i = 0; i < window->children(); ++i) {
        auto* child = dynamic_cast<T*>(window->child(i));
        if (child && (!label || (child->label() && std::strcmp(child->label(), label) == 0)))
            return child;
    }
    return nullptr;
}

inline Fl_Text_Buffer* helpBuffer(Fl_Window* help)
{
    Fl_Text_Display* display = childOf<Fl_Text_Display>(help);
    return display ? display->buffer() : nullptr;
}

// Help from the menu bar, as a click on it gives.
inline Fl_Window* openHelp()
{
    app.menuBar->picked(&shownItem(showHelp));
    GuiTest::pump(0.2);
    return findWindow("Quorvel Help");
}
