// The view's mouse and keys, driven in-process under Xvfb.
#include "gui_run_support.h"
#include "gui_support.h"
#include "mount_support.h"

#include "app/lifecycle.h"
#include "app/inputs.h"
#include "app/main_window.h"
#include "app/menu.h"
#include "app/results.h"
#include "app/results_pane.h"
#include "app/run_control.h"
#include "app/state.h"
#include "app/stats_window.h"
#include "app/watch_roll.h"
#include "physics/physics.h"
#include "sim/heavy_side.h"
#include "sim/sim.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>


namespace {

class ViewInputTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        start();
        view = app.positionView;
    }
    int key(int k, int state = 0)
    {
        Fl::e_keysym = k;
        Fl::e_state = state;
        return view->handle(FL_KEYDOWN);
    }
    // A drag event at a pointer position in pixels from the view's corner.
    void drag(int px, int py, int buttons)
    {
        Fl::e_x = px;
        Fl::e_y = py;
        Fl::e_state = buttons;
        EXPECT_EQ(view->handle(FL_DRAG), 1);
    }
    // The same position in scaled units (millimetres for the point).
    float scaledX(int px) const { return view->viewWidth * (px / (Fl::w() * 0.5f)); }
    float scaledY(int py) const
    {
        return static_cast<float>(view->viewHeight * (py / (Fl::h() * 0.5)));
    }
    GlWindow* view = nullptr;
};

TEST_F(ViewInputTest, KeysMoveThePointInTheActivePlaneWithinTheLimits)
{
    struct Case {
        bool zPlane;
        int key;
        int state;      // modifiers held
        float x, y, z;  // after the key, from (1, 1, 1)
        int used;       // what handle() returns
    };
    const Case cases[] = {
        {false, 'w', 0, 1, 1.1f, 1, 1},
        {false, 's', 0, 1, 0.9f, 1, 1},
        {false, 'a', 0, 1.1f, 1, 1, 1},
        {false, 'd', 0, 0.9f, 1, 1, 1},
        {true, 'w', 0, 1, 1, 1.1f, 1},
        {true, 's', FL_SHIFT, 1, 1, 0.9f, 1},
        {true, 'a', FL_CAPS_LOCK, 1.1f, 1, 1, 1},
        // Keys the view has no use for, and every key with Ctrl, Alt or Meta,
        // are passed on and move nothing.
        {true, 'x', 0, 1, 1, 1, 0},
        {false, FL_Tab, 0, 1, 1, 1, 0},
        {false, 's', FL_CTRL, 1, 1, 1, 0},
        {false, 'w', FL_CTRL, 1, 1, 1, 0},
        {false, 'a', FL_CTRL, 1, 1, 1, 0},
        {false, 'd', FL_CTRL, 1, 1, 1, 0},
        {false, 'w', FL_ALT, 1, 1, 1, 0},
        {false, 'd', FL_META, 1, 1, 1, 0},
        {false, FL_Left, FL_CTRL, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " state " + std::to_string(c.state) +
                     (c.zPlane ? " Z" : " Y"));
        view->pointX = view->pointY = view->pointZ = 1.0f;
        view->zActive = c.zPlane;
        const Camera before = view->camera;
        EXPECT_EQ(key(c.key, c.state), c.used);
        EXPECT_EQ(view->zActive, c.zPlane);
        EXPECT_EQ(view->camera.eye, before.eye);
        EXPECT_FLOAT_EQ(view->pointX, c.x);
        EXPECT_FLOAT_EQ(view->pointY, c.y);
        EXPECT_FLOAT_EQ(view->pointZ, c.z);
    }
    view->zActive = false;
    view->pointX = -8.95f;
    key('d');
    EXPECT_EQ(view->pointX, -9.0f);
    key('d');
    EXPECT_EQ(view->pointX, -9.0f);
    EXPECT_EQ(view->handle(FL_KEYUP), 0);
}

TEST_F(ViewInputTest, ZSwitchesThePlaneAndTheLabelFollows)
{
    EXPECT_EQ(key('z'), 1);
    EXPECT_TRUE(view->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Z-ACTIVE") == 0; }));
    key('z');
    EXPECT_FALSE(view->zActive);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.planeToggle->label(), "Y-ACTIVE") == 0; }));
}

TEST_F(ViewInputTest, ArrowsTurnTheCameraAndLeftThenRightReturns)
{
    key(FL_Left);
    EXPECT_LT(view->camera.eye.x, -0.2f);
    key(FL_Right);
    EXPECT_NEAR(view->camera.eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(view->camera.eye.z, 3.0f, 1e-5f);
    key(FL_Up);
    EXPECT_GT(view->camera.eye.y, 0.2f);
    key(FL_Down);
    EXPECT_NEAR(view->camera.eye.y, 0.0f, 1e-5f);
}

TEST_F(ViewInputTest, KeysSyncIntoTheInputsAndTheNextRoll)
{
    key('a');
    key('a');
    key('w');
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.xInput->value(), "0.20") == 0; }));
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.yInput->value(), "0.10") == 0; }));
    // The value the next roll uses is stored just after the text is shown.
    EXPECT_TRUE(pumpUntil([] { return std::fabs(app.xPos - 0.2f) < 1e-6f; }));
    EXPECT_TRUE(pumpUntil([] { return std::fabs(app.yPos - 0.1f) < 1e-6f; }));
    EXPECT_STREQ(app.zInput->value(), "0.00");
}

TEST_F(ViewInputTest, LeftDragMovesThePointInTheActivePlane)
{
    drag(0, 0, FL_BUTTON1);  // measured from where the last drag ended: here the start
    view->pointX = view->pointY = view->pointZ = 0.0f;
    drag(4, 6, FL_BUTTON1);  // right and down
    EXPECT_FLOAT_EQ(view->pointX, -scaledX(4));
    EXPECT_FLOAT_EQ(view->pointY, -scaledY(6));
    EXPECT_EQ(view->pointZ, 0.0f);
    view->zActive = true;
    drag(0, 0, FL_BUTTON1);
    EXPECT_NEAR(view->pointX, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(view->pointY, -scaledY(6));
    EXPECT_FLOAT_EQ(view->pointZ, scaledY(6));
    drag(-500, 0, FL_BUTTON1);  // far to the left: limited
    EXPECT_EQ(view->pointX, 9.0f);
    EXPECT_TRUE(pumpUntil([] { return std::strcmp(app.xInput->value(), "9.00") == 0; }));
    const std::string z = formatPosition(2, view->pointZ);
    EXPECT_TRUE(pumpUntil([&] { return z == app.zInput->value(); }));
    EXPECT_TRUE(pumpUntil([] { return app.xPos == 9.0f; }));
    EXPECT_TRUE(pumpUntil([&] { return app.zPos == view->pointZ; }));
    EXPECT_FLOAT_EQ(app.zPos, scaledY(6));
}

// Every drag moves by the pointer's own motion from where the button went
// down, never by the distance from where the previous drag ended.
TEST_F(ViewInputTest, ADragMovesFromWhereTheButtonWentDown)
{
    auto press = [this](int px, int py, int buttons) {
        Fl::e_x = px;
        Fl::e_y = py;
        Fl::e_state = buttons;
        EXPECT_EQ(view->handle(FL_PUSH), 1);
    };
    press(80, 80, FL_BUTTON1);
    drag(79, 80, FL_BUTTON1);  // one pixel left
    EXPECT_FLOAT_EQ(view->pointX, scaledX(80) - scaledX(79));
    EXPECT_EQ(view->pointY, 0.0f);
    drag(79, 140, FL_BUTTON1);
    view->handle(FL_RELEASE);
    view->pointX = view->pointY = 0.0f;
    press(10, 10, FL_BUTTON1);  // far from where that drag ended
    drag(10, 11, FL_BUTTON1);
    EXPECT_EQ(view->pointX, 0.0f);
    EXPECT_FLOAT_EQ(view->pointY, -(scaledY(11) - scaledY(10)));
    // The camera, too, turns only when the pointer moves after the press.
    const Camera before = view->camera;
    press(100, 100, FL_BUTTON3);
    drag(100, 100, FL_BUTTON3);
    EXPECT_EQ(view->camera.eye, before.eye);
}

TEST_F(ViewInputTest, RightDragTurnsTheCameraByAFixedStep)
{
    drag(10, 10, FL_BUTTON3);
    const Camera before = view->camera;
    drag(60, 10, FL_BUTTON3);  // a long motion to the right...
    const float turned = std::acos(glm::dot(before.eye, view->camera.eye) / 9.0f);
    EXPECT_NEAR(turned, 0.035f, 0.002f);  // ...turns one step
    EXPECT_EQ(view->pointX, 0.0f);
    const Camera after = view->camera;
    drag(60, 10, FL_BUTTON2);  // no motion: nothing turns
    EXPECT_EQ(view->camera.eye, after.eye);
    drag(-5, 10, FL_BUTTON2);  // left of the view: outside its bounds
    EXPECT_EQ(view->camera.eye, after.eye);
    drag(-5, 10, 0);  // no button: nothing at all
    EXPECT_EQ(view->pointX, 0.0f);
}

// The view has no use for the wheel: it goes to the base, and neither the
// camera nor the point moves, whatever buttons are held and wherever the
// pointer has gone since the press.
TEST_F(ViewInputTest, EnteringTakesTheFocusAndOtherEventsGoToTheBase)
{
    app.xInput->take_focus();
    EXPECT_EQ(view->handle(FL_ENTER), 1);
    EXPECT_EQ(Fl::focus(), view);
    EXPECT_EQ(view->handle(FL_PUSH), 1);
    EXPECT_EQ(view->handle(FL_RELEASE), 1);

    view->pointX = 1.5f;
    view->pointY = -2.0f;
    view->pointZ = 0.5f;
    rotateCamera(view->camera, view->camera.up, 0.3f);
    struct Case {
        int buttons;
        int dx, dy;
    };
    const Case cases[] = {
        {0, 0, 1}, {0, 0, -1}, {FL_BUTTON1, 0, 3}, {FL_BUTTON3, 0, -2}, {FL_BUTTON2, 2, 0},
    };
    for (bool zPlane : {false, true}) {
        view->zActive = zPlane;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "buttons " << c.buttons << ", wheel " << c.dx
                                              << "," << c.dy << (zPlane ? ", Z" : ", Y"));
            Fl::e_x = 80;
            Fl::e_y = 80;
            Fl::e_state = c.buttons;
            ASSERT_EQ(view->handle(FL_PUSH), 1);
            const Camera before = view->camera;
            const float x = view->pointX, y = view->pointY, z = view->pointZ;
            Fl::e_x = 120;
            Fl::e_y = 40;
            Fl::e_dx = c.dx;
            Fl::e_dy = c.dy;
            EXPECT_EQ(view->handle(FL_MOUSEWHEEL), 0);
            EXPECT_EQ(view->camera.eye, before.eye);
            EXPECT_EQ(view->camera.center, before.center);
            EXPECT_EQ(view->camera.up, before.up);
            EXPECT_EQ(view->camera.look, before.look);
            EXPECT_EQ(view->camera.right, before.right);
            EXPECT_EQ(view->pointX, x);
            EXPECT_EQ(view->pointY, y);
            EXPECT_EQ(view->pointZ, z);
            EXPECT_EQ(view->zActive, zPlane);
            view->handle(FL_RELEASE);
        }
    }
    Fl::e_dx = Fl::e_dy = 0;
}

TEST_F(ViewInputTest, ZeroLengthCameraAxesFromTheFileAreSkipped)
{
    view->camera = parseCamera("UP : 0 0 0\nRIGHT : 0 0 0");
    key(FL_Left);
    key(FL_Up);
    drag(10, 10, FL_BUTTON3);
    drag(20, 20, FL_BUTTON3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(view->camera.eye[i]));
        EXPECT_TRUE(std::isfinite(view->camera.look[i]));
    }
    EXPECT_EQ(view->camera.eye, glm::vec3(0, 0, 3));
}


}  // namespace
