#include "sim/sim.h"

#include <cmath>

std::string classifyTopFace(const btVector3& r)
{
    const float ax = std::fabs(r.x());
    const float ay = std::fabs(r.y());
    const float az = std::fabs(r.z());
    // Strict comparisons: any tie between the two largest falls through to z.
    if (ax > ay && ax > az)
        return r.x() > 0 ? "5" : "2";
    if (ay > ax && ay > az)
        return r.y() > 0 ? "1" : "6";
    return r.z() > 0 ? "4" : "3";
}

std::string readTopFace(const btMatrix3x3& basis, const btVector3& upVector)
{
    btScalar yaw = 0, pitch = 0, roll = 0;
    basis.getEulerZYX(yaw, pitch, roll);
    btVector3 r = upVector.rotate(btVector3(1, 0, 0), yaw);
    r = r.rotate(btVector3(0, 1, 0), pitch);
    r = r.rotate(btVector3(0, 0, 1), roll);
    return classifyTopFace(r);
}

std::string readTopFace(const PhysicsScene& scene)
{
    // The body's own transform, not the motion state's interpolated copy.
    return readTopFace(scene.dieBody->getWorldTransform().getBasis(), scene.upVector);
}

std::string readTopFace()
{
    return readTopFace(currentScene);
}
