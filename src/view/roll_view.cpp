#include "view/roll_view.h"

#include "base/assert.h"
#include "view/face_images.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr float groundY = -2.0f;      // the physics scene's ground surface
constexpr float dieHalfSize = 5.0f;   // units
constexpr float weightRadius = 0.8f;  // the cyan point, units
constexpr float gridSpacing = 10.0f;  // one die's side
constexpr int gridLinesEachSide = 30;
constexpr float dieAlpha = 0.55f;
// Towards the light, in the world frame: from above, a little to one side,
// so that the die's shadow falls beside it and its faces are shaded apart.
const glm::vec3 towardsLight = glm::normalize(glm::vec3(-0.45f, 1.0f, 0.25f));
const float skyColour[3] = {0.16f, 0.18f, 0.22f};
const float floorColour[3] = {0.47f, 0.50f, 0.44f};
const float gridColour[3] = {0.33f, 0.36f, 0.31f};
const float shadowColour[3] = {0.24f, 0.26f, 0.22f};
// The camera keeps at least this far above the ground.
constexpr float eyeClearance = 1.0f;

glm::vec3 eyeOf(const OrbitCamera& c, const glm::vec3& target)
{
    const glm::vec3 along(std::cos(c.pitch) * std::sin(c.yaw), std::sin(c.pitch),
                          std::cos(c.pitch) * std::cos(c.yaw));
    glm::vec3 eye = target + c.distance * along;
    eye.y = std::max(eye.y, groundY + eyeClearance);
    return eye;
}

void setLight()
{
    const GLfloat position[4] = {towardsLight.x, towardsLight.y, towardsLight.z, 0.0f};
    const GLfloat ambient[4] = {0.45f, 0.45f, 0.45f, 1.0f};
    const GLfloat diffuse[4] = {0.65f, 0.65f, 0.65f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

// The floor under the die: a plane in the colour the light gives it (the
// light is far off, so that is one colour), and a grid of one die's side
// that stays put on the ground as the die moves over it. The floor, its
// grid and the shadow are layers on one plane, drawn in order without the
// depth buffer.
void drawFloor(const glm::vec3& around)
{
    const float reach = gridSpacing * gridLinesEachSide;
    const float cx = std::round(around.x / gridSpacing) * gridSpacing;
    const float cz = std::round(around.z / gridSpacing) * gridSpacing;
    glColor3fv(floorColour);
    glBegin(GL_QUADS);
    glVertex3f(cx - reach, groundY, cz - reach);
    glVertex3f(cx - reach, groundY, cz + reach);
    glVertex3f(cx + reach, groundY, cz + reach);
    glVertex3f(cx + reach, groundY, cz - reach);
    glEnd();
    glColor3fv(gridColour);
    glBegin(GL_LINES);
    const float lineY = groundY + 0.02f;
    for (int i = -gridLinesEachSide; i <= gridLinesEachSide; ++i) {
        const float x = cx + i * gridSpacing, z = cz + i * gridSpacing;
        glVertex3f(x, lineY, cz - reach);
        glVertex3f(x, lineY, cz + reach);
        glVertex3f(cx - reach, lineY, z);
        glVertex3f(cx + reach, lineY, z);
    }
    glEnd();
}

void faceVertices(const Face& face)
{
    for (const Corner& c : face.corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
    }
}

glm::vec3 faceNormal(const Face& face)
{
    glm::vec3 sum(0.0f);
    for (const Corner& c : face.corners)
        sum += glm::vec3(c.x, c.y, c.z);
    return sum / 4.0f;  // the corners are at ±1: the centre is the unit normal
}

// The cube flattened onto the ground along the light, opaque so that its
// faces do not darken one another where they overlap.
void drawShadow(const glm::mat4& cube)
{
    const float shadowY = groundY + 0.04f;
    glDisable(GL_LIGHTING);
    glColor3fv(shadowColour);
    for (const Face& face : dieFaces) {
        glBegin(GL_QUADS);
        for (const Corner& c : face.corners) {
            const glm::vec3 p = glm::vec3(cube * glm::vec4(c.x, c.y, c.z, 1.0f));
            const float along = (p.y - shadowY) / towardsLight.y;
            glVertex3f(p.x - along * towardsLight.x, shadowY, p.z - along * towardsLight.z);
        }
        glEnd();
    }
}

// Over everything behind it and under the die's faces, which are drawn
// after it: seen through them, as in the position view.
void drawWeight()
{
    glDisable(GL_LIGHTING);
    glColor3f(0.0f, 1.0f, 1.0f);
    GLUquadric* sphere = gluNewQuadric();
    gluSphere(sphere, weightRadius, 24, 16);
    gluDeleteQuadric(sphere);
}

void drawEdges()
{
    glDisable(GL_LIGHTING);
    glColor4f(0.1f, 0.1f, 0.1f, 0.8f);
    glLineWidth(1.5f);
    for (const Face& face : dieFaces) {
        glBegin(GL_LINE_LOOP);
        for (const Corner& c : face.corners)
            glVertex3f(c.x, c.y, c.z);
        glEnd();
    }
    glLineWidth(1.0f);
}

}  // namespace

RollView::RollView(int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h), faceImages(std::make_unique<FaceImageCache>())
{
    mode(FL_RGB | FL_ALPHA | FL_DEPTH | FL_DOUBLE);
}

RollView::~RollView()
{
    hide();  // this class's, which frees the textures
}

void RollView::hide()
{
    if (textures[0] != 0 && context()) {
        make_current();
        glDeleteTextures(6, textures.data());
    }
    textures.fill(0);
    texturesLoaded = false;
    Fl_Gl_Window::hide();
}

void RollView::setDie(const glm::vec3& cubeOffset, const std::string& faceImageFolder)
{
    dieSet = true;
    offset = cubeOffset;
    imageFolder = faceImageFolder;
    texturesLoaded = false;  // looked at again at the next frame
    redraw();
}

void RollView::clearDie()
{
    dieSet = false;
    redraw();
}

void RollView::showPose(const DiePose& pose)
{
    if (pose == shown)
        return;
    shown = pose;
    redraw();
}

void RollView::moveCamera(float yawBy, float pitchBy, float distanceFactor)
{
    QUORVEL_ASSERT(distanceFactor > 0, "a distance is scaled by a positive factor");
    orbit.yaw = std::remainder(orbit.yaw + yawBy, glm::two_pi<float>());
    orbit.pitch = std::clamp(orbit.pitch + pitchBy, minCameraPitch, maxCameraPitch);
    orbit.distance =
        std::clamp(orbit.distance * distanceFactor, minCameraDistance, maxCameraDistance);
    redraw();
}

void RollView::loadFaceTextures()
{
    if (textures[0] == 0)
        glGenTextures(6, textures.data());
    for (int i = 0; i < 6; ++i) {
        const FaceImage& image = faceImage(*faceImages, imageFolder, i);
        plain[i] = image.rgb.empty();
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (plain[i])
            continue;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image.width, image.height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, image.rgb.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    texturesLoaded = true;
}

void RollView::flush()
{
    const auto begun = std::chrono::steady_clock::now();
    Fl_Gl_Window::flush();
    lastFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

void RollView::draw()
{
    if (!context_valid()) {
        // A new context has none of the old one's textures.
        textures.fill(0);
        texturesLoaded = false;
    }
    if (dieSet && !texturesLoaded)
        loadFaceTextures();
    if (!valid()) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    const int width = std::max(1, pixel_w()), height = std::max(1, pixel_h());
    glViewport(0, 0, width, height);
    glClearColor(skyColour[0], skyColour[1], skyColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(40.0, static_cast<double>(width) / height, 1.0, 4000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const glm::vec3 target = shown.centreOfMass;
    const glm::vec3 eye = eyeOf(orbit, target);
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 1, 0);
    setLight();

    glDisable(GL_DEPTH_TEST);
    drawFloor(target);
    if (!dieSet) {
        glEnable(GL_DEPTH_TEST);
        ++frames;
        return;
    }
    // The body's frame, and in it the cube, scaled from ±1 to its size.
    const glm::mat4 body = glm::translate(glm::mat4(1.0f), shown.centreOfMass) *
                           glm::mat4_cast(shown.orientation);
    const glm::mat4 cube = glm::scale(glm::translate(body, offset), glm::vec3(dieHalfSize));
    drawShadow(cube);
    glEnable(GL_DEPTH_TEST);

    glPushMatrix();
    glMultMatrixf(glm::value_ptr(body));
    drawWeight();
    glPopMatrix();

    glPushMatrix();
    glMultMatrixf(glm::value_ptr(cube));
    // Translucent faces, farthest first, none hiding another.
    std::array<int, 6> order{0, 1, 2, 3, 4, 5};
    std::array<float, 6> nearness{};
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 centre = glm::vec3(cube * glm::vec4(faceNormal(dieFaces[i]), 1.0f));
        nearness[i] = -glm::distance(centre, eye);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return nearness[a] < nearness[b]; });
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);  // the cube's matrix scales its normals
    glDepthMask(GL_FALSE);
    for (int i : order) {
        const Face& face = dieFaces[i];
        const bool textured = !plain[face.image];
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, textures[face.image]);
        }
        const glm::vec3 n = faceNormal(face);
        glNormal3f(n.x, n.y, n.z);
        glColor4f(1.0f, 1.0f, 1.0f, dieAlpha);
        glBegin(GL_QUADS);
        faceVertices(face);
        glEnd();
        if (textured)
            glDisable(GL_TEXTURE_2D);
    }
    drawEdges();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glPopMatrix();
    ++frames;
}

int RollView::handle(int event)
{
    // Radians a pixel of dragging turns, and the distance's factor a notch of the wheel.
    constexpr float turnPerPixel = 0.01f;
    constexpr float zoomPerNotch = 1.15f;
    switch (event) {
    case FL_PUSH:
        take_focus();
        lastMouseX = Fl::event_x();
        lastMouseY = Fl::event_y();
        return 1;
    case FL_DRAG:
        moveCamera(-(Fl::event_x() - lastMouseX) * turnPerPixel,
                   (Fl::event_y() - lastMouseY) * turnPerPixel, 1.0f);
        lastMouseX = Fl::event_x();
        lastMouseY = Fl::event_y();
        return 1;
    case FL_RELEASE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_FOCUS:  // it holds the keyboard for its window's shortcuts
    case FL_UNFOCUS:
        return 1;
    case FL_MOUSEWHEEL:
        if (Fl::event_dy() == 0)
            return 0;
        moveCamera(0.0f, 0.0f, std::pow(zoomPerNotch, static_cast<float>(Fl::event_dy())));
        return 1;
    default:
        return Fl_Gl_Window::handle(event);
    }
}
