// Where the extra windows open: beside the main window, or beside one
// already open, where there is room, else a step down and right of the
// last one; and always wholly on the screen, frame and all.
#include "app/window_placement.h"

#include "app/state.h"
#include "base/assert.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Between the main window's frame and the new one's.
constexpr int windowGap = 10;
// Down and right of the window before: its title stays in sight.
constexpr int cascadeStep = 30;
// A window manager frames a new window a moment after it is shown.
constexpr double frameCheckInterval = 0.05;
constexpr int frameCheckTries = 40;

bool overlap(const ScreenRect& a, const ScreenRect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Against the main window's side with more room, over as little of it as
// it can be.
ScreenRect againstRoomierSide(const ScreenRect& mainFrame, int outerW, int outerH,
                              const ScreenRect& a)
{
    const int roomRight = a.x + a.w - (mainFrame.x + mainFrame.w + windowGap);
    const int roomLeft = mainFrame.x - windowGap - a.x;
    const int x = roomRight >= roomLeft ? a.x + a.w - outerW : a.x;
    return keepWithin({x, mainFrame.y, outerW, outerH}, a);
}

// A step down and right of the latest open window, and further while that
// would stand where another's title bar is; back at the work area's top
// left when the steps run into its corner.
ScreenRect cascadeFrom(const std::vector<ScreenRect>& openFrames, int outerW, int outerH,
                       const ScreenRect& a)
{
    const auto taken = [&](const ScreenRect& r) {
        return std::any_of(openFrames.begin(), openFrames.end(), [&](const ScreenRect& o) {
            return std::abs(o.x - r.x) < cascadeStep && std::abs(o.y - r.y) < cascadeStep;
        });
    };
    const ScreenRect& latest = openFrames.back();
    const int steps = static_cast<int>(openFrames.size()) + 1;
    for (const ScreenRect& from : {latest, ScreenRect{a.x - cascadeStep, a.y - cascadeStep, 0, 0}}) {
        for (int k = 1; k <= steps; ++k) {
            const ScreenRect r =
                keepWithin({from.x + k * cascadeStep, from.y + k * cascadeStep, outerW, outerH}, a);
            if (!taken(r))
                return r;
        }
    }
    return keepWithin({latest.x + cascadeStep, latest.y + cascadeStep, outerW, outerH}, a);
}

#ifdef _WIN32

FrameInsets frameInsets(Fl_Window* window)
{
    const HWND handle = fl_xid(window);
    RECT outer, client;
    POINT origin{0, 0};
    if (!handle || !GetWindowRect(handle, &outer) || !GetClientRect(handle, &client) ||
        !ClientToScreen(handle, &origin))
        return {};
    return {origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.right),
            outer.bottom - (origin.y + client.bottom)};
}

#else

FrameInsets measureFrame(Fl_Window* window)
{
    // The frame is the window manager's window that holds ours, however
    // deep: the ancestor just below the root. Without a window manager
    // there is none, and ours is its own frame.
    const Window ours = fl_xid(window);
    if (!ours)
        return {};
    Window frame = ours, root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (;;) {
        if (!XQueryTree(fl_display, frame, &root, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    XWindowAttributes outer, inner;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(fl_display, frame, &outer) ||
        !XGetWindowAttributes(fl_display, ours, &inner) ||
        !XTranslateCoordinates(fl_display, ours, root, 0, 0, &x, &y, &child))
        return {};
    const int border = 2 * outer.border_width;
    return {x - outer.x, y - outer.y, outer.x + outer.width + border - (x + inner.width),
            outer.y + outer.height + border - (y + inner.height)};
}

// The errors of one measurement, counted by the handler below. Xlib hands an
// error handler nothing of its caller's, so the count cannot live in
// frameInsets itself; it is only used between its two XSyncs.
int frameErrors = 0;

int countFrameError(Display*, XErrorEvent*)
{
    ++frameErrors;
    return 0;
}

FrameInsets frameInsets(Fl_Window* window)
{
    // The frame is the window manager's, which may replace or drop it at any
    // moment: an error about it means no frame to measure, not a fault of
    // ours, which the program's own handler would end the program for.
    XSync(fl_display, False);  // errors of earlier requests still go there
    frameErrors = 0;
    const XErrorHandler previous = XSetErrorHandler(countFrameError);
    const FrameInsets insets = measureFrame(window);
    XSync(fl_display, False);
    XSetErrorHandler(previous);
    return frameErrors == 0 ? insets : FrameInsets{};
}

#endif

bool resizes(const Fl_Window& window)
{
    return window.resizable() != nullptr;
}

ScreenRect outerFrame(const Fl_Window& window, const FrameInsets& insets)
{
    return {window.x() - insets.left, window.y() - insets.top,
            window.w() + insets.left + insets.right, window.h() + insets.top + insets.bottom};
}

// The work area of the screen that holds most of the window.
ScreenRect workAreaOf(const Fl_Window& window)
{
    ScreenRect area;
    const int screen = Fl::screen_num(window.x(), window.y(), window.w(), window.h());
    Fl::screen_work_area(area.x, area.y, area.w, area.h, screen);
    return area;
}

// The program's other windows on the screen, least recently used first;
// not menus, tooltips or the views inside a window.
std::vector<Fl_Window*> openWindows(const Fl_Window* besides)
{
    std::vector<Fl_Window*> open;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w != besides && w != app.mainWindow && !w->parent() && !w->override() &&
            w->visible())
            open.insert(open.begin(), w);
    }
    return open;
}

bool isOpen(const Fl_Window* window)
{
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
        if (w == window)
            return w->visible() != 0;
    }
    return false;
}

// Windows just shown, each with the checks of its frame so far: the frame
// the window manager gives it may be larger than the one it was placed for
// (a grip at the bottom, say), and would then run off the screen.
std::vector<std::pair<Fl_Window*, int>>& framesToCheck()
{
    static std::vector<std::pair<Fl_Window*, int>> windows;
    return windows;
}

void checkFrames(void*)
{
    std::vector<std::pair<Fl_Window*, int>>& windows = framesToCheck();
    for (auto it = windows.begin(); it != windows.end();) {
        // Closed (or destroyed) since: nothing to move.
        Fl_Window* window = it->first;
        if (!isOpen(window) || !app.mainWindow || !app.mainWindow->shown()) {
            it = windows.erase(it);
            continue;
        }
        const FrameInsets insets = frameInsets(window);
        const bool framed = insets.left + insets.top + insets.right + insets.bottom > 0;
        if (!framed && ++it->second < frameCheckTries) {
            ++it;
            continue;
        }
        const ScreenRect outer = outerFrame(*window, insets);
        const ScreenRect within = keepWithin(outer, workAreaOf(*app.mainWindow));
        if (within.x != outer.x || within.y != outer.y)
            window->position(within.x + insets.left, within.y + insets.top);
        it = windows.erase(it);
    }
    if (!windows.empty())
        Fl::repeat_timeout(frameCheckInterval, checkFrames);
}

}  // namespace

ScreenRect keepWithin(const ScreenRect& outer, const ScreenRect& a)
{
    return {std::clamp(outer.x, a.x, std::max(a.x, a.x + a.w - outer.w)),
            std::clamp(outer.y, a.y, std::max(a.y, a.y + a.h - outer.h)), outer.w, outer.h};
}

ScreenRect placeWindow(const ScreenRect& mainFrame, const std::vector<ScreenRect>& openFrames,
                       int w, int h, Fit fit, const FrameInsets& frame, const ScreenRect& workArea)
{
    QUORVEL_ASSERT(w > 0 && h > 0, "a window of some size");
    QUORVEL_ASSERT(workArea.w > 0 && workArea.h > 0, "a screen of some size");
    const ScreenRect& a = workArea;
    const int frameX = frame.left + frame.right, frameY = frame.top + frame.bottom;
    if (fit == Fit::keepSize && (w + frameX > a.w || h + frameY > a.h))
        return {a.x + frame.left, a.y + frame.top, w, h};  // its title bar in reach at least
    const int outerW = std::min(w + frameX, a.w), outerH = std::min(h + frameY, a.h);
    const auto at = [&](int x, int y) { return keepWithin({x, y, outerW, outerH}, a); };
    const auto clear = [&](const ScreenRect& r) {
        return !overlap(r, mainFrame) &&
               std::none_of(openFrames.begin(), openFrames.end(),
                            [&](const ScreenRect& o) { return overlap(r, o); });
    };
    std::vector<ScreenRect> candidates = {at(mainFrame.x + mainFrame.w + windowGap, mainFrame.y),
                                          at(mainFrame.x - windowGap - outerW, mainFrame.y)};
    for (auto o = openFrames.rbegin(); o != openFrames.rend(); ++o) {
        candidates.push_back(at(o->x + o->w + windowGap, o->y));
        candidates.push_back(at(o->x, o->y + o->h + windowGap));
    }
    const auto free = std::find_if(candidates.begin(), candidates.end(), clear);
    ScreenRect r;
    if (free != candidates.end())
        r = *free;
    else if (!openFrames.empty())
        r = cascadeFrom(openFrames, outerW, outerH, a);
    else
        r = againstRoomierSide(mainFrame, outerW, outerH, a);
    return {r.x + frame.left, r.y + frame.top, std::max(1, outerW - frameX),
            std::max(1, outerH - frameY)};
}

void centreOverMainWindow(Fl_Window& window)
{
    Fl_Window* main = app.mainWindow;
    if (!main || !main->shown())
        return;
    const FrameInsets insets = frameInsets(main);
    const ScreenRect mainFrame = outerFrame(*main, insets);
    const int outerW = window.w() + insets.left + insets.right;
    const int outerH = window.h() + insets.top + insets.bottom;
    const ScreenRect r = keepWithin({mainFrame.x + (mainFrame.w - outerW) / 2,
                                     mainFrame.y + (mainFrame.h - outerH) / 2, outerW, outerH},
                                    workAreaOf(*main));
    window.position(r.x + insets.left, r.y + insets.top);
}

void showBesideMainWindow(Fl_Window* window)
{
    QUORVEL_ASSERT(window, "a window to show");
    // One already open stays where the user has it, and only comes to the front.
    Fl_Window* main = app.mainWindow;
    if (window->shown() || !main || !main->shown()) {
        window->show();
        return;
    }
    const FrameInsets mainInsets = frameInsets(main);
    // The new window's frame will be as that of an open window that resizes
    // as it does (a window manager may give those a grip at the bottom),
    // else as the main window's; it is measured once shown.
    FrameInsets frame = mainInsets;
    std::vector<ScreenRect> open;
    for (Fl_Window* other : openWindows(window)) {
        const FrameInsets insets = frameInsets(other);
        open.push_back(outerFrame(*other, insets));
        if (resizes(*other) == resizes(*window))
            frame = insets;
    }
    const ScreenRect area = workAreaOf(*main);
    const ScreenRect r = placeWindow(outerFrame(*main, mainInsets), open, window->w(),
                                     window->h(), resizes(*window) ? Fit::shrink : Fit::keepSize,
                                     frame, area);
    window->resize(r.x, r.y, r.w, r.h);
    window->show();
    if (mainInsets.left + mainInsets.top + mainInsets.right + mainInsets.bottom > 0) {
        if (framesToCheck().empty())
            Fl::add_timeout(frameCheckInterval, checkFrames);
        framesToCheck().emplace_back(window, 0);
    }
}
