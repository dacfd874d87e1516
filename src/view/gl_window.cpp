// GlWindow: drawing (the die, the point, the axes and their letters) and
// its mouse and key handling.
#include "view/view.h"

#include "base/assert.h"
#include "common/input_text.h"
#include "view/face_images.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>
#include <vector>

GlWindow::GlWindow(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), viewWidth(w), viewHeight(h),
      faceImages(std::make_unique<FaceImageCache>())
{
    QUORVEL_ASSERT(w > 0 && h > 0, "a view of some size");
    mode(viewGlMode);
}

GlWindow::~GlWindow() = default;

// ---------------------------------------------------------------------------
// Drawing

namespace {

// X yellow, Y cyan, Z magenta: each line and its letter.
const float axisColours[3][3] = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};

struct Segment {
    float x0, y0, z0, x1, y1, z1;
};

// Draws segments through the point: the temporary translation takes the
// element's own axis component back out of the point's offset.
void drawLines(const float colour[3], float width, float tx, float ty, float tz,
               std::initializer_list<Segment> segments)
{
    glTranslatef(tx, ty, tz);
    for (const Segment& s : segments) {
        glColor4f(colour[0], colour[1], colour[2], 1.0f);
        glLineWidth(width);
        glBegin(GL_LINES);
        glVertex3f(s.x0, s.y0, s.z0);
        glVertex3f(s.x1, s.y1, s.z1);
        glEnd();
    }
    glTranslatef(-tx, -ty, -tz);
}


void uploadFace(const FaceImage& face)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, face.width, face.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 face.rgb.empty() ? nullptr : face.rgb.data());
}

void drawDie(FaceImageCache& faceImages, const std::string& folder, float sx, float sy, float sz)
{
    glTranslatef(sx, -sy, -sz);
    for (const Face& face : dieFaces) {
        uploadFace(faceImage(faceImages, folder, face.image));
        glBegin(GL_QUADS);
        glColor4f(1.0f, 1.0f, 1.0f, 0.4f);
        for (const Corner& c : face.corners) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    }
}

// The point goes over everything else, so that no face (a dark pip in
// particular) can hide or darken it, whatever the position and the camera.
void drawPoint()
{
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.0f, 1.0f, 1.0f, 0.75f);
    GLUquadric* sphere = gluNewQuadric();
    gluSphere(sphere, 0.15, 100, 100);
    gluDeleteQuadric(sphere);
    glEnable(GL_DEPTH_TEST);
}

void drawScene(FaceImageCache& faceImages, const std::string& folder, float x, float y, float z)
{
    const float sx = x / positionLimit, sy = y / positionLimit, sz = z / positionLimit;
    glTranslatef(-sx, sy, sz);  // X is drawn mirrored

    drawLines(axisColours[0], 1, sx, 0, 0, {{1.5f, 0, 0, -1.5f, 0, 0}});
    drawLines(axisColours[1], 1, 0, -sy, 0, {{0, 1.5f, 0, 0, -1.5f, 0}});
    drawLines(axisColours[2], 1, 0, 0, -sz, {{0, 0, 1.5f, 0, 0, -1.5f}});

    glEnable(GL_BLEND);
    // No mipmaps are made, so minification must not ask for them.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawDie(faceImages, folder, sx, sy, sz);
    glDisable(GL_TEXTURE_2D);
    glTranslatef(-sx, sy, sz);
    drawPoint();
    glDisable(GL_BLEND);
}

// The letters as strokes within ±4 × ±6 pixels of their centre, y down.
struct Stroke {
    float x0, y0, x1, y1;
};
const std::vector<Stroke> letterStrokes[3] = {
    {{-4, -6, 4, 6}, {4, -6, -4, 6}},
    {{-4, -6, 0, 0}, {4, -6, 0, 0}, {0, 0, 0, 6}},
    {{-4, -6, 4, -6}, {4, -6, -4, 6}, {-4, 6, 4, 6}},
};

void drawStrokes(const std::vector<Stroke>& strokes, const glm::vec2& at)
{
    glBegin(GL_LINES);
    for (const Stroke& s : strokes) {
        glVertex2f(at.x + s.x0, at.y + s.y0);
        glVertex2f(at.x + s.x1, at.y + s.y1);
    }
    glEnd();
}

// Flat on the view, over everything, each letter on a dark outline of its
// own so that it reads on the die's faces and across the other lines.
void drawAxisLabels(const AxisLabelLayout& layout, int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    for (int axis = 0; axis < 3; ++axis) {
        const AxisLabel& label = layout.labels[axis];
        if (!label.shown)
            continue;
        glColor4f(0.1f, 0.1f, 0.1f, 1.0f);
        glLineWidth(4);
        drawStrokes(letterStrokes[axis], label.centre);
        const float* c = axisColours[axis];
        glColor4f(c[0], c[1], c[2], 1.0f);
        glLineWidth(2);
        drawStrokes(letterStrokes[axis], label.centre);
    }
    glLineWidth(1);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

void GlWindow::draw()
{
    if (!valid()) {
        glViewport(0, 0, viewWidth, viewHeight);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glEnable(GL_DEPTH_TEST);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, viewNear, viewFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Camera& c = camera;
    gluLookAt(c.eye.x, c.eye.y, c.eye.z, c.center.x, c.center.y, c.center.z, c.up.x, c.up.y,
              c.up.z);
    const float x = pointX, y = pointY, z = pointZ;
    drawScene(*faceImages, faceImageFolder, x, y, z);
    drawAxisLabels(placeAxisLabels(camera, x, y, z, viewWidth, viewHeight), viewWidth, viewHeight);
}

// ---------------------------------------------------------------------------
// Mouse and keys

int GlWindow::handle(int event)
{
    switch (event) {
    case FL_PUSH:
        // A drag measures its motion from where its button went down.
        lastMouseX = scaledMouseX(Fl::event_x());
        lastMouseY = scaledMouseY(Fl::event_y());
        return 1;
    case FL_RELEASE:
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    case FL_ENTER:
        take_focus();
        return 1;
    case FL_DRAG:
        dragTo(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_KEYDOWN:
        // Keys with Ctrl, Alt or Meta, and keys the view has no use for, go
        // on to the menu's shortcuts and the rest of the window.
        if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))
            return 0;
        return keyPressed(Fl::event_key()) ? 1 : 0;
    case FL_KEYUP:
        return 0;
    default:
        return Fl_Gl_Window::handle(event);
    }
}

void GlWindow::dragTo(int eventX, int eventY)
{
    const int state = Fl::event_state();
    if (!(state & (FL_BUTTON1 | FL_BUTTON2 | FL_BUTTON3)))
        return;
    const float mx = scaledMouseX(eventX);
    const float my = scaledMouseY(eventY);
    dragDeltaX = mx - lastMouseX;
    dragDeltaY = my - lastMouseY;
    if (state & (FL_BUTTON2 | FL_BUTTON3)) {
        const float len = std::sqrt(dragDeltaX * dragDeltaX + dragDeltaY * dragDeltaY);
        if (mx >= 0 && mx <= viewWidth && my >= 0 && my <= viewHeight && len > 0) {
            // A fixed step in the direction of the motion, whatever its speed.
            rotateCamera(camera, camera.up, dragDeltaX / len * dragRotateStep);
            rotateCamera(camera, camera.right, dragDeltaY / len * dragRotateStep);
            redraw();
        }
    } else {
        pointX = clampPosition(pointX - dragDeltaX);
        if (zActive)
            pointZ = clampPosition(pointZ - dragDeltaY);
        else
            pointY = clampPosition(pointY - dragDeltaY);
        redraw();
    }
    lastMouseX = mx;
    lastMouseY = my;
}

// Scaled to the screen's work area: one pixel is 2 × view size / work-area size.
float GlWindow::scaledMouseX(int eventX) const
{
    return viewWidth * (eventX / (Fl::w() * 0.5f));
}

float GlWindow::scaledMouseY(int eventY) const
{
    return static_cast<float>(viewHeight * (eventY / (Fl::h() * 0.5)));
}

bool GlWindow::keyPressed(int key)
{
    std::atomic<float>& vertical = zActive ? pointZ : pointY;
    switch (key) {
    case 'z':
        zActive = !zActive;  // the picture does not depend on the plane
        return true;
    case 'w': vertical = clampPosition(vertical + keyStep); break;
    case 's': vertical = clampPosition(vertical - keyStep); break;
    case 'a': pointX = clampPosition(pointX + keyStep); break;
    case 'd': pointX = clampPosition(pointX - keyStep); break;
    case FL_Up: rotateCamera(camera, camera.right, keyStep); break;
    case FL_Down: rotateCamera(camera, camera.right, -keyStep); break;
    case FL_Left: rotateCamera(camera, camera.up, keyStep); break;
    case FL_Right: rotateCamera(camera, camera.up, -keyStep); break;
    default: return false;
    }
    redraw();
    return true;
}
