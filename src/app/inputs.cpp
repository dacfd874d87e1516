// The callbacks of the main window's four inputs, and what the commands
// that use their values do first.
#include "app/inputs.h"

#include "app/state.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "view/view.h"

#include <FL/Fl_Input.H>

#include <atomic>
#include <string>

static void positionTyped(Fl_Input* input, std::atomic<float>& stored, std::atomic<float>& point)
{
    stored = parsePositionText(input->value());
    input->value(formatPosition(app.sigDigits, stored).c_str());
    point = stored.load();
    app.positionView->redraw();
}

void moveToPosition(const RollPosition& position)
{
    QUORVEL_ASSERT(app.positionView, "the main window is made");
    Fl_Input* const inputs[3] = {app.xInput, app.yInput, app.zInput};
    std::atomic<float>* const stored[3] = {&app.xPos, &app.yPos, &app.zPos};
    std::atomic<float>* const point[3] = {&app.positionView->pointX, &app.positionView->pointY,
                                          &app.positionView->pointZ};
    const float values[3] = {position.x, position.y, position.z};
    for (int axis = 0; axis < 3; ++axis) {
        *stored[axis] = clampPosition(values[axis]);
        inputs[axis]->value(formatPosition(app.sigDigits, *stored[axis]).c_str());
        *point[axis] = stored[axis]->load();
    }
    app.positionView->redraw();
}

void xInputCallback(Fl_Widget*, void*)
{
    positionTyped(app.xInput, app.xPos, app.positionView->pointX);
}

void yInputCallback(Fl_Widget*, void*)
{
    positionTyped(app.yInput, app.yPos, app.positionView->pointY);
}

void zInputCallback(Fl_Widget*, void*)
{
    positionTyped(app.zInput, app.zPos, app.positionView->pointZ);
}

void rollsInputCallback(Fl_Widget*, void*)
{
    app.numRolls = parseRollsText(app.rollsInput->value());
    app.rollsInput->value(std::to_string(app.numRolls).c_str());
}

void commitTypedInputs()
{
    // changed() is set by typing and cleared when the callback has run or
    // the program has set the text itself.
    for (Fl_Input* input : {app.xInput, app.yInput, app.zInput, app.rollsInput}) {
        if (input && input->changed())
            input->do_callback();
    }
}
