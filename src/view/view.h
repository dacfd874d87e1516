// The position view: a small OpenGL picture of the die with the position as
// a sphere inside it, its mouse and key handling, its camera file, and the
// thread that copies its position into the inputs.
#pragma once

#include "view/camera.h"

#include <FL/Fl_Gl_Window.H>

#include <atomic>

// What the view asks of OpenGL: colour with alpha, depth, double buffering.
constexpr int viewGlMode = FL_RGB | FL_ALPHA | FL_DEPTH | FL_DOUBLE;

class GlWindow : public Fl_Gl_Window {
public:
    GlWindow(int x, int y, int w, int h, const char* label);

    void draw() override;
    int handle(int event) override;

    int viewWidth;
    int viewHeight;
    // Read by the sync thread while the GUI thread writes them.
    std::atomic<float> pointX{0.0f};
    std::atomic<float> pointY{0.0f};
    std::atomic<float> pointZ{0.0f};
    std::atomic<bool> zActive{false};  // false: vertical motion moves Y, true: Z
    Camera camera;                     // GUI thread only
    float lastMouseX = 0.0f;
    float lastMouseY = 0.0f;
    float dragDeltaX = 0.0f;
    float dragDeltaY = 0.0f;
    float dragRotateStep = 0.035f;  // radians per rotating drag event
    float keyStep = 0.1f;           // millimetres or radians per key press

private:
    float scaledMouseX(int eventX) const;
    float scaledMouseY(int eventY) const;
    void dragTo(int eventX, int eventY);
    // False for a key the view has no use for.
    bool keyPressed(int key);
};

// Face image files in the order one to six.
extern const char* const faceImagePaths[6];

void loadViewSettings();
void saveViewSettings();
void resetView();
void resetViewCallback(Fl_Widget* widget, void* data);
void planeToggleCallback(Fl_Widget* widget, void* data);

// Copies changes of the view's point and plane into the inputs, AppState and
// the toggle's label until the program closes.
void positionSyncThread();
// One pass of it; true when it changed anything.
bool syncPositionOnce();
// Takes the view's point as already shown in the inputs. Called on the GUI
// thread before the thread starts, while no event can have moved the point.
void primePositionSync();
