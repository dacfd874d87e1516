// Runs, results, saving and the view's mouse and keys, driven in-process
// under Xvfb.
#include "gui_support.h"
#include "mount_support.h"

#include "app/lifecycle.h"
#include "app/inputs.h"
#include "app/main_window.h"
#include "app/menu.h"
#include "app/results.h"
#include "app/results_pane.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"
#include "physics/physics.h"
#include "sim/heavy_side.h"
#include "sim/sim.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

namespace {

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
long long rollsListed()
{
    return static_cast<long long>(totalRolls(runProgress().run));
}

std::string readFile(const std::string& path)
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

PaneLog& paneLog()
{
    static PaneLog log;
    return log;
}

void recordInsert(int pos, int inserted, int deleted, int, const char*, void*)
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

TEST_F(RunTest, ControlsFollowIdleRunningFinishedAndBack)
{
    start();
    expectState(true, false, false, "idle");
    setRolls(100000);
    app.startButton->do_callback();
    EXPECT_TRUE(app.simRunning);
    expectState(false, false, false, "running");
    ASSERT_TRUE(pumpUntil([] { return !paneText().empty(); }));
    expectState(false, false, false, "still running");
    setRolls(30);  // ends the run at 30 rolls
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 60));
    expectState(false, true, true, "finished");
    EXPECT_FALSE(app.simRunning);

    dialogs().answers = {1};  // keep the settings
    app.resetButton->do_callback();
    EXPECT_EQ(dialogs().questions.back(), "Do you want to keep current settings loaded?");
    expectState(true, false, false, "idle again");
    EXPECT_EQ(paneText(), "");
    EXPECT_EQ(app.numRolls, 30);

    runToEnd(3);
    expectState(false, true, true, "finished again");
    EXPECT_EQ(paneText(), expectedLines(faceLog.substr(faceLog.size() - 3)));
}

TEST_F(RunTest, ResultsArePublishedInBatchesOfTwentyFive)
{
    start();
    struct Case {
        int rolls;
        std::vector<int> batches;
    };
    const Case cases[] = {{1, {1}}, {25, {25}}, {26, {25, 1}}, {51, {25, 25, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rolls);
        paneLog().batchLines.clear();
        const std::size_t before = faceLog.size();
        runToEnd(c.rolls);
        EXPECT_EQ(paneLog().batchLines, c.batches);
        const std::string faces = faceLog.substr(before);
        ASSERT_EQ(faces.size(), static_cast<std::size_t>(c.rolls));
        EXPECT_EQ(paneText(), expectedLines(faces));
        dialogs().answers = {1};
        app.resetButton->do_callback();
    }
}

// Runs with 1, 2 and 4 rolling threads.
class ThreadedRunTest : public RunTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        app.rollThreads = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, ThreadedRunTest, ::testing::Values(1, 2, 4));

TEST_P(ThreadedRunTest, FacesMatchTheBatchRunnerForTheRunsSeed)
{
    start();
    app.xInput->value("4.5");
    app.xInput->do_callback();
    app.zInput->value("-2");
    app.zInput->do_callback();
    const std::uint32_t before = static_cast<std::uint32_t>(std::time(nullptr));
    runToEnd(40);
    const std::uint32_t after = static_cast<std::uint32_t>(std::time(nullptr));
    // The run was seeded with the time it began, somewhere in [before, after].
    bool matched = false;
    for (std::uint32_t seed = before; seed <= after && !matched; ++seed) {
        RandomSequence random;
        random.seed(seed);
        std::string faces;
        for (int i = 0; i < 40; ++i)
            faces += rollDie(4.5f, 0.0f, -2.0f, drawLaunch(random)).face;
        matched = faces == faceLog;
    }
    EXPECT_TRUE(matched) << faceLog;
}

// The scrollbars a text display shows: whether its horizontal and vertical
// ones are visible.
std::pair<bool, bool> scrollbarsShown(Fl_Text_Display* display)
{
    std::pair<bool, bool> shown{false, false};
    for (int i = 0; i < display->children(); ++i) {
        if (auto* bar = dynamic_cast<Fl_Scrollbar*>(display->child(i)))
            (bar->type() == FL_HORIZONTAL ? shown.first : shown.second) = bar->visible() != 0;
    }
    return shown;
}

// Nothing in the results pane or the statistics table is wider than they
// are, so neither shows a horizontal scrollbar, even with a vertical one.
TEST_F(RunTest, NoHorizontalScrollbarWhereNothingIsWider)
{
    start();
    runToEnd(30);
    showStatistics(nullptr, nullptr);
    pump(0.5);
    EXPECT_EQ(scrollbarsShown(app.resultsDisplay), std::make_pair(false, true));
    // The widest lines the pane can get fit inside it.
    fl_font(app.resultsDisplay->textfont(), app.resultsDisplay->textsize());
    const int room = app.resultsDisplay->w() - Fl::scrollbar_size() - 12;
    std::istringstream widest("Sim 1000000000: 6\n" + hiddenLinesNote(999999999999) +
                              unsettledNote(1000000000, maxSettleSteps));
    for (std::string line; std::getline(widest, line);)
        EXPECT_LE(fl_width(line.c_str()), room) << line;
    Fl_Window* statistics = nullptr;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::strcmp(w->label(), "Quorvel Statistics") == 0)
            statistics = w;
    }
    ASSERT_NE(statistics, nullptr);
    for (int i = 0; i < statistics->children(); ++i) {
        if (auto* table = dynamic_cast<Fl_Text_Display*>(statistics->child(i))) {
            EXPECT_EQ(scrollbarsShown(table), std::make_pair(false, true));
        }
    }
    // The table wraps what is wider instead; the rolls to tell a die from a
    // fair one are laid out so that it need not. The widest: a billion
    // rolls near enough fair that they run to millions, billions and
    // trillions in words, chi-square 0.5 to 40, one face up and one down.
    Fl_Text_Display* table = statisticsWindow().table;
    fl_font(table->textfont(), table->textsize());
    const int tableRoom = table->w() - Fl::scrollbar_size() - 12;
    constexpr std::uint64_t sixth = 1000000000 / 6;
    std::vector<double> squares = {5.0002, 5.001, 5.01, 5.1};
    for (double x = 0.5; x <= 40.0; x += 0.5)
        squares.push_back(x);
    for (double x : squares) {
        const auto d = static_cast<std::uint64_t>(std::sqrt(x * sixth / 2.0));
        std::istringstream told(
            rollsToTellSentence({sixth + d, sixth - d, sixth, sixth, sixth, sixth}, "\n  "));
        for (std::string line; std::getline(told, line);)
            EXPECT_LE(fl_width(line.c_str()), tableRoom) << line;
    }
    statistics->hide();
}

// A run that finds no thread to roll on (the process limit reached) says
// so and why, and leaves Start Sim to be tried again.
TEST_F(RunTest, ARunWithoutThreadsIsReportedAndStartCanBeTriedAgain)
{
    start();
    setMenuFlag(menuItem(startSim), FL_MENU_INACTIVE, true);  // as Start Sim leaves it
    app.startButton->deactivate();
    reinstallMenu();
    runCouldNotStart(new std::string("Resource temporarily unavailable"));
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_EQ(dialogs().titles.back(), "Run Not Started");
    EXPECT_NE(dialogs().messages[0].find("Resource temporarily unavailable"), std::string::npos);
    expectState(true, false, false, "idle again");
    runToEnd(3);
    EXPECT_EQ(faceLog.size(), 3u);
}

TEST_F(RunTest, AClickInThePaneDoesNotScatterTheLines)
{
    start();
    setRolls(80);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return app.resultsBuffer->length() > 0; }));
    // What a click near the top of the pane does to its cursor.
    app.resultsDisplay->insert_position(3);
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 120));
    EXPECT_EQ(paneText(), expectedLines(faceLog));
}

TEST_F(RunTest, FaceLogKeepsEveryRunAcrossResets)
{
    start();
    runToEnd(3);
    const std::string first = faceLog;
    dialogs().answers = {0};  // do not keep: defaults return
    app.resetButton->do_callback();
    runToEnd(2);
    ASSERT_EQ(faceLog.size(), 5u);
    EXPECT_EQ(faceLog.substr(0, 3), first);
    EXPECT_EQ(paneText(), expectedLines(faceLog.substr(3)));

    const std::string path = dir + "/two_runs.txt";
    dialogs().files = {path};
    app.saveButton->do_callback();
    std::string expected;
    for (char f : faceLog)
        expected += std::string(1, f) + "\n";
    EXPECT_EQ(readFile(path), expected);
    EXPECT_TRUE(dialogs().messages.empty());
}

// After saving, the pane says how many faces from how many runs went into
// the file: every face since start-up, from each run that rolled one.
TEST_F(RunTest, SavingSaysHowManyFacesFromHowManyRuns)
{
    start();
    runToEnd(3);
    dialogs().files = {dir + "/first.txt"};
    app.saveButton->do_callback();
    EXPECT_EQ(paneText(), expectedLines(faceLog) + "Saved 3 faces from 1 run\nto first.txt\n");

    app.resetButton->do_callback();
    runToEnd(2);
    const std::string afterRun = paneText();
    dialogs().files = {""};  // cancelled: nothing written, nothing said
    app.saveButton->do_callback();
    EXPECT_EQ(paneText(), afterRun);
    dialogs().files = {dir + "/no such folder/x.txt"};  // failed: said in its own box
    app.saveButton->do_callback();
    EXPECT_EQ(paneText(), afterRun);
    EXPECT_EQ(dialogs().titles.back(), "Save Failed");

    const std::string path = dir + "/two_runs.txt";
    dialogs().files = {path};
    app.saveButton->do_callback();
    EXPECT_EQ(paneText(), afterRun + "Saved 5 faces from 2 runs\nto two_runs.txt\n");
    const std::string written = readFile(path);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5);
}

TEST_F(RunTest, ResetSimAnsweredNoRestoresDefaultsCameraAndPlane)
{
    start();
    app.xInput->value("3");
    app.xInput->do_callback();
    selectDigits(4);
    app.positionView->zActive = true;
    rotateCamera(app.positionView->camera, app.positionView->camera.up, 0.4f);
    runToEnd(2);
    dialogs().answers = {0};
    app.resetButton->do_callback();
    EXPECT_STREQ(app.xInput->value(), "0.00");
    EXPECT_EQ(app.xPos, 0.0f);
    EXPECT_EQ(app.numRolls, 10);
    EXPECT_FALSE(app.positionView->zActive);
    EXPECT_EQ(app.positionView->camera.eye, Camera().eye);
    EXPECT_EQ(paneText(), "");
    EXPECT_TRUE(app.menuBar->find_item(digitsItem(2).callback_)->value());
}

TEST_P(ThreadedRunTest, LoweringNumRollsEndsTheRunAtTheNewCount)
{
    start();
    setRolls(1000000);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return rollsListed() >= 30; }));
    setRolls(3);  // below the rolls done: the roll in progress completes, then the end
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 60));
    const std::size_t done = faceLog.size();
    EXPECT_GE(done, 30u);
    EXPECT_LT(done, 200u);
    EXPECT_EQ(paneText(), expectedLines(faceLog));
}

TEST_P(ThreadedRunTest, ClosingDuringARunPublishesEveryLine)
{
    start();
    setRolls(1000000);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return rollsListed() >= 40; }));
    shutDownProgram();
    started = false;
    std::lock_guard<std::mutex> lock(paneLog().mutex);
    EXPECT_EQ(paneLog().text, expectedLines(faceLog));
}

TEST_F(RunTest, PaneKeepsTheLatestLinesUnderACountOfTheEarlierOnes)
{
    app.resultsPaneCap = 30;
    start();
    runToEnd(26);  // below the cap: exactly the run's lines
    EXPECT_EQ(paneText(), expectedLines(faceLog));
    dialogs().answers = {1};
    app.resetButton->do_callback();
    const std::size_t before = faceLog.size();
    runToEnd(80);
    const std::string faces = faceLog.substr(before);
    EXPECT_EQ(paneText(), "[50 earlier lines not shown]\n" + expectedLines(faces.substr(50), 51));
    // Saving still writes every face of every run.
    const std::string path = dir + "/all.txt";
    dialogs().files = {path};
    app.saveButton->do_callback();
    EXPECT_EQ(std::count(faceLog.begin(), faceLog.end(), '\n'), 0);
    EXPECT_EQ(readFile(path).size(), 2 * (26u + 80u));
}

// A die still moving at the step limit is given up on. Five steps are far
// too few for any roll to settle: every face is listed as the die lay, the
// pane ends with the note that says how many, and the statistics count them
// for the run and since start-up.
TEST_F(RunTest, RollsGivenUpOnAreListedNotedAndCounted)
{
    app.settleStepLimit = 5;
    start();
    struct Case {
        int rolls;
        long long allUnsettled;  // after the run
    };
    const Case cases[] = {{4, 4}, {27, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rolls);
        const std::size_t before = faceLog.size();
        runToEnd(c.rolls);
        const std::string faces = faceLog.substr(before);
        ASSERT_EQ(faces.size(), static_cast<std::size_t>(c.rolls));
        EXPECT_EQ(paneText(), expectedLines(faces) + unsettledNote(c.rolls, 5));
        const RunProgress progress = runProgress();
        EXPECT_EQ(progress.runUnsettled, c.rolls);
        EXPECT_EQ(progress.allUnsettled, c.allUnsettled);
        EXPECT_EQ(totalRolls(progress.run), static_cast<std::uint64_t>(c.rolls));
        // The faces the run's seed gives with every die given up on after five steps.
        RandomSequence random;
        random.seed(progress.seed);
        std::string expected;
        for (int i = 0; i < c.rolls; ++i) {
            const RollResult roll = rollDie(0, 0, 0, drawLaunch(random), 5);
            EXPECT_FALSE(roll.settled);
            expected += roll.face;
        }
        EXPECT_EQ(faces, expected);
        dialogs().answers = {1};
        app.resetButton->do_callback();
    }
}

// The view has the keyboard from start-up; the menu's shortcuts work all the
// same, wherever the pointer is, and Ctrl with a letter never moves the point.
TEST_F(RunTest, MenuShortcutsWorkWhileTheViewHasTheKeyboard)
{
    start();
    ASSERT_EQ(Fl::focus(), app.positionView);
    for (Fl_Window* window : {static_cast<Fl_Window*>(app.positionView), app.mainWindow}) {
        for (int key : {'s', 'e', 'a', 'd'})
            EXPECT_EQ(pressKey(window, key, FL_CTRL), 0) << static_cast<char>(key);
    }
    // Ctrl+W watches a roll (none yet), and moves nothing either.
    EXPECT_NE(pressKey(app.positionView, 'w', FL_CTRL), 0);
    ASSERT_TRUE(watchRollWindow().window && watchRollWindow().window->shown());
    watchRollWindow().window->hide();
    EXPECT_TRUE(dialogs().questions.empty());
    EXPECT_EQ(app.positionView->pointX, 0.0f);
    EXPECT_EQ(app.positionView->pointY, 0.0f);
    setRolls(2);
    app.positionView->take_focus();
    EXPECT_NE(pressKey(app.mainWindow, 't', FL_CTRL), 0);
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 60));
    EXPECT_EQ(faceLog.size(), 2u);
    // Finished: Ctrl+S over the view saves, and the point stays where it was.
    const std::string path = dir + "/over_the_view.txt";
    dialogs().files = {path};
    EXPECT_EQ(Fl::focus(), app.positionView);
    EXPECT_NE(pressKey(app.positionView, 's', FL_CTRL), 0);
    EXPECT_EQ(readFile(path).size(), 4u);
    EXPECT_EQ(app.positionView->pointY, 0.0f);
    // The view's own keys still work.
    EXPECT_EQ(pressKey(app.positionView, 'w', 0), 1);
    EXPECT_FLOAT_EQ(app.positionView->pointY, 0.1f);
}

// Typing into an input and then using a command without leaving the input
// takes what was typed, as leaving it would.
TEST_F(RunTest, CommandsTakeWhatWasTypedWithoutLeavingTheInput)
{
    start();
    auto typeInto = [](Fl_Input* input, const char* text) {
        input->take_focus();
        input->position(input->size(), 0);
        for (const char* c = text; *c; ++c)
            pressKey(app.mainWindow, *c, 0);
        ASSERT_STREQ(input->value(), text);
        ASSERT_EQ(Fl::focus(), input);
    };
    // Ctrl+T from Num Rolls: the typed count is the run's.
    typeInto(app.rollsInput, "60");
    pressKey(app.mainWindow, 't', FL_CTRL);
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 60));
    EXPECT_EQ(faceLog.size(), 60u);
    EXPECT_EQ(app.numRolls, 60);

    struct Case {
        const char* what;
        Fl_Input* input;
        const char* typed;
        std::function<void()> command;
        const char* shown;
        std::atomic<float>* stored;
        float value;
    };
    const Case cases[] = {
        {"Save Results", app.xInput, "4.5", [] { app.saveButton->do_callback(); }, "4.50",
         &app.xPos, 4.5f},
        {"Close Program answered No", app.zInput, "-3",
         [] { closeProgram(app.mainWindow, nullptr); }, "-3.00", &app.zPos, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeInto(c.input, c.typed);
        c.command();
        EXPECT_STREQ(c.input->value(), c.shown);
        EXPECT_FLOAT_EQ(*c.stored, c.value);
    }
    EXPECT_FLOAT_EQ(app.positionView->pointX, 4.5f);
    EXPECT_FLOAT_EQ(app.positionView->pointZ, -3.0f);
    EXPECT_EQ(dialogs().questions.back(), "Do you really want to exit?");
}

// Text the program writes into an input is not taken again as typed: a
// point moved in the view keeps its full precision.
TEST_F(RunTest, TextShownByTheProgramIsNotTakenAsTyped)
{
    start();
    app.positionView->pointX = 1.23456f;
    ASSERT_TRUE(pumpUntil([] { return std::strcmp(app.xInput->value(), "1.23") == 0; }));
    ASSERT_TRUE(pumpUntil([] { return app.xPos == 1.23456f; }));
    commitTypedInputs();
    EXPECT_EQ(app.xPos, 1.23456f);
    EXPECT_EQ(app.positionView->pointX, 1.23456f);
}

// ---------------------------------------------------------------------------
// Saving

class SaveTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        start();
        runToEnd(4);
        path = dir + "/quorvel_results.txt";
    }
    std::string expectedFile() const
    {
        std::string s;
        for (char f : faceLog)
            s += std::string(1, f) + "\n";
        return s;
    }
    std::string path;
};

TEST_F(SaveTest, CancelWritesNothing)
{
    dialogs().files = {""};
    app.saveButton->do_callback();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(dialogs().questions.empty());
}

TEST_F(SaveTest, NewFileIsWrittenWithoutAQuestion)
{
    dialogs().files = {path};
    app.menuBar->picked(app.menuBar->find_item(saveResults));
    EXPECT_TRUE(dialogs().questions.empty());
    const std::string written = readFile(path);
    EXPECT_EQ(written, expectedFile());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4);
}

TEST_F(SaveTest, ExistingFileAnsweredYesIsReplaced)
{
    std::ofstream(path) << "old\ncontents\nthat are longer than the new ones\n";
    dialogs().files = {path};
    dialogs().answers = {1};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().questions.size(), 1u);
    // The question names the file.
    EXPECT_EQ(dialogs().questions[0],
              "This file already exists, do you want to overwrite?\n\n" + path);
    EXPECT_EQ(dialogs().titles, (std::vector<std::string>{"Save Results As", "Replace File?"}));
    EXPECT_EQ(readFile(path), expectedFile());
}

TEST_F(SaveTest, ExistingFileAnsweredNoAsksAgainAndCancelKeepsIt)
{
    std::ofstream(path) << "keep me\n";
    dialogs().files = {path, ""};
    dialogs().answers = {0};
    app.saveButton->do_callback();
    EXPECT_EQ(dialogs().questions.size(), 1u);
    EXPECT_TRUE(dialogs().files.empty()) << "the chooser opened a second time";
    EXPECT_EQ(readFile(path), "keep me\n");
}

TEST_F(SaveTest, UnwritableFolderIsReportedAndNothingIsWritten)
{
    const std::string unwritable = "/proc/quorvel_results.txt";
    dialogs().files = {unwritable};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_NE(dialogs().messages[0].find(unwritable), std::string::npos);
    EXPECT_EQ(dialogs().titles.back(), "Save Failed");
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_TRUE(app.saveButton->active());
}

TEST_F(SaveTest, AFullDiskIsReportedAndLeavesNoPartialFile)
{
    TmpfsMount disk("64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string target = disk.dir + "/quorvel_results.txt";
    std::ofstream(target) << "earlier results\n";
    disk.fill();
    dialogs().files = {target};
    dialogs().answers = {1};
    app.saveButton->do_callback();
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_NE(dialogs().messages[0].find(target), std::string::npos);
    EXPECT_NE(dialogs().messages[0].find("No space left on device"), std::string::npos);
    EXPECT_EQ(readFile(target), "earlier results\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.dir), fs::directory_iterator()), 2);
}

// The save dialogue itself, typed into as a person would: what is typed is
// saved exactly there, whether a plain name, a relative or an absolute path.
std::vector<std::string>& typingSteps()
{
    // Each step is typed, then Return; a step ending in "\x1b" ends with Escape.
    static std::vector<std::string> steps;
    return steps;
}

Fl_Window* saveDialog()
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::strncmp(w->label(), "Save ", 5) == 0 && w->modal())
            return w;
    }
    return nullptr;
}

void typeIntoSaveDialog(void*)
{
    static int idleTicks = 0;
    Fl_Window* dialog = saveDialog();
    if (!dialog || typingSteps().empty()) {
        // A dialogue left open with nothing more to type is a fault: close it,
        // so that the test fails instead of waiting for ever.
        idleTicks = dialog ? idleTicks + 1 : 0;
        if (dialog && idleTicks > 40)
            pressKey(dialog, FL_Escape, 0);
        if (dialog || !typingSteps().empty())
            Fl::repeat_timeout(0.05, typeIntoSaveDialog);
        return;
    }
    idleTicks = 0;
    // What the toolkit does when the window gets the keyboard back from the
    // X server, which without a window manager follows the pointer.
    if (!dialog->contains(Fl::focus()))
        dialog->take_focus();
    std::string step = typingSteps().front();
    typingSteps().erase(typingSteps().begin());
    const bool escape = !step.empty() && step.back() == '\x1b';
    if (escape)
        step.pop_back();
    for (char c : step)
        pressKey(dialog, static_cast<unsigned char>(c), 0);
    if (escape) {
        pressKey(dialog, FL_Escape, 0);
    } else {
        Fl::e_keysym = FL_Enter;
        Fl::e_state = 0;
        Fl::e_text = const_cast<char*>("\r");
        Fl::e_length = 1;
        Fl::handle(FL_KEYDOWN, dialog);
    }
    Fl::repeat_timeout(0.05, typeIntoSaveDialog);
}

// The next typing step of the current test, and no timer left from an
// earlier one.
void startTypingIntoSaveDialog(std::vector<std::string> steps)
{
    Fl::remove_timeout(typeIntoSaveDialog);
    typingSteps() = std::move(steps);
    Fl::add_timeout(0.05, typeIntoSaveDialog);
}

TEST_F(SaveTest, TypedNamesAndPathsAreSavedExactlyThere)
{
    dialogs().realChooser = true;
    app.saveFolder.clear();
    fs::create_directory(dir + "/sub");
    struct Case {
        std::vector<std::string> typed;
        std::string saved;  // empty: nothing
    };
    const Case cases[] = {
        {{"plain.txt"}, dir + "/plain.txt"},
        {{"sub/relative.txt"}, dir + "/sub/relative.txt"},
        {{"next.txt"}, dir + "/sub/next.txt"},  // opens where the last save went
        {{dir + "/absolute.txt"}, dir + "/absolute.txt"},
        {{"sub", "inside.txt"}, dir + "/sub/inside.txt"},  // a folder is opened
        {{"../up.txt"}, dir + "/up.txt"},
        {{"cancelled.txt\x1b"}, ""},  // Escape, with a name typed
        {{"\x1b"}, ""},
        {{"newfolder/", "\x1b"}, ""},  // a folder that is not there: said, not saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front());
        const auto before = std::distance(fs::recursive_directory_iterator(dir),
                                          fs::recursive_directory_iterator());
        app.positionView->take_focus();
        startTypingIntoSaveDialog(c.typed);
        app.saveButton->do_callback();
        EXPECT_EQ(saveDialog(), nullptr) << "the dialogue is closed";
        EXPECT_EQ(Fl::focus(), app.positionView) << "the keyboard is back in the view";
        if (c.saved.empty()) {
            EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir),
                                    fs::recursive_directory_iterator()),
                      before);
        } else {
            EXPECT_EQ(readFile(c.saved), expectedFile());
        }
    }
    EXPECT_TRUE(dialogs().questions.empty());
    EXPECT_EQ(dialogs().titles, std::vector<std::string>{"No Such Folder"});
    EXPECT_FALSE(fs::exists(dir + "/newfolder"));
}

struct ListWalk {
    std::vector<std::string> names;  // the name field after each Down
    bool focusStayed = true;
};

ListWalk& listWalk()
{
    static ListWalk walk;
    return walk;
}

// In the folder "sub", after a double-click: Down three times, then Escape.
void walkTheList(void*)
{
    Fl_Window* dialog = saveDialog();
    if (!dialog) {
        Fl::repeat_timeout(0.05, walkTheList);
        return;
    }
    Fl_File_Browser* files = childOf<Fl_File_Browser>(dialog);
    Fl_Input* name = nullptr;
    for (int i = 0; i < dialog->children(); ++i) {
        const char* label = dialog->child(i)->label();
        if (label && std::strcmp(label, "Save File As?") == 0)
            name = dynamic_cast<Fl_Input*>(dialog->child(i));
    }
    name->value("sub");
    Fl::e_keysym = FL_Enter;
    Fl::e_text = const_cast<char*>("\r");
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYDOWN, dialog);  // opens the folder
    files->take_focus();
    files->value(0);
    Fl::e_clicks = 1;  // as a double-click leaves it
    for (int i = 0; i < 3; ++i) {
        pressKey(dialog, FL_Down, 0);
        listWalk().names.push_back(name->value());
        listWalk().focusStayed &= Fl::focus() == files;
    }
    Fl::e_clicks = 0;
    pressKey(dialog, FL_Escape, 0);
}

// Closes any save dialogue that opens again, so that a fault ends the test
// instead of leaving it waiting.
void escapeAnySaveDialog(void*)
{
    if (Fl_Window* dialog = saveDialog())
        pressKey(dialog, FL_Escape, 0);
    Fl::repeat_timeout(0.2, escapeAnySaveDialog);
}

// The arrow keys move through the folder's list and show a file's name; they
// never save, even right after a double-click.
TEST_F(SaveTest, ArrowKeysInTheListOnlyChooseAName)
{
    dialogs().realChooser = true;
    app.saveFolder.clear();
    fs::create_directory(dir + "/sub");
    std::ofstream(dir + "/sub/a.txt") << "a\n";
    std::ofstream(dir + "/sub/b.txt") << "b\n";
    listWalk() = ListWalk();
    Fl::add_timeout(0.05, walkTheList);
    Fl::add_timeout(1.0, escapeAnySaveDialog);
    app.saveButton->do_callback();
    Fl::remove_timeout(escapeAnySaveDialog);
    EXPECT_EQ(saveDialog(), nullptr);
    EXPECT_TRUE(listWalk().focusStayed);
    EXPECT_NE(std::find(listWalk().names.begin(), listWalk().names.end(), "a.txt"),
              listWalk().names.end());
    EXPECT_NE(std::find(listWalk().names.begin(), listWalk().names.end(), "b.txt"),
              listWalk().names.end());
    EXPECT_TRUE(dialogs().questions.empty()) << "nothing was saved over a.txt or b.txt";
    EXPECT_EQ(readFile(dir + "/sub/a.txt"), "a\n");
}

// Whatever stands under the chosen name is replaced only after a Yes: a link
// to nothing, too, which cannot be opened for reading.
TEST_F(SaveTest, ALinkToNothingIsNotReplacedWithoutAsking)
{
    fs::create_symlink(dir + "/nowhere", path);
    dialogs().files = {path, ""};
    dialogs().answers = {0};
    app.saveButton->do_callback();
    EXPECT_EQ(dialogs().questions.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(path));
}

// ---------------------------------------------------------------------------
// The view's keys and mouse

class ViewInputTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        start();
        view = app.positionView;
    }
    int key(int k, int state = 0)
    {
        Fl::e_keysym = k;
        Fl::e_state = state;
        return view->handle(FL_KEYDOWN);
    }
    // A drag event at a pointer position in pixels from the view's corner.
    void drag(int px, int py, int buttons)
    {
        Fl::e_x = px;
        Fl::e_y = py;
        Fl::e_state = buttons;
        EXPECT_EQ(view->handle(FL_DRAG), 1);
    }
    // The same position in scaled units (millimetres for the point).
    float scaledX(int px) const { return view->viewWidth * (px / (Fl::w() * 0.5f)); }
    float scaledY(int py) const
    {
        return static_cast<float>(view->viewHeight * (py / (Fl::h() * 0.5)));
    }
    GlWindow* view = nullptr;
};

TEST_F(ViewInputTest, KeysMoveThePointInTheActivePlaneWithinTheLimits)
{
    struct Case {
        bool zPlane;
        int key;
        int state;      // modifiers held
        float x, y, z;  // after the key, from (1, 1, 1)
        int used;       // what handle() returns
    };
    const Case cases[] = {
        {false, 'w', 0, 1, 1.1f, 1, 1},
        {false, 's', 0, 1, 0.9f, 1, 1},
        {false, 'a', 0, 1.1f, 1, 1, 1},
        {false, 'd', 0, 0.9f, 1, 1, 1},
        {true, 'w', 0, 1, 1, 1.1f, 1},
        {true, 's', FL_SHIFT, 1, 1, 0.9f, 1},
        {true, 'a', FL_CAPS_LOCK, 1.1f, 1, 1, 1},
        // Keys the view has no use for, and every key with Ctrl, Alt or Meta,
        // are passed on and move nothing.
        {true, 'x', 0, 1, 1, 1, 0},
        {false, FL_Tab, 0, 1, 1, 1, 0},
        {false, 's', FL_CTRL, 1, 1, 1, 0},
        {false, 'w', FL_CTRL, 1, 1, 1, 0},
        {false, 'a', FL_CTRL, 1, 1, 1, 0},
        {false, 'd', FL_CTRL, 1, 1, 1, 0},
        {false, 'w', FL_ALT, 1, 1, 1, 0},
        {false, 'd', FL_META, 1, 1, 1, 0},
        {false, FL_Left, FL_CTRL, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " state " + std::to_string(c.state) +
                     (c.zPlane ? " Z" : " Y"));
        view->pointX = view->pointY = view->pointZ = 1.0f;
        view->zActive = c.zPlane;
        const Camera before = view->camera;
        EXPECT_EQ(key(c.key, c.state), c.used);
        EXPECT_EQ(view->zActive, c.zPlane);
        EXPECT_EQ(view->camera.eye, before.eye);
        EXPECT_FLOAT_EQ(view->pointX, c.x);
        EXPECT_FLOAT_EQ(view->pointY, c.y);
        EXPECT_FLOAT_EQ(view->pointZ, c.z);
    }
    view->zActive = false;
    view->pointX = -8.95f;
    key('d');
    EXPECT_EQ(view->pointX, -9.0f);
    key('d');
    EXPECT_EQ(view->pointX, -9.0f);
    EXPECT_EQ(view->handle(FL_KEYUP), 0);
}

TEST_F(ViewInputTest, ZSwitchesThePlaneAndTheLabelFollows)
{
    EXPECT_EQ(key('z'), 1);
    EXPECT_TRUE(view->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Z-ACTIVE") == 0; }));
    key('z');
    EXPECT_FALSE(view->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

TEST_F(ViewInputTest, ArrowsTurnTheCameraAndLeftThenRightReturns)
{
    key(FL_Left);
    EXPECT_LT(view->camera.eye.x, -0.2f);
    key(FL_Right);
    EXPECT_NEAR(view->camera.eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(view->camera.eye.z, 3.0f, 1e-5f);
    key(FL_Up);
    EXPECT_GT(view->camera.eye.y, 0.2f);
    key(FL_Down);
    EXPECT_NEAR(view->camera.eye.y, 0.0f, 1e-5f);
}

TEST_F(ViewInputTest, KeysSyncIntoTheInputsAndTheNextRoll)
{
    key('a');
    key('a');
    key('w');
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.xInput->value(), "0.20") == 0; }));
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.yInput->value(), "0.10") == 0; }));
    // The value the next roll uses is stored just after the text is shown.
    EXPECT_TRUE(pumpUntil([] { return std::fabs(app.xPos - 0.2f) < 1e-6f; }));
    EXPECT_TRUE(pumpUntil([] { return std::fabs(app.yPos - 0.1f) < 1e-6f; }));
    EXPECT_STREQ(app.zInput->value(), "0.00");
}

TEST_F(ViewInputTest, LeftDragMovesThePointInTheActivePlane)
{
    drag(0, 0, FL_BUTTON1);  // measured from where the last drag ended: here the start
    view->pointX = view->pointY = view->pointZ = 0.0f;
    drag(4, 6, FL_BUTTON1);  // right and down
    EXPECT_FLOAT_EQ(view->pointX, -scaledX(4));
    EXPECT_FLOAT_EQ(view->pointY, -scaledY(6));
    EXPECT_EQ(view->pointZ, 0.0f);
    view->zActive = true;
    drag(0, 0, FL_BUTTON1);
    EXPECT_NEAR(view->pointX, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(view->pointY, -scaledY(6));
    EXPECT_FLOAT_EQ(view->pointZ, scaledY(6));
    drag(-500, 0, FL_BUTTON1);  // far to the left: limited
    EXPECT_EQ(view->pointX, 9.0f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.xInput->value(), "9.00") == 0; }));
    const std::string z = formatPosition(2, view->pointZ);
    EXPECT_TRUE(pumpUntil([&] { return z == app.zInput->value(); }));
    EXPECT_TRUE(pumpUntil([] { return app.xPos == 9.0f; }));
    EXPECT_TRUE(pumpUntil([&] { return app.zPos == view->pointZ; }));
    EXPECT_FLOAT_EQ(app.zPos, scaledY(6));
}

// Every drag moves by the pointer's own motion from where the button went
// down, never by the distance from where the previous drag ended.
TEST_F(ViewInputTest, ADragMovesFromWhereTheButtonWentDown)
{
    auto press = [this](int px, int py, int buttons) {
        Fl::e_x = px;
        Fl::e_y = py;
        Fl::e_state = buttons;
        EXPECT_EQ(view->handle(FL_PUSH), 1);
    };
    press(80, 80, FL_BUTTON1);
    drag(79, 80, FL_BUTTON1);  // one pixel left
    EXPECT_FLOAT_EQ(view->pointX, scaledX(80) - scaledX(79));
    EXPECT_EQ(view->pointY, 0.0f);
    drag(79, 140, FL_BUTTON1);
    view->handle(FL_RELEASE);
    view->pointX = view->pointY = 0.0f;
    press(10, 10, FL_BUTTON1);  // far from where that drag ended
    drag(10, 11, FL_BUTTON1);
    EXPECT_EQ(view->pointX, 0.0f);
    EXPECT_FLOAT_EQ(view->pointY, -(scaledY(11) - scaledY(10)));
    // The camera, too, turns only when the pointer moves after the press.
    const Camera before = view->camera;
    press(100, 100, FL_BUTTON3);
    drag(100, 100, FL_BUTTON3);
    EXPECT_EQ(view->camera.eye, before.eye);
}

TEST_F(ViewInputTest, RightDragTurnsTheCameraByAFixedStep)
{
    drag(10, 10, FL_BUTTON3);
    const Camera before = view->camera;
    drag(60, 10, FL_BUTTON3);  // a long motion to the right...
    const float turned = std::acos(glm::dot(before.eye, view->camera.eye) / 9.0f);
    EXPECT_NEAR(turned, 0.035f, 0.002f);  // ...turns one step
    EXPECT_EQ(view->pointX, 0.0f);
    const Camera after = view->camera;
    drag(60, 10, FL_BUTTON2);  // no motion: nothing turns
    EXPECT_EQ(view->camera.eye, after.eye);
    drag(-5, 10, FL_BUTTON2);  // left of the view: outside its bounds
    EXPECT_EQ(view->camera.eye, after.eye);
    drag(-5, 10, 0);  // no button: nothing at all
    EXPECT_EQ(view->pointX, 0.0f);
}

// The view has no use for the wheel: it goes to the base, and neither the
// camera nor the point moves, whatever buttons are held and wherever the
// pointer has gone since the press.
TEST_F(ViewInputTest, EnteringTakesTheFocusAndOtherEventsGoToTheBase)
{
    app.xInput->take_focus();
    EXPECT_EQ(view->handle(FL_ENTER), 1);
    EXPECT_EQ(Fl::focus(), view);
    EXPECT_EQ(view->handle(FL_PUSH), 1);
    EXPECT_EQ(view->handle(FL_RELEASE), 1);

    view->pointX = 1.5f;
    view->pointY = -2.0f;
    view->pointZ = 0.5f;
    rotateCamera(view->camera, view->camera.up, 0.3f);
    struct Case {
        int buttons;
        int dx, dy;
    };
    const Case cases[] = {
        {0, 0, 1}, {0, 0, -1}, {FL_BUTTON1, 0, 3}, {FL_BUTTON3, 0, -2}, {FL_BUTTON2, 2, 0},
    };
    for (bool zPlane : {false, true}) {
        view->zActive = zPlane;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "buttons " << c.buttons << ", wheel " << c.dx
                                              << "," << c.dy << (zPlane ? ", Z" : ", Y"));
            Fl::e_x = 80;
            Fl::e_y = 80;
            Fl::e_state = c.buttons;
            ASSERT_EQ(view->handle(FL_PUSH), 1);
            const Camera before = view->camera;
            const float x = view->pointX, y = view->pointY, z = view->pointZ;
            Fl::e_x = 120;
            Fl::e_y = 40;
            Fl::e_dx = c.dx;
            Fl::e_dy = c.dy;
            EXPECT_EQ(view->handle(FL_MOUSEWHEEL), 0);
            EXPECT_EQ(view->camera.eye, before.eye);
            EXPECT_EQ(view->camera.center, before.center);
            EXPECT_EQ(view->camera.up, before.up);
            EXPECT_EQ(view->camera.look, before.look);
            EXPECT_EQ(view->camera.right, before.right);
            EXPECT_EQ(view->pointX, x);
            EXPECT_EQ(view->pointY, y);
            EXPECT_EQ(view->pointZ, z);
            EXPECT_EQ(view->zActive, zPlane);
            view->handle(FL_RELEASE);
        }
    }
    Fl::e_dx = Fl::e_dy = 0;
}

TEST_F(ViewInputTest, ZeroLengthCameraAxesFromTheFileAreSkipped)
{
    view->camera = parseCamera("UP : 0 0 0\nRIGHT : 0 0 0");
    key(FL_Left);
    key(FL_Up);
    drag(10, 10, FL_BUTTON3);
    drag(20, 20, FL_BUTTON3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(view->camera.eye[i]));
        EXPECT_TRUE(std::isfinite(view->camera.look[i]));
    }
    EXPECT_EQ(view->camera.eye, glm::vec3(0, 0, 3));
}

}  // namespace

// ---------------------------------------------------------------------------
// Statistics and progress

namespace {

Fl_Window* openStatisticsWindow()
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w->label() && std::strcmp(w->label(), "Quorvel Statistics") == 0)
            return w;
    }
    return nullptr;
}

std::string statisticsText()
{
    Fl_Window* window = openStatisticsWindow();
    if (!window)
        return "";
    char* text = childOf<Fl_Text_Display>(window)->buffer()->text();
    std::string s = text;
    free(text);
    return s;
}

// The count column of "This run" for each face.
std::vector<long long> shownRunCounts()
{
    std::istringstream in(statisticsText());
    std::vector<long long> counts;
    std::string line;
    while (std::getline(in, line) && counts.size() < 6) {
        int face = 0;
        long long count = 0;
        if (std::sscanf(line.c_str(), "%d %lld", &face, &count) == 2 && face == int(counts.size()) + 1)
            counts.push_back(count);
    }
    return counts;
}

TEST_F(RunTest, StatisticsWindowOpensFromTheMenuAndItsShortcut)
{
    start();
    const Fl_Menu_Item* item = app.menuBar->find_item("&Statistics...");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), FL_CTRL + 'g');
    app.menuBar->picked(item);
    pump(0.2);
    ASSERT_NE(openStatisticsWindow(), nullptr);
    EXPECT_TRUE(openStatisticsWindow()->shown());
    openStatisticsWindow()->hide();
    pump(0.1);

    app.xInput->take_focus();
    Fl::e_keysym = 'g';
    Fl::e_state = FL_CTRL;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    EXPECT_NE(app.menuBar->handle(FL_SHORTCUT), 0);
    pump(0.2);
    EXPECT_TRUE(openStatisticsWindow()->shown());
}

TEST_F(RunTest, StatisticsShowTheCountsOfTheSavedFaces)
{
    start();
    selectDigits(3);
    app.xInput->value("2.3456");
    app.xInput->do_callback();
    runToEnd(30);
    showStatistics(nullptr, nullptr);
    pump(0.3);
    const std::string path = dir + "/faces.txt";
    dialogs().files = {path};
    app.saveButton->do_callback();
    std::vector<long long> saved(6, 0);
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        ++saved.at(std::stoi(line) - 1);
    EXPECT_EQ(shownRunCounts(), saved);
    const std::string text = statisticsText();
    EXPECT_NE(text.find("This run: 30 rolls"), std::string::npos) << text;
    EXPECT_NE(text.find("chi-square"), std::string::npos);
    // Under each table's test, the rolls that would tell a die like this
    // one from a fair one; this run's rolls are all there are.
    FaceCounts counts{};
    for (int face = 0; face < 6; ++face)
        counts[face] = static_cast<std::uint64_t>(saved[face]);
    // The interval, if any, on a line of its own: the table is narrow.
    const std::string told = rollsToTellSentence(counts, "\n  ");
    for (std::size_t table : {text.find("This run"), text.find("All rolls since start-up")}) {
        const std::size_t test = text.find("\nchi-square ", table);
        ASSERT_NE(test, std::string::npos) << text;
        const std::size_t line = text.find('\n', test + 1) + 1;
        EXPECT_EQ(text.substr(line, told.size() + 1), told + "\n") << text;
    }
    EXPECT_NE(text.find("rolls that did not settle: 0"), std::string::npos);
    const Fl_Box* summary = childOf<Fl_Box>(openStatisticsWindow());
    EXPECT_NE(std::string(summary->label()).find("seed"), std::string::npos);
    // The run's position with the decimals the inputs show.
    EXPECT_NE(std::string(summary->label()).find("X 2.346, Y 0.000, Z 0.000 mm"),
              std::string::npos)
        << summary->label();
    // The heavy side of the run's offset, by the face on it, and the face
    // that comes up most for it; all of it inside the box.
    EXPECT_NE(std::string(summary->label())
                  .find("\nThe die is heavy towards face 3 (the face opposite 4), by about 2.3 "
                        "mm, so face 4 comes up most\n"),
              std::string::npos)
        << summary->label();
    fl_font(summary->labelfont(), summary->labelsize());
    int width = summary->w(), height = 0;
    fl_measure(summary->label(), width, height, 0);
    EXPECT_LE(width, summary->w());
    EXPECT_LE(height, summary->h()) << summary->label();
    // What to do next, until Reset Sim.
    const std::string next = "Finished: 30 rolls. Reset Sim to start a new run.";
    EXPECT_NE(std::string(summary->label()).find(next), std::string::npos) << summary->label();
    dialogs().answers = {1};
    app.resetButton->do_callback();
    pump(0.6);
    EXPECT_EQ(std::string(summary->label()).find("Reset Sim"), std::string::npos) << summary->label();
}

// The summary's longest words, a run moved while it rolls, from an offset
// heavy towards three faces in four decimals, fit its box above the chart
// while the run goes on and once it has finished, at the window's size and
// at its smallest.
TEST_F(RunTest, TheSummaryOfAMovedRunFitsAboveTheChart)
{
    start();
    selectDigits(4);
    const RollPosition offset{9.0f, -8.1f, 7.2f};
    ASSERT_NE(heavySide(offset).faces[2], 0);
    for (const auto& [input, value] : {std::pair{app.xInput, "9"}, {app.yInput, "-8.1"},
                                       {app.zInput, "7.2"}}) {
        input->value(value);
        input->do_callback();
    }
    setRolls(maxRolls);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return rollsListed() >= 3; }));
    app.xInput->value("8.9");
    app.xInput->do_callback();
    ASSERT_TRUE(pumpUntil([] { return runProgress().positionMoved; }));
    showStatistics(nullptr, nullptr);
    Fl_Window* window = openStatisticsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->w(), statisticsWidth);
    ASSERT_EQ(window->h(), statisticsHeight);
    const Fl_Box* summary = statisticsWindow().summary;
    const auto expectFits = [&] {
        for (const bool smallest : {false, true}) {
            SCOPED_TRACE(smallest ? "smallest" : "default");
            window->size(smallest ? statisticsMinWidth : statisticsWidth,
                         smallest ? statisticsMinHeight : statisticsHeight);
            fl_font(summary->labelfont(), summary->labelsize());
            const int room = summary->w() - 6;  // a label to a side keeps 3 pixels from each
            int width = room, height = 0;
            fl_measure(summary->label(), width, height, 0);
            EXPECT_LE(width, room) << summary->label();
            EXPECT_LE(height, summary->h()) << summary->label();
            // Above the chart and everything else.
            for (int i = 0; i < window->children(); ++i) {
                if (window->child(i) != summary) {
                    EXPECT_LE(summary->y() + summary->h(), window->child(i)->y()) << i;
                }
            }
        }
        window->size(statisticsWidth, statisticsHeight);
    };
    const std::string began = "Run began at the cube's offset X 9.0000, Y -8.1000, Z 7.2000 mm, "
                              "then moved; seed ";
    const std::string heavy = "\nAt its start the die was " + heavySideSentence(offset) + "\n";
    ASSERT_TRUE(pumpUntil([&] {
        return std::string(summary->label()).find(" rolls/s, ") != std::string::npos;
    }));
    EXPECT_EQ(std::string(summary->label()).rfind(began, 0), 0u) << summary->label();
    EXPECT_NE(std::string(summary->label()).find(heavy + "Running: "), std::string::npos)
        << summary->label();
    expectFits();
    setRolls(1);
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }));
    ASSERT_TRUE(pumpUntil([&] {
        return std::string(summary->label()).find(heavy + "Finished: ") != std::string::npos;
    }));
    expectFits();
}

TEST_F(RunTest, StatisticsUpdateDuringARunAndTheTitleShowsProgress)
{
    start();
    showStatistics(nullptr, nullptr);
    setRolls(100000);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return rollsListed() >= 30; }));
    const auto shownTotal = [] {
        long long total = 0;
        for (long long c : shownRunCounts())
            total += c;
        return total;
    };
    // Both refresh on timers; a slow machine may need a few of their periods.
    ASSERT_TRUE(pumpUntil([&] { return shownTotal() > 0; }, 10));
    const long long first = shownTotal();
    EXPECT_TRUE(pumpUntil(
        [] { return std::string(app.mainWindow->label()).find("/ 100000") != std::string::npos; },
        10))
        << app.mainWindow->label();
    EXPECT_NE(std::string(app.mainWindow->label()).find(" rolls"), std::string::npos)
        << app.mainWindow->label();
    ASSERT_TRUE(pumpUntil([&] { return shownTotal() > first + 25; }));
    setRolls(1);
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }));
    EXPECT_TRUE(pumpUntil(
        [] { return std::strcmp(app.mainWindow->label(), "Quorvel v" QUORVEL_VERSION) == 0; }, 10))
        << app.mainWindow->label();
}

TEST_F(RunTest, StatisticsChartShowsSixBars)
{
    start();
    runToEnd(90);
    showStatistics(nullptr, nullptr);
    Fl_Window* window = openStatisticsWindow();
    // Drawn once the server has exposed it: the toolkit keeps a new
    // window's damage until then.
    ASSERT_TRUE(pumpUntil([&] { return window->visible() && !window->damage(); }));
    pump(0.1);
    Fl::flush();
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, window->w(), window->h(),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Just above the chart's axis: runs of bar colour across the row. The
    // chart is the window's second widget, under the summary.
    const Fl_Widget* chart = window->child(1);
    ASSERT_EQ(chart->y(), statisticsWindow().summary->y() + statisticsWindow().summary->h() + 4);
    int bars = 0;
    bool inBar = false;
    const int row = chart->y() + chart->h() - 33;
    for (int x = 0; x < window->w(); ++x) {
        const unsigned long p = XGetPixel(image, x, row);
        const bool bar = ((p >> 16) & 0xFF) == 70 && ((p >> 8) & 0xFF) == 130 && (p & 0xFF) == 180;
        bars += bar && !inBar ? 1 : 0;
        inBar = bar;
    }
    XDestroyImage(image);
    EXPECT_EQ(bars, 6);
}

// The figures saved say which run made them: its seed and position, on
// every row; the rolls of several runs are no one run's, and say nothing.
TEST_F(RunTest, StatisticsAreSavedAsCsvWithTheRunThatMadeThem)
{
    start();
    app.xInput->value("-4.5");
    app.xInput->do_callback();
    runToEnd(12);
    showStatistics(nullptr, nullptr);
    const std::string path = dir + "/stats.csv";
    std::ofstream(path) << "old";
    Fl_Window* window = openStatisticsWindow();
    Fl_Widget* save = nullptr;
    for (int i = 0; i < window->children(); ++i) {
        const char* label = window->child(i)->label();
        if (label && std::strcmp(label, "Save Statistics...") == 0)
            save = window->child(i);
    }
    ASSERT_NE(save, nullptr);
    const auto saveAs = [&](const std::string& to) {
        dialogs().files = {to};
        dialogs().answers = {1};
        save->do_callback();
        return readFile(to);
    };
    const std::string firstRun = saveAs(path);
    EXPECT_EQ(dialogs().questions,
              std::vector<std::string>{
                  "This file already exists, do you want to overwrite?\n\n" + path});
    EXPECT_EQ(dialogs().titles,
              (std::vector<std::string>{"Save Statistics As", "Replace File?"}));
    FaceCounts counts{};
    for (char f : faceLog)
        ++counts[f - '1'];
    const std::uint32_t seed = runProgress().seed;
    const RunOrigin origin{seed, RollPosition{-4.5f, 0.0f, 0.0f}};
    EXPECT_EQ(firstRun, statisticsCsv(counts, origin));
    EXPECT_NE(firstRun.find(",-4.500000,0.000000,0.000000,12,"), std::string::npos) << firstRun;
    // The seed, then the rolls to tell a die like this one from a fair one,
    // then the version and the engine that made the file, as quorvel-batch's.
    const RollsNeeded needed = rollsToTell(counts);
    const std::string last = "," + std::to_string(seed) + "," + rollsField(needed.estimate) +
                             "," + rollsField(needed.low) + "," + rollsField(needed.high) + "," +
                             QUORVEL_VERSION + "," + rollEngine() + "\n";
    EXPECT_EQ(firstRun.substr(firstRun.size() - last.size()), last);
    EXPECT_EQ(firstRun.substr(0, firstRun.find('\n')).substr(firstRun.find('\n') - 34),
              ",rolls_to_tell_high,version,engine");
    // All rolls since start-up are still this run's alone.
    statisticsWindow().allChoice->setonly();
    EXPECT_EQ(saveAs(dir + "/all1.csv"), firstRun);

    // A second run: all rolls since start-up are two runs' now.
    dialogs().answers = {1};
    app.resetButton->do_callback();
    runToEnd(6);
    FaceCounts all{};
    for (char f : faceLog)
        ++all[f - '1'];
    EXPECT_EQ(saveAs(dir + "/all2.csv"), statisticsCsv(all, RunOrigin()));
    statisticsWindow().runChoice->setonly();
    counts = {};
    for (char f : faceLog.substr(12))
        ++counts[f - '1'];
    EXPECT_EQ(saveAs(dir + "/second.csv"),
              statisticsCsv(counts, {runProgress().seed, RollPosition{-4.5f, 0.0f, 0.0f}}));

    // A run whose position is changed while it goes on has no one position
    // to name: x, y and z are left empty, and the window says so.
    dialogs().answers = {1};
    app.resetButton->do_callback();
    setRolls(1000000);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil(
        [] {
            const RunProgress p = runProgress();
            return p.running && totalRolls(p.run) > 0;
        },
        60));
    app.xInput->value("2");
    app.xInput->do_callback();
    const std::uint64_t atChange = totalRolls(runProgress().run);
    ASSERT_TRUE(pumpUntil([&] { return totalRolls(runProgress().run) > atChange + 5; }, 60));
    setRolls(1);  // ends the run
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 60));
    const RunProgress moved = runProgress();
    EXPECT_EQ(saveAs(dir + "/moved.csv"), statisticsCsv(moved.run, {moved.seed, std::nullopt}));
    pump(0.6);
    const std::string summary = childOf<Fl_Box>(window)->label();
    EXPECT_NE(summary.find("Run began at the cube's offset X -4.50, Y 0.00, Z 0.00 mm, then "
                           "moved; seed " +
                           std::to_string(moved.seed)),
              std::string::npos)
        << summary;
}

}  // namespace
