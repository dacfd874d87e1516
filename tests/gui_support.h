// A fixture that runs the desktop program in-process under Xvfb, in a fresh
// folder with its own copy of the assets, and answers its dialogs.
#pragma once

#include "app/dialogs.h"
#include "app/lifecycle.h"
#include "app/menu.h"
#include "app/state.h"
#include "app/toolkit_dialogs.h"
#include "build_paths.h"
#include "common/files.h"
#include "common/input_text.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Answers given by the fixture's dialogs, in order; "questions" records what
// was asked and "titles" the title of every dialog shown.
struct DialogScript {
    std::vector<int> answers;
    std::vector<std::string> files;  // empty string: cancel
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    std::vector<std::string> titles;
    bool realChooser = false;  // the program's own file chooser, driven by the test
};

inline DialogScript& dialogs()
{
    static DialogScript script;
    return script;
}

// The program's dialogs, answered from the script instead of by a person.
class ScriptedDialogs : public Dialogs {
public:
    int askUser(const char* title, const std::string& question, OnReturn) override
    {
        dialogs().titles.push_back(title);
        dialogs().questions.push_back(question);
        if (dialogs().answers.empty())
            return 0;
        const int a = dialogs().answers.front();
        dialogs().answers.erase(dialogs().answers.begin());
        return a;
    }
    std::optional<std::string> chooseFile(const char* title, const char* proposedName) override
    {
        if (dialogs().realChooser)
            return toolkitDialogs().chooseFile(title, proposedName);
        return nextFile(title);
    }
    std::optional<std::string> chooseFileToOpen(const char* title) override
    {
        if (dialogs().realChooser)
            return toolkitDialogs().chooseFileToOpen(title);
        return nextFile(title);
    }
    void tellUser(const char* title, const std::string& message) override
    {
        dialogs().titles.push_back(title);
        dialogs().messages.push_back(message);
    }

private:
    // The script's next file, for saving or opening alike.
    static std::optional<std::string> nextFile(const char* title)
    {
        dialogs().titles.push_back(title);
        if (dialogs().files.empty())
            return std::nullopt;
        const std::string chosen = dialogs().files.front();
        dialogs().files.erase(dialogs().files.begin());
        if (chosen.empty())
            return std::nullopt;
        return chosen;
    }
};

// A key as the X server delivers it: to the window under the pointer (no
// window manager gives the main window the focus here), then through the
// toolkit to the focused widget and on as a shortcut.
inline int pressKey(Fl_Window* window, int key, int state)
{
    Fl::e_keysym = key;
    Fl::e_state = state;
    static char text[2];
    text[0] = state & FL_CTRL ? static_cast<char>(key & 0x1f) : static_cast<char>(key);
    Fl::e_text = text;
    Fl::e_length = 1;
    return Fl::handle(FL_KEYDOWN, window);
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorvel-gui-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::copy(QUORVEL_ASSETS, dir + "/assets", fs::copy_options::recursive);
        fs::remove(dir + "/assets/settings.txt");
        fs::remove(dir + "/assets/gsettings.txt");
        previous = fs::current_path();
        fs::current_path(dir);
        // Without ./assets/ the settings live here, never in the real home.
        ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        dialogs() = DialogScript();
        app.rollThreads = 0;
        app.resultsPaneCap = 100000;
        app.settleStepLimit = maxSettleSteps;
        static ScriptedDialogs scripted;
        app.dialogs = &scripted;
    }

    // Starts the program as main does, once the test has prepared its files,
    // and runs the event loop for a while (0: not at all).
    void start(double settle = 0.3)
    {
        app.appRunning = true;
        app.simRunning = false;
        for (int i = 0; i < menuSize; ++i)
            menuTable[i].flags &= ~(FL_MENU_VALUE | FL_MENU_INACTIVE);
        faceLog.clear();
        static char name[] = "quorvel";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(startProgram(1, argv));
        started = true;
        pump(settle);
    }

    void TearDown() override
    {
        if (started)
            shutDownProgram();
        fs::current_path(previous);
        fs::remove_all(dir);
    }

public:
    // Runs the event loop for a while.
    static void pump(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
            Fl::wait(0.01);
    }

    // Runs the event loop until the condition holds; false on time-out.
    static bool pumpUntil(const std::function<bool()>& condition, double seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Fl::wait(0.01);
        }
        return true;
    }

protected:
    static void setRolls(int n)
    {
        app.rollsInput->value(std::to_string(n).c_str());
        app.rollsInput->do_callback();
    }

    // Starts a run with the Start Sim button and waits for its end.
    static void runToEnd(int rolls)
    {
        setRolls(rolls);
        app.startButton->do_callback();
        ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 120));
    }

    void writeAsset(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + "/assets/" + name) << text;
    }

    std::string dir;
    fs::path previous;
    bool started = false;
};
