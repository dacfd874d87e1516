// The position view: a small OpenGL picture of the die with the position as
// a sphere inside it, its mouse and key handling, and its camera file.
#pragma once

#include "common/camera.h"

#include <FL/Fl_Gl_Window.H>

#include <glm/vec2.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <string>

// What the view asks of OpenGL: colour with alpha, depth, double buffering.
constexpr int viewGlMode = FL_RGB | FL_ALPHA | FL_DEPTH | FL_DOUBLE;

// The view's projection: a frustum one view unit either side of the sight
// line at the near plane.
constexpr float viewNear = 1.0f;
constexpr float viewFar = 100.0f;

// ---------------------------------------------------------------------------
// The axis letters X, Y and Z. They are drawn flat on the view, upright and
// of one size, so that no camera shows one edge-on or blown up; each stands
// beyond the end of its axis' line where the coordinate grows, and moves
// round that end when another letter, the sphere or an axis seen end-on is
// in the way.

// A letter's box in pixels, and the least room between it and anything it
// must keep apart from.
constexpr float axisLabelWidth = 12.0f;
constexpr float axisLabelHeight = 16.0f;
constexpr float axisLabelGap = 3.0f;

// Positions on the view in pixels from its top-left corner, y down.
struct AxisLabel {
    bool shown = false;   // false when the whole line is outside the depth range drawn
    glm::vec2 centre{};   // of the letter's box
    glm::vec2 end{};      // the line's end on the side where its coordinate grows
    glm::vec2 outward{};  // unit direction of the line towards that end; zero end-on
};

struct AxisLabelLayout {
    std::array<AxisLabel, 3> labels;  // X, Y, Z
    glm::vec2 point{};                // the sphere's centre
    float pointRadius = 0.0f;         // and its radius, both in pixels
};

// Where the letters go for the point (millimetres) seen through `camera` on
// a view of `width` × `height` pixels. Every shown letter lies wholly on the
// view, at least axisLabelGap from the others, from the sphere and from any
// axis seen end-on.
AxisLabelLayout placeAxisLabels(const Camera& camera, float pointX, float pointY, float pointZ,
                                int width, int height);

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

// The camera file at `path`, read at start-up and written at close (unless
// it was there but could not be read, as the state read says).
SettingsFileState loadViewSettings(GlWindow& view, const std::string& path);
void saveViewSettings(const GlWindow& view, const std::string& path);
// The default camera, drawn at once.
void resetView(GlWindow& view);
// Reset View: the default camera and the Y plane.
void resetViewAndPlane(GlWindow& view);
