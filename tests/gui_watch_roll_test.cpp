// The Watch Roll window in-process under Xvfb: choosing a listed roll,
// playing, pausing, scrubbing and stepping it, that its last frame shows the
// listed face, that the die is drawn, and that it draws nothing while idle.
#include "gui_support.h"

#include "app/run_control.h"
#include "app/watch_roll.h"
#include "view/roll_view.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hor_Slider.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <string>

namespace {

class WatchRollTest : public GuiTest {
protected:
    static WatchRollWindow& w() { return app.watchRoll; }

    static void chooseRoll(long long roll)
    {
        w().rollInput->value(std::to_string(roll).c_str());
        w().rollInput->do_callback();
    }

    static std::string label(const Fl_Widget* widget)
    {
        return widget->label() ? widget->label() : "";
    }

    // The listed face of roll `roll` of the last run, as its pane line says.
    static char listedFace(long long roll)
    {
        char* text = app.resultsBuffer->text();
        const std::string pane = text;
        std::free(text);
        const std::string head = "Sim " + std::to_string(roll) + ": ";
        const std::size_t at = pane.find(head);
        return at == std::string::npos ? '?' : pane[at + head.size()];
    }
};

TEST(WatchRollLineTest, OnlyResultLinesNameARoll)
{
    struct Case {
        const char* line;
        long long roll;  // 0: none
    };
    const Case cases[] = {
        {"Sim 17: 4", 17},
        {"Sim 1: 6", 1},
        {"Sim 1000000000: 2", 1000000000},
        {"Sim 0: 4", 0},
        {"Sim 5: 7", 0},
        {"Sim 12: 3 and more", 0},
        {"[3 earlier lines not shown]", 0},
        {"Note: 2 roll(s) did not settle", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const std::optional<long long> roll = rollOfResultLine(c.line);
        EXPECT_EQ(roll.value_or(0), c.roll) << c.line;
    }
}

// Graphics > Watch Roll opens on the last listed roll; any listed roll can
// be chosen by number, and one that was not listed is refused in words.
TEST_F(WatchRollTest, ChoosesListedRollsAndShowsTheListedFaceAtRest)
{
    start();
    runToEnd(12);
    showWatchRoll(nullptr, nullptr);
    ASSERT_TRUE(w().window && w().window->shown());
    ASSERT_TRUE(w().replay);
    EXPECT_EQ(w().replay->roll, 12);
    EXPECT_STREQ(w().rollInput->value(), "12");
    EXPECT_EQ(label(w().listedText), "of 12 listed by the last run");

    for (long long roll : {1LL, 7LL, 12LL}) {
        chooseRoll(roll);
        ASSERT_TRUE(w().replay) << roll;
        const RollReplay& r = *w().replay;
        EXPECT_EQ(r.roll, roll);
        EXPECT_EQ(r.result.face, listedFace(roll)) << "roll " << roll;
        EXPECT_EQ(r.result.face, faceLog[static_cast<std::size_t>(roll - 1)]);
        EXPECT_NE(label(w().rollText).find(std::string("face ") + r.result.face + " up at rest"),
                  std::string::npos)
            << label(w().rollText);
        // Scrubbed to its end, the die lies as it was read.
        showWatchedStep(r.result.steps);
        EXPECT_EQ(w().view->pose().centreOfMass.y, r.states.back().position.y());
        EXPECT_NE(label(w().nowText).find(std::string("face ") + r.result.face + " up"),
                  std::string::npos)
            << label(w().nowText);
    }

    for (long long roll : {0LL, 13LL}) {
        chooseRoll(roll);
        EXPECT_FALSE(w().replay);
        EXPECT_EQ(label(w().rollText), "Roll " + std::to_string(roll) +
                                           " has not been listed: choose 1 to 12.");
        EXPECT_FALSE(w().playButton->active());
    }
}

// A position changed during a run holds for the rolls that start after it:
// each roll is rolled again where it was rolled, on either side of the
// change.
TEST_F(WatchRollTest, RollsAreWatchedWhereTheyWereRolledWhenThePositionMoved)
{
    start();
    setRolls(60);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return listedRollCount() >= 5; }, 60));
    app.xInput->value("9");
    app.xInput->do_callback();
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 120));
    ASSERT_EQ(listedRollCount(), 60);

    long long firstMoved = 0;
    for (long long roll = 1; roll <= 60; ++roll) {
        const std::optional<ListedRoll> listed = listedRoll(roll);
        ASSERT_TRUE(listed);
        const bool moved = listed->position.x == 9.0f;
        if (firstMoved == 0 && moved)
            firstMoved = roll;
        EXPECT_EQ(moved, firstMoved != 0) << "roll " << roll << " after the change";
        EXPECT_TRUE(moved || listed->position.x == 0.0f);
    }
    ASSERT_GT(firstMoved, 5);
    showWatchRoll(nullptr, nullptr);
    for (long long roll : {firstMoved - 1, firstMoved, 60LL}) {
        chooseRoll(roll);
        ASSERT_TRUE(w().replay);
        EXPECT_EQ(w().replay->result.face, listedFace(roll)) << "roll " << roll;
        EXPECT_NE(label(w().rollText).find(roll < firstMoved ? "weight at 0.00," : "weight at 9.00,"),
                  std::string::npos)
            << label(w().rollText);
    }
}

// Before any run there is nothing to watch, and the window says so.
TEST_F(WatchRollTest, BeforeAnyRunTheWindowSaysThereIsNothingToWatch)
{
    start();
    showWatchRoll(nullptr, nullptr);
    EXPECT_FALSE(w().replay);
    EXPECT_EQ(label(w().rollText),
              "No roll has been listed yet: start a run, then choose one of its rolls.");
    EXPECT_FALSE(w().timeSlider->active());
}

// Playing follows the clock at the chosen speed and never runs ahead of it;
// pausing holds the frame, stepping moves it by one, the slider scrubs, and
// at the end the roll stops on its last frame.
TEST_F(WatchRollTest, PlayPauseStepScrubAndSpeed)
{
    start();
    runToEnd(3);
    watchRoll(2);
    ASSERT_TRUE(w().replay);
    const long last = w().replay->result.steps;
    EXPECT_TRUE(w().playing);
    EXPECT_EQ(label(w().playButton), "Pause");

    // Plays for at least `seconds` and until the frame has moved on (a slow
    // renderer, a sanitizer's build, shows fewer frames): the steps it
    // moved by and the seconds that took.
    auto playFor = [](double seconds) {
        const auto begun = std::chrono::steady_clock::now();
        const long from = w().frame;
        pump(seconds);
        EXPECT_TRUE(pumpUntil([from] { return w().frame > from; }, 20)) << "the roll stood still";
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        return std::pair<long, double>(w().frame - from, elapsed);
    };
    replayWatchedRoll();
    const auto [realTime, realElapsed] = playFor(0.5);
    EXPECT_LE(realTime, static_cast<long>(realElapsed * 60) + 1);

    pauseWatchedRoll();
    EXPECT_EQ(label(w().playButton), "Play");
    const long held = w().frame;
    pump(0.3);
    EXPECT_EQ(w().frame, held);

    setWatchSpeed(2);  // a tenth of real time
    playWatchedRoll();
    const auto [slow, slowElapsed] = playFor(0.3);
    EXPECT_LE(slow, static_cast<long>(slowElapsed * 6) + 1);

    stepWatchedRoll(1);
    EXPECT_FALSE(w().playing);
    const long stepped = w().frame;
    stepWatchedRoll(-1);
    EXPECT_EQ(w().frame, stepped - 1);
    stepWatchedRoll(-1000000);
    EXPECT_EQ(w().frame, 0);

    // The slider, as a drag leaves it.
    w().timeSlider->value(static_cast<double>(last / 2));
    w().timeSlider->do_callback();
    EXPECT_EQ(w().frame, last / 2);
    EXPECT_NE(label(w().timeText).find(" of "), std::string::npos);

    setWatchSpeed(0);
    showWatchedStep(last - 3);
    playWatchedRoll();
    ASSERT_TRUE(pumpUntil([] { return !w().playing; }, 10));
    EXPECT_EQ(w().frame, last);
    EXPECT_EQ(w().replay->states.back().top, w().replay->result.face);
    // Play at the end starts again from the launch.
    playWatchedRoll();
    EXPECT_EQ(w().frame, 0);
    EXPECT_TRUE(w().playing);
}

// Space plays and pauses, Left and Right step, Home replays: over the
// picture and after a click on any control, but not in the roll field,
// where the keys edit the number.
TEST_F(WatchRollTest, KeysWorkWhereverTheKeyboardIsButInTheRollField)
{
    start();
    runToEnd(2);
    watchRoll(1);
    Fl_Window* window = w().window;
    ASSERT_EQ(Fl::focus(), w().view);
    ASSERT_TRUE(w().playing);
    pressKey(window, ' ', 0);
    EXPECT_FALSE(w().playing);
    const long at = w().frame;
    pressKey(window, FL_Right, 0);
    EXPECT_EQ(w().frame, at + 1);
    pressKey(window, FL_Left, 0);
    pressKey(window, FL_Left, 0);
    EXPECT_EQ(w().frame, at - 1 < 0 ? 0 : at - 1);
    EXPECT_EQ(Fl::focus(), w().view) << "the arrows moved the keyboard";
    pressKey(window, FL_Home, 0);
    EXPECT_EQ(w().frame, 0);
    EXPECT_TRUE(w().playing);

    // A click on a control leaves the keyboard where it was: Space is
    // still Play's, not the clicked button's.
    const std::pair<Fl_Widget*, const char*> controls[] = {{w().replayButton, "Replay"},
                                                           {w().timeSlider, "the slider"}};
    for (const auto& [control, name] : controls) {
        Fl::e_x = control->x() + control->w() / 2;
        Fl::e_y = control->y() + control->h() / 2;
        Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
        Fl::e_state = FL_BUTTON1;
        Fl::handle(FL_PUSH, window);
        Fl::e_state = 0;
        Fl::handle(FL_RELEASE, window);
        EXPECT_NE(Fl::focus(), control) << name;
        const bool playing = w().playing;
        pressKey(window, ' ', 0);
        EXPECT_NE(w().playing, playing) << "Space after a click on " << name;
    }

    w().rollInput->take_focus();
    const bool playing = w().playing;
    pressKey(window, ' ', 0);
    pressKey(window, FL_Left, 0);
    EXPECT_EQ(w().playing, playing);
}

// The picture holds the die: its lit faces and, through them, the cyan
// weight, at the middle of the view, where the camera follows it. Idle, the
// window draws nothing and keeps no timer.
TEST_F(WatchRollTest, TheDieIsDrawnAndAnIdleWindowDrawsNothing)
{
    start();
    runToEnd(2);
    watchRoll(1);
    pauseWatchedRoll();
    showWatchedStep(w().replay->result.steps);
    pump(0.5);
    RollView* view = w().view;
    XSync(fl_display, False);
    const int size = 80;
    XImage* image = XGetImage(fl_display, fl_xid(view), view->w() / 2 - size / 2,
                              view->h() / 2 - size / 2, size, size, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int bright = 0, cyan = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            bright += std::min({r, g, b}) > 160 ? 1 : 0;
            cyan += g - r > 60 && b - r > 60 ? 1 : 0;
        }
    }
    XDestroyImage(image);
    EXPECT_GT(bright, 100) << "the die's faces";
    EXPECT_GT(cyan, 4) << "the weight";

    const long frames = view->framesDrawn();
    pump(1.0);
    EXPECT_EQ(view->framesDrawn(), frames);
    EXPECT_FALSE(Fl::has_timeout(watchTick));

    // Turning the camera draws again; its limits hold.
    view->moveCamera(0.3f, 10.0f, 1000.0f);
    EXPECT_EQ(view->camera().pitch, maxCameraPitch);
    EXPECT_EQ(view->camera().distance, maxCameraDistance);
    pump(0.2);
    EXPECT_GT(view->framesDrawn(), frames);
}

// A double-click on a line of the results pane watches the roll it names.
TEST_F(WatchRollTest, DoubleClickOnAResultLineWatchesThatRoll)
{
    start();
    runToEnd(5);
    Fl_Text_Display* pane = app.resultsDisplay;
    fl_font(pane->textfont(), pane->textsize());
    const int lineHeight = fl_height();
    // The middle of the third line, "Sim 3: ...".
    Fl::e_x = pane->x() + 30;
    Fl::e_y = pane->y() + Fl::box_dy(pane->box()) + lineHeight * 5 / 2;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::event_clicks(1);
    pane->handle(FL_PUSH);
    Fl::e_state = 0;
    pane->handle(FL_RELEASE);
    Fl::event_clicks(0);
    ASSERT_TRUE(w().window && w().window->shown());
    ASSERT_TRUE(w().replay);
    EXPECT_EQ(w().replay->roll, 3);
    EXPECT_EQ(w().replay->result.face, listedFace(3));
    EXPECT_TRUE(w().playing);
}

}  // namespace
