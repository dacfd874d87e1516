// Start-up and close.
#include "app/lifecycle.h"

#include "app/background.h"
#include "app/dialogs.h"
#include "app/icon.h"
#include "app/inputs.h"
#include "app/main_window.h"
#include "app/position_view.h"
#include "app/run_control.h"
#include "app/run_settings.h"
#include "app/state.h"
#include "app/windows.h"
#include "base/assert.h"
#include "common/locations.h"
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
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// Start-up

#ifndef _WIN32

// The toolkit's -display option (-di to -display, as the toolkit takes it)
// names the display to open; it must be taken before the display is opened
// here, ahead of the toolkit's own reading of the command line.
static void takeDisplayOption(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option.size() >= 3 && std::string("-display").compare(0, option.size(), option) == 0) {
            ::setenv("DISPLAY", argv[i + 1], 1);
            return;
        }
    }
}

// Ends the process at once with one line on stderr: no exit handlers,
// which would wait on the worker threads.
[[noreturn]] static void endAtOnce(const char* line, std::size_t length)
{
    if (::write(STDERR_FILENO, line, length) < 0) {
        // Nowhere left to say it.
    }
    ::_exit(1);
}

// The X server is gone (stopped, or the session dropped): nothing can be
// shown or asked any more.
static int lostDisplay(Display*)
{
    static const char line[] = "quorvel: lost the connection to the X display; exiting\n";
    endAtOnce(line, sizeof line - 1);
}

// A request of ours failed, most often because another client destroyed one
// of our windows. The toolkit cannot go on drawing a window that is gone, and
// none of our requests fails in normal use, so the program ends as it does
// when the display is lost. Nothing here may send a request to the display.
static int refusedRequest(Display* display, XErrorEvent* error)
{
    char reason[128] = "";
    XGetErrorText(display, error->error_code, reason, sizeof reason);
    char line[256];
    const int length = std::snprintf(line, sizeof line,
                                     "quorvel: the X display refused a request (%s, request %d.%d); "
                                     "exiting\n",
                                     reason, error->request_code, error->minor_code);
    endAtOnce(line, std::min<std::size_t>(length > 0 ? length : 0, sizeof line - 1));
}

// SIGTERM and SIGINT end the program whatever started it: a shell that runs
// it in the background hands it SIGINT ignored.
static void takeDefaultEndSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGTERM, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&ending, signal);
    }
    // The workers inherit this thread's mask.
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

// Opens the display for the toolkit, which would otherwise end the process
// on failure without a word of its own.
static bool openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    fl_open_display(display);
    // After the toolkit's own handler, which it sets while opening.
    XSetIOErrorHandler(lostDisplay);
    XSetErrorHandler(refusedRequest);
    return true;
}

#endif

static void ignoreAwake(void*) {}

// The toolkit hands the window's callback Escape as well as the close box.
// Escape is pressed to leave a field or a dialog, often once too many: it
// alone never starts closing the program.
static void mainWindowClosed(Fl_Widget* widget, void* data)
{
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    closeProgram(widget, data);
}

static bool startWorkers()
{
    // The toolkit makes the queue of callbacks that Fl::awake hands to this
    // thread, and the lock that guards it, on first use and unguarded. A
    // worker's first Fl::awake(callback) meeting this thread's first look
    // at the queue could make two locks and read a slot not yet written: a
    // call to a wild address (seen on Windows at the end of a short run).
    // One callback queued here makes both before any worker exists.
    Fl::awake(ignoreAwake, nullptr);
    preparePositionSync();
    reportRunsToMainWindow();
    try {
        app.positionSyncThreadHandle = std::thread(positionSyncThread);
        app.simulationThreadHandle = std::thread(simulationThread);
    } catch (const std::system_error& e) {
        app.appRunning = false;
        if (app.positionSyncThreadHandle.joinable())
            app.positionSyncThreadHandle.join();
        app.dialogs->tellUser("Quorvel Cannot Start",
                 std::string("Quorvel could not start its worker threads: ") + e.what());
        return false;
    }
    return true;
}

// The position view needs OpenGL with the visual it asks for; without it
// (no GLX, an 8-bit display) the toolkit would complain twice and the X
// server would end the program with an error dump.
static bool haveOpenGl()
{
    return Fl_Gl_Window::can_do(viewGlMode) != 0;
}

bool startProgram(int argc, char** argv)
{
#ifdef _WIN32
    if (!haveOpenGl()) {
        // A windowed program has no console to say it on.
        fl_alert("Quorvel needs OpenGL with colour, depth and double buffering for its view of "
                 "the die, and this system does not offer it.");
        return false;
    }
#else
    takeDefaultEndSignals();
    takeDisplayOption(argc, argv);
    if (!fl_display && !openDisplay()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "quorvel: cannot open the display%s%s%s; it needs an X11 display\n",
                     name ? " \"" : " (DISPLAY is not set", name ? name : ")", name ? "\"" : "");
        return false;
    }
    if (!haveOpenGl()) {
        std::fprintf(stderr, "quorvel: the display \"%s\" has no OpenGL (GLX) with colour, "
                             "depth and double buffering, which the position view needs\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return false;
    }
#endif
    app.files = locateFilesHere();
    loadRunSettings();
    fl_message_title_default("Quorvel");
    Fl_Window::default_xclass(windowClass);
    setWindowIcons();
    // A windowed program: there is no console window to hide.
    app.mainWindow = new Fl_Window(400, 500);
    app.mainWindow->callback(mainWindowClosed);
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

// The user's settings folder is made at the first close; ./assets never is
// (without it there is nowhere to keep the settings, and nothing is said).
// Without a home folder there is no settings folder at all.
static bool settingsFolderReady()
{
    if (app.files.runSettings.empty())
        return false;
    const std::string& folder = app.files.settingsFolder;
    std::string error;
    if (folder.empty() || makeSettingsFolder(folder, &error))
        return true;
    std::fprintf(stderr, "quorvel: the settings were not saved: %s cannot be made: %s\n",
                 folder.c_str(), error.c_str());
    return false;
}

void shutDownProgram()
{
    QUORVEL_ASSERT(app.positionView, "the program was started");
    app.appRunning = false;
    stopJob(Job::run);
    if (settingsFolderReady()) {
        // A file that was there but could not be read is left as it is
        // (said at start-up).
        if (!app.keepRunSettingsFile)
            saveRunSettings();
        if (!app.keepViewSettingsFile)
            saveViewSettings(*app.positionView, app.files.viewSettings);
    }
    // This thread holds the toolkit lock inside a callback; a worker may be
    // waiting for it to finish its last widget update.
    Fl::unlock();
    if (app.positionSyncThreadHandle.joinable())
        app.positionSyncThreadHandle.join();
    if (app.simulationThreadHandle.joinable())
        app.simulationThreadHandle.join();
    Fl::lock();
    Fl::remove_timeout(titleTick);
    closeExtraWindows();
    app.positionSync.reset();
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
    destroy(app.startSimWhyGrey);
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
    // What was typed last counts, as if the field had been left.
    commitTypedInputs();
    if (app.dialogs->askUser("Close Quorvel", "Do you really want to exit?",
                             Dialogs::OnReturn::yes) == 0)
        return;
    shutDownProgram();
    std::exit(0);
}
