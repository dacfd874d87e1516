// The Watch Roll window in-process under Xvfb: choosing a listed roll,
// playing, pausing, scrubbing and stepping it, that its last frame shows the
// listed face, that the die is drawn, and that it draws nothing while idle.
#include "gui_support.h"

#include "app/run_control.h"
#include "app/watch_roll.h"
#include "sim/result_line.h"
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

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

class WatchRollTest : public GuiTest {
protected:
    static WatchRollWindow& w() { return watchRollWindow(); }

    static void chooseRoll(long long roll)
    {
        w().rollInput->value(std::to_string(roll).c_str());
        w().rollInput->do_callback();
    }

    static std::string label(const Fl_Widget* widget)
    {
        return widget->label() ? widget->label() : "";
    }

    // Picks the item of the Speed list that reads `speed`, as a click does.
    static void chooseSpeed(const std::string& speed)
    {
        Fl_Choice* choice = w().speedChoice;
        for (int i = 0; i + 1 < choice->size(); ++i) {
            const Fl_Menu_Item& item = choice->menu()[i];
            if (item.label() && item.label() == speed && !item.submenu()) {
                choice->picked(&item);
                return;
            }
        }
        ADD_FAILURE() << "the Speed list has no item " << speed;
    }

    // The roll's seconds shown under the picture.
    static double shownTime() { return std::atof(label(w().timeText).c_str()); }

    // Plays from the launch for `seconds` of the wall clock: the roll's
    // seconds shown over the wall clock's, from the first change of the
    // time shown to the last.
    static double playedSpeed(double seconds)
    {
        using Clock = std::chrono::steady_clock;
        replayWatchedRoll();
        const Clock::time_point begun = Clock::now();
        double shown = shownTime(), firstShown = -1, lastShown = -1;
        Clock::time_point first, last;
        while (Clock::now() - begun < std::chrono::duration<double>(seconds) && w().playing) {
            Fl::wait(0.001);
            if (shownTime() == shown)
                continue;
            shown = shownTime();
            (firstShown < 0 ? first : last) = Clock::now();
            (firstShown < 0 ? firstShown : lastShown) = shown;
        }
        EXPECT_TRUE(w().playing) << "the roll ended before it was timed";
        if (lastShown < 0)
            return 0.0;
        return (lastShown - firstShown) / std::chrono::duration<double>(last - first).count();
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
        EXPECT_NE(label(w().rollText).find(std::string("Face ") + r.result.face + " up at rest"),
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
    // Enough rolls that the run is still going when the first lines are
    // listed (they come 25 at a time): with a few dozen, every thread may
    // have finished before the change.
    constexpr long long rolls = 3000;
    start();
    setRolls(rolls);
    app.startButton->do_callback();
    ASSERT_TRUE(pumpUntil([] { return listedRollCount() >= 5; }, 60));
    app.xInput->value("9");
    app.xInput->do_callback();
    ASSERT_TRUE(pumpUntil([] { return app.resetButton->active(); }, 120));
    ASSERT_EQ(listedRollCount(), rolls);

    long long firstMoved = 0;
    for (long long roll = 1; roll <= rolls; ++roll) {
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
    for (long long roll : {firstMoved - 1, firstMoved, rolls}) {
        chooseRoll(roll);
        ASSERT_TRUE(w().replay);
        EXPECT_EQ(w().replay->result.face, listedFace(roll)) << "roll " << roll;
        EXPECT_NE(label(w().rollText).find(roll < firstMoved ? "cube's offset 0.00," : "cube's offset 9.00,"),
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

    setWatchSpeed(0);  // a tenth of real time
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

    setWatchSpeed(realTimeSpeed);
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

// The Speed list reads as it plays: each speed in words of its own, none
// a menu of others, and the box shows the speed chosen as the list words it.
TEST_F(WatchRollTest, TheSpeedListReadsAsItPlays)
{
    start();
    showWatchRoll(nullptr, nullptr);
    struct Speed {
        const char* label;
        double factor;
    };
    // "\xC3\x97" is the multiplication sign.
    const Speed speeds[] = {{"1/10", 0.1},         {"1/4", 0.25},         {"real time", 1.0},
                            {"\xC3\x97" "2", 2.0}, {"\xC3\x97" "5", 5.0}, {"\xC3\x97" "10", 10.0}};
    Fl_Choice* choice = w().speedChoice;
    EXPECT_STREQ(choice->text(), "real time");
    std::vector<std::string> listed, expected;
    for (int i = 0; i + 1 < choice->size(); ++i) {
        const Fl_Menu_Item& item = choice->menu()[i];
        listed.push_back(item.label() ? item.label() : "");
        EXPECT_FALSE(item.submenu()) << listed.back();
    }
    for (const Speed& speed : speeds)
        expected.push_back(speed.label);
    EXPECT_EQ(listed, expected);
    for (const Speed& speed : speeds) {
        chooseSpeed(speed.label);
        EXPECT_STREQ(choice->text(), speed.label);
        EXPECT_EQ(w().speed, speed.factor) << speed.label;
    }
}

// Each speed plays at what it says: the roll's time shown goes on at the
// chosen share of the wall clock's, within 10 %, the fastest too, however
// slowly the frames are drawn.
TEST_F(WatchRollTest, EachSpeedPlaysAtWhatItSays)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under a sanitizer, on a loaded machine, the wall clock measures the
    // sanitizer: the plain build's run of this test is the one that counts.
    GTEST_SKIP() << "speeds are timed in the plain build";
#endif
    start();
    runToEnd(3);
    long long longest = 1;
    long steps = 0;
    for (long long roll = 1; roll <= 3; ++roll) {
        watchRoll(roll);
        ASSERT_TRUE(w().replay);
        if (w().replay->result.steps > steps) {
            steps = w().replay->result.steps;
            longest = roll;
        }
    }
    watchRoll(longest);
    ASSERT_GT(stepTime(steps), 11.0) << "too short a roll to time the fastest speed";
    struct Case {
        const char* speed;
        double factor;
        double seconds;  // timed for, of the wall clock
    };
    const Case cases[] = {{"1/4", 0.25, 2.0},
                          {"real time", 1.0, 1.5},
                          {"\xC3\x97" "5", 5.0, 1.5},
                          {"\xC3\x97" "10", 10.0, 1.0}};
    for (const Case& c : cases) {
        chooseSpeed(c.speed);
        EXPECT_NEAR(playedSpeed(c.seconds) / c.factor, 1.0, 0.1) << c.speed;
    }
}

// Every word under and beside the controls is in sight at the window's
// first size and at its smallest, for the longest each can be: roll
// 1000000000, the longest cube's offset at 4 decimals with a weight leaning
// to three faces, the most steps a roll may take.
TEST_F(WatchRollTest, TheLongestWordsFitAtTheFirstAndTheSmallestSize)
{
    start();
    showWatchRoll(nullptr, nullptr);
    std::vector<std::pair<Fl_Widget*, std::string>> texts;
    texts.emplace_back(w().rollText, label(w().rollText));  // before any run
    w().rollInput->value("");
    w().rollInput->do_callback();
    texts.emplace_back(w().rollText, label(w().rollText));
    texts.emplace_back(w().rollText,
                       "Roll " + std::to_string(LLONG_MAX) + " has not been listed: choose 1 to " +
                           std::to_string(maxRolls) + ".");
    const RollPosition offsets[] = {{-9.0f, -9.0f, -9.0f}, {-9.0f, -6.5f, -6.5f}, {9.0f, 6.5f, -6.5f}};
    for (const RollPosition& offset : offsets) {
        for (bool settled : {true, false})
            texts.emplace_back(w().rollText,
                               watchedRollText(maxRolls, offset, maxDigits,
                                               RollResult{'6', maxSettleSteps, settled}));
    }
    // A height of more digits than a roll reaches.
    texts.emplace_back(w().nowText, watchedMomentText(maxSettleSteps, maxSettleSteps, '6', -999.9));
    texts.emplace_back(w().timeText, watchedTimeText(maxSettleSteps, maxSettleSteps));
    for (bool running : {true, false})
        texts.emplace_back(w().listedText, listedRollsText(maxRolls, running));

    const std::pair<int, int> sizes[] = {{watchRollWidth, watchRollHeight},
                                         {watchRollMinWidth, watchRollMinHeight}};
    for (const auto& [width, height] : sizes) {
        w().window->size(width, height);
        pump(0.1);
        const std::string at = std::to_string(width) + " x " + std::to_string(height) + ": ";
        for (const auto& [widget, text] : texts) {
            fl_font(widget->labelfont(), widget->labelsize());
            // A label inside its box, to a side, keeps 3 pixels from each side.
            const int room = widget->w() - 6;
            int textW = (widget->align() & FL_ALIGN_WRAP) ? room : 0, textH = 0;
            fl_measure(text.c_str(), textW, textH, 0);
            EXPECT_LE(textW, room) << at << text;
            EXPECT_LE(textH, widget->h()) << at << text;
        }
        // The speeds within the Speed list's box, beside its arrow, and its
        // name between it and the button before it.
        Fl_Choice* choice = w().speedChoice;
        fl_font(choice->textfont(), choice->textsize());
        const int speedRoom = choice->w() - 20 - 2 * Fl::box_dx(FL_DOWN_BOX) - 4;  // the arrow's 20
        for (int i = 0; i + 1 < choice->size(); ++i) {
            const char* speed = choice->menu()[i].label();
            int textW = 0, textH = 0;
            fl_measure(speed, textW, textH, 0);
            EXPECT_LE(textW, speedRoom) << at << speed;
        }
        fl_font(choice->labelfont(), choice->labelsize());
        int nameW = 0, nameH = 0;
        fl_measure(choice->label(), nameW, nameH, 0);
        EXPECT_LE(nameW, choice->x() - (w().forwardButton->x() + w().forwardButton->w()) - 4) << at;
    }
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
