// What the tests of runs, saving and statistics share: the results pane's
// log of insertions and the fixture that starts the program with it.
#pragma once

#include "gui_support.h"

#include "app/menu.h"
#include "app/results.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/background.h"
#include "sim/sim.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>


// The first child of `window` of type T.
template <typename T> T* childOf(Fl_Window* window)
{
    for (int i = 0; i < window->children(); ++i) {
        if (auto* found = dynamic_cast<T*>(window->child(i)))
            return found;
    }
    return nullptr;
}

// Rolls listed in the current run, read the synchronised way: the face log
// itself belongs to the simulation worker until the run ends.
inline long long rollsListed()
{
    return static_cast<long long>(totalRolls(runProgress().run));
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records every insertion into the results pane: how many lines each batch
// brought, and the whole text as published.
struct PaneLog {
    std::mutex mutex;
    std::vector<int> batchLines;
    std::string text;
};

inline PaneLog& paneLog()
{
    static PaneLog log;
    return log;
}

inline void recordInsert(int pos, int inserted, int deleted, int, const char*, void*)
{
    std::lock_guard<std::mutex> lock(paneLog().mutex);
    if (deleted > 0 && pos == 0 && inserted == 0)
        paneLog().text.clear();
    if (inserted > 0) {
        char* added = app.resultsBuffer->text_range(pos, pos + inserted);
        paneLog().text += added;
        paneLog().batchLines.push_back(
            static_cast<int>(std::count(added, added + std::strlen(added), '\n')));
        free(added);
    }
}

class RunTest : public GuiTest {
protected:
    void start()
    {
        GuiTest::start();
        paneLog().batchLines.clear();
        paneLog().text.clear();
        app.resultsBuffer->add_modify_callback(recordInsert, nullptr);
    }

    static std::string paneText()
    {
        char* text = app.resultsBuffer->text();
        std::string s = text;
        free(text);
        return s;
    }

    static std::string expectedLines(const std::string& faces, int first = 1)
    {
        std::string s;
        for (std::size_t i = 0; i < faces.size(); ++i)
            s += "Sim " + std::to_string(first + i) + ": " + faces[i] + "\n";
        return s;
    }

    static bool shown(Fl_Callback* command) { return app.menuBar->find_item(command)->active(); }

    void expectState(bool start, bool reset, bool save, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(app.startButton->active() != 0, start);
        EXPECT_EQ(app.resetButton->active() != 0, reset);
        EXPECT_EQ(app.saveButton->active() != 0, save);
        EXPECT_EQ(shown(startSim), start);
        EXPECT_EQ(shown(resetSim), reset);
        EXPECT_EQ(shown(saveResults), save);
        // A greyed Start Sim says why when pointed at.
        EXPECT_EQ(app.startSimWhyGrey->visible() != 0, !start);
        if (!start) {
            EXPECT_STREQ(app.startSimWhyGrey->tooltip(),
                         reset ? "Reset Sim to start a new run"
                               : "A run is going on; after it, Reset Sim to start a new run");
        }
    }
};
