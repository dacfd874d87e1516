// The glue between the position view and the rest of the program: its
// changes shown in the inputs, AppState and the plane toggle's label, and
// the commands that act on it.
#include "app/position_view.h"

#include "app/state.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "view/position_sync.h"
#include "view/view.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include <atomic>
#include <memory>

namespace {

class ShowInWindow : public PositionListener {
public:
    void pointMoved(int axis, float value) override
    {
        QUORVEL_ASSERT(axis >= 0 && axis < 3, "an axis is 0, 1 or 2");
        Fl_Input* const inputs[3] = {app.xInput, app.yInput, app.zInput};
        std::atomic<float>* const stored[3] = {&app.xPos, &app.yPos, &app.zPos};
        inputs[axis]->value(formatPosition(app.sigDigits, value).c_str());
        *stored[axis] = value;
    }
    void planeChanged(bool zActive) override
    {
        app.planeToggle->label(zActive ? "Z-ACTIVE" : "Y-ACTIVE");
        app.planeToggle->redraw();
    }
};

// Never destroyed, as AppState is: the position worker calls it.
ShowInWindow& showInWindow = *new ShowInWindow;

}  // namespace

void preparePositionSync()
{
    QUORVEL_ASSERT(app.positionView, "the position view is made");
    app.positionSync = std::make_unique<PositionSync>(*app.positionView, showInWindow);
    app.positionSync->prime();
}

void positionSyncThread()
{
    QUORVEL_ASSERT(app.positionSync, "preparePositionSync made the sync");
    app.positionSync->run(app.appRunning);
}

void resetViewCallback(Fl_Widget*, void*)
{
    resetViewAndPlane(*app.positionView);
}

void planeToggleCallback(Fl_Widget*, void*)
{
    // The label follows through the sync thread; the picture does not change.
    app.positionView->zActive = !app.positionView->zActive;
}
