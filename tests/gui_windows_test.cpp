// The plane toggle, Help, the extra windows, the close and the message
// boxes, driven in-process under Xvfb.
#include "gui_main_support.h"

namespace {

TEST_F(GuiTest, PlaneToggleFlipsThePlaneAndItsLabelFollows)
{
    start();
    app.planeToggle->do_callback();
    EXPECT_TRUE(app.positionView->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Z-ACTIVE") == 0; }));
    app.planeToggle->do_callback();
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

TEST_F(GuiTest, HelpShowsTheGuideInsideTheProgram)
{
    start();
    Fl_Window* help = openHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->shown());
    Fl_Text_Buffer* buffer = helpBuffer(help);
    ASSERT_NE(buffer, nullptr);
    char* text = buffer->text();
    EXPECT_EQ(std::string(text), readFile("assets/README.txt"));
    free(text);
    help->hide();
}

// The guide's columns line up and no line of it wraps: a fixed-width font
// in a window wide enough for its longest line, and a Close button.
TEST_F(GuiTest, HelpReadsCleanlyAndCloses)
{
    start();
    Fl_Window* help = openHelp();
    ASSERT_NE(help, nullptr);
    Fl_Text_Display* display = childOf<Fl_Text_Display>(help);
    Fl_Button* close = childOf<Fl_Button>(help, "Close");
    ASSERT_NE(display, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(display->textfont(), FL_COURIER);
    std::istringstream guide(readFile("assets/README.txt"));
    std::string line;
    double widest = 0;
    int lines = 0;
    fl_font(display->textfont(), display->textsize());
    while (std::getline(guide, line)) {
        widest = std::max(widest, fl_width(line.c_str()));
        ++lines;
    }
    EXPECT_GT(lines, 20);
    EXPECT_LE(widest, display->w() - Fl::scrollbar_size() - 8) << "a line of the guide wraps";
    // Every line of the guide is one line on the screen.
    EXPECT_EQ(display->count_lines(0, display->buffer()->length(), true), lines);
    close->do_callback();
    EXPECT_FALSE(help->shown());
}

// Help, Statistics and Bias Map open beside the main window, level with
// its top, on the screen; one already open stays where it was put, and one
// closed opens beside the main window again wherever that has gone.
TEST_F(GuiTest, WindowsOpenBesideTheMainWindowOnTheScreen)
{
    start();
    struct Case {
        const char* what;
        std::function<Fl_Window*()> open;
    };
    const Case cases[] = {
        {"Help", [] { return openHelp(); }},
        {"Statistics",
         []() -> Fl_Window* {
             showStatistics(nullptr, nullptr);
             return statisticsWindow().window;
         }},
        {"Bias Map",
         []() -> Fl_Window* {
             showBiasMap(nullptr, nullptr);
             return biasMapWindow().window;
         }},
    };
    Fl_Window* main = app.mainWindow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int mainX : {0, 60}) {
            main->position(mainX, 20);
            pump(0.2);
            Fl_Window* window = c.open();
            ASSERT_NE(window, nullptr);
            pump(0.2);
            int ax, ay, aw, ah;
            Fl::screen_work_area(ax, ay, aw, ah, main->x(), main->y());
            EXPECT_GE(window->x(), main->x() + main->w()) << "over the main window";
            EXPECT_EQ(window->y(), main->y());
            EXPECT_GE(window->x(), ax);
            EXPECT_GE(window->y(), ay);
            EXPECT_LE(window->x() + window->w(), ax + aw);
            EXPECT_LE(window->y() + window->h(), ay + ah);
            // Moved by the user, then asked for again while open: it stays.
            window->position(window->x() + 30, window->y() + 40);
            pump(0.2);
            const int movedX = window->x(), movedY = window->y();
            c.open();
            pump(0.2);
            EXPECT_EQ(window->x(), movedX);
            EXPECT_EQ(window->y(), movedY);
            window->hide();
            pump(0.1);
        }
    }
}

// Escape, wherever the keyboard is in the main window, leaves the program
// be; the close box and Close Program (Ctrl+C) still ask before closing.
TEST_F(GuiTest, EscapeAloneNeverStartsTheCloseButTheCloseBoxAndCtrlCAsk)
{
    start();
    for (Fl_Widget* focus : {static_cast<Fl_Widget*>(app.positionView),
                             static_cast<Fl_Widget*>(app.xInput),
                             static_cast<Fl_Widget*>(app.rollsInput)}) {
        focus->take_focus();
        pressKey(app.mainWindow, FL_Escape, 0);
        pump(0.05);
    }
    EXPECT_TRUE(dialogs().questions.empty());
    EXPECT_TRUE(app.mainWindow->shown());

    // Answered No (the script's default): the program goes on.
    EXPECT_NE(Fl::handle(FL_CLOSE, app.mainWindow), 0);
    app.positionView->take_focus();
    EXPECT_NE(pressKey(app.mainWindow, 'c', FL_CTRL), 0);
    EXPECT_EQ(dialogs().questions, (std::vector<std::string>{"Do you really want to exit?",
                                                             "Do you really want to exit?"}));
    EXPECT_EQ(dialogs().titles, (std::vector<std::string>{"Close Quorvel", "Close Quorvel"}));
    EXPECT_TRUE(app.mainWindow->shown());
}

// Closing destroys every window, the ones made on demand too, and takes the
// toolkit's timers with them: nothing is left to fire into freed widgets.
TEST_F(GuiTest, ClosingDestroysEveryWindowAndItsTimers)
{
    start();
    app.rollsInput->value("100000");
    app.rollsInput->do_callback();
    app.startButton->do_callback();
    showStatistics(nullptr, nullptr);
    ASSERT_NE(openHelp(), nullptr);
    pump(0.3);
    ASSERT_TRUE(Fl::has_timeout(titleTick));
    ASSERT_TRUE(Fl::has_timeout(statisticsTick));
    shutDownProgram();
    started = false;
    EXPECT_EQ(app.mainWindow, nullptr);
    EXPECT_EQ(app.positionView, nullptr);
    EXPECT_EQ(statisticsWindow().window, nullptr);
    EXPECT_EQ(helpWindow().window, nullptr);
    EXPECT_EQ(Fl::first_window(), nullptr);
    EXPECT_FALSE(Fl::has_timeout(titleTick));
    EXPECT_FALSE(Fl::has_timeout(statisticsTick));
}

// Each window of the list opens through its show(), once however often it
// is shown or refreshed, and its close() takes it and its timer away.
TEST_F(GuiTest, EveryExtraWindowOpensOnceAndClosesThroughItsShape)
{
    start();
    const auto shownWindows = [] {
        int n = 0;
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            ++n;
        return n;
    };
    const int before = shownWindows();
    for (ExtraWindow* window : extraWindows()) {
        window->show();
        pump(0.1);
        const int opened = shownWindows();
        EXPECT_GT(opened, before);
        window->show();
        window->refresh();
        pump(0.1);
        EXPECT_EQ(shownWindows(), opened);
        window->close();
        pump(0.1);
        EXPECT_EQ(shownWindows(), before);
    }
    EXPECT_FALSE(Fl::has_timeout(statisticsTick));
    EXPECT_FALSE(Fl::has_timeout(biasMapTick));
    EXPECT_FALSE(Fl::has_timeout(findWeightTick));
    EXPECT_FALSE(Fl::has_timeout(watchTick));
}

// A guide that cannot be read: Help names the file and the reason, and the
// program goes on.
TEST_F(GuiTest, HelpSaysWhyWhenTheGuideCannotBeRead)
{
    start();
    const std::string guide = dir + "/assets/README.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [&] { fs::remove(guide); }, "No such file or directory"},
        {"a folder", [&] { fs::create_directory(guide); }, "Is a directory"},
        {"a read that fails",
         [&] {
             fs::remove(guide);
             fs::create_symlink("/proc/self/mem", guide);
         },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Fl_Window* help = openHelp();
        ASSERT_NE(help, nullptr);
        char* text = helpBuffer(help)->text();
        EXPECT_NE(std::string(text).find(std::string("./assets/README.txt could not be read: ") +
                                         c.reason),
                  std::string::npos)
            << text;
        free(text);
        help->hide();
    }
    EXPECT_TRUE(app.mainWindow->shown());
}


// ---------------------------------------------------------------------------
// Message boxes, the save chooser's paths and the chart's axis

TEST_F(GuiTest, MessagesAreBrokenToFitTheScreen)
{
    start();
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    const std::string longPath = "/home/someone/" + std::string(300, 'x') + "/results.txt";
    const std::string wideUtf8 = std::string(200, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(200, 'b');
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // empty: only check the widths
    };
    const Case cases[] = {
        {"short lines stay", "Do you really want to exit?", "Do you really want to exit?"},
        {"line breaks stay", "The file could not be saved:\n/tmp/a.txt\n\nNo space",
         "The file could not be saved:\n/tmp/a.txt\n\nNo space"},
        {"an @ is shown, not taken as a symbol", "/tmp/me@host.txt", "/tmp/me@@host.txt"},
        {"a long path", "The file could not be saved:\n" + longPath, ""},
        {"no character is split", wideUtf8, ""},
    };
    constexpr int limit = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = fitMessage(c.text, limit);
        if (!c.expected.empty()) {
            EXPECT_EQ(fitted, c.expected);
        }
        std::string joined;
        std::istringstream lines(fitted);
        std::string line;
        while (std::getline(lines, line)) {
            EXPECT_LE(fl_width(line.c_str()), limit) << line;
            EXPECT_NE(fl_utf8test(line.c_str(), static_cast<unsigned>(line.size())), 0)
                << "a character was split";
            joined += line;
        }
        std::string original = c.text;
        original.erase(std::remove(original.begin(), original.end(), '\n'), original.end());
        std::string unescaped;
        for (std::size_t i = 0; i < joined.size(); ++i) {
            unescaped += joined[i];
            if (joined[i] == '@')
                ++i;
        }
        EXPECT_EQ(unescaped, original) << "nothing is lost";
    }
    // Long paths break after a folder's slash where they can.
    std::string deepPath = "/home";
    for (int i = 0; i < 30; ++i)
        deepPath += "/folder" + std::to_string(i);
    std::istringstream lines(fitMessage(deepPath, limit));
    std::string line;
    int broken = 0;
    while (std::getline(lines, line)) {
        if (!lines.eof()) {
            EXPECT_EQ(line.back(), '/') << line;
            ++broken;
        }
    }
    EXPECT_GE(broken, 2);
}


}  // namespace
