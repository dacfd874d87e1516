// The position sync thread's passes over the view's point and plane.
#include "view/position_sync.h"

#include "base/assert.h"

#include <FL/Fl.H>

#include <chrono>
#include <thread>

// Short enough that a change made in the view shows in the inputs at once.
static constexpr auto idlePause = std::chrono::milliseconds(5);

static std::atomic<float>& coordinate(GlWindow& view, int axis)
{
    QUORVEL_ASSERT(axis >= 0 && axis < 3, "an axis is 0, 1 or 2");
    return axis == 0 ? view.pointX : axis == 1 ? view.pointY : view.pointZ;
}

bool PositionSync::syncCoordinate(int axis)
{
    std::atomic<float>& point = coordinate(view, axis);
    const float v = point;
    if (v == lastSeen[axis])
        return false;
    // The listener is told under the toolkit lock, which the GUI thread holds
    // while it changes the point (a typed value, a drag, a key). A point
    // changed while this pass waited for the lock is left to the next pass:
    // showing the older value would undo the newer.
    Fl::lock();
    const bool current = point == v;
    if (current) {
        listener.pointMoved(axis, v);
        lastSeen[axis] = v;
    }
    Fl::unlock();
    if (current)
        Fl::awake();
    return true;  // shown now, or to be shown by the next pass at once
}

bool PositionSync::syncOnce()
{
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
        changed |= syncCoordinate(axis);
    const bool f = view.zActive;
    if (f != lastSeenZActive) {
        Fl::lock();
        listener.planeChanged(f);
        Fl::unlock();
        Fl::awake();
        lastSeenZActive = f;
        changed = true;
    }
    return changed;
}

void PositionSync::prime()
{
    // Counting the shown values as seen keeps the first pass from writing the
    // same text again later, when it could land in the middle of what the
    // user is typing. The plane is taken as the Y plane, as a new toggle
    // shows it: a loaded Z plane is shown by the first pass.
    for (int axis = 0; axis < 3; ++axis)
        lastSeen[axis] = coordinate(view, axis);
    lastSeenZActive = false;
}

void PositionSync::run(const std::atomic<bool>& running)
{
    while (running) {
        if (!syncOnce())
            std::this_thread::sleep_for(idlePause);
    }
}
