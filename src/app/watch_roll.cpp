// The Watch Roll window: a listed roll rolled again on its own and played
// in 3D, with its controls.
#include "app/watch_roll.h"

#include "app/background.h"
#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "sim/heavy_side.h"
#include "view/roll_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hor_Slider.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The window's keys work wherever the keyboard is but in the roll field:
// they are its buttons' shortcuts, and must not move the keyboard from one
// control to the next as the arrow keys otherwise do.
class WatchWindow : public Fl_Double_Window {
public:
    WatchWindow(int w, int h, const char* label) : Fl_Double_Window(w, h, label) {}

    int handle(int event) override
    {
        // FLTK offers a key to the focused widget, then to its parents, and tries it as a shortcut
        // only when all of them return 0. Fl_Double_Window::handle would use the arrows to move
        // the focus, so it must not see them here.
        if (event == FL_KEYBOARD && Fl::focus() != watchRollWindow().rollInput) {
            const int key = Fl::event_key();
            if (key == ' ' || key == FL_Left || key == FL_Right || key == FL_Home)
                return 0;  // on to the shortcuts
        }
        return Fl_Double_Window::handle(event);
    }
};

WatchRollWindow& watch()
{
    return watchRollWindow();
}

constexpr int windowWidth = watchRollWidth;
constexpr int windowHeight = watchRollHeight;
constexpr int margin = 10;
constexpr int rowHeight = 25;
// The words under the controls wrap, in boxes as tall as the longest of
// them needs in the narrowest window.
constexpr int textLineHeight = 18;
constexpr int rollTextHeight = 4 * textLineHeight + 4;
constexpr int momentTextHeight = 2 * textLineHeight + 4;

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// A state's index is its step number, so 301 states give 300. Without a replay it is 0, which
// keeps the slider's range and the clamps valid.
long lastStep()
{
    return watch().replay ? static_cast<long>(watch().replay->states.size()) - 1 : 0;
}

DiePose poseOf(const DieState& state)
{
    DiePose pose;
    pose.centreOfMass = {state.position.x(), state.position.y(), state.position.z()};
    const btQuaternion& q = state.orientation;
    // glm::quat takes w first, while Bullet's own constructor takes it last; the components go
    // over by name so that the order cannot slip.
    pose.orientation = glm::quat(q.w(), q.x(), q.y(), q.z());
    return pose;
}

// Brings the view, slider, texts and Play button into line with frame and playing, so callers
// change those first. frame must already lie within 0 to lastStep(), as it indexes states
// unchecked. Setting the slider's value here does not run its callback.
void showNow()
{
    WatchRollWindow& w = watch();
    if (!w.replay)
        return;
    const DieState& state = w.replay->states[static_cast<std::size_t>(w.frame)];
    w.view->showPose(poseOf(state));
    w.timeSlider->value(static_cast<double>(w.frame));
    w.timeText->copy_label(watchedTimeText(w.frame, lastStep()).c_str());
    w.nowText->copy_label(
        watchedMomentText(w.frame, lastStep(), state.top, state.position.y() + 2.0).c_str());
    w.playButton->label(w.playing ? "Pause" : "Play");
}

// The roll field, Watch and the speed list are left out: they stay usable when no roll is shown,
// so that another can be chosen.
void setControlsActive(bool active)
{
    WatchRollWindow& w = watch();
    Fl_Widget* const controls[] = {w.timeSlider, w.replayButton, w.backButton, w.playButton,
                                   w.forwardButton};
    for (Fl_Widget* control : controls) {
        if (active)
            control->activate();
        else
            control->deactivate();
    }
}

void showListedCount()
{
    // Null until buildWindow() has made the box.
    if (!watch().listedText)
        return;
    watch().listedText->copy_label(
        listedRollsText(listedRollCount(), runProgress().running).c_str());
}

void stopClock()
{
    watch().playing = false;
    Fl::remove_timeout(watchTick);
}

// Ties the step shown to the present clock time; watchTick() works out every later step from this
// pair. Call it again whenever frame or speed changes during play, or the next tick carries on
// along the old course.
void startClock()
{
    WatchRollWindow& w = watch();
    w.playing = true;
    w.playFromTime = stepTime(w.frame);
    w.playFromClock = std::chrono::steady_clock::now();
    // Removing first leaves one timer pending however often this is called; a second would double
    // the ticks.
    Fl::remove_timeout(watchTick);
    Fl::add_timeout(watchFrameInterval, watchTick);
}

// Says why no roll is shown, in the line that otherwise describes it.
void showNoRoll(const std::string& why)
{
    WatchRollWindow& w = watch();
    stopClock();
    w.replay.reset();
    w.frame = 0;
    w.rollText->copy_label(why.c_str());
    w.nowText->label("");
    w.timeText->label("");
    w.timeSlider->value(0);
    w.playButton->label("Play");
    w.view->clearDie();
    setControlsActive(false);
}

// Needs a loaded replay, which it dereferences unchecked.
void describeRoll()
{
    const RollReplay& r = *watch().replay;
    watch().rollText->copy_label(
        watchedRollText(r.roll, r.position, app.sigDigits, r.result).c_str());
}

// Rolls roll `roll` again and shows its launch; false, said in the window,
// when it has not been listed.
bool loadRoll(long long roll)
{
    WatchRollWindow& w = watch();
    showListedCount();
    // Puts the number in the field too, for rolls that were chosen by other means than typing.
    w.rollInput->value(std::to_string(roll).c_str());
    const std::optional<ListedRoll> listed = listedRoll(roll);
    if (!listed) {
        const long long count = listedRollCount();
        showNoRoll(count == 0 ? "No roll has been listed yet: start a run, then choose one of its rolls."
                              : "Roll " + std::to_string(roll) + " has not been listed: choose 1 to " +
                                    std::to_string(count) + ".");
        return false;
    }
    // The frame and the clock's starting point belong to the old replay, so playing ends before it
    // is replaced.
    stopClock();
    w.replay = replayRoll(listed->seed, listed->roll, listed->position, listed->maxSteps);
    w.frame = 0;
    const btVector3& offset = w.replay->cubeOffset;
    w.view->setDie({offset.x(), offset.y(), offset.z()}, app.files.faceImages);
    // Only after the new replay is in place, since lastStep() reads its length.
    w.timeSlider->bounds(0, static_cast<double>(lastStep()));
    setControlsActive(true);
    describeRoll();
    showNow();
    return true;
}

void rollInputCallback(Fl_Widget*, void*)
{
    const char* text = watch().rollInput->value();
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long roll = std::strtoll(text, &end, 10);
    // The whole text must be one decimal number: an empty field fails the first test, "0x1F" stops
    // at the x and fails the second, and twenty nines overflow and fail the third. Zero and
    // negative numbers pass here and are left to listedRoll().
    if (!*text || *end || errno == ERANGE) {
        showNoRoll("Type the number of a listed roll, as the results pane numbers them.");
        return;
    }
    if (loadRoll(roll))
        playWatchedRoll();
}

void playCallback(Fl_Widget*, void*)
{
    if (watch().playing)
        pauseWatchedRoll();
    else
        playWatchedRoll();
}

void sliderCallback(Fl_Widget*, void*)
{
    showWatchedStep(std::lround(watch().timeSlider->value()));
}

void speedCallback(Fl_Widget*, void*)
{
    setWatchSpeed(watch().speedChoice->value());
}

// Only hides the window, so its widgets are there for the next openWindow();
// WatchRollWindow::close() is what deletes them.
void closeCallback(Fl_Widget*, void*)
{
    stopClock();
    watch().window->hide();
}

// The label is kept as a pointer, not copied, so pass a literal or other lasting text. The button
// joins whichever group is open at the time.
Fl_Button* button(int x, int y, int w, const char* label, Fl_Callback* callback, int shortcut)
{
    Fl_Button* b = new Fl_Button(x, y, w, rowHeight, label);
    b->callback(callback);
    b->shortcut(shortcut);
    b->visible_focus(0);  // Space is Play's, whichever button was clicked last
    return b;
}

// Widgets join the group last begun, so each row must be ended before the next widget is made, or
// that widget would land inside the row.
void buildWindow()
{
    WatchRollWindow& w = watch();
    w.window = new WatchWindow(windowWidth, windowHeight, "Watch Roll");
    w.window->callback(closeCallback);
    const int inner = windowWidth - 2 * margin;

    // Each row is a group whose spare width goes to one widget of its own,
    // so that buttons keep their size as the window grows.
    Fl_Group* chooser = new Fl_Group(margin, margin, inner, rowHeight);
    w.rollInput = new Fl_Int_Input(margin + 40, margin, 110, rowHeight, "Roll:");
    // Enter runs the callback even when the text is unchanged, so the same roll can be watched
    // again.
    w.rollInput->when(FL_WHEN_ENTER_KEY_ALWAYS);
    w.rollInput->callback(rollInputCallback);
    w.rollInput->tooltip("The number of a listed roll, as the results pane numbers them; Enter watches it");
    w.watchButton = button(margin + 160, margin, 70, "Watch", rollInputCallback, 0);
    w.listedText = new Fl_Box(margin + 240, margin, inner - 240, rowHeight);
    w.listedText->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    chooser->resizable(w.listedText);
    chooser->end();

    const int viewTop = margin + rowHeight + margin;
    // Two rows, the two texts and four margins: 50 + 76 + 40 + 40 = 206. At the opening height of
    // 640 the view starts at 45 and gets 640 - 45 - 206 = 389.
    const int belowView = 2 * rowHeight + rollTextHeight + momentTextHeight + 4 * margin;
    w.view = new RollView(margin, viewTop, inner, windowHeight - viewTop - belowView);
    w.view->tooltip("The cyan point is the weight (the centre of mass). Drag to turn the camera "
                    "about the die; the wheel brings it nearer or farther");

    int y = windowHeight - belowView + margin;
    Fl_Group* timeRow = new Fl_Group(margin, y, inner, rowHeight);
    w.timeSlider = new Fl_Hor_Slider(margin, y, inner - 180, rowHeight);
    w.timeSlider->step(1);
    w.timeSlider->callback(sliderCallback);
    w.timeSlider->tooltip("Drag to any moment of the roll");
    // Without keyboard focus the slider cannot take the arrow keys before the window passes them
    // on to the Step buttons.
    w.timeSlider->visible_focus(0);
    w.timeText = new Fl_Box(windowWidth - margin - 170, y, 170, rowHeight);
    w.timeText->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
    timeRow->resizable(w.timeSlider);
    timeRow->end();

    y += rowHeight + margin;
    Fl_Group* buttons = new Fl_Group(margin, y, inner, rowHeight);
    w.replayButton = button(margin, y, 80, "Replay", [](Fl_Widget*, void*) { replayWatchedRoll(); },
                            FL_Home);
    w.backButton = button(margin + 90, y, 70, "@<  Step", [](Fl_Widget*, void*) { stepWatchedRoll(-1); },
                          FL_Left);
    w.playButton = button(margin + 170, y, 80, "Play", playCallback, ' ');
    w.forwardButton = button(margin + 260, y, 70, "Step  @>", [](Fl_Widget*, void*) { stepWatchedRoll(1); },
                             FL_Right);
    w.speedChoice = new Fl_Choice(margin + 400, y, 120, rowHeight, "Speed:");
    // Items of our own, not add()'s menu paths, where "1/4" would be an
    // item "4" under "1".
    std::array<Fl_Menu_Item, std::size(watchSpeeds) + 1> speeds{};
    // The extra last item stays zeroed: its null label is what ends an FLTK menu.
    for (std::size_t i = 0; i < std::size(watchSpeeds); ++i)
        speeds[i].label(watchSpeeds[i].label);
    // Copies the items, as the array is gone when this function returns; the label texts are the
    // lasting ones in watchSpeeds.
    w.speedChoice->copy(speeds.data());
    w.speedChoice->value(realTimeSpeed);
    w.speedChoice->callback(speedCallback);
    w.speedChoice->visible_focus(0);
    // An empty box that takes up the row's spare width.
    Fl_Box* spare = new Fl_Box(margin + 530, y, inner - 530, rowHeight);
    buttons->resizable(spare);
    buttons->end();

    y += rowHeight + margin;
    w.rollText = new Fl_Box(margin, y, inner, rollTextHeight);
    w.rollText->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    y += rollTextHeight;
    w.nowText = new Fl_Box(margin, y, inner, momentTextHeight);
    w.nowText->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

    // The view takes the spare height, so the rows and texts below keep theirs.
    w.window->resizable(w.view);
    w.window->size_range(watchRollMinWidth, watchRollMinHeight);  // every control and word in sight
    w.window->end();
}

void openWindow()
{
    if (!watch().window)
        buildWindow();
    showBesideMainWindow(watch().window);
}

}  // namespace

WatchRollWindow& watchRollWindow()
{
    static WatchRollWindow window;
    return window;
}

void WatchRollWindow::show()
{
    // Read before openWindow(), which shows the window and would make this true every time.
    const bool open = window && window->shown();
    openWindow();
    // An open window without a replay falls through and tries again, as rolls may have been listed
    // since.
    if (open && replay)
        return;
    // With nothing listed this asks for roll 1, which loadRoll() refuses with the line saying so.
    watchRoll(std::max(1LL, listedRollCount()));
}

void showWatchRoll(Fl_Widget*, void*)
{
    watchRollWindow().show();
}

void watchRoll(long long roll)
{
    openWindow();
    if (!loadRoll(roll))
        return;
    // If the roll field kept the keyboard, Space and the arrows would go to it.
    watch().view->take_focus();  // the keys are the controls'
    playWatchedRoll();
}

// How many rolls can be chosen, kept up to date while a run goes on and
// when it ends.
void WatchRollWindow::refresh()
{
    if (window && window->shown())
        showListedCount();
}

// The timer goes first, so that no tick comes for a deleted window. Assigning a fresh object then
// nulls the widget pointers, which makes openWindow() build anew, and drops the replay and the
// chosen speed.
void WatchRollWindow::close()
{
    Fl::remove_timeout(watchTick);
    delete window;  // and its widgets
    *this = WatchRollWindow();
}

void playWatchedRoll()
{
    WatchRollWindow& w = watch();
    if (!w.replay)
        return;
    if (w.frame >= lastStep())
        w.frame = 0;
    // Before showNow(), so that the button already reads Pause.
    startClock();
    showNow();
}

void pauseWatchedRoll()
{
    stopClock();
    showNow();
}

void replayWatchedRoll()
{
    if (!watch().replay)
        return;
    watch().frame = 0;
    playWatchedRoll();
}

// Stops the clock even when there is no step left to take: back from step 0 stays at 0, but
// paused.
void stepWatchedRoll(int steps)
{
    WatchRollWindow& w = watch();
    if (!w.replay)
        return;
    stopClock();
    w.frame = std::clamp(w.frame + steps, 0L, lastStep());
    showNow();
}

void showWatchedStep(long step)
{
    WatchRollWindow& w = watch();
    if (!w.replay)
        return;
    w.frame = std::clamp(step, 0L, lastStep());
    // Without a new start the next tick would pull the frame back to where the old one had got to.
    if (w.playing)
        startClock();  // on from here
    showNow();
}

void setWatchSpeed(int choice)
{
    QUORVEL_ASSERT(choice >= 0 && choice < static_cast<int>(std::size(watchSpeeds)),
                   "a speed the window offers");
    WatchRollWindow& w = watch();
    // Ticks multiply all the time since the clock's start by the speed. Two seconds into play at
    // real time, a change to 0.1 without a new start would jump back from 2.0 s to 0.2 s.
    w.speed = watchSpeeds[choice].factor;
    w.speedChoice->value(choice);
    if (w.playing)
        startClock();  // the new speed from the moment shown
}

void watchTick(void*)
{
    WatchRollWindow& w = watch();
    // Also ends the clock of a window that was hidden by other means than closeCallback().
    if (!w.playing || !w.replay || !w.window || !w.window->shown()) {
        stopClock();
        return;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w.playFromClock).count();
    // Started at 1.0 s, half a second of play at speed 0.25 gives 1.125 s. The small addition
    // below keeps a quotient that rounding left just under a whole step from being floored to the
    // step before.
    const double time = w.playFromTime + elapsed * w.speed;
    // The step due now, whatever frames were missed on the way.
    const long due = static_cast<long>(std::floor(time / physicsStep + 1e-6));
    w.frame = std::min(due, lastStep());
    // FLTK timeouts fire once, so each tick orders the next. A frame drawn in 0.01 s asks for 0.05
    // s, one drawn in 0.1 s asks for 0.5 s and is held to 0.25 s, and a very quick one waits the
    // full 1/60 s.
    if (w.frame == lastStep())
        stopClock();
    else
        Fl::repeat_timeout(std::clamp(w.view->lastFrameSeconds() / watchDrawShare,
                                      watchFrameInterval, watchLongestInterval),
                           watchTick);
    // After the clock is dealt with, so that on the last step the button turns back to Play.
    showNow();
}

// Reads on from the number in the field beside it, as in "of 1200 listed so far in this run". With
// none listed the wording is the same whether or not a run is going.
std::string listedRollsText(long long listed, bool running)
{
    if (listed == 0)
        return "no rolls listed yet";
    return "of " + std::to_string(listed) +
           (running ? " listed so far in this run" : " listed by the last run");
}

std::string watchedTimeText(long step, long last)
{
    return seconds(stepTime(step)) + " of " + seconds(stepTime(last));
}

std::string watchedRollText(long long roll, const RollPosition& position, int digits,
                            const RollResult& result)
{
    std::string text = "Roll " + std::to_string(roll) + ", cube's offset " +
                       formatPosition(digits, position.x) + ", " +
                       formatPosition(digits, position.y) + ", " +
                       formatPosition(digits, position.z) + " mm: " + heavySideText(position) + ".\n";
    const std::string steps = std::to_string(result.steps) + " steps";
    // The time to rest is given only for a roll that settled; otherwise the step count tells how
    // long it was followed before its face was read.
    if (result.settled)
        text += std::string("Face ") + result.face + " up at rest after " +
                seconds(stepTime(result.steps)) + " (" + steps + ").";
    else
        text += "Still moving after " + steps + ", read as it lay: face " + result.face + ".";
    return text;
}

std::string watchedMomentText(long step, long last, char face, double height)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "Now: step %ld of %ld, face %c up, centre of mass %.1f units above the floor",
                  step, last, face, height);
    return text;
}

