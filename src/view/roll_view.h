// The Watch Roll window's picture: the floor, and the die at one moment of a
// roll with its face images and the weight inside it, seen through its
// translucent faces by a camera that follows the die. A drag turns the
// camera about the die and the wheel brings it nearer or farther. It draws
// only when what it shows changes.
#pragma once

#include <FL/Fl_Gl_Window.H>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <string>

// The die at one moment, in the physics scene's units and frame: y up, the
// ground's surface the plane y = -2, the die a cube 10 units a side.
struct DiePose {
    glm::vec3 centreOfMass{0.0f, 150.0f, 0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};

    bool operator==(const DiePose& o) const
    {
        return centreOfMass == o.centreOfMass && orientation == o.orientation;
    }
    bool operator!=(const DiePose& o) const { return !(*this == o); }
};

// The camera about the die: angles in radians, the distance in units.
struct OrbitCamera {
    float yaw = 0.6f;     // about the vertical, from looking along -z
    float pitch = 0.35f;  // above the horizontal
    float distance = 70.0f;
};
constexpr float minCameraDistance = 15.0f;
constexpr float maxCameraDistance = 800.0f;
constexpr float minCameraPitch = -0.15f;
constexpr float maxCameraPitch = 1.5f;

struct FaceImageCache;

class RollView : public Fl_Gl_Window {
public:
    RollView(int x, int y, int w, int h);
    ~RollView() override;

    // The cube's centre from the centre of mass in the body's frame (units),
    // and the folder of the face images, which are read again if they have
    // changed.
    void setDie(const glm::vec3& cubeOffset, const std::string& faceImageFolder);
    // Only the floor, until a die is set again.
    void clearDie();
    // The die as it is to be shown; redrawn only when it differs.
    void showPose(const DiePose& pose);
    const DiePose& pose() const { return shown; }

    // Turns the camera by the angles given and moves it by a factor of its
    // distance, within their limits, and redraws.
    void moveCamera(float yawBy, float pitchBy, float distanceFactor);
    const OrbitCamera& camera() const { return orbit; }

    // Frames drawn since the view was made, and the seconds the last one
    // took, its showing on the screen included.
    long framesDrawn() const { return frames; }
    double lastFrameSeconds() const { return lastFrame; }

    void flush() override;
    // Frees the face textures with the context they were made in.
    void hide() override;
    void draw() override;
    int handle(int event) override;

private:
    void loadFaceTextures();

    bool dieSet = false;
    DiePose shown;
    glm::vec3 offset{0.0f, 0.0f, 0.0f};
    std::string imageFolder;
    OrbitCamera orbit;
    std::unique_ptr<FaceImageCache> faceImages;
    std::array<unsigned, 6> textures{};
    std::array<bool, 6> plain{};  // no usable image: drawn without one
    bool texturesLoaded = false;
    int lastMouseX = 0;
    int lastMouseY = 0;
    long frames = 0;
    double lastFrame = 0.0;
};
