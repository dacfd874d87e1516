// The camera of the position view and its settings file; no display needed.
#pragma once

#include "common/settings.h"

#include <glm/vec3.hpp>

#include <string>

struct Camera {
    glm::vec3 eye{0.0f, 0.0f, 3.0f};
    glm::vec3 center{0.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 look{0.0f, 0.0f, -1.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
};

// Groups of five tokens (key, separator, x, y, z), line breaks ignored; a
// vector whose key never occurs keeps its value in `start`.
Camera parseCamera(const std::string& text, const Camera& start = Camera());
// Five records, "\n" between them and none after the last.
std::string formatCamera(const Camera& camera);

// Finite, with axes of some length and the eye off the centre, looking
// along a line that is not its up vector: a camera that shows the die.
bool isUsableCamera(const Camera& camera);
// The defaults when the file is missing or could not be read (as
// readSettingsFile says, in *state when given), or holds a camera that is
// not usable.
Camera readCameraFile(const std::string& path, const Camera& start = Camera(),
                      SettingsFileState* state = nullptr);
bool writeCameraFile(const std::string& path, const Camera& camera,
                     std::string* error = nullptr);

// Turns every camera vector by -angle about the unit `axis` through the
// origin (the view orbits its centre). A zero-length or non-finite axis
// has no direction: the camera is left as it is and false is returned.
bool rotateCamera(Camera& camera, glm::vec3 axis, float angle);
