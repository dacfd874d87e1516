// Where the help, statistics and bias map windows open: beside the main
// window where there is room, and always wholly on the screen, frame and
// all.
#include "app/window_placement.h"

#include "app/state.h"
#include "base/assert.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>

namespace {

// Between the main window's frame and the new one's.
constexpr int windowGap = 10;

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

}  // namespace

ScreenRect placeBeside(const ScreenRect& mainFrame, int w, int h, const FrameInsets& frame,
                       const ScreenRect& workArea)
{
    QUORVEL_ASSERT(w > 0 && h > 0, "a window of some size");
    QUORVEL_ASSERT(workArea.w > 0 && workArea.h > 0, "a screen of some size");
    const ScreenRect& a = workArea;
    const int frameX = frame.left + frame.right, frameY = frame.top + frame.bottom;
    // Larger than the screen: made smaller, never left to run off it.
    const int outerW = std::min(w + frameX, a.w), outerH = std::min(h + frameY, a.h);
    const int roomRight = a.x + a.w - (mainFrame.x + mainFrame.w + windowGap);
    const int roomLeft = mainFrame.x - windowGap - a.x;
    int x;
    if (outerW <= roomRight)
        x = mainFrame.x + mainFrame.w + windowGap;
    else if (outerW <= roomLeft)
        x = mainFrame.x - windowGap - outerW;
    else if (roomRight >= roomLeft)
        x = a.x + a.w - outerW;  // over as little of the main window as it can
    else
        x = a.x;
    x = std::clamp(x, a.x, a.x + a.w - outerW);
    const int y = std::clamp(mainFrame.y, a.y, a.y + a.h - outerH);
    return {x + frame.left, y + frame.top, std::max(1, outerW - frameX),
            std::max(1, outerH - frameY)};
}

void showBesideMainWindow(Fl_Window* window)
{
    QUORVEL_ASSERT(window, "a window to show");
    // One already open stays where the user has it, and only comes to the front.
    Fl_Window* main = app.mainWindow;
    if (!window->shown() && main && main->shown()) {
        // The new window's frame will be as the main window's is.
        const FrameInsets frame = frameInsets(main);
        const ScreenRect mainFrame{main->x() - frame.left, main->y() - frame.top,
                                   main->w() + frame.left + frame.right,
                                   main->h() + frame.top + frame.bottom};
        ScreenRect area;
        Fl::screen_work_area(area.x, area.y, area.w, area.h, main->x() + main->w() / 2,
                             main->y() + main->h() / 2);
        const ScreenRect r = placeBeside(mainFrame, window->w(), window->h(), frame, area);
        window->resize(r.x, r.y, r.w, r.h);
    }
    window->show();
}
