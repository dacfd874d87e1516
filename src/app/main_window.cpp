// The main window's menu bar, controls and position view.
#include "app/main_window.h"

#include "app/commands.h"
#include "app/inputs.h"
#include "app/menu.h"
#include "app/position_view.h"
#include "app/results.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/watch_roll.h"
#include "base/assert.h"
#include "common/input_text.h"
#include "sim/result_line.h"
#include "view/view.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Button.H>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The results pane: a double-click on a result line watches that roll.
class ResultsPane : public Fl_Text_Display {
public:
    ResultsPane(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {}

    // The base class runs first, so a double-click still selects text and scrolling still works.
    // Only a repeated left press over the text goes further, to look up the roll of the line under
    // the pointer.
    int handle(int event) override
    {
        const int handled = Fl_Text_Display::handle(event);
        // Fl::event_clicks() is 0 for a single press and 1 for the second press of a double-click.
        // A third quick press gives 2 and so passes this test as well.
        if (event != FL_PUSH || Fl::event_button() != FL_LEFT_MOUSE || !Fl::event_clicks())
            return handled;
        if (Fl::event_x() >= text_area.x + text_area.w)
            return handled;  // on the scrollbar
        // CURSOR_POS rounds to the nearest gap between characters. Which side it falls on does not
        // matter, since the position is then widened to the whole line.
        const int at = xy_to_position(Fl::event_x(), Fl::event_y(), CURSOR_POS);
        Fl_Text_Buffer* text = buffer();
        // text_range returns a malloc'd copy that the caller owns, so the roll number is taken out
        // of it before std::free.
        char* line = text->text_range(text->line_start(at), text->line_end(at));
        const std::optional<long long> roll = rollOfResultLine(line);
        std::free(line);
        if (roll)
            watchRoll(*roll);
        // The press counts as handled even when the line names no roll and nothing is opened.
        return 1;
    }
};

}  // namespace

// The new widget joins the group being built, so this must run before the main window's end().
// FLTK keeps the label pointer without copying the text, so labels must outlive the widget, as
// string literals do.
static Fl_Input* positionInput(int y, const char* label, Fl_Callback* callback, float value)
{
    Fl_Input* input = new Fl_Input(69, y, 100, 25, label);
    input->callback(callback);
    input->value(formatPosition(app.sigDigits, value).c_str());
    return input;
}

static Fl_Box* unitBox(int y)
{
    Fl_Box* box = new Fl_Box(169, y, 40, 25, "mm");
    box->box(FL_FLAT_BOX);
    box->labelsize(14);
    return box;
}

static Fl_Button* button(int x, int y, int w, int h, const char* label, Fl_Callback* callback)
{
    Fl_Button* b = new Fl_Button(x, y, w, h, label);
    b->callback(callback);
    return b;
}

void buildControls()
{
    QUORVEL_ASSERT(app.mainWindow, "the main window, being built, holds the controls");
    app.menuBar = new Fl_Menu_Bar(0, 0, 401, 30);
    markDigitsItem(app.sigDigits);
    reinstallMenu();

    app.xInput = positionInput(70, "X Pos: ", xInputCallback, app.xPos);
    app.xUnitBox = unitBox(70);
    app.yInput = positionInput(115, "Y Pos: ", yInputCallback, app.yPos);
    app.yUnitBox = unitBox(115);
    app.zInput = positionInput(160, "Z Pos: ", zInputCallback, app.zPos);
    app.zUnitBox = unitBox(160);
    app.rollsInput = new Fl_Input(97, 205, 100, 25, "Num Rolls: ");
    app.rollsInput->callback(rollsInputCallback);
    app.rollsInput->value(std::to_string(app.numRolls).c_str());

    app.resultsDisplay = new ResultsPane(20, 255, 360, 200);
    app.resultsDisplay->label("Simulation Results");
    app.resultsDisplay->tooltip("Double-click a result to watch that roll");
    app.resultsBuffer = new Fl_Text_Buffer(0, 1024);
    app.resultsDisplay->buffer(app.resultsBuffer);
    app.resultsDisplay->textcolor(FL_DARK_GREEN);
    app.resultsDisplay->textfont(FL_COURIER);
    // No horizontal scrollbar: the toolkit shows one whenever the vertical one
    // is shown, and every line the pane gets is narrower than the pane.
    // (Wrapping would hide it too, but costs several times more per batch
    // once the pane is full.)
    app.resultsDisplay->scrollbar_align(FL_ALIGN_RIGHT);

    app.startButton = button(20, 466, 100, 25, "Start Sim", startSim);
    // An inactive widget gets no pointer events and so shows no tooltip; a
    // box over Start Sim, shown only while the button is greyed, says why.
    app.startSimWhyGrey = new Fl_Box(20, 466, 100, 25);
    app.startSimWhyGrey->hide();
    app.resetButton = button(130, 466, 100, 25, "Reset Sim", resetSim);
    app.saveButton = button(240, 466, 100, 25, "Save Results", saveResults);
    showRunCommands();
    app.planeToggle = button(280, 40, 100, 20, "Y-ACTIVE", planeToggleCallback);
    app.planeToggle->labelsize(12);
    app.planeToggle->labelfont(FL_HELVETICA_BOLD);

    app.positionView = new GlWindow(217, 70, 163, 163, "");
    app.positionView->pointX = app.xPos.load();
    app.positionView->pointY = app.yPos.load();
    app.positionView->pointZ = app.zPos.load();
    app.positionView->zActive = app.zActive;
    app.positionView->faceImageFolder = app.files.faceImages;
    app.keepViewSettingsFile = loadViewSettings(*app.positionView, app.files.viewSettings) ==
                               SettingsFileState::unreadable;
    app.positionView->border(0);
    app.positionView->redraw();
    app.positionView->end();
}
