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
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

AppState app;

// The widest a message box's text may be: well inside any screen.
static int messageWidthLimit()
{
    return std::max(200, std::min(640, Fl::w() - 160));
}

static std::string fitForMessageBox(const std::string& text)
{
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);  // the message boxes' font
    return fitMessage(text, messageWidthLimit());
}

static int askWithDialog(const char* title, const char* question)
{
    fl_message_title(title);
    // Button 0 ("No") is also what Escape and the close box give.
    return fl_choice("%s", "No", "Yes", nullptr, fitForMessageBox(question).c_str());
}

static void alertWithDialog(const char* title, const char* message)
{
    fl_message_title(title);
    fl_alert("%s", fitForMessageBox(message).c_str());
}

int askUser(const char* title, const std::string& question)
{
    return (app.askUser ? app.askUser : askWithDialog)(title, question.c_str());
}

std::optional<std::string> chooseFile(const char* title, const char* proposedName)
{
    return (app.chooseFile ? app.chooseFile : chooseSavePath)(title, proposedName);
}

void tellUser(const char* title, const std::string& message)
{
    (app.tellUser ? app.tellUser : alertWithDialog)(title, message.c_str());
}

// Where a line that is too wide is best broken: after the last '/' or space
// in its second half, else just before the character that does not fit.
static std::size_t breakPoint(const std::string& line, std::size_t fits)
{
    for (std::size_t i = fits; i > fits / 2; --i) {
        if (line[i - 1] == '/' || line[i - 1] == ' ')
            return i;
    }
    if (fits > 0)
        return fits;
    return std::min<std::size_t>(line.size(), std::max(1, fl_utf8len(line[0])));
}

// The bytes of whole characters at the start of `line` that fit in `maxWidth`.
static std::size_t prefixThatFits(const std::string& line, int maxWidth)
{
    std::size_t fits = 0;
    double width = 0.0;
    while (fits < line.size()) {
        const int length = std::max(1, fl_utf8len(line[fits]));
        const int bytes = static_cast<int>(std::min<std::size_t>(length, line.size() - fits));
        width += fl_width(line.c_str() + fits, bytes);
        if (width > maxWidth)
            break;
        fits += static_cast<std::size_t>(bytes);
    }
    return fits;
}

std::string fitMessage(const std::string& text, int maxWidth)
{
    std::string fitted;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (fl_width(line.c_str(), static_cast<int>(line.size())) > maxWidth) {
            const std::size_t cut = breakPoint(line, prefixThatFits(line, maxWidth));
            fitted += line.substr(0, cut) + "\n";
            line.erase(0, cut);
        }
        fitted += line;
        if (end < text.size())
            fitted += '\n';
        start = end + 1;
    }
    std::string escaped;
    for (char c : fitted) {
        escaped += c;
        if (c == '@')
            escaped += '@';
    }
    return escaped;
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
    // A file that cannot be written is passed over: closing goes on.
    std::string error;
    if (!writeRunSettingsFile(runSettingsPath, currentRunSettings(), &error))
        reportUnsavedSettings(runSettingsPath, error);
}

// ---------------------------------------------------------------------------
// Start-up

// The X server is gone (stopped, or the session dropped): nothing can be
// shown or asked any more. The process ends at once, without the exit
// handlers, which would wait on the worker threads and never return.
static int lostDisplay(Display*)
{
    static const char line[] = "quorvel: lost the connection to the X display; exiting\n";
    if (::write(STDERR_FILENO, line, sizeof line - 1) < 0) {
        // Nowhere left to say it.
    }
    ::_exit(1);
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
        tellUser("Quorvel Cannot Start",
                 std::string("Quorvel could not start its worker threads: ") + e.what());
        return false;
    }
    return true;
}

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

// The position view needs OpenGL with the visual it asks for; without it
// (no GLX, an 8-bit display) the toolkit would complain twice and the X
// server would end the program with an error dump.
static bool haveOpenGl()
{
    return Fl_Gl_Window::can_do(viewGlMode) != 0;
}

bool startProgram(int argc, char** argv)
{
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
    loadRunSettings();
    fl_message_title_default("Quorvel");
    Fl_Window::default_xclass(windowClass);
    setWindowIcons();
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
    // What was typed last counts, as if the field had been left.
    commitTypedInputs();
    if (askUser("Close Quorvel", "Do you really want to exit?") == 0)
        return;
    shutDownProgram();
    std::exit(0);
}
