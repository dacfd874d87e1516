// The desktop program's program-wide state: AppState, and the faces since
// start-up beside it. Read it first.
#pragma once

#include "app/dialogs.h"
#include "common/locations.h"
#include "physics/physics.h"
#include "view/position_sync.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class Fl_Box;
class Fl_Button;
class Fl_Input;
class Fl_Menu_Bar;
class Fl_Text_Buffer;
class Fl_Text_Display;
class Fl_Window;
class GlWindow;

// The results pane under its cap: result lines beyond it are dropped from
// the top and counted in a first line of their own.
struct PaneState {
    long long shownLines = 0;
    long long hiddenLines = 0;
};

// Program-wide state: the settings, the run flags, and the handles of the
// main window's widgets and of the two worker threads. The extra windows
// keep their own (extra_window.h), the background work its progress
// (background.h). The scalars that worker threads read or write are
// atomic; every widget of the main window is created once at start-up,
// owned here, and destroyed once at close.
struct AppState {
    std::atomic<float> xPos{0.0f};
    std::atomic<float> yPos{0.0f};
    std::atomic<float> zPos{0.0f};
    std::atomic<int> sigDigits{0};
    std::atomic<int> numRolls{0};
    bool zActive = false;  // the plane as loaded; the view holds the live flag
    // Where the settings files, the guide and the face images are; found at
    // start-up.
    FileLocations files = locateFiles(AssetsAt::here, "", nullptr, nullptr);
    // Settings files that were there at start but could not be read: the
    // close leaves them as they are rather than write the defaults over the
    // person's settings.
    bool keepRunSettingsFile = false;
    bool keepViewSettingsFile = false;

    std::atomic<bool> appRunning{true};
    std::atomic<bool> simRunning{false};
    // Set by the bias map's Start until the worker has rolled the sweep;
    // never at the same time as simRunning. sweepStopping: Stop was pressed.
    std::atomic<bool> sweepRunning{false};
    std::atomic<bool> sweepStopping{false};
    // Find the Weight's Stop was pressed, or its window closed.
    std::atomic<bool> fitStopping{false};
    // Start Sim was used since the last Reset Sim. GUI thread only.
    bool runSpent = false;

    // Limits of every run, fixed for the program's life.
    // Threads that roll during a run; 0: one per hardware thread.
    int rollThreads = 0;
    // The results pane shows at most this many result lines, the latest ones,
    // under a line that counts the earlier ones.
    int resultsPaneCap = 100000;
    // Steps after which a die that is still moving is given up on.
    long settleStepLimit = maxSettleSteps;

    Fl_Window* mainWindow = nullptr;
    Fl_Menu_Bar* menuBar = nullptr;
    Fl_Input* xInput = nullptr;
    Fl_Input* yInput = nullptr;
    Fl_Input* zInput = nullptr;
    Fl_Input* rollsInput = nullptr;
    Fl_Box* xUnitBox = nullptr;
    Fl_Box* yUnitBox = nullptr;
    Fl_Box* zUnitBox = nullptr;
    Fl_Text_Display* resultsDisplay = nullptr;
    Fl_Text_Buffer* resultsBuffer = nullptr;
    Fl_Button* startButton = nullptr;
    Fl_Box* startSimWhyGrey = nullptr;  // over startButton while greyed: its tooltip
    Fl_Button* resetButton = nullptr;
    Fl_Button* saveButton = nullptr;
    Fl_Button* planeToggle = nullptr;
    GlWindow* positionView = nullptr;

    std::thread positionSyncThreadHandle;
    std::thread simulationThreadHandle;
    // Carries the view's changes into the inputs; made at start-up.
    std::unique_ptr<PositionSync> positionSync;

    // Under the toolkit lock.
    PaneState pane;

    // The folder the save dialogues open in: the one saved to last, or the
    // working folder at first (empty). GUI thread only.
    std::string saveFolder;
    // The folder the open dialogue opens in: the one a file was opened from
    // last, or the working folder at first (empty). GUI thread only.
    std::string openFolder;

    // The toolkit's (toolkitDialogs), set by main before the start-up; a
    // test's own answers instead.
    Dialogs* dialogs = nullptr;

    // The toolkit's timers, besides: titleTick while a run goes on, removed
    // at close, and each extra window's own, which its close() removes.
};

extern AppState& app;

// Every face since start-up, one character ('1'..'6') a roll, oldest first,
// appended by the simulation worker during a run only and read when no run
// goes on.
extern std::string& faceLog;
