// Where the help, statistics and bias map windows open: beside the main
// window where there is room, and always wholly on the screen, frame and
// all.
#pragma once

class Fl_Window;

// A rectangle on the screen, in pixels.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// What a window manager's frame adds on each side of a window's contents.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Where a window whose contents are w × h opens, as the rectangle of its
// contents: beside `mainFrame` (the main window, frame and all), to the
// right where there is room, else to the left, else against the side with
// more room; level with the main window's top; and always wholly within
// `workArea`, its frame included, made smaller when it is larger.
ScreenRect placeBeside(const ScreenRect& mainFrame, int w, int h, const FrameInsets& frame,
                       const ScreenRect& workArea);
// Shows `window`, placed by placeBeside on the screen of the main window
// when it opens; one already open just comes to the front.
void showBesideMainWindow(Fl_Window* window);
