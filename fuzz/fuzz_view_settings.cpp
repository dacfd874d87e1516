// Any text read as a view settings file gives a camera that writes and reads
// back the same, and that the view's rotations never turn from finite into
// NaN or infinity.
#include "common/camera.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static void check(bool condition)
{
    if (!condition)
        std::abort();
}

static bool finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

static bool finite(const Camera& c)
{
    return finite(c.eye) && finite(c.center) && finite(c.up) && finite(c.look) && finite(c.right);
}

static bool modest(const Camera& c)
{
    // Within the range where a rotation cannot overflow a float.
    for (const glm::vec3* v : {&c.eye, &c.up, &c.look, &c.right})
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs((*v)[i]) < 1e15f))
                return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Camera camera = parseCamera(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = formatCamera(camera);
    check(formatCamera(parseCamera(written)) == written);
    if (finite(camera) && modest(camera)) {
        rotateCamera(camera, camera.up, 0.1f);
        rotateCamera(camera, camera.right, -0.035f);
        check(finite(camera));
    }
    return 0;
}
