// The bias map window, driven in-process under Xvfb: opening it, a sweep on
// the simulation worker beside Start Sim, the chart as drawn, the point
// under the pointer, a click that moves X, Y and Z, Stop and Save.
#include "gui_support.h"

#include "app/bias_chart.h"
#include "app/bias_map.h"
#include "app/lifecycle.h"
#include "app/menu.h"
#include "app/run_control.h"
#include "app/state.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BiasMapTest : public GuiTest {
protected:
    // Opens the window and fills in its fields: the choice's entry
    // (0-2 an axis, 3-5 a plane), the range, the steps and the rolls a point.
    void ask(int sweep, const char* from, const char* to, const char* steps, const char* rolls)
    {
        showBiasMap(nullptr, nullptr);
        BiasMapWindow& b = biasMapWindow();
        b.sweepChoice->value(sweep);
        b.fromInput->value(from);
        b.toInput->value(to);
        b.stepsInput->value(steps);
        b.rollsInput->value(rolls);
    }

    static SweepProgress progress()
    {
        std::lock_guard<std::mutex> lock(background().sweepMutex);
        return background().sweep;
    }

    static bool sweepOver() { return !progress().running && biasMapWindow().saveButton->active(); }

    // Start, then the event loop until the sweep is over and shown.
    void sweepToEnd()
    {
        biasMapWindow().startButton->do_callback();
        ASSERT_TRUE(pumpUntil(sweepOver, 120));
        pump(2 * biasMapInterval);
    }

    static std::string status() { return biasMapWindow().status->label(); }

    // Sends the chart a pointer event at window coordinates.
    static void pointerAt(int event, int x, int y)
    {
        Fl::e_x = x;
        Fl::e_y = y;
        biasMapWindow().chart->handle(event);
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(BiasMapTest, OpensFromTheMenuAndItsShortcutWhereverTheKeyboardIs)
{
    start();
    const Fl_Menu_Item* item = app.menuBar->find_item("Simulation/&Bias Map...");
    ASSERT_NE(item, nullptr);
    app.menuBar->picked(item);
    pump(0.2);
    ASSERT_NE(biasMapWindow().window, nullptr);
    EXPECT_TRUE(biasMapWindow().window->shown());
    biasMapWindow().window->hide();
    pump(0.1);

    // Typing in X, then the shortcut: the window opens and the text stays.
    app.xInput->value("1.5");
    app.xInput->take_focus();
    EXPECT_NE(pressKey(app.mainWindow, 'b', FL_CTRL), 0);
    EXPECT_EQ(app.xInput->handle(FL_KEYBOARD), 0);  // the key is not the input's
    pump(0.2);
    EXPECT_TRUE(biasMapWindow().window->shown());
    EXPECT_STREQ(app.xInput->value(), "1.5");
}

// Every point's rolls are its stretch of the sweep's sequence, rolled at its
// position, and Start Sim waits while the sweep goes on.
TEST_F(BiasMapTest, ASweepRollsEachPointAndKeepsStartSimAside)
{
    start();
    app.yInput->value("2");
    app.yInput->do_callback();
    ask(0, "9", "-9", "3", "12");  // downwards
    biasMapWindow().startButton->do_callback();
    EXPECT_TRUE(app.sweepRunning);
    EXPECT_FALSE(app.startButton->active());
    EXPECT_NE(menuItem(startSim).flags & FL_MENU_INACTIVE, 0);
    startSim(nullptr, nullptr);  // as its shortcut would
    EXPECT_FALSE(app.simRunning);
    ASSERT_TRUE(pumpUntil(sweepOver, 120));
    pump(2 * biasMapInterval);
    EXPECT_TRUE(app.startButton->active());
    EXPECT_EQ(menuItem(startSim).flags & FL_MENU_INACTIVE, 0);

    const SweepProgress s = progress();
    ASSERT_EQ(s.positions.size(), 3u);
    const float xs[] = {9.0f, 0.0f, -9.0f};
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(s.positions[p].x, xs[p]);
        EXPECT_EQ(s.positions[p].y, 2.0f);
        EXPECT_EQ(s.positions[p].z, 0.0f);
    }
    const std::vector<RollSums> expected =
        rollSweep(s.positions, 12, s.seed, 1, 12, [] { return true; }, nullptr);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(s.points[p] == expected[p]) << "point " << p;
    EXPECT_EQ(status().rfind("Done: 36 rolls at 3 points", 0), 0u) << status();
    EXPECT_NE(status().find("seed " + std::to_string(s.seed)), std::string::npos) << status();
    // The run still starts afterwards.
    EXPECT_TRUE(biasMapWindow().startButton->active());
    app.startButton->do_callback();
    EXPECT_TRUE(app.simRunning);
}

// What a person sees after a small sweep: six coloured lines over the white
// plot with the fair line dashed in red, and after a plane, six heat maps.
TEST_F(BiasMapTest, TheWindowShowsTheChartOfTheSweep)
{
    start();
    ask(0, "-9", "9", "4", "30");
    sweepToEnd();
    const auto coloursInChart = [] {
        Fl_Window* window = biasMapWindow().window;
        Fl::flush();
        XSync(fl_display, False);
        const BiasChart* chart = biasMapWindow().chart;
        XImage* image = XGetImage(fl_display, fl_xid(window), chart->x(), chart->y(), chart->w(),
                                  chart->h(), AllPlanes, ZPixmap);
        std::set<unsigned long> colours;
        for (int y = 0; y < chart->h(); ++y) {
            for (int x = 0; x < chart->w(); ++x)
                colours.insert(XGetPixel(image, x, y) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return colours;
    };
    std::set<unsigned long> colours = coloursInChart();
    const unsigned long faceColours[] = {0x0072B2, 0xE69F00, 0x009E73, 0xCC79A7, 0xD55E00, 0x56B4E9};
    for (unsigned long face : faceColours)
        EXPECT_EQ(colours.count(face), 1u) << std::hex << face;
    EXPECT_EQ(colours.count(0xFF0000), 1u);  // fair 1/6

    ask(3, "-9", "9", "3", "6");
    sweepToEnd();
    colours = coloursInChart();
    // Cells in shades between white and dark blue, many of them.
    int shades = 0;
    for (unsigned long c : colours) {
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        shades += b > r && b > g && r < 250 && b >= 107 ? 1 : 0;
    }
    EXPECT_GE(shades, 6);

    // Each cell in the colour of the scale the batch runner's plots use,
    // from red below fair through white to blue above it.
    Fl_Window* window = biasMapWindow().window;
    XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, window->w(), window->h(),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const SweepProgress s = progress();
    const FrequencyScale scale = frequencyScale(s.points);
    for (long long point = 0; point < 9; ++point) {
        int px = 0, py = 0;
        ASSERT_TRUE(biasMapWindow().chart->pointCentre(point, px, py));
        const RollSums& sums = s.points[static_cast<std::size_t>(point)];
        const Rgb expected = scale.colour(static_cast<double>(sums.counts[0]) / sums.rolls);
        const unsigned long pixel = XGetPixel(image, px, py) & 0xFFFFFF;
        EXPECT_EQ(pixel, (static_cast<unsigned long>(expected.red) << 16) |
                             (static_cast<unsigned long>(expected.green) << 8) | expected.blue)
            << "point " << point << std::hex << ": " << pixel;
    }
    XDestroyImage(image);
}

// The point under the pointer is told with its figures; a click on it sets
// X, Y and Z, their inputs and the view to it.
TEST_F(BiasMapTest, PointingShowsAPointAndAClickMovesThereTheInputsAndTheView)
{
    start();
    selectDigits(2);
    ask(0, "-9", "9", "5", "20");
    sweepToEnd();
    int px = 0, py = 0;
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(3, px, py));
    pointerAt(FL_MOVE, px + 2, py + 40);
    const std::string info = biasMapWindow().pointInfo->label();
    EXPECT_EQ(info.rfind("Point 4: X 4.50, Y 0.00, Z 0.00 mm, 20 rolls\n1: ", 0), 0u) << info;
    EXPECT_NE(info.find("most often "), std::string::npos) << info;
    // Its last line: the rolls that would tell a die like the point's from
    // a fair one.
    const std::string told = rollsToTellSentence(progress().points[3].counts);
    ASSERT_GT(info.size(), told.size());
    EXPECT_EQ(info.substr(info.size() - told.size() - 1), "\n" + told) << info;
    pointerAt(FL_PUSH, px + 2, py + 40);
    EXPECT_STREQ(app.xInput->value(), "4.50");
    EXPECT_EQ(app.xPos.load(), 4.5f);
    EXPECT_EQ(app.positionView->pointX.load(), 4.5f);
    pointerAt(FL_LEAVE, 0, 0);
    EXPECT_EQ(std::string(biasMapWindow().pointInfo->label()).rfind("Point at a point", 0), 0u);

    // On a plane, the cell under the pointer, on any of the six maps.
    ask(5, "-6", "6", "3", "4");  // Y across, Z up
    sweepToEnd();
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(5, px, py));  // Y 0, Z 6
    EXPECT_EQ(biasMapWindow().chart->pointAt(px, py), 5);
    const int mapWidth = (biasMapWindow().chart->w() - 70) / 3;
    EXPECT_EQ(biasMapWindow().chart->pointAt(px + 2 * mapWidth, py), 5);
    pointerAt(FL_PUSH, px + mapWidth, py);
    EXPECT_STREQ(app.yInput->value(), "0.00");
    EXPECT_STREQ(app.zInput->value(), "6.00");
    EXPECT_STREQ(app.xInput->value(), "4.50");  // not swept: where it was
}

// The widest lines the point under the pointer can have fit the window:
// the point's with the most digits, its frequencies, and the rolls to tell
// a die like it from a fair one in their longest words.
TEST_F(BiasMapTest, ThePointsLinesFitTheWindow)
{
    start();
    selectDigits(4);
    ask(3, "-9", "9", "3", "10");
    sweepToEnd();
    int px = 0, py = 0;
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(0, px, py));
    pointerAt(FL_MOVE, px, py);
    const Fl_Box* box = biasMapWindow().pointInfo;
    fl_font(box->labelfont(), box->labelsize());
    int w = 0, h = 0;
    fl_measure(box->label(), w, h);
    EXPECT_LE(h, box->h()) << box->label();
    std::vector<std::string> widest = {
        "Point 10201: X -9.0000, Y -9.0000, Z -9.0000 mm, 98029 rolls",
        "Point 1: X -9.0000, Y -9.0000, Z -9.0000 mm, 1000000000 rolls",
        // Stopped short of their rolls.
        "Point 10201: X -9.0000, Y -9.0000, Z -9.0000 mm, 98028 of 98029 rolls",
        "Point 1: X -9.0000, Y -9.0000, Z -9.0000 mm, 999999999 of 1000000000 rolls",
        "1: 100.0%   2: 100.0%   3: 100.0%   4: 100.0%   5: 100.0%   6: 100.0%   most often 6, "
        "p-value 1.000",
    };
    // A point of a billion rolls, the most a sweep has, near enough fair
    // that the rolls to tell it run to millions and billions in words:
    // chi-square 0.5 to 40, one face up and one down.
    constexpr std::uint64_t sixth = 1000000000 / 6;
    for (double x = 0.5; x <= 40.0; x += 0.5) {
        const auto d = static_cast<std::uint64_t>(std::sqrt(x * sixth / 2.0));
        widest.push_back(rollsToTellSentence({sixth + d, sixth - d, sixth, sixth, sixth, sixth}));
    }
    for (const std::string& line : widest)
        EXPECT_LE(fl_width(line.c_str()) + 2 * Fl::box_dx(box->box()) + 6, box->w()) << line;
}

// At the most digits every field shows its longest value whole (the
// minus of "-9.0000" too), and each label stands clear of the widget before.
TEST_F(BiasMapTest, EveryFieldShowsItsLongestValueWhole)
{
    start();
    selectDigits(4);
    showBiasMap(nullptr, nullptr);
    BiasMapWindow& b = biasMapWindow();
    struct Case {
        const char* what;
        Fl_Input* input;
        std::string longest;
    };
    const Case cases[] = {
        {"From", b.fromInput, "-9.0000"},
        {"To", b.toInput, "-9.0000"},
        {"Steps", b.stepsInput, "101"},
        {"Rolls a point", b.rollsInput, "1000000000"},
    };
    const Fl_Widget* before = b.sweepChoice;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.input->value(c.longest.c_str());
        fl_font(c.input->textfont(), c.input->textsize());
        int w = 0, h = 0;
        fl_measure(c.longest.c_str(), w, h, 0);
        EXPECT_LE(w + Fl::box_dw(c.input->box()) + 6, c.input->w());
        fl_font(c.input->labelfont(), c.input->labelsize());
        EXPECT_GE(c.input->x() - fl_width(c.input->label()), before->x() + before->w());
        EXPECT_LE(c.input->x() + c.input->w(), b.window->w());
        before = c.input;
    }
    // The fields read back as shown: Start takes the whole value.
    b.fromInput->value("-9.0000");
    b.fromInput->do_callback();
    EXPECT_STREQ(b.fromInput->value(), "-9.0000");
}

// A point short of its rolls is marked once the sweep is over; while it
// goes on, that is the point being rolled.
TEST(BiasChartMark, APointRolledInPartIsMarkedOnceTheSweepIsOver)
{
    BiasChartData data;
    data.rollsAPoint = 100;
    data.points.resize(4);
    data.points[0].rolls = 100;
    data.points[1].rolls = 29;
    data.points[2].rolls = 0;
    data.points[3].rolls = 1;
    struct Case {
        bool running;
        long long point;
        PointMark mark;
    };
    const Case cases[] = {
        {false, 0, PointMark::rolled},     {false, 1, PointMark::partlyRolled},
        {false, 2, PointMark::notRolled},  {false, 3, PointMark::partlyRolled},
        {false, 4, PointMark::notRolled},  {false, -1, PointMark::notRolled},
        {true, 0, PointMark::rolled},      {true, 1, PointMark::rolled},
        {true, 2, PointMark::notRolled},
    };
    for (const Case& c : cases) {
        data.running = c.running;
        EXPECT_EQ(pointMark(data, c.point), c.mark) << c.running << " " << c.point;
    }
}

// A stopped plane: its cell rolled in part is hatched, on every map, and
// the legend says so; the point under the pointer tells its rolls of the
// rolls asked for.
TEST_F(BiasMapTest, AStoppedMapMarksItsPointRolledInPartAndTellsItsRolls)
{
    start();
    showBiasMap(nullptr, nullptr);
    const auto blackNear = [](XImage* image, int px, int py) {
        int black = 0;
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx)
                black += (XGetPixel(image, px + dx, py + dy) & 0xFFFFFF) == 0 ? 1 : 0;
        }
        return black;
    };
    // As a sweep of 3 x 3 points at 100 rolls each leaves it, stopped at
    // 29 rolls of its fifth point.
    {
        std::lock_guard<std::mutex> lock(background().sweepMutex);
        SweepProgress& s = background().sweep;
        s = SweepProgress();
        s.sweep.axes = {{0, -9.0f, 9.0f, 3}, {1, -9.0f, 9.0f, 3}};
        s.positions = s.sweep.positions({0, 0, 0});
        s.points.assign(9, RollSums());
        for (int p = 0; p < 5; ++p) {
            RollSums& sums = s.points[static_cast<std::size_t>(p)];
            sums.rolls = p == 4 ? 29 : 100;
            for (int face = 0; face < 6; ++face)
                sums.counts[face] = static_cast<std::uint64_t>(sums.rolls / 6);
            sums.counts[p % 6] += static_cast<std::uint64_t>(sums.rolls % 6);
        }
        s.rollsAPoint = 100;
        s.rolled = 429;
        s.anySweep = true;
        s.stopped = true;
    }
    pump(2 * biasMapInterval);
    Fl_Window* window = biasMapWindow().window;
    Fl::flush();
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, window->w(), window->h(),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const int mapWidth = (biasMapWindow().chart->w() - 70) / 3;
    for (long long point = 0; point < 9; ++point) {
        SCOPED_TRACE(point);
        int px = 0, py = 0;
        ASSERT_TRUE(biasMapWindow().chart->pointCentre(point, px, py));
        for (int map = 0; map < 3; ++map) {
            if (point == 4)
                EXPECT_GT(blackNear(image, px + map * mapWidth, py), 3);
            else
                EXPECT_EQ(blackNear(image, px + map * mapWidth, py), 0);
        }
    }
    XDestroyImage(image);

    int px = 0, py = 0;
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(4, px, py));
    pointerAt(FL_MOVE, px, py);
    const std::string info = biasMapWindow().pointInfo->label();
    EXPECT_EQ(info.rfind("Point 5: X 0.00, Y 0.00, Z 0.00 mm, 29 of 100 rolls\n", 0), 0u) << info;
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(3, px, py));
    pointerAt(FL_MOVE, px, py);
    EXPECT_EQ(std::string(biasMapWindow().pointInfo->label()).rfind(
                  "Point 4: X 0.00, Y -9.00, Z 0.00 mm, 100 rolls\n", 0),
              0u)
        << biasMapWindow().pointInfo->label();
}

// Stop ends the sweep within a few rolls; Save then writes the points
// rolled, through the chooser and the overwrite question.
TEST_F(BiasMapTest, StopEndsTheSweepAndSaveWritesThePointsRolled)
{
    // The rolls in flight at Stop grow with the threads: two, whatever the
    // machine, so that the bound below holds on any.
    app.rollThreads = 2;
    start();
    ask(1, "-3", "3", "3", "100000");
    biasMapWindow().startButton->do_callback();
    EXPECT_FALSE(biasMapWindow().saveButton->active());
    ASSERT_TRUE(pumpUntil([] { return progress().rolled >= 10; }));
    pump(2 * biasMapInterval);
    EXPECT_STREQ(biasMapWindow().startButton->label(), "Stop");
    EXPECT_EQ(status().rfind("Rolling point 1 of 3: ", 0), 0u) << status();
    EXPECT_NE(status().find(" left"), std::string::npos) << status();
    const long long beforeStop = progress().rolled;
    biasMapWindow().startButton->do_callback();
    ASSERT_TRUE(pumpUntil(sweepOver, 60));
    pump(2 * biasMapInterval);
    const SweepProgress s = progress();
    EXPECT_LT(s.rolled - beforeStop, 100);  // the rolls in flight
    EXPECT_TRUE(s.stopped);
    EXPECT_EQ(status().rfind("Stopped after " + std::to_string(s.rolled) + " of 300000 rolls", 0),
              0u)
        << status();
    EXPECT_STREQ(biasMapWindow().startButton->label(), "Start");
    // The point Stop cut short tells its rolls of those asked for.
    int px = 0, py = 0;
    ASSERT_TRUE(biasMapWindow().chart->pointCentre(0, px, py));
    pointerAt(FL_MOVE, px, py);
    const std::string info = biasMapWindow().pointInfo->label();
    EXPECT_NE(info.find(", " + std::to_string(s.points[0].rolls) + " of 100000 rolls\n"),
              std::string::npos)
        << info;

    const std::string path = dir + "/map.csv";
    std::ofstream(path) << "old";
    dialogs().files = {path};
    dialogs().answers = {1};
    biasMapWindow().saveButton->do_callback();
    EXPECT_EQ(dialogs().titles, (std::vector<std::string>{"Save Bias Map As", "Replace File?"}));
    EXPECT_EQ(readFile(path), sweepCsv({s.positions[0]}, {s.points[0]}, s.seed));
    const RollsNeeded needed = rollsToTell(s.points[0].counts);
    EXPECT_NE(readFile(path).find("," + std::to_string(s.seed) + "," +
                                  rollsField(needed.estimate) + ",1," + rollsField(needed.low) +
                                  "," + rollsField(needed.high) + "," + QUORVEL_VERSION + "," +
                                  rollEngine() + "\n"),
              std::string::npos);
}

// A sweep that cannot be rolled now says why and starts nothing.
TEST_F(BiasMapTest, NoSweepStartsBesideARunOrBeyondTheRollLimit)
{
    start();
    app.rollsInput->value("100000");
    app.rollsInput->do_callback();
    app.startButton->do_callback();
    ask(3, "-9", "9", "101", "1000000");
    pump(2 * biasMapInterval);
    EXPECT_FALSE(biasMapWindow().startButton->active());
    biasMapWindow().startButton->do_callback();  // had it been pressed before the refresh
    EXPECT_FALSE(app.sweepRunning);
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_EQ(dialogs().messages[0], "A run is going on: the bias map can start when it ends.");

    app.rollsInput->value("1");
    app.rollsInput->do_callback();
    ASSERT_TRUE(pumpUntil([] { return !app.simRunning; }));
    biasMapWindow().startButton->do_callback();
    EXPECT_FALSE(app.sweepRunning);
    ASSERT_EQ(dialogs().messages.size(), 2u);
    EXPECT_EQ(dialogs().titles.back(), "Bias Map Too Large");
    EXPECT_EQ(dialogs().messages[1], "10201 points of 1000000 rolls make 10201000000 rolls; a bias "
                                     "map rolls at most 1000000000.");
    // Fields are read as the program takes them: limited and shown back.
    ask(0, "-12", "abc", "0", "5");
    biasMapWindow().startButton->do_callback();
    EXPECT_STREQ(biasMapWindow().fromInput->value(), "-9.00");
    EXPECT_STREQ(biasMapWindow().toInput->value(), "0.00");
    EXPECT_STREQ(biasMapWindow().stepsInput->value(), "1");
    ASSERT_TRUE(pumpUntil(sweepOver, 60));
    EXPECT_EQ(progress().positions.size(), 1u);
    EXPECT_EQ(progress().rolled, 5);
}

// Closing during a sweep ends it at once and leaves no timer behind.
TEST_F(BiasMapTest, ClosingDuringASweepEndsIt)
{
    start();
    ask(4, "-9", "9", "5", "100000");
    biasMapWindow().startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return progress().rolled > 0; }));
    ASSERT_TRUE(Fl::has_timeout(biasMapTick));
    const auto before = std::chrono::steady_clock::now();
    shutDownProgram();
    started = false;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(biasMapWindow().window, nullptr);
    EXPECT_FALSE(Fl::has_timeout(biasMapTick));
    EXPECT_FALSE(app.sweepRunning);
}

}  // namespace
