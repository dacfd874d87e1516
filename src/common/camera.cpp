/*
 * Converts the camera to text records and back, tests whether a camera can show anything, and
 * turns it about an axis. Reading and writing share one table that pairs each key with a vector of
 * Camera, so they agree on the keys. Parsing begins from a given camera and replaces the vectors
 * it finds; the file reader then passes the result through the usability test before handing it
 * out.
 */
#include "common/camera.h"

#include "common/files.h"
#include "common/input_text.h"
#include "common/settings.h"
#include "common/platform.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

// The file's records in their order: one key a vector of the camera.
struct CameraRecord {
    const char* key;
    glm::vec3 Camera::*vector;
};

// A row added here is both read and written, in this order. isUsableCamera and rotateCamera name
// their vectors themselves and don't follow the table.
static const CameraRecord cameraRecords[] = {
    {"EYE", &Camera::eye},   {"CENTER", &Camera::center}, {"UP", &Camera::up},
    {"LOOK", &Camera::look}, {"RIGHT", &Camera::right},
};

static glm::vec3* vectorNamed(Camera& c, const std::string& key)
{
    for (const CameraRecord& record : cameraRecords) {
        if (key == record.key)
            return &(c.*record.vector);
    }
    return nullptr;
}

static Camera readCamera(std::istream& in, Camera camera)
{
    std::string key, separator, x, y, z;
    // A group cut short by the end of the text is dropped whole. An unknown key still uses up its
    // five tokens, so the next group stays aligned; when a key is repeated, the last one wins.
    while (readToken(in, key) && readToken(in, separator) && readToken(in, x) &&
           readToken(in, y) && readToken(in, z)) {
        if (glm::vec3* v = vectorNamed(camera, key)) {
            *v = glm::vec3(static_cast<float>(leadingDouble(x.c_str())),
                           static_cast<float>(leadingDouble(y.c_str())),
                           static_cast<float>(leadingDouble(z.c_str())));
        }
    }
    return camera;
}

Camera parseCamera(const std::string& text, const Camera& start)
{
    std::istringstream in(text);
    skipByteOrderMark(in);
    return readCamera(in, start);
}

static void appendRecord(std::string& out, const char* key, const glm::vec3& v)
{
    // Room for the longest values: a float near -3.4e38 prints as 47 characters, so three of them,
    // "CENTER", " : ", two spaces and the NUL need 153 bytes.
    char line[160];
    std::snprintf(line, sizeof line, "%s : %f %f %f", key, static_cast<double>(v.x),
                  static_cast<double>(v.y), static_cast<double>(v.z));
    if (!out.empty())
        out += '\n';
    out += line;
}

std::string formatCamera(const Camera& c)
{
    std::string out;
    for (const CameraRecord& record : cameraRecords)
        appendRecord(out, record.key, c.*record.vector);
    return out;
}

bool isUsableCamera(const Camera& c)
{
    // Checked first because an infinite look or right would pass the length tests below.
    for (const glm::vec3* v : {&c.eye, &c.center, &c.up, &c.look, &c.right}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return false;
    }
    constexpr float tiny = 1e-6f;
    const glm::vec3 sight = c.center - c.eye;
    // The cross product's length is |up| * |sight| * sin(angle), so scaling the bound by both
    // lengths tests the angle alone. The default camera gives 3 against 3e-6.
    return glm::length(c.up) > tiny && glm::length(c.right) > tiny && glm::length(c.look) > tiny &&
           glm::length(sight) > tiny &&
           glm::length(glm::cross(c.up, sight)) > tiny * glm::length(c.up) * glm::length(sight);
}

Camera readCameraFile(const std::string& path, const Camera& start, SettingsFileState* state)
{
    Camera camera = start;
    const SettingsFileState found =
        readSettingsFile(path, [&](std::istream& in) { camera = readCamera(in, start); });
    if (state)
        *state = found;
    // A camera that shows nothing would stay so until Reset View, and be
    // written back at close.
    return found == SettingsFileState::read && isUsableCamera(camera) ? camera : Camera();
}

bool writeCameraFile(const std::string& path, const Camera& camera, std::string* error)
{
    return writeFileAtomically(path, withLineEnds(formatCamera(camera)), error);
}

bool rotateCamera(Camera& c, glm::vec3 axis, float angle)
{
    // Written as a negated comparison so that a NaN length is refused along with zero.
    const float length = glm::length(axis);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    // Rows of M are right, up, look and eye; glm stores columns, so each
    // vector goes into one component of every column.
    glm::mat4 m(1.0f);
    for (int j = 0; j < 3; ++j) {
        m[j][0] = c.right[j];
        m[j][1] = c.up[j];
        m[j][2] = c.look[j];
        m[j][3] = c.eye[j];
    }
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // glm multiplies the rotation on the right, so each row is turned by its transpose, that is by
    // -angle: a quarter turn about y takes right from (1, 0, 0) to (0, 0, 1). glm normalizes the
    // axis itself.
    const glm::mat4 r = glm::rotate(m, angle, axis);
    for (int j = 0; j < 3; ++j) {
        c.right[j] = r[j][0];
        c.up[j] = r[j][1];
        c.look[j] = r[j][2];
        c.eye[j] = r[j][3];
    }
    return true;
}
