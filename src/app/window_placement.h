// Where the extra windows open: beside the main window, or beside one
// already open, where there is room, else a step down and right of the
// last one; and always wholly on the screen, frame and all.
#pragma once

#include <vector>

class Fl_Window;

// A rectangle on the screen, in pixels.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// What a window manager's frame adds on each side of a window's contents.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Whether a window larger than the screen's work area may be made smaller.
enum class Fit { shrink, keepSize };
// Where a window whose contents are w × h opens, as the rectangle of its
// contents, given `mainFrame` (the main window, frame and all) and the
// frames of the windows already open, oldest first. The first place clear
// of all of them wins: right of the main window, left of it, then right of
// or below an open window, the latest first; with no such place, a step
// down and right of the latest open window, or (none open) against the
// main window's side with more room. Always wholly within `workArea`, its
// frame included: larger, it is made as large as the work area
// (Fit::shrink) or put at its top left (Fit::keepSize).
ScreenRect placeWindow(const ScreenRect& mainFrame, const std::vector<ScreenRect>& openFrames,
                       int w, int h, Fit fit, const FrameInsets& frame,
                       const ScreenRect& workArea);
// Where a window whose frame is `outer` goes to be wholly within
// `workArea`: moved as little as it takes, to its top left when larger.
ScreenRect keepWithin(const ScreenRect& outer, const ScreenRect& workArea);
// Puts `window` (not yet shown) centred over the main window, its frame
// (as the main window's) wholly on the screen's work area.
void centreOverMainWindow(Fl_Window& window);
// Shows `window`, placed by placeWindow on the screen of the main window
// when it opens; one already open just comes to the front.
void showBesideMainWindow(Fl_Window* window);
