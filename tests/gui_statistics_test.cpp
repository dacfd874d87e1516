// The Statistics window, driven in-process under Xvfb.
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
