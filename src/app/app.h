// The desktop program: all of its program-wide state (AppState and the data
// beside it, below), start-up and close, the main window, the menu and its
// commands, the run control, results saving and the statistics window.
#pragma once

#include "common/locations.h"
#include "common/settings.h"
#include "sim/chart.h"
#include "sim/run.h"
#include "sim/sim.h"
#include "sim/sweep.h"
#include "view/position_sync.h"

#include <FL/Fl_Menu_Item.H>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class Fl_Window;
class Fl_Menu_Bar;
class Fl_Input;
class Fl_Box;
class Fl_Text_Display;
class Fl_Text_Buffer;
class Fl_Button;
class Fl_Widget;
class Fl_Double_Window;
class Fl_Radio_Round_Button;
class Fl_Choice;
class GlWindow;

constexpr const char* programTitle = "Quorvel v" QUORVEL_VERSION;

// What the statistics window and the title show of the runs. The simulation
// worker writes it; the GUI reads copies of it.
struct RunProgress {
    FaceCounts run{};  // the current or last run
    FaceCounts all{};  // every roll since start-up
    long long runUnsettled = 0;
    long long allUnsettled = 0;
    bool running = false;
    bool anyRun = false;
    std::uint32_t seed = 0;
    RollPosition position;  // at the start of the run
    bool positionMoved = false;  // changed while the run's rolls were listed
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point latest;  // when the latest roll was listed
};

// The results pane under its cap: result lines beyond it are dropped from
// the top and counted in a first line of their own.
struct PaneState {
    long long shownLines = 0;
    long long hiddenLines = 0;
};

// The windows made when first asked for, and destroyed at close.
class FrequencyChart;
struct StatisticsWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Box* summary = nullptr;
    FrequencyChart* chart = nullptr;
    Fl_Radio_Round_Button* runChoice = nullptr;
    Fl_Radio_Round_Button* allChoice = nullptr;
    Fl_Text_Display* table = nullptr;
    Fl_Text_Buffer* tableText = nullptr;
};
class BiasChart;
struct BiasMapWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Choice* sweepChoice = nullptr;  // an axis or a plane
    Fl_Input* fromInput = nullptr;
    Fl_Input* toInput = nullptr;
    Fl_Input* stepsInput = nullptr;
    Fl_Input* rollsInput = nullptr;  // rolls a point
    Fl_Button* startButton = nullptr;  // "Stop" while a sweep goes on
    Fl_Button* saveButton = nullptr;
    Fl_Box* status = nullptr;
    BiasChart* chart = nullptr;
    Fl_Box* pointInfo = nullptr;  // the point under the pointer
};
struct HelpWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Text_Buffer* text = nullptr;
};

// The questions, the file chooser and the messages the commands show. Each
// gets the title of its window and its text.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // What Return answers; Escape and the close box always answer No.
    enum class OnReturn { yes, no };
    // 1 for Yes, 0 for No.
    virtual int askUser(const char* title, const std::string& question, OnReturn onReturn) = 0;
    // The absolute path of the file to save to, or nothing when cancelled.
    virtual std::optional<std::string> chooseFile(const char* title, const char* proposedName) = 0;
    virtual void tellUser(const char* title, const std::string& message) = 0;
};
// The toolkit's message boxes and the program's own save chooser.
Dialogs& toolkitDialogs();

// A bias map's sweep: what was asked for and what has been rolled. The
// window writes the request, the simulation worker the sums.
struct SweepProgress {
    Sweep sweep;
    std::vector<RollPosition> positions;  // one a point
    std::vector<RollSums> points;         // one a point
    long long rollsAPoint = 0;
    long long rolled = 0;  // at every point together
    bool running = false;  // from Start until the worker has finished
    bool stopped = false;  // ended by Stop or the close
    bool anySweep = false;
    std::string failure;   // why the sweep could not start
    std::uint32_t seed = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point latest;  // when the latest chunk came in
    long long totalRolls() const { return rollsAPoint * static_cast<long long>(positions.size()); }
};

// Program-wide state. The scalars that worker threads read or write are
// atomic; every widget is created once (the main window's at start-up, the
// other windows when first shown), owned here, and destroyed once at close.
struct AppState {
    std::atomic<float> xPos{0.0f};
    std::atomic<float> yPos{0.0f};
    std::atomic<float> zPos{0.0f};
    std::atomic<int> sigDigits{0};
    std::atomic<int> numRolls{0};
    bool zActive = false;  // the plane as loaded; the view holds the live flag
    // Where the settings files, the guide and the face images are; found at
    // start-up.
    FileLocations files = locateFiles(true, "", nullptr, nullptr);

    std::atomic<bool> appRunning{true};
    std::atomic<bool> simRunning{false};
    // Set by the bias map's Start until the worker has rolled the sweep;
    // never at the same time as simRunning. sweepStopping: Stop was pressed.
    std::atomic<bool> sweepRunning{false};
    std::atomic<bool> sweepStopping{false};
    // Start Sim was used since the last Reset Sim. GUI thread only.
    bool runSpent = false;
    // The runs' random sequence, seeded at the start of each run; the
    // simulation worker's alone.
    RandomSequence random;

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
    StatisticsWindow statistics;
    HelpWindow help;
    BiasMapWindow biasMap;

    std::thread positionSyncThreadHandle;
    std::thread simulationThreadHandle;
    // Carries the view's changes into the inputs; made at start-up.
    std::unique_ptr<PositionSync> positionSync;

    // The simulation worker sleeps on this between runs.
    std::mutex wakeMutex;
    std::condition_variable wakeSignal;

    // Written by the simulation worker, read by the GUI; under progressMutex.
    std::mutex progressMutex;
    RunProgress progress;

    // The bias map's sweep; under sweepMutex.
    std::mutex sweepMutex;
    SweepProgress sweep;

    // Under the toolkit lock.
    PaneState pane;

    // The folder the save dialogues open in: the one saved to last, or the
    // working folder at first (empty). GUI thread only.
    std::string saveFolder;

    Dialogs* dialogs = &toolkitDialogs();

    // The toolkit's timers, besides: titleTick while a run goes on,
    // statisticsTick while the statistics window is shown, and biasMapTick
    // while the bias map window is shown or its sweep goes on. All are
    // removed at close.
};

extern AppState& app;

// The program-wide data that lives beside AppState: every face since
// start-up, one character ('1'..'6') a roll, oldest first, appended by the
// simulation worker during a run only and read when no run goes on; and the
// menu's items with their flags (below, under Menu).
extern std::string& faceLog;

// ---------------------------------------------------------------------------
// Start-up and close
RunSettings currentRunSettings();
// Puts settings into AppState (not into the widgets or the view).
void applyRunSettings(const RunSettings& settings);
void loadRunSettings();
void saveRunSettings();
// Start-up up to the event loop: settings, windows, toolkit lock, workers.
// False (after telling the user) when the display or a worker is unavailable.
bool startProgram(int argc, char** argv);
// The close command: asks, then stores the settings, stops the workers,
// destroys the widgets and exits with status 0.
void closeProgram(Fl_Widget* widget, void* data);
// Everything the close command does after the question, except the exit.
void shutDownProgram();
// A message as a message box shows it: lines wider than `maxWidth` pixels in
// the message font are broken (after a '/' or a space where there is one),
// and '@' is doubled so that it is shown, not taken as a symbol.
std::string fitMessage(const std::string& text, int maxWidth);
// The window's class, by which a desktop groups its windows, and the die icon.
constexpr const char* windowClass = "Quorvel";
void setWindowIcons();
// The icon, a die showing five: `size` × `size` pixels of RGBA, row by row.
std::vector<unsigned char> dieIconPixels(int size);

// ---------------------------------------------------------------------------
// Main window and controls
void buildControls();
void xInputCallback(Fl_Widget* widget, void* data);
void yInputCallback(Fl_Widget* widget, void* data);
void zInputCallback(Fl_Widget* widget, void* data);
void rollsInputCallback(Fl_Widget* widget, void* data);
// Runs the callback of every input whose text was typed but not yet taken,
// as leaving it would; commands that use the inputs' values call it first.
void commitTypedInputs();

// ---------------------------------------------------------------------------
// The position view's glue: what its changes, Reset View and the plane toggle
// do to AppState and the widgets.
void resetViewCallback(Fl_Widget* widget, void* data);
void planeToggleCallback(Fl_Widget* widget, void* data);
// Makes app.positionSync, taking the view's point as already shown.
void preparePositionSync();
void positionSyncThread();

// ---------------------------------------------------------------------------
// Menu
constexpr int menuSize = 22;
constexpr int saveResultsItem = 1;
constexpr int firstDigitsItem = 7;  // items 7..10 are 1..4 digits
constexpr int startSimItem = 12;
constexpr int resetSimItem = 13;
constexpr int biasMapItem = 14;
constexpr int statisticsItem = 20;
// The only record of the items and their flags; the bar shows a copy of it,
// renewed by reinstallMenu.
extern Fl_Menu_Item menuTable[menuSize];

void reinstallMenu();
void setMenuFlag(int item, int flag, bool on);
void markDigitsItem(int digits);
void selectDigits(int n);
void resetSettings();
void resetSettingsCallback(Fl_Widget* widget, void* data);
void showHelp(Fl_Widget* widget, void* data);

// ---------------------------------------------------------------------------
// Runs and results
void startSim(Fl_Widget* widget, void* data);
void resetSim(Fl_Widget* widget, void* data);
// Start Sim's button and item: usable until a run has been started, again
// after Reset Sim, and never while a bias map's sweep goes on; a greyed
// button's tooltip says why.
void showStartSimState();
// What a run that has ended leaves to do, said wherever Start Sim is greyed.
constexpr const char* startAfterResetText = "Reset Sim to start a new run";
// Wakes the simulation worker after a change of the run flags.
void wakeSimulationThread();
void simulationThread();
// On the GUI thread, through Fl::awake, when a run found no thread to roll
// on: says so and why (`reason`, a std::string it takes over) and goes back
// to Idle, so that Start Sim can be tried again.
void runCouldNotStart(void* reason);

// "0:42", or "1:02:03" from an hour.
std::string clockText(double seconds);

// Lines the results pane shows besides the results: the count of the lines
// dropped from its top, and the note after a run with unsettled rolls.
std::string hiddenLinesNote(long long hidden);
std::string unsettledNote(long long unsettled, long steps);

void saveResults(Fl_Widget* widget, void* data);
// Writes faceLog to `path`, one face a line; false with the reason when it fails.
bool writeFaceLog(const std::string& path, std::string* error);
// The save dialogue: the chooser, the overwrite question (No: the chooser
// again), then `write`; a failed write is reported with the file and reason.
using FileWriter = std::function<bool(const std::string& path, std::string* error)>;
void saveThroughChooser(const char* title, const char* proposedName, const FileWriter& write);

// The save dialogue's own chooser: the folder's files, and a name field that
// takes a plain name, a path relative to the folder shown, or an absolute
// path (a folder is opened instead). Opens in app.saveFolder.
std::optional<std::string> chooseSavePath(const char* title, const char* proposedName);
// What the name field's text names: `typed` itself when absolute ("~" is the
// home folder), otherwise relative to `folder`; "." and ".." are resolved.
std::string resolveTypedPath(const std::string& folder, const std::string& typed);

// ---------------------------------------------------------------------------
// Progress and statistics

RunProgress runProgress();
// "1200 / 10000 rolls, 612 rolls/s, 0:14 left" for a running run.
std::string progressText(const RunProgress& progress, long long target);
// The main window's title: the program's own, with the progress while a run goes on.
void showProgressInTitle();
// The timers: the title every titleInterval seconds while a run goes on, the
// statistics window every statisticsInterval while it is shown.
constexpr double titleInterval = 0.5;
constexpr double statisticsInterval = 0.25;
void titleTick(void*);
void statisticsTick(void*);

void showStatistics(Fl_Widget* widget, void* data);
// Destroys the statistics window and the help window, if they were made.
void destroyStatisticsWindow();
void destroyHelpWindow();
constexpr int statisticsShortcut = FL_CTRL + 'g';

// ---------------------------------------------------------------------------
// Where windows open

// A rectangle on the screen, in pixels.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// What a window manager's frame adds on each side of a window's contents.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Where a window whose contents are w × h opens, as the rectangle of its
// contents: beside `mainFrame` (the main window, frame and all), to the
// right where there is room, else to the left, else against the side with
// more room; level with the main window's top; and always wholly within
// `workArea`, its frame included, made smaller when it is larger.
ScreenRect placeBeside(const ScreenRect& mainFrame, int w, int h, const FrameInsets& frame,
                       const ScreenRect& workArea);
// Shows `window`, placed by placeBeside on the screen of the main window
// when it opens; one already open just comes to the front.
void showBesideMainWindow(Fl_Window* window);

// ---------------------------------------------------------------------------
// Bias map: a sweep of the position along an axis or across a plane, with
// the six faces' frequencies at every point.

void showBiasMap(Fl_Widget* widget, void* data);
void destroyBiasMapWindow();
// On the simulation worker: rolls the sweep that app.sweep asks for.
void rollBiasMap();
// The window's refresh: every biasMapInterval seconds while it is shown or
// its sweep goes on.
constexpr double biasMapInterval = 0.25;
void biasMapTick(void*);
// "Rolling point 3 of 7: 260 / 700 rolls, 520 rolls/s, 0:01 left" and the like.
std::string sweepStatusText(const SweepProgress& progress);
// Sets X, Y and Z, their inputs and the view to a position, as typing would.
void moveToPosition(const RollPosition& position);
constexpr int biasMapShortcut = FL_CTRL + 'b';
