// Runs and their results in the window, driven in-process under Xvfb.
#include "gui_run_support.h"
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


}  // namespace
