// Program-wide state, start-up and close.
#include "app/app.h"

#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Button.H>
#include <FL/fl_ask.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <system_error>

AppState app;

static int askWithDialog(const char* question)
{
    // Button 0 ("No") is also what Escape and the close box give.
    return fl_choice("%s", "No", "Yes", nullptr, question);
}

static const char* chooseWithDialog(const char* message, const char* pattern,
                                    const char* proposedName)
{
    return fl_file_chooser(message, pattern, proposedName, 0);
}

static void alertWithDialog(const char* message)
{
    fl_alert("%s", message);
}

int askUser(const char* question)
{
    return (app.askUser ? app.askUser : askWithDialog)(question);
}

const char* chooseFile(const char* message, const char* pattern, const char* proposedName)
{
    return (app.chooseFile ? app.chooseFile : chooseWithDialog)(message, pattern, proposedName);
}

void tellUser(const std::string& message)
{
    (app.tellUser ? app.tellUser : alertWithDialog)(message.c_str());
}

// ---------------------------------------------------------------------------
// Run settings

RunSettings currentRunSettings()
{
    RunSettings s;
    s.sigDigits = app.sigDigits;
    s.numRolls = app.numRolls;
    s.xPos = app.xPos;
    s.yPos = app.yPos;
    s.zPos = app.zPos;
    s.zActive = app.positionView ? app.positionView->zActive.load() : app.zActive;
    return s;
}

void loadRunSettings()
{
    applyRunSettings(readRunSettingsFile(runSettingsPath).value_or(RunSettings()));
}

void applyRunSettings(const RunSettings& s)
{
    app.sigDigits = s.sigDigits;
    app.numRolls = s.numRolls;
    app.xPos = s.xPos;
    app.yPos = s.yPos;
    app.zPos = s.zPos;
    app.zActive = s.zActive;
}

void saveRunSettings()
{
    // A folder that cannot be written is passed over: closing goes on.
    writeRunSettingsFile(runSettingsPath, currentRunSettings());
}

// ---------------------------------------------------------------------------
// Start-up

// Opens the display for the toolkit, which would otherwise end the process
// on failure without a word of its own.
static bool openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    fl_open_display(display);
    return true;
}

static bool startWorkers()
{
    primePositionSync();
    try {
        app.positionSyncThreadHandle = std::thread(positionSyncThread);
        app.simulationThreadHandle = std::thread(simulationThread);
    } catch (const std::system_error& e) {
        app.appRunning = false;
        if (app.positionSyncThreadHandle.joinable())
            app.positionSyncThreadHandle.join();
        fl_alert("Quorvel could not start its worker threads: %s", e.what());
        return false;
    }
    return true;
}

bool startProgram(int argc, char** argv)
{
    if (!fl_display && !openDisplay()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "quorvel: cannot open the display%s%s%s; it needs an X11 display\n",
                     name ? " \"" : " (DISPLAY is not set", name ? name : ")", name ? "\"" : "");
        return false;
    }
    loadRunSettings();
    fl_message_title_default("Quorvel");
    // A windowed program: there is no console window to hide.
    app.mainWindow = new Fl_Window(400, 500);
    app.mainWindow->callback(closeProgram);
    app.mainWindow->resizable(nullptr);
    buildControls();
    app.mainWindow->label(programTitle);
    app.mainWindow->end();
    app.mainWindow->show(argc, argv);
    app.positionView->show(argc, argv);
    app.positionView->take_focus();
    Fl::lock();
    return startWorkers();
}

// ---------------------------------------------------------------------------
// Close

template <typename T> static void destroy(T*& widget)
{
    delete widget;
    widget = nullptr;
}

void shutDownProgram()
{
    app.appRunning = false;
    app.simRunning = false;
    wakeSimulationThread();
    saveRunSettings();
    saveViewSettings();
    // This thread holds the toolkit lock inside a callback; a worker may be
    // waiting for it to finish its last widget update.
    Fl::unlock();
    if (app.positionSyncThreadHandle.joinable())
        app.positionSyncThreadHandle.join();
    if (app.simulationThreadHandle.joinable())
        app.simulationThreadHandle.join();
    Fl::lock();
    destroy(app.planeToggle);
    destroy(app.xInput);
    destroy(app.yInput);
    destroy(app.zInput);
    destroy(app.xUnitBox);
    destroy(app.yUnitBox);
    destroy(app.zUnitBox);
    destroy(app.resultsDisplay);
    destroy(app.rollsInput);
    destroy(app.startButton);
    destroy(app.resetButton);
    destroy(app.saveButton);
    destroy(app.menuBar);
    destroy(app.positionView);
    destroy(app.mainWindow);
    // After the display, which lets go of the buffer when it is destroyed.
    destroy(app.resultsBuffer);
}

void closeProgram(Fl_Widget*, void*)
{
    if (askUser("Do you really want to exit?") == 0)
        return;
    shutDownProgram();
    std::exit(0);
}
