// The position view: a small OpenGL picture of the die with the position as
// a sphere inside it, its mouse and key handling, and its camera file.
#pragma once

#include "common/camera.h"

#include <FL/Fl_Gl_Window.H>

#include <atomic>
#include <memory>
#include <string>

// What the view asks of OpenGL: colour with alpha, depth, double buffering.
constexpr int viewGlMode = FL_RGB | FL_ALPHA | FL_DEPTH | FL_DOUBLE;

// The face images as last read from their files.
struct FaceImageCache;

class GlWindow : public Fl_Gl_Window {
public:
    GlWindow(int x, int y, int w, int h, const char* label);
    ~GlWindow() override;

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
    // The folder of the face images, one_side.jpg to six_side.jpg.
    std::string faceImageFolder = "./assets/textures";

private:
    float scaledMouseX(int eventX) const;
    float scaledMouseY(int eventY) const;
    void dragTo(int eventX, int eventY);
    // False for a key the view has no use for.
    bool keyPressed(int key);

    std::unique_ptr<FaceImageCache> faceImages;
};

// The camera file at `path`, read at start-up and written at close.
void loadViewSettings(GlWindow& view, const std::string& path);
void saveViewSettings(const GlWindow& view, const std::string& path);
// The default camera, drawn at once.
void resetView(GlWindow& view);
// Reset View: the default camera and the Y plane.
void resetViewAndPlane(GlWindow& view);
