// The desktop program's pure parts, which need no display: the die icon's
// pixels, the rule for the run commands, the axis letters' places, the save
// dialog's paths, where windows open, chart axes and the progress texts.
#include "axis_letters_support.h"

#include "app/commands.h"
#include "app/icon.h"
#include "app/position_view.h"
#include "app/save_dialog.h"
#include "app/window_placement.h"
#include "common/progress_text.h"
#include "sim/chart.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The icon is a white die with five dark pips on a transparent ground.
TEST(DieIcon, ShowsFiveDarkPipsOnAWhiteFace)
{
    constexpr int size = 64;
    const std::vector<unsigned char> rgba = dieIconPixels(size);
    ASSERT_EQ(rgba.size(), size * size * 4u);
    auto at = [&](double fx, double fy) {
        const int x = static_cast<int>(fx * size), y = static_cast<int>(fy * size);
        return &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
    };
    EXPECT_EQ(at(0.0, 0.0)[3], 0) << "the corner is transparent";
    EXPECT_GT(at(0.5, 0.35)[0], 230) << "the face is white";
    EXPECT_EQ(at(0.5, 0.35)[3], 255);
    for (const auto& pip : {std::pair{0.28, 0.28}, {0.72, 0.28}, {0.5, 0.5}, {0.28, 0.72}, {0.72, 0.72}})
        EXPECT_LT(at(pip.first, pip.second)[0], 60) << pip.first << "," << pip.second;
}

// Which run commands can be used, for every run state: a run spent greys
// Start Sim until Reset Sim, a sweep greys it while it goes on, and Reset
// Sim and Save Results wait for a run to have ended.
TEST(RunCommands, FollowTheRunStateAlone)
{
    struct Case {
        bool spent, running, sweeping;
        bool start, reset, save;
    };
    const Case cases[] = {
        {false, false, false, true, false, false},  // idle, or after Reset Sim
        {true, true, false, false, false, false},   // a run goes on
        {true, false, false, false, true, true},    // a run has ended
        {false, false, true, false, false, false},  // a sweep before any run
        {true, false, true, false, true, true},     // a sweep after a run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spent << c.running << c.sweeping);
        const RunCommands usable = usableRunCommands({c.spent, c.running, c.sweeping});
        EXPECT_EQ(usable.start, c.start);
        EXPECT_EQ(usable.reset, c.reset);
        EXPECT_EQ(usable.save, c.save);
    }
}

// Every corner, edge middle, face middle and the centre of the position
// range, from cameras turned all round in eighths of a half turn.
TEST(AxisLetters, ReadableAndApartAtEveryPositionAndCamera)
{
    const float values[] = {-9.0f, 0.0f, 9.0f};
    for (int yaw = 0; yaw < 16; ++yaw) {
        for (int pitch = 0; pitch < 16; ++pitch) {
            const Camera camera = turnedCamera(yaw * 3.14159265f / 8, pitch * 3.14159265f / 8);
            for (float x : values) {
                for (float y : values) {
                    for (float z : values) {
                        SCOPED_TRACE("yaw " + std::to_string(yaw) + "/8, pitch " +
                                     std::to_string(pitch) + "/8, at " + std::to_string(x) + " " +
                                     std::to_string(y) + " " + std::to_string(z));
                        expectReadableLayout(placeAxisLabels(camera, x, y, z, viewSide, viewSide));
                        if (HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// Where nothing is in the way a letter stands just beyond its line's end,
// along the line; a line seen end-on has its letter up and to the right of
// its dot and the sphere on it.
TEST(AxisLetters, BeyondTheEndOfTheirLineOrBesideAnEndOnOne)
{
    struct Case {
        const char* what;
        float yaw, x, y, z;
        int endOn;      // the axis seen end-on, or -1
        int displaced;  // the axis whose letter must make way, or -1
    };
    const Case cases[] = {
        {"default camera, centre", 0, 0, 0, 0, 2, -1},
        {"default camera, X at 9: Z's end by X's", 0, 9, 0, 0, -1, 0},
        {"default camera, corner", 0, -9, -9, -9, -1, -1},
        {"from the side, centre", 1.5707963f, 0, 0, 0, 0, -1},
        {"from the side, a corner: Y's place is X's", 1.5707963f, 9, 9, 9, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxisLabelLayout layout = placeAxisLabels(turnedCamera(c.yaw, 0), c.x, c.y, c.z,
                                                       viewSide, viewSide);
        expectReadableLayout(layout);
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE("letter " + std::string(1, "XYZ"[axis]));
            const AxisLabel& label = layout.labels[axis];
            const glm::vec2 away = label.centre - label.end;
            if (axis == c.endOn) {
                EXPECT_EQ(label.outward, glm::vec2(0.0f));
                EXPECT_GT(label.centre.x, layout.point.x + layout.pointRadius);
                EXPECT_LT(label.centre.y, layout.point.y - layout.pointRadius);
            } else if (axis != c.displaced) {
                // Along the line, beyond its end, within a letter's size.
                EXPECT_NEAR(glm::length(label.outward), 1.0f, 1e-4f);
                EXPECT_NEAR(away.x * label.outward.y - away.y * label.outward.x, 0.0f, 0.5f);
                EXPECT_GT(glm::dot(away, label.outward), 0.0f);
                EXPECT_LT(glm::length(away), axisLabelHeight);
            }
        }
    }
    // X at 9: the Z line runs over the X line's end, seen from in front,
    // and X's letter moves off Z's end but stays by its own.
    const AxisLabelLayout x9 = placeAxisLabels(Camera(), 9, 0, 0, viewSide, viewSide);
    EXPECT_LT(boxDistance(x9.labels[0].centre, x9.labels[0].end), axisLabelHeight / 2);
}

TEST(SavePath, TypedTextNamesTheFileRelativeToTheFolderShown)
{
    char pattern[] = "/tmp/quorvel-path-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    fs::create_directory(base + "/sub");
    fs::create_directories(base + "/deep/inner");
    fs::create_directory_symlink(base + "/deep/inner", base + "/link");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    struct Case {
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"rolls.txt", base + "/rolls.txt"},
        {"sub/rolls.txt", base + "/sub/rolls.txt"},
        {"./sub//rolls.txt", base + "/sub/rolls.txt"},
        {"../rolls.txt", fs::path(base).parent_path().string() + "/rolls.txt"},
        {"/var/tmp/x.csv", "/var/tmp/x.csv"},
        {base + "/sub/../y.txt", base + "/y.txt"},
        {"link/../z.txt", base + "/deep/z.txt"},  // through the link, as opening it would
        {"missing/q.txt", base + "/missing/q.txt"},
        {"sub/", base + "/sub"},
        {"..", fs::path(base).parent_path().string()},
        {"~/notes.txt", (fs::path(home) / "notes.txt").lexically_normal().string()},
        {"name with spaces.txt", base + "/name with spaces.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveTypedPath(base, c.typed), c.expected) << c.typed;
    fs::remove_all(base);
}

// Where a window opens, its contents' rectangle, for the main window in
// different places on different screens; the frame is 1 pixel a side and
// a 20-pixel title.
TEST(WindowPlacement, BesideTheMainWindowWhereThereIsRoomAndAlwaysOnTheScreen)
{
    struct Case {
        const char* what;
        ScreenRect mainFrame;
        int w, h;
        ScreenRect workArea;
        ScreenRect placed;
    };
    const FrameInsets frame{1, 20, 1, 1};
    const ScreenRect small{0, 0, 1024, 768};
    const Case cases[] = {
        {"room on the right", {0, 0, 402, 521}, 560, 600, small, {413, 20, 560, 600}},
        {"room on the left only", {622, 40, 402, 521}, 560, 600, small, {51, 60, 560, 600}},
        {"no room either side: against the right edge", {311, 123, 402, 521}, 760, 610, small,
         {263, 143, 760, 610}},
        {"no room either side, more on the left", {500, 0, 402, 521}, 760, 610, small,
         {1, 20, 760, 610}},
        {"main window low: moved up to stay on the screen", {0, 600, 402, 521}, 560, 600, small,
         {413, 167, 560, 600}},
        {"main window partly off the left", {-200, -50, 402, 521}, 560, 600, small,
         {213, 20, 560, 600}},
        {"taller than the screen: made shorter", {0, 0, 402, 521}, 560, 610, {0, 0, 1024, 600},
         {413, 20, 560, 579}},
        {"wider than the screen: made narrower", {0, 0, 402, 521}, 692, 560, {0, 0, 640, 480},
         {1, 20, 638, 459}},
        {"a panel and a second screen", {1950, 40, 402, 521}, 760, 610, {1920, 30, 1280, 994},
         {2363, 60, 760, 610}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRect r = placeWindow(c.mainFrame, {}, c.w, c.h, Fit::shrink, frame, c.workArea);
        EXPECT_EQ(r.x, c.placed.x);
        EXPECT_EQ(r.y, c.placed.y);
        EXPECT_EQ(r.w, c.placed.w);
        EXPECT_EQ(r.h, c.placed.h);
        // Wholly on the screen, frame and all.
        const ScreenRect& a = c.workArea;
        EXPECT_GE(r.x - frame.left, a.x);
        EXPECT_GE(r.y - frame.top, a.y);
        EXPECT_LE(r.x + r.w + frame.right, a.x + a.w);
        EXPECT_LE(r.y + r.h + frame.bottom, a.y + a.h);
    }
}

// Statistics, Bias Map and Find the Weight opened in turn, each placed
// among the frames of those before it: on a large screen and a small one,
// with no window manager (the main window at the top left, no frames) and
// with one (the main window centred; a resizable window's frame has a grip
// at the bottom). Every frame stays wholly on the screen; where there is
// room none is over another, and where there is none each opens a step
// from the others, its title bar clear.
TEST(WindowPlacement, WindowsOpenedInTurnStandApartAndOnTheScreen)
{
    struct Size {
        int w, h;
    };
    const Size windows[] = {{560, 600}, {760, 610}, {850, 560}};
    struct Case {
        const char* what;
        ScreenRect workArea;
        ScreenRect mainFrame;
        FrameInsets frame;
        bool room;
        ScreenRect placed[3];
    };
    const FrameInsets bare{}, framed{1, 20, 1, 5};
    const ScreenRect large{0, 0, 2560, 1440}, small{0, 0, 1024, 768};
    const Case cases[] = {
        {"large, bare: right of the main window, right of that, below that", large,
         {1, 20, 400, 500}, bare, true,
         {{411, 20, 560, 600}, {981, 20, 760, 610}, {981, 640, 850, 560}}},
        {"large, framed: right of the main window, left of it, then a step on", large,
         {1079, 459, 402, 521}, framed, false,
         {{1492, 479, 560, 600}, {308, 479, 760, 610}, {338, 509, 850, 560}}},
        {"small, bare: right of the main window, then steps", small, {1, 20, 400, 500}, bare,
         false, {{411, 20, 560, 600}, {264, 50, 760, 610}, {174, 80, 850, 560}}},
        {"small, framed: against the right edge, then steps", small, {311, 123, 402, 521},
         framed, false, {{463, 143, 560, 600}, {263, 153, 760, 610}, {173, 183, 850, 560}}},
        {"a panel at the top of a large screen", {0, 30, 2560, 1410}, {1, 50, 400, 500}, framed,
         true, {{412, 70, 560, 600}, {984, 70, 760, 610}, {984, 715, 850, 560}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameInsets& f = c.frame;
        std::vector<ScreenRect> open;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const ScreenRect r = placeWindow(c.mainFrame, open, windows[i].w, windows[i].h,
                                             Fit::shrink, f, c.workArea);
            EXPECT_EQ(r.x, c.placed[i].x);
            EXPECT_EQ(r.y, c.placed[i].y);
            EXPECT_EQ(r.w, c.placed[i].w);
            EXPECT_EQ(r.h, c.placed[i].h);
            const ScreenRect outer{r.x - f.left, r.y - f.top, r.w + f.left + f.right,
                                   r.h + f.top + f.bottom};
            const ScreenRect& a = c.workArea;
            EXPECT_GE(outer.x, a.x);
            EXPECT_GE(outer.y, a.y);
            EXPECT_LE(outer.x + outer.w, a.x + a.w);
            EXPECT_LE(outer.y + outer.h, a.y + a.h);
            std::vector<ScreenRect> before = open;
            before.push_back(c.mainFrame);
            for (const ScreenRect& o : before) {
                const bool over = outer.x < o.x + o.w && o.x < outer.x + outer.w &&
                                  outer.y < o.y + o.h && o.y < outer.y + outer.h;
                if (c.room) {
                    EXPECT_FALSE(over) << o.x << "," << o.y;
                }
                // Never at another's spot, over its title bar.
                EXPECT_TRUE(std::abs(outer.x - o.x) >= 30 || std::abs(outer.y - o.y) >= 10)
                    << o.x << "," << o.y;
            }
            open.push_back(outer);
        }
    }
}

// A window larger than the screen: one that resizes is made as large as the
// work area, one that cannot is put at its top left, its title bar in reach.
TEST(WindowPlacement, LargerThanTheScreenShrinksOrGoesToTheTopLeft)
{
    const FrameInsets frame{1, 20, 1, 5};
    const ScreenRect area{0, 30, 800, 570};
    const std::vector<ScreenRect> open = {{412, 30, 300, 200}};
    struct Case {
        Fit fit;
        ScreenRect placed;
    };
    for (const Case& c :
         {Case{Fit::shrink, {1, 50, 798, 545}}, Case{Fit::keepSize, {1, 50, 850, 640}}}) {
        const ScreenRect r = placeWindow({0, 30, 402, 521}, open, 850, 640, c.fit, frame, area);
        EXPECT_EQ(r.x, c.placed.x);
        EXPECT_EQ(r.y, c.placed.y);
        EXPECT_EQ(r.w, c.placed.w);
        EXPECT_EQ(r.h, c.placed.h);
    }
}

TEST(ChartAxis, StepIsOneTwoOrFiveAndLabelsNeverOverlap)
{
    struct Case {
        double scale;
        int length;
        double step;
    };
    const Case cases[] = {
        {1.0, 186, 0.1},     // 100 %: every 5 % would pile labels on each other
        {0.25, 186, 0.05},
        {0.7, 186, 0.1},
        {0.5, 186, 0.05},
        {0.3, 186, 0.05},
        {1.0, 1000, 0.02},
        {0.25, 1000, 0.005},
        {1.0, 40, 0.5},
        {1.0, 10, 2.0},      // too short for two labels: one, at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " over " + std::to_string(c.length));
        const double step = chartAxisStep(c.scale, c.length, 16);
        EXPECT_NEAR(step, c.step, c.step * 1e-9);
        EXPECT_GE(step / c.scale * c.length, 16 - 1e-9);
    }
}

// The progress of a run (in the title and the statistics window) and of a
// bias map's sweep, in the same words.
TEST(ProgressText, RollsRateAndTimeLeft)
{
    struct Case {
        long long done, target;
        double elapsed;
        const char* text;
    };
    const Case cases[] = {
        {0, 10000, 0.0, "0 / 10000 rolls"},
        {0, 10000, 3.0, "0 / 10000 rolls"},  // no rate before the first roll
        {1200, 10000, 0.0, "1200 / 10000 rolls"},  // nor in no time
        {1200, 10000, 1200.0 / 612.0, "1200 / 10000 rolls, 612 rolls/s, 0:14 left"},
        {260, 700, 0.5, "260 / 700 rolls, 520 rolls/s, 0:01 left"},
        {10, 100000, 1.0, "10 / 100000 rolls, 10 rolls/s, 2:46:39 left"},
        {3600, 7200, 1.0, "3600 / 7200 rolls, 3600 rolls/s, 0:01 left"},
        {500, 100, 2.0, "500 / 100 rolls, 250 rolls/s"},  // the count lowered below the rolls
        {100, 100, 4.0, "100 / 100 rolls, 25 rolls/s"},  // all made: nothing left
        {1, 3601, 1.0, "1 / 3601 rolls, 1 rolls/s, 1:00:00 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rollsProgressText(c.done, c.target, c.elapsed), c.text);
}

TEST(ProgressText, ClockFromSecondsToHours)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00"},     {0.4, "0:00"},       {0.5, "0:01"},       {42.0, "0:42"},
        {59.6, "1:00"},    {3599.0, "59:59"},   {3600.0, "1:00:00"}, {3723.0, "1:02:03"},
        {360000.0, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clockText(seconds), text) << seconds;
}
