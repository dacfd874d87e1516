// Carrying changes made in the position view (a drag, a key, the plane
// toggle) to whatever shows them: the inputs, the stored position and the
// toggle's label, which belong to the application.
#pragma once

#include "view/view.h"

#include <atomic>

// Told of each change under the toolkit lock, on the sync thread.
class PositionListener {
public:
    virtual ~PositionListener() = default;
    // `axis` 0, 1, 2 for X, Y, Z.
    virtual void pointMoved(int axis, float value) = 0;
    virtual void planeChanged(bool zActive) = 0;
};

class PositionSync {
public:
    PositionSync(GlWindow& view, PositionListener& listener) : view(view), listener(listener) {}

    // Takes the view's point as already shown, and the plane as the Y plane.
    // Called on the GUI thread before the thread starts, while no event can
    // have moved the point.
    void prime();
    // One pass; true when it found anything changed.
    bool syncOnce();
    // Passes until `running` is cleared, pausing briefly while nothing changes.
    void run(const std::atomic<bool>& running);

private:
    bool syncCoordinate(int axis);

    GlWindow& view;
    PositionListener& listener;
    float lastSeen[3] = {0.0f, 0.0f, 0.0f};
    bool lastSeenZActive = false;
};
