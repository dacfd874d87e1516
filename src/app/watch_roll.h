// The Watch Roll window: any roll listed by the current or last run, rolled
// again on its own and played in 3D as it fell, bounced and settled, at
// real time or slowed down, with the face read at rest.
#pragma once

#include "app/extra_window.h"
#include "sim/replay.h"

#include <FL/Enumerations.H>

#include <chrono>
#include <optional>
#include <string>

class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Hor_Slider;
class Fl_Int_Input;
class Fl_Widget;
class RollView;

constexpr int watchRollShortcut = FL_CTRL + 'w';
// A speed the Speed list offers: its words there, shown as they are (a
// slash in them is no menu path), and the roll's seconds played in a second.
struct WatchSpeed {
    const char* label;
    double factor;
};
// Slowest first; "\xC3\x97" is the multiplication sign, in UTF-8.
constexpr WatchSpeed watchSpeeds[] = {
    {"1/10", 0.1},
    {"1/4", 0.25},
    {"real time", 1.0},
    {"\xC3\x97" "2", 2.0},
    {"\xC3\x97" "5", 5.0},
    {"\xC3\x97" "10", 10.0},
};
constexpr int realTimeSpeed = 2;  // the index the window opens with
// The window's first size, and the smallest it can be made: every control
// and all its words in sight.
constexpr int watchRollWidth = 640;
constexpr int watchRollHeight = 640;
constexpr int watchRollMinWidth = 560;
constexpr int watchRollMinHeight = 440;
// While playing, the frame is looked at this often, or less often where
// drawing a frame takes longer than watchDrawShare of the time between
// frames (a software renderer): the frame shown is the one due by the
// clock, so frames are dropped and the roll keeps its pace.
// At least four frames a second are shown all the same, so that the roll is
// seen to move however slow the drawing.
constexpr double watchFrameInterval = 1.0 / 60;
constexpr double watchDrawShare = 0.2;
constexpr double watchLongestInterval = 0.25;

// Made when first asked for, and destroyed at close.
struct WatchRollWindow : ExtraWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Int_Input* rollInput = nullptr;
    Fl_Button* watchButton = nullptr;
    Fl_Box* listedText = nullptr;  // how many rolls can be chosen
    RollView* view = nullptr;
    Fl_Hor_Slider* timeSlider = nullptr;
    Fl_Box* timeText = nullptr;
    Fl_Button* replayButton = nullptr;
    Fl_Button* backButton = nullptr;
    Fl_Button* playButton = nullptr;
    Fl_Button* forwardButton = nullptr;
    Fl_Choice* speedChoice = nullptr;
    Fl_Box* rollText = nullptr;  // the roll, where its weight lies, the face at rest, the time to rest
    Fl_Box* nowText = nullptr;   // the moment shown

    std::optional<RollReplay> replay;
    long frame = 0;  // the step shown
    bool playing = false;
    double speed = watchSpeeds[realTimeSpeed].factor;
    // Playing: the roll's time at playFromClock.
    double playFromTime = 0.0;
    std::chrono::steady_clock::time_point playFromClock;

    void show() override;
    void refresh() override;
    void close() override;
};

WatchRollWindow& watchRollWindow();
// Graphics > Watch Roll...: the window on the last roll listed (or brought
// to the front as it is, when already open).
void showWatchRoll(Fl_Widget* widget, void* data);
// Opens the window on roll `roll` (from 1) of the current or last run and
// plays it from the start; a roll that has not been listed is refused with
// a line in the window.
void watchRoll(long long roll);

// What the window's controls do.
void playWatchedRoll();   // from the start again when at the end
void pauseWatchedRoll();
void replayWatchedRoll();  // from the start
void stepWatchedRoll(int steps);  // pauses; by a step forward or back
void showWatchedStep(long step);  // the slider's scrub; keeps playing from there
void setWatchSpeed(int choice);   // an index of watchSpeeds
// The frame's clock, every watchFrameInterval while playing.
void watchTick(void*);

// How many rolls can be chosen, beside the roll field; the moment shown of
// the roll's time, beside the slider.
std::string listedRollsText(long long listed, bool running);
std::string watchedTimeText(long step, long last);
// The words under the controls: the roll, the cube's offset it was rolled
// at (shown with `digits` decimals) and the side its weight lies on, and
// how it came to rest; and the moment shown, the centre of mass's height in
// the scene's units.
std::string watchedRollText(long long roll, const RollPosition& position, int digits,
                            const RollResult& result);
std::string watchedMomentText(long step, long last, char face, double height);
