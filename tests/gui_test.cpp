// The desktop program's window, menu, inputs and view, driven in-process
// under Xvfb.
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

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bar's copy of the item of a command, or of the digits item for n.
const Fl_Menu_Item& shownItem(Fl_Callback* command)
{
    const Fl_Menu_Item* item = app.menuBar->find_item(command);
    EXPECT_NE(item, nullptr);
    return *item;
}

const Fl_Menu_Item& shownDigitsItem(int digits)
{
    return shownItem(digitsItem(digits).callback_);
}

TEST_F(GuiTest, WidgetsStandWhereTheLayoutSays)
{
    start();
    struct Case {
        Fl_Widget* widget;
        int x, y, w, h;
        const char* label;
    };
    const Case cases[] = {
        {app.menuBar, 0, 0, 401, 30, nullptr},
        {app.xInput, 69, 70, 100, 25, "X Pos: "},
        {app.xUnitBox, 169, 70, 40, 25, "mm"},
        {app.yInput, 69, 115, 100, 25, "Y Pos: "},
        {app.yUnitBox, 169, 115, 40, 25, "mm"},
        {app.zInput, 69, 160, 100, 25, "Z Pos: "},
        {app.zUnitBox, 169, 160, 40, 25, "mm"},
        {app.rollsInput, 97, 205, 100, 25, "Num Rolls: "},
        {app.resultsDisplay, 20, 255, 360, 200, "Simulation Results"},
        {app.startButton, 20, 466, 100, 25, "Start Sim"},
        {app.resetButton, 130, 466, 100, 25, "Reset Sim"},
        {app.saveButton, 240, 466, 100, 25, "Save Results"},
        {app.planeToggle, 280, 40, 100, 20, "Y-ACTIVE"},
        {app.positionView, 217, 70, 163, 163, ""},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.widget, nullptr);
        const std::string label = c.widget->label() ? c.widget->label() : "(none)";
        SCOPED_TRACE(label);
        EXPECT_EQ(c.widget->x(), c.x);
        EXPECT_EQ(c.widget->y(), c.y);
        EXPECT_EQ(c.widget->w(), c.w);
        EXPECT_EQ(c.widget->h(), c.h);
        if (c.label)
            EXPECT_STREQ(c.widget->label(), c.label);
        else
            EXPECT_EQ(c.widget->label(), nullptr);
        EXPECT_EQ(c.widget->window(), app.mainWindow);
    }
    EXPECT_EQ(app.xUnitBox->box(), FL_FLAT_BOX);
    EXPECT_EQ(app.planeToggle->labelsize(), 12);
    EXPECT_EQ(app.planeToggle->labelfont(), FL_HELVETICA_BOLD);
    EXPECT_EQ(app.resultsDisplay->textcolor(), FL_DARK_GREEN);
    EXPECT_EQ(app.resultsDisplay->textfont(), FL_COURIER);
    EXPECT_EQ(app.resultsDisplay->buffer(), app.resultsBuffer);
}

// The toolkit's queue of awake callbacks, and with it the lock that guards
// it, exist before the workers start, so that no worker's first callback
// races this thread's first look at the queue.
TEST_F(GuiTest, TheAwakeQueueIsMadeBeforeAnyWorker)
{
    ASSERT_EQ(Fl::awake_ring_, nullptr);
    start();
    EXPECT_NE(Fl::awake_ring_, nullptr);
}

TEST_F(GuiTest, MainWindowIsFixedSizeWithItsTitle)
{
    start();
    EXPECT_STREQ(app.mainWindow->label(), "Quorvel v" QUORVEL_VERSION);
    EXPECT_EQ(app.mainWindow->w(), 400);
    EXPECT_EQ(app.mainWindow->h(), 500);
    EXPECT_EQ(app.mainWindow->resizable(), nullptr);
    EXPECT_TRUE(app.mainWindow->shown());
    EXPECT_TRUE(app.positionView->shown());
    // The window manager is told that the only size allowed is 400 by 500.
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(app.mainWindow), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_TRUE(hints.flags & PMaxSize);
    EXPECT_EQ(hints.min_width, 400);
    EXPECT_EQ(hints.max_width, 400);
    EXPECT_EQ(hints.min_height, 500);
    EXPECT_EQ(hints.max_height, 500);
}

TEST_F(GuiTest, WindowsCarryTheProgramsClassAndADieIcon)
{
    start();
    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(fl_display, fl_xid(app.mainWindow), &hint));
    EXPECT_STREQ(hint.res_class, "Quorvel");
    XFree(hint.res_name);
    XFree(hint.res_class);
    // _NET_WM_ICON: width, height, then ARGB pixels, for each size.
    const Atom iconAtom = XInternAtom(fl_display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(app.mainWindow), iconAtom, 0, 1 << 20, False,
                                 AnyPropertyType, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    const long* values = reinterpret_cast<const long*>(data);
    std::vector<long> sizes;
    for (unsigned long i = 0; i + 1 < count; i += 2 + values[i] * values[i + 1]) {
        EXPECT_EQ(values[i], values[i + 1]) << "square";
        sizes.push_back(values[i]);
    }
    XFree(data);
    EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64}));
}

TEST_F(GuiTest, RunControlsStartIdle)
{
    start();
    EXPECT_TRUE(app.startButton->active());
    EXPECT_FALSE(app.resetButton->active());
    EXPECT_FALSE(app.saveButton->active());
    EXPECT_FALSE(shownItem(saveResults).active());
    EXPECT_FALSE(shownItem(resetSim).active());
    EXPECT_TRUE(shownItem(startSim).active());
    EXPECT_TRUE(app.positionView->zActive == false);
}

TEST_F(GuiTest, MenuBarShowsTheTableItemByItemWithItsShortcuts)
{
    start();
    struct Case {
        int index;
        const char* text;
        int shortcut;
        int flags;
    };
    const Case cases[] = {
        {0, "File", 0, FL_SUBMENU},
        {1, "&Save Results...", FL_CTRL + 's', FL_MENU_INACTIVE},
        {2, "&Reset Settings...", FL_CTRL + 'r', 0},
        {3, "&Close Program...", FL_CTRL + 'c', 0},
        {4, nullptr, 0, 0},
        {5, "Simulation", 0, FL_SUBMENU},
        {6, "Significant Digits", 0, FL_SUBMENU},
        {7, "1 Digit", 0, FL_MENU_RADIO},
        {8, "2 Digits", 0, FL_MENU_RADIO | FL_MENU_VALUE},
        {9, "3 Digits", 0, FL_MENU_RADIO},
        {10, "4 Digits", 0, FL_MENU_RADIO},
        {11, nullptr, 0, 0},
        {12, "S&tart Sim...", FL_CTRL + 't', 0},
        {13, "R&eset Sim...", FL_CTRL + 'e', FL_MENU_INACTIVE},
        {14, "&Bias Map...", biasMapShortcut, 0},
        {15, "Find the &Weight...", findWeightShortcut, 0},
        {16, nullptr, 0, 0},
        {17, "Graphics", 0, FL_SUBMENU},
        {18, "Reset &View...", FL_CTRL + 'v', 0},
        {19, "&Watch Roll...", watchRollShortcut, 0},
        {20, nullptr, 0, 0},
        {21, "Help", 0, 0},
        {22, "&Statistics...", statisticsShortcut, 0},
        {23, nullptr, 0, 0},
    };
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(menuSize));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Fl_Menu_Item* const items[] = {&menuTable[c.index], &app.menuBar->menu()[c.index]};
        for (const Fl_Menu_Item* item : items) {
            if (c.text)
                EXPECT_STREQ(item->text, c.text);
            else
                EXPECT_EQ(item->text, nullptr);
            EXPECT_EQ(item->shortcut_, c.shortcut);
            EXPECT_EQ(item->flags, c.flags);
            EXPECT_EQ(item->user_data_, nullptr);
        }
    }
    EXPECT_EQ(menuTable[22].callback_, showStatistics);
    EXPECT_EQ(menuTable[14].callback_, showBiasMap);
    EXPECT_EQ(menuTable[15].callback_, showFindWeight);
    EXPECT_EQ(menuTable[18].callback_, resetViewCallback);
    EXPECT_EQ(menuTable[19].callback_, showWatchRoll);
    EXPECT_EQ(menuTable[21].callback_, showHelp);
    EXPECT_EQ(menuTable[3].callback_, closeProgram);
}

TEST_F(GuiTest, DigitsCommandsReformatAndMoveTheRadioMark)
{
    start();
    app.xInput->value("2.345");
    app.xInput->do_callback();
    app.yInput->value("-1.5");
    app.yInput->do_callback();
    struct Case {
        int digits;
        const char* x;
        const char* y;
    };
    const Case cases[] = {{1, "2.3", "-1.5"}, {4, "2.3450", "-1.5000"}, {3, "2.345", "-1.500"},
                          {2, "2.35", "-1.50"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        app.menuBar->picked(&shownDigitsItem(c.digits));
        EXPECT_EQ(app.sigDigits, c.digits);
        EXPECT_STREQ(app.xInput->value(), c.x);
        EXPECT_STREQ(app.yInput->value(), c.y);
        EXPECT_STREQ(app.zInput->value(), formatPosition(c.digits, 0).c_str());
        for (int n = 1; n <= 4; ++n) {
            const bool marked = n == c.digits;
            EXPECT_EQ((digitsItem(n).flags & FL_MENU_VALUE) != 0, marked);
            EXPECT_EQ(shownDigitsItem(n).value() != 0, marked);
        }
    }
    EXPECT_FLOAT_EQ(app.xPos, 2.345f);
}

TEST_F(GuiTest, ResetSettingsRestoresDefaultsAndKeepsTheCamera)
{
    start();
    selectDigits(4);
    app.xInput->value("3");
    app.xInput->do_callback();
    app.zInput->value("-7.25");
    app.zInput->do_callback();
    app.rollsInput->value("500");
    app.rollsInput->do_callback();
    app.positionView->zActive = true;
    rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.5f);
    const Camera turned = app.positionView->camera;

    app.menuBar->picked(&shownItem(resetSettingsCallback));

    EXPECT_STREQ(app.xInput->value(), "0.00");
    EXPECT_STREQ(app.yInput->value(), "0.00");
    EXPECT_STREQ(app.zInput->value(), "0.00");
    EXPECT_STREQ(app.rollsInput->value(), "10");
    EXPECT_EQ(app.sigDigits, 2);
    EXPECT_EQ(app.numRolls, 10);
    EXPECT_EQ(app.xPos, 0.0f);
    EXPECT_EQ(app.zPos, 0.0f);
    EXPECT_EQ(app.positionView->pointX, 0.0f);
    EXPECT_EQ(app.positionView->pointZ, 0.0f);
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_TRUE(shownDigitsItem(2).value());
    EXPECT_FALSE(shownDigitsItem(4).value());
    EXPECT_EQ(app.positionView->camera.eye, turned.eye);
    EXPECT_EQ(app.positionView->camera.up, turned.up);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

TEST_F(GuiTest, TypedPositionsAreLimitedFormattedAndMoveTheView)
{
    start();
    struct Field {
        Fl_Input* input;
        std::atomic<float>& stored;
        std::atomic<float>& point;
    };
    const Field fields[] = {{app.xInput, app.xPos, app.positionView->pointX},
                            {app.yInput, app.yPos, app.positionView->pointY},
                            {app.zInput, app.zPos, app.positionView->pointZ}};
    for (const Field& f : fields) {
        for (const TypedPositionCase& c : typedPositionCases) {
            SCOPED_TRACE(f.input->label() + std::string(c.typed));
            f.input->value(c.typed);
            f.input->do_callback();
            EXPECT_STREQ(f.input->value(), c.shown);
            EXPECT_EQ(f.stored, c.stored);
            EXPECT_EQ(f.point, c.stored);
            // The sync thread writes the same text again, never another one.
            pump(0.05);
            EXPECT_STREQ(f.input->value(), c.shown);
            EXPECT_EQ(f.stored, c.stored);
        }
    }
}

TEST_F(GuiTest, TenMegabytesOfDigitsAreLimitedLikeAnyNumber)
{
    start();
    const std::string digits(10 * 1024 * 1024, '9');
    app.xInput->value(digits.c_str());
    app.xInput->do_callback();
    EXPECT_STREQ(app.xInput->value(), "9.00");
    app.rollsInput->value(digits.c_str());
    app.rollsInput->do_callback();
    EXPECT_STREQ(app.rollsInput->value(), "1000000000");
}

TEST_F(GuiTest, TypedRollCountsAreLimited)
{
    start();
    struct Case {
        const char* typed;
        const char* shown;
        int rolls;
    };
    const Case cases[] = {{"0", "1", 1},     {"-7", "1", 1},   {"2.9", "2", 2},
                          {"007", "7", 7},   {"abc", "1", 1},  {"5000000000", "1000000000", maxRolls},
                          {"250", "250", 250}};
    for (const Case& c : cases) {
        app.rollsInput->value(c.typed);
        app.rollsInput->do_callback();
        EXPECT_STREQ(app.rollsInput->value(), c.shown) << c.typed;
        EXPECT_EQ(app.numRolls, c.rolls) << c.typed;
    }
}

TEST_F(GuiTest, StartsFromTheSettingsFile)
{
    writeAsset("settings.txt", "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1.25\nYPOS : -2\n"
                               "ZPOS : 0.5\nZACTIVE : 1");
    start();
    EXPECT_STREQ(app.xInput->value(), "1.250");
    EXPECT_STREQ(app.yInput->value(), "-2.000");
    EXPECT_STREQ(app.zInput->value(), "0.500");
    EXPECT_STREQ(app.rollsInput->value(), "500");
    EXPECT_TRUE(shownDigitsItem(3).value());
    EXPECT_TRUE(app.positionView->zActive);
    EXPECT_EQ(app.positionView->pointX, 1.25f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Z-ACTIVE") == 0; }));
}

// The user may start typing before the sync thread's first pass; that pass
// must not put the start-up text back into the input being edited.
TEST_F(GuiTest, EditingAnInputRightAfterStartUpIsNotOverwritten)
{
    writeAsset("settings.txt", "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1\nYPOS : -2\n"
                               "ZPOS : 0.5\nZACTIVE : 0");
    start(0);
    // The GUI thread holds the toolkit lock here, so any write of the first
    // pass waits for the loop below.
    app.xInput->value("4.");
    app.yInput->value("");
    pump(0.3);
    EXPECT_STREQ(app.xInput->value(), "4.");
    EXPECT_STREQ(app.yInput->value(), "");
    EXPECT_EQ(app.xPos, 1.0f);
    // A change made in the view is still carried into the inputs.
    app.positionView->pointX = 3.0f;
    // The text is set before the value is stored: wait for both.
    EXPECT_TRUE(pumpUntil(
        [] { return std::strcmp(app.xInput->value(), "3.000") == 0 && app.xPos == 3.0f; }));
    // The pass that carried it has certainly run, and left Y alone.
    EXPECT_STREQ(app.yInput->value(), "");
}

TEST_F(GuiTest, GarbageSettingsFileStartsWithValuesInRange)
{
    std::string garbage;
    for (int i = 0; i < 5000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    writeAsset("settings.txt", garbage + " SIGDIGIT : 0 XPOS : nan");
    writeAsset("gsettings.txt", garbage);
    start();
    EXPECT_GE(app.sigDigits, 1);
    EXPECT_LE(app.sigDigits, 4);
    EXPECT_GE(app.numRolls, 1);
    for (float v : {app.xPos.load(), app.yPos.load(), app.zPos.load()})
        EXPECT_TRUE(std::fabs(v) <= 9.0f);
    pump(0.2);
    EXPECT_TRUE(app.mainWindow->shown());
}

TEST_F(GuiTest, ReadOnlyAssetsKeepTheirFilesAndCloseGoesOn)
{
    TmpfsMount assets("1m");
    if (!assets.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    fs::copy(dir + "/assets", assets.dir, fs::copy_options::recursive);
    fs::remove_all(dir + "/assets");
    fs::create_directory_symlink(assets.dir, dir + "/assets");
    const std::string saved = "SIGDIGIT : 3\nNUMTIMES : 12\nXPOS : 1.000000\nYPOS : 0.000000\n"
                              "ZPOS : 0.000000\nZACTIVE : 0";
    std::ofstream(assets.dir + "/settings.txt") << saved;
    ASSERT_TRUE(assets.makeReadOnly());
    start();
    EXPECT_EQ(app.numRolls, 12);
    app.rollsInput->value("99");
    app.rollsInput->do_callback();
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile(assets.dir + "/settings.txt"), saved);
    EXPECT_FALSE(fs::exists(assets.dir + "/gsettings.txt"));
    fs::remove(dir + "/assets");
}

TEST_F(GuiTest, OutOfRangeDigitsNeverReachTheMenu)
{
    writeAsset("settings.txt", "SIGDIGIT : 17");
    start();
    EXPECT_EQ(app.sigDigits, 4);
    int marked = 0;
    for (int n = 0; n < 4; ++n)
        marked += shownDigitsItem(n + 1).value() ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(shownDigitsItem(4).value());
}

TEST_F(GuiTest, SettingsAreWrittenAtClose)
{
    start();
    selectDigits(3);
    app.xInput->value("1.25");
    app.xInput->do_callback();
    app.yInput->value("-2");
    app.yInput->do_callback();
    app.zInput->value("0.5");
    app.zInput->do_callback();
    app.rollsInput->value("500");
    app.rollsInput->do_callback();
    app.planeToggle->do_callback();
    rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.25f);
    const std::string camera = formatCamera(app.positionView->camera);
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile("assets/settings.txt"),
              "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1.250000\nYPOS : -2.000000\n"
              "ZPOS : 0.500000\nZACTIVE : 1");
    EXPECT_EQ(readFile("assets/gsettings.txt"), camera);
}

// A settings file that is there but cannot be read (another user's, mode
// 0600) gives the defaults and is said once at start; the close leaves it as
// it is, with the person's settings in it, and writes the other file as
// ever.
class UnreadableSettingsTest : public GuiTest {
protected:
    // Starts with assets/`name` holding `text` but unreadable to the program,
    // changes the settings and the camera, and closes. The program's own
    // lines on stderr; nothing when such a file cannot be made here.
    std::optional<std::string> startChangeAndClose(const std::string& name,
                                                   const std::string& text)
    {
        ::chmod(dir.c_str(), 0711);  // another user may look inside
        writeAsset(name, text);
        testing::internal::CaptureStderr();
        {
            AnotherUsersFile another(dir + "/assets/" + name);
            if (!another.unreadable) {
                testing::internal::GetCapturedStderr();
                return std::nullopt;
            }
            start();
        }
        rollsAtStart = app.numRolls;
        selectDigits(4);
        setRolls(55);
        rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.25f);
        camera = formatCamera(app.positionView->camera);
        shutDownProgram();
        started = false;
        std::istringstream lines(testing::internal::GetCapturedStderr());
        std::string said;  // the program's own lines, not the libraries'
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("quorvel: ", 0) == 0)
                said += line + "\n";
        }
        return said;
    }

    static std::string leftAsItIs(const std::string& name)
    {
        return "quorvel: ./assets/" + name + " cannot be read (Permission denied): the defaults "
               "are used, and the file is left as it is\n";
    }

    int rollsAtStart = 0;
    std::string camera;  // as it was at close
    const std::string written = "SIGDIGIT : 4\nNUMTIMES : 55\nXPOS : 0.000000\nYPOS : 0.000000\n"
                                "ZPOS : 0.000000\nZACTIVE : 0";
};

TEST_F(UnreadableSettingsTest, RunSettingsFileIsLeftAndTheMissingViewFileMade)
{
    const std::string theirs = "SIGDIGIT : 3\nNUMTIMES : 77";
    const std::optional<std::string> said = startChangeAndClose("settings.txt", theirs);
    if (!said)
        GTEST_SKIP() << "no file here can be made unreadable to this process";
    EXPECT_EQ(rollsAtStart, 10) << "the defaults";
    EXPECT_EQ(*said, leftAsItIs("settings.txt"));
    EXPECT_EQ(readFile(dir + "/assets/settings.txt"), theirs);
    EXPECT_EQ(readFile(dir + "/assets/gsettings.txt"), camera);
}

TEST_F(UnreadableSettingsTest, ViewSettingsFileIsLeftAndTheReadRunSettingsWritten)
{
    std::ofstream(dir + "/assets/settings.txt") << "NUMTIMES : 77";
    Camera turned;
    rotateCamera(turned, turned.up, 0.5f);
    const std::string theirs = formatCamera(turned);
    const std::optional<std::string> said = startChangeAndClose("gsettings.txt", theirs);
    if (!said)
        GTEST_SKIP() << "no file here can be made unreadable to this process";
    EXPECT_EQ(rollsAtStart, 77);
    EXPECT_EQ(*said, leftAsItIs("gsettings.txt"));
    EXPECT_EQ(readFile(dir + "/assets/gsettings.txt"), theirs);
    EXPECT_EQ(readFile(dir + "/assets/settings.txt"), written);
}

// Started where there is no ./assets/ (from a desktop menu, say): the
// defaults at first, the installed images and guide beside the executable,
// and the settings in the user's configuration folder, made at the close.
TEST_F(GuiTest, WithoutAnAssetsFolderTheSettingsLiveInTheConfigurationFolder)
{
    fs::remove_all(dir + "/assets");
    start();
    EXPECT_STREQ(app.xInput->value(), "0.00");
    EXPECT_STREQ(app.rollsInput->value(), "10");
    EXPECT_TRUE(shownDigitsItem(2).value());
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    const std::string data = (exe.parent_path().parent_path() / "share" / "quorvel").string();
    EXPECT_EQ(app.positionView->faceImageFolder, data + "/textures");
    EXPECT_EQ(app.files.help, data + "/README.txt");
    app.xInput->value("3.25");
    app.xInput->do_callback();
    shutDownProgram();
    started = false;
    EXPECT_FALSE(fs::exists(dir + "/assets"));
    RunSettings expected;
    expected.xPos = 3.25f;
    EXPECT_EQ(readFile(dir + "/config/quorvel/settings.txt"), formatRunSettings(expected));
    EXPECT_EQ(readFile(dir + "/config/quorvel/gsettings.txt"), formatCamera(Camera()));
}

// A configuration folder that cannot be made (a file stands where it would
// go): the close goes on, and nothing is written anywhere.
TEST_F(GuiTest, WithoutAnAssetsFolderASettingsFolderThatCannotBeMadeIsPassedOver)
{
    fs::remove_all(dir + "/assets");
    std::ofstream(dir + "/config") << "not a folder";
    start();
    shutDownProgram();
    started = false;
    EXPECT_EQ(readFile(dir + "/config"), "not a folder");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"config"});
}

// The next start reads them back from there.
TEST_F(GuiTest, WithoutAnAssetsFolderTheSettingsAreReadFromTheConfigurationFolder)
{
    fs::remove_all(dir + "/assets");
    fs::create_directories(dir + "/config/quorvel");
    std::ofstream(dir + "/config/quorvel/settings.txt") << "SIGDIGIT : 3\nNUMTIMES : 77\nXPOS : -1.5";
    Camera turned;
    rotateCamera(turned, turned.up, 0.5f);
    std::ofstream(dir + "/config/quorvel/gsettings.txt") << formatCamera(turned);
    start();
    EXPECT_STREQ(app.xInput->value(), "-1.500");
    EXPECT_STREQ(app.rollsInput->value(), "77");
    EXPECT_EQ(formatCamera(app.positionView->camera), formatCamera(turned));
}

TEST_F(GuiTest, ViewCameraIsLoadedAndResetViewRestoresItAndTheYPlane)
{
    writeAsset("gsettings.txt", "CENTER : 1 2 3\nEYE : 0 4 0");
    writeAsset("settings.txt", "ZACTIVE : 1");
    start();
    EXPECT_EQ(app.positionView->camera.center, glm::vec3(1, 2, 3));
    EXPECT_EQ(app.positionView->camera.eye, glm::vec3(0, 4, 0));
    EXPECT_EQ(app.positionView->camera.up, glm::vec3(0, 1, 0));
    app.positionView->pointX = 4.0f;
    app.menuBar->picked(&shownItem(resetViewCallback));
    const Camera defaults;
    EXPECT_EQ(app.positionView->camera.eye, defaults.eye);
    EXPECT_EQ(app.positionView->camera.center, defaults.center);
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_EQ(app.positionView->pointX, 4.0f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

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

Fl_Window* findWindow(const char* label)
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

Fl_Text_Buffer* helpBuffer(Fl_Window* help)
{
    Fl_Text_Display* display = childOf<Fl_Text_Display>(help);
    return display ? display->buffer() : nullptr;
}

// Help from the menu bar, as a click on it gives.
Fl_Window* openHelp()
{
    app.menuBar->picked(&shownItem(showHelp));
    GuiTest::pump(0.2);
    return findWindow("Quorvel Help");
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
// What the view shows, read back from the X server.

struct Pixel {
    int r, g, b;
};

class ViewPicture {
public:
    ViewPicture()
    {
        app.positionView->redraw();
        GuiTest::pumpUntil([] { return !app.positionView->damage(); });
        GuiTest::pump(0.1);
        Fl::flush();
        XSync(fl_display, False);
        image = XGetImage(fl_display, fl_xid(app.positionView), 0, 0, 163, 163, AllPlanes,
                          ZPixmap);
    }
    ~ViewPicture()
    {
        if (image)
            XDestroyImage(image);
    }
    Pixel at(int x, int y) const
    {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }
    XImage* image = nullptr;
};

// Pixels of the default camera's picture: the five face towards the viewer.
constexpr int pipX = 61, pipY = 61;        // a pip of the five face
constexpr int plainX = 72, plainY = 50;    // the five face between pips
constexpr int outsideX = 3, outsideY = 3;  // background

// Pixels within 7 pixels of (cx, cy) that pass `test`, leaving out the axis
// lines that cross there (the Y line is cyan too).
int pixelsAround(const ViewPicture& picture, int cx, int cy,
                 const std::function<bool(const Pixel&)>& test)
{
    int count = 0;
    for (int y = cy - 7; y <= cy + 7; ++y) {
        for (int x = cx - 7; x <= cx + 7; ++x) {
            if (std::abs(x - cx) <= 1 || std::abs(y - cy) <= 1)
                continue;
            count += test(picture.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

int cyanPixelsAround(const ViewPicture& picture, int cx, int cy)
{
    return pixelsAround(picture, cx, cy,
                        [](const Pixel& p) { return p.g > p.r + 30 && p.b > p.r + 30; });
}

// The sphere as drawn over everything else: bright, not darkened by a face.
int brightCyanAround(const ViewPicture& picture, int cx, int cy)
{
    return pixelsAround(picture, cx, cy,
                        [](const Pixel& p) { return p.g > 170 && p.b > 170 && p.r < 120; });
}

TEST_F(GuiTest, ViewShowsTheTranslucentTexturedDieAndTheCyanSphere)
{
    start();
    ViewPicture picture;
    ASSERT_NE(picture.image, nullptr);
    const Pixel background = picture.at(outsideX, outsideY);
    EXPECT_NEAR(background.r, 25, 3);
    EXPECT_NEAR(background.g, 25, 3);
    EXPECT_GE(cyanPixelsAround(picture, 81, 81), 8);
    const Pixel face = picture.at(plainX, plainY);
    const Pixel pip = picture.at(pipX, pipY);
    // Translucent: lighter than the background, far from opaque ivory.
    EXPECT_GT(face.r, background.r + 50) << face.r;
    EXPECT_LT(face.r, 200);
    // Textured: the pip is dark on the lighter face.
    EXPECT_LT(pip.r + 40, face.r) << pip.r << " vs " << face.r;
}

TEST_F(GuiTest, AMissingFaceImageLeavesThatFacePlain)
{
    start();
    fs::remove(dir + "/assets/textures/five_side.jpg");
    ViewPicture picture;
    const Pixel face = picture.at(plainX, plainY);
    const Pixel pip = picture.at(pipX, pipY);
    EXPECT_NEAR(pip.r, face.r, 6) << "no pips without the image";
    EXPECT_GT(face.r, 60);
}

// Broken or unusual face images: the program keeps drawing, and only that
// face goes plain when its image cannot be used.
TEST_F(GuiTest, UnusualFaceImagesAreDrawnOrLeftPlain)
{
    start();
    const std::string five = dir + "/assets/textures/five_side.jpg";
    const std::string original = readFile(five);
    struct Case {
        const char* what;
        std::function<bool()> make;
        bool textured;
    };
    const Case cases[] = {
        {"greyscale", [&] { return writeTestJpeg(five, 128, 128, 1); }, true},
        {"rows of 99 bytes", [&] { return writeTestJpeg(five, 33, 33, 3); }, true},
        {"declares 20000 x 20000",
         [&] { return writeTestJpeg(five, 128, 128, 3) && declareJpegSize(five, 20000, 20000); },
         false},
        {"truncated",
         [&] {
             std::ofstream(five, std::ios::binary) << original.substr(0, original.size() / 3);
             return true;
         },
         true},
        {"not a picture", [&] { std::ofstream(five) << "hello"; return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        ViewPicture picture;
        ASSERT_NE(picture.image, nullptr);
        EXPECT_NEAR(picture.at(outsideX, outsideY).r, 25, 3);
        if (!c.textured) {
            EXPECT_NEAR(picture.at(pipX, pipY).r, picture.at(plainX, plainY).r, 6);
        }
    }
    // The test pictures put a dark square where the real five has its pip.
    ASSERT_TRUE(writeTestJpeg(five, 128, 128, 1));
    ViewPicture grey;
    EXPECT_LT(grey.at(pipX, pipY).r + 40, grey.at(plainX, plainY).r);
}

// No face hides or darkens the point: not the pip in the middle of the five
// in front of it, nor the one of the one seen from above, nor a face it
// lies behind.
TEST_F(GuiTest, ThePointIsBrightAtEveryPositionAndCamera)
{
    start();
    struct Case {
        const char* what;
        float x, y, z;
        float pitch;  // camera turned about its right axis, radians
        int cx, cy;   // where the sphere's centre is drawn
    };
    const Case cases[] = {
        {"centre behind the five's middle pip", 0, 0, 0, 0, 81, 81},
        {"centre under the one, from above", 0, 0, 0, 1.5707963f, 81, 81},
        {"on the face of three, behind the five", -9, 0, 0, 0, 108, 81},
        {"bottom face, behind the five", 0, -9, 0, 0, 81, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.positionView->pointX = c.x;
        app.positionView->pointY = c.y;
        app.positionView->pointZ = c.z;
        app.positionView->camera = Camera();
        rotateCamera(app.positionView->camera, app.positionView->camera.right, c.pitch);
        ViewPicture picture;
        ASSERT_NE(picture.image, nullptr);
        EXPECT_GE(brightCyanAround(picture, c.cx, c.cy), 8);
    }
}

// A pipe in a face image's place never stalls the drawing; images are read
// once, not at every redraw, and a face that cannot be used is said once.
TEST_F(GuiTest, FaceImagesAreReadOnceAndOnlyFromRegularFiles)
{
    const std::string five = dir + "/assets/textures/five_side.jpg";
    const std::string two = dir + "/assets/textures/two_side.jpg";
    const std::string original = readFile(five);
    fs::remove(five);
    ASSERT_EQ(::mkfifo(five.c_str(), 0600), 0);
    std::ofstream(two) << "hello";
    const std::string four = dir + "/assets/textures/four_side.jpg";
    fs::remove(four);
    fs::create_symlink("four_side.jpg", four);  // a link to itself
    testing::internal::CaptureStderr();
    start();
    for (int i = 0; i < 4; ++i) {
        ViewPicture picture;
        EXPECT_NEAR(picture.at(pipX, pipY).r, picture.at(plainX, plainY).r, 6) << "five is plain";
    }
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::string said;  // the program's own lines, not the libraries'
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("quorvel: ", 0) == 0)
            said += line + "\n";
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("five_side.jpg is not a regular file"), std::string::npos) << said;
    EXPECT_NE(said.find("two_side.jpg cannot be used as a face image: it is not a JPEG image"),
              std::string::npos) << said;
    EXPECT_NE(said.find("four_side.jpg cannot be read: " + std::string(std::strerror(ELOOP))),
              std::string::npos) << said;
    // The file put back is read at the next draw.
    fs::remove(five);
    std::ofstream(five, std::ios::binary) << original;
    ViewPicture restored;
    EXPECT_LT(restored.at(pipX, pipY).r + 40, restored.at(plainX, plainY).r);
}

TEST_F(GuiTest, TypingAPositionMovesTheSphere)
{
    start();
    app.xInput->value("-9");  // drawn mirrored: the sphere moves to view +x
    app.xInput->do_callback();
    ViewPicture picture;
    EXPECT_EQ(cyanPixelsAround(picture, 81, 81), 0);
    EXPECT_GE(cyanPixelsAround(picture, 108, 80), 8);
}

// ---------------------------------------------------------------------------
// The axis letters

// The letters as drawn: each one's strokes fill its place in its colour,
// at the corners of the range, from the default camera and a turned one.
TEST_F(GuiTest, AxisLettersAreDrawnWhereTheyArePlaced)
{
    start();
    const std::function<bool(const Pixel&)> colours[3] = {
        [](const Pixel& p) { return p.r > 200 && p.g > 200 && p.b < 80; },
        [](const Pixel& p) { return p.r < 80 && p.g > 200 && p.b > 200; },
        [](const Pixel& p) { return p.r > 200 && p.g < 80 && p.b > 200; },
    };
    const Camera cameras[] = {Camera(), turnedCamera(0.7f, 0.5f)};
    for (const Camera& camera : cameras) {
        for (int corner = 0; corner < 8; ++corner) {
            const float x = corner & 1 ? 9.0f : -9.0f, y = corner & 2 ? 9.0f : -9.0f,
                        z = corner & 4 ? 9.0f : -9.0f;
            SCOPED_TRACE("at " + std::to_string(x) + " " + std::to_string(y) + " " +
                         std::to_string(z) + (&camera == cameras ? ", default camera" : ", turned"));
            app.positionView->pointX = x;
            app.positionView->pointY = y;
            app.positionView->pointZ = z;
            app.positionView->camera = camera;
            ViewPicture picture;
            ASSERT_NE(picture.image, nullptr);
            const AxisLabelLayout layout = placeAxisLabels(camera, x, y, z, viewSide, viewSide);
            for (int axis = 0; axis < 3; ++axis) {
                const glm::vec2 c = layout.labels[axis].centre;
                int lit = 0;
                for (int py = static_cast<int>(c.y - 7); py <= static_cast<int>(c.y + 7); ++py) {
                    for (int px = static_cast<int>(c.x - 5); px <= static_cast<int>(c.x + 5); ++px)
                        lit += colours[axis](picture.at(px, py)) ? 1 : 0;
                }
                // A whole letter, not a line of its colour passing by (at
                // most 15 pixels across this box).
                EXPECT_GE(lit, 30) << "letter " << "XYZ"[axis];
            }
        }
    }
    // The lines end where the letters' rule takes them to end: it projects
    // as the drawing does. A line's end may be seen through a face, which
    // tints it: there its colour only leads.
    const std::function<bool(const Pixel&)> tinted[3] = {
        [](const Pixel& p) { return std::min(p.r, p.g) > p.b + 60; },
        [](const Pixel& p) { return std::min(p.g, p.b) > p.r + 60; },
        [](const Pixel& p) { return std::min(p.r, p.b) > p.g + 60; },
    };
    for (const Camera& camera : cameras) {
        app.positionView->pointX = 0;
        app.positionView->pointY = 0;
        app.positionView->pointZ = 0;
        app.positionView->camera = camera;
        ViewPicture picture;
        const AxisLabelLayout layout = placeAxisLabels(camera, 0, 0, 0, viewSide, viewSide);
        for (int axis = 0; axis < 3; ++axis) {
            const AxisLabel& label = layout.labels[axis];
            if (label.outward == glm::vec2(0.0f))
                continue;  // seen end-on
            SCOPED_TRACE("line " + std::string(1, "XYZ"[axis]));
            // Within a pixel either way, for where the rasteriser puts a line.
            auto near = [&](const glm::vec2& at) {
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx)
                        count += tinted[axis](picture.at(std::lround(at.x) + dx,
                                                         std::lround(at.y) + dy));
                }
                return count;
            };
            EXPECT_GT(near(label.end - 3.0f * label.outward), 0) << "the line ends sooner";
            EXPECT_EQ(near(label.end + 4.0f * label.outward), 0) << "the line goes on";
        }
    }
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

namespace {

// What the sync passes reported, in order.
class RecordingListener : public PositionListener {
public:
    void pointMoved(int axis, float value) override { moves.emplace_back(axis, value); }
    void planeChanged(bool zActive) override { planes.push_back(zActive); }
    std::vector<std::pair<int, float>> moves;
    std::vector<bool> planes;
};

// A pass reports each coordinate and the plane that changed since the last
// one, once; the values shown at start-up count as seen, the plane as Y.
TEST(PositionSyncTest, EachChangeIsReportedOnce)
{
    GlWindow view(0, 0, 100, 100, "");
    RecordingListener listener;
    PositionSync sync(view, listener);
    view.pointX = 1.5f;
    view.zActive = true;
    sync.prime();
    EXPECT_TRUE(sync.syncOnce());
    EXPECT_TRUE(listener.moves.empty()) << "the shown point is not written again";
    EXPECT_EQ(listener.planes, std::vector<bool>{true});
    EXPECT_FALSE(sync.syncOnce());

    view.pointY = -2.5f;
    view.pointZ = 9.0f;
    view.zActive = false;
    EXPECT_TRUE(sync.syncOnce());
    const std::vector<std::pair<int, float>> expected = {{1, -2.5f}, {2, 9.0f}};
    EXPECT_EQ(listener.moves, expected);
    EXPECT_EQ(listener.planes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sync.syncOnce());
}

// The thread's loop ends when its flag is cleared, having reported what
// changed while it ran.
TEST(PositionSyncTest, RunReportsChangesUntilStopped)
{
    GlWindow view(0, 0, 100, 100, "");
    RecordingListener listener;
    PositionSync sync(view, listener);
    sync.prime();
    // The toolkit makes its lock at the first use, which the program's
    // start-up makes before any worker starts.
    Fl::lock();
    Fl::unlock();
    std::atomic<bool> running{true};
    std::thread thread([&] { sync.run(running); });
    view.pointX = -4.0f;
    // A generous deadline: a loaded machine or a sanitizer slows the thread.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        Fl::lock();
        seen = !listener.moves.empty();
        Fl::unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    running = false;
    thread.join();
    ASSERT_TRUE(seen);
    EXPECT_EQ(listener.moves.front(), (std::pair<int, float>{0, -4.0f}));
}

}  // namespace
