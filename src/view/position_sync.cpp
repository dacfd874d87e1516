// The thread that carries changes made in the view into the inputs, AppState
// and the plane toggle's label.
#include "view/view.h"

#include "app/app.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include <chrono>

namespace {

float lastSeenX = 0.0f;
float lastSeenY = 0.0f;
float lastSeenZ = 0.0f;
bool lastSeenZActive = false;

// Short enough that a change made in the view shows in the inputs at once.
constexpr auto idlePause = std::chrono::milliseconds(5);

bool syncCoordinate(std::atomic<float>& point, float& lastSeen, Fl_Input* input,
                    std::atomic<float>& stored)
{
    const float v = point;
    if (v == lastSeen)
        return false;
    // The text and the stored value change together under the toolkit lock,
    // which the GUI thread holds while it changes the point (a typed value,
    // a drag, a key). A point changed while this pass waited for the lock is
    // left to the next pass: storing the older value would undo the newer.
    Fl::lock();
    const bool current = point == v;
    if (current) {
        input->value(formatPosition(app.sigDigits, v).c_str());
        stored = v;
        lastSeen = v;
    }
    Fl::unlock();
    if (current)
        Fl::awake();
    return true;  // shown now, or to be shown by the next pass at once
}

}  // namespace

bool syncPositionOnce()
{
    GlWindow* view = app.positionView;
    bool changed = syncCoordinate(view->pointX, lastSeenX, app.xInput, app.xPos);
    changed |= syncCoordinate(view->pointY, lastSeenY, app.yInput, app.yPos);
    changed |= syncCoordinate(view->pointZ, lastSeenZ, app.zInput, app.zPos);
    const bool f = view->zActive;
    if (f != lastSeenZActive) {
        Fl::lock();
        app.planeToggle->label(f ? "Z-ACTIVE" : "Y-ACTIVE");
        app.planeToggle->redraw();
        Fl::unlock();
        Fl::awake();
        lastSeenZActive = f;
        changed = true;
    }
    return changed;
}

void primePositionSync()
{
    // The start-up has just written these values into the inputs. Counting
    // them as seen keeps the first pass from writing the same text again
    // later, when it could land in the middle of what the user is typing.
    lastSeenX = app.positionView->pointX;
    lastSeenY = app.positionView->pointY;
    lastSeenZ = app.positionView->pointZ;
    lastSeenZActive = false;
}

void positionSyncThread()
{
    while (app.appRunning) {
        if (!syncPositionOnce())
            std::this_thread::sleep_for(idlePause);
    }
}
