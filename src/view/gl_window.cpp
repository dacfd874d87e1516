// GlWindow: drawing (the die, the point, the axes and their letters) and
// its mouse and key handling.
#include "view/view.h"

#include "base/assert.h"
#include "common/input_text.h"
#include "common/platform.h"
#include "common/texture.h"

#include <FL/Fl.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <memory>
#include <vector>

// The face image files in their folder, in the order one to six.
static const char* const faceImageNames[6] = {
    "one_side.jpg", "two_side.jpg", "three_side.jpg", "four_side.jpg", "five_side.jpg", "six_side.jpg",
};

// A face image as tightly packed RGB, or empty when it is missing, broken
// or too large to be worth decoding: that face is then drawn plain.
struct FaceImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// What a face image file is on the disk; any replacement or change of the
// file gives another identity.
struct FileIdentity {
    bool exists = false;
    int error = 0;  // why not, when not
    struct stat info {};
    bool operator==(const FileIdentity& o) const
    {
        return exists == o.exists && error == o.error &&
               (!exists || (info.st_dev == o.info.st_dev && info.st_ino == o.info.st_ino &&
                            info.st_mode == o.info.st_mode && info.st_size == o.info.st_size &&
                            modifiedNanoseconds(info) == modifiedNanoseconds(o.info)));
    }
};

// Each face image is read and decoded once, and again only when its file
// changes: not at every redraw, and never from a pipe or a device, which
// could stall the drawing.
struct CachedFace {
    bool loaded = false;
    FileIdentity identity;
    FaceImage image;
};

struct FaceImageCache {
    std::array<CachedFace, 6> faces;
};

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


// The image of a face file; empty, with the reason in `why`, when it
// cannot be used.
FaceImage loadFaceImage(const char* path, std::string& why)
{
    FaceImage face;
    const std::optional<ImageSize> size = readJpegSize(path);
    if (!size) {
        why = "it is not a JPEG image";
        return face;
    }
    if (!isAcceptableTextureSize(*size)) {
        why = "it declares " + std::to_string(size->width) + " x " + std::to_string(size->height) +
              " pixels, more than " + std::to_string(maxTextureSide) + " a side";
        return face;
    }
    Fl_JPEG_Image image(path);
    if (image.w() <= 0 || image.h() <= 0 || image.count() < 1 || !image.data() ||
        !image.data()[0]) {
        why = "it cannot be decoded";
        return face;
    }
    face.rgb = packRgb(reinterpret_cast<const unsigned char*>(image.data()[0]), image.w(),
                       image.h(), image.d(), image.ld());
    if (face.rgb.empty()) {
        why = "its pixels are of a kind not drawn (" + std::to_string(image.d()) +
              " bytes a pixel)";
        return face;
    }
    face.width = image.w();
    face.height = image.h();
    return face;
}


FileIdentity identityOf(const char* path)
{
    FileIdentity id;
    id.exists = ::stat(path, &id.info) == 0;
    // A missing file is no fault; a name that is there but leads nowhere
    // (a link to nothing, or to itself) is.
    if (!id.exists) {
        const int error = errno;
        std::error_code code;
        id.error = error != ENOENT || std::filesystem::is_symlink(path, code) ? error : 0;
    }
    return id;
}


const FaceImage& faceImage(FaceImageCache& cache, const std::string& folder, int index)
{
    QUORVEL_ASSERT(index >= 0 && index < 6, "an image index is 0 to 5");
    const std::string file = (std::filesystem::path(folder) / faceImageNames[index]).string();
    const char* path = file.c_str();
    CachedFace& cached = cache.faces[index];
    const FileIdentity now = identityOf(path);
    if (cached.loaded && cached.identity == now)
        return cached.image;
    cached = CachedFace{true, now, FaceImage()};
    if (!now.exists) {
        // Missing: drawn plain, as it always was.
        if (now.error != 0)
            std::fprintf(stderr, "quorvel: %s cannot be read: %s; that face is drawn plain\n",
                         path, std::strerror(now.error));
        return cached.image;
    }
    if (!S_ISREG(now.info.st_mode)) {
        std::fprintf(stderr, "quorvel: %s is not a regular file; that face is drawn plain\n", path);
        return cached.image;
    }
    std::string why;
    cached.image = loadFaceImage(path, why);
    if (cached.image.rgb.empty())
        std::fprintf(stderr,
                     "quorvel: %s cannot be used as a face image: %s; that face is drawn plain\n",
                     path, why.c_str());
    return cached.image;
}

void uploadFace(const FaceImage& face)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, face.width, face.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 face.rgb.empty() ? nullptr : face.rgb.data());
}

struct Corner {
    float s, t, x, y, z;
};

struct Face {
    int image;  // 0 for one .. 5 for six
    Corner corners[4];
};

// Opposite faces add up to seven, matching the top-face reading: one at +y,
// four at +x, five at +z.
const Face dieFaces[6] = {
    {4, {{1, 0, 1, 1, 1}, {0, 0, -1, 1, 1}, {0, 1, -1, -1, 1}, {1, 1, 1, -1, 1}}},
    {1, {{1, 0, -1, 1, -1}, {0, 0, 1, 1, -1}, {0, 1, 1, -1, -1}, {1, 1, -1, -1, -1}}},
    {0, {{1, 0, -1, 1, -1}, {0, 0, -1, 1, 1}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, -1}}},
    {5, {{1, 0, -1, -1, -1}, {0, 0, 1, -1, -1}, {0, 1, 1, -1, 1}, {1, 1, -1, -1, 1}}},
    {2, {{1, 0, -1, 1, -1}, {0, 0, -1, -1, -1}, {0, 1, -1, -1, 1}, {1, 1, -1, 1, 1}}},
    {3, {{1, 0, 1, 1, 1}, {0, 0, 1, -1, 1}, {0, 1, 1, -1, -1}, {1, 1, 1, 1, -1}}},
};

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
    const float sx = x / 9.0f, sy = y / 9.0f, sz = z / 9.0f;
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
