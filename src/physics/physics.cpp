#include "physics/physics.h"

#include "base/assert.h"
#include "base/position.h"

#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>
#include <new>

thread_local PhysicsScene currentScene;

namespace {

constexpr float dieHalfSize = 5.0f;
constexpr float dieMass = 10.0f;
constexpr float dieStartHeight = 150.0f;
constexpr float groundRestitution = 1.05f;  // deliberately above 1: a lively floor
constexpr float groundFriction = 0.7f;
constexpr float dieRestitution = 0.45f;
constexpr float dieFriction = 0.35f;
constexpr int maxSubSteps = 100;

// Bullet's memory comes from here. A request that cannot be met goes to the
// program's new-handler, as operator new's do, instead of coming back as
// the null pointer that Bullet would write through.
void* bulletAllocate(size_t size)
{
    for (;;) {
        if (void* memory = std::malloc(size))
            return memory;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void bulletRelease(void* memory)
{
    std::free(memory);
}

// Before any Bullet object is made: at start-up, as this file is linked.
const bool bulletAllocatorSet = (btAlignedAllocSetCustom(bulletAllocate, bulletRelease), true);

}  // namespace

static btDefaultCollisionConfiguration* newCollisionConfiguration()
{
    btDefaultCollisionConstructionInfo constructionInfo;
    return new btDefaultCollisionConfiguration(constructionInfo);
}

CollisionKit::CollisionKit()
    : collisionConfiguration(newCollisionConfiguration()),
      dispatcher(new btCollisionDispatcher(collisionConfiguration))
{
    btGImpactCollisionAlgorithm::registerAlgorithm(dispatcher);
}

CollisionKit::~CollisionKit()
{
    delete dispatcher;
    delete collisionConfiguration;
}

const CollisionKit& threadCollisionKit()
{
    thread_local CollisionKit kit;
    return kit;
}

float launchValueFor(int k)
{
    return static_cast<float>(k / static_cast<double>(randomMax) * 40.0 - 20.0);
}

LaunchValues drawLaunch(RandomSequence& random)
{
    LaunchValues launch;
    launch.x = launchValueFor(random.next());
    launch.y = launchValueFor(random.next());
    launch.z = launchValueFor(random.next());
    return launch;
}

std::string rollEngine()
{
    const int bullet = btGetVersion();
    return "bullet-" + std::to_string(bullet / 100) + "." + std::to_string(bullet % 100) + "/" +
           QUORVEL_MATH_SOURCE + "/rolls-" + std::to_string(rollsRevision);
}

float cubeOffsetFor(float positionMm)
{
    // Divide first, then scale: the order is part of the result's last bit.
    float scaled = positionMm / positionLimit;
    return scaled * 2.5f;
}

PhysicsScene buildPhysicsScene(float offsetX, float offsetY, float offsetZ,
                               const LaunchValues& launch, const CollisionKit& kit)
{
    PhysicsScene s;
    s.upVector = btVector3(0, 1, 0);
    // Two bodies need no tree of bounding boxes: the simple broadphase with
    // room for exactly two keeps the same single pair, found the same way.
    s.broadphase = new btSimpleBroadphase(2);
    s.collisionConfiguration = kit.collisionConfiguration;
    s.dispatcher = kit.dispatcher;
    s.solver = new btSequentialImpulseConstraintSolver();
    s.world = new btDiscreteDynamicsWorld(s.dispatcher, s.broadphase, s.solver,
                                          s.collisionConfiguration);
    s.world->setGravity(btVector3(0, -10, 0));
    // The ground never moves, so its bounding box is never recomputed.
    s.world->setForceUpdateAllAabbs(false);
    // No body has a motion threshold, so there is no continuous collision
    // detection to do; the flag only widened the die's bounding box to its
    // predicted place, and the ground plane's box is unbounded, so the one
    // pair exists either way. Off, the predicted transform is not computed.
    s.world->getDispatchInfo().m_useContinuous = false;

    s.groundShape = new btStaticPlaneShape(btVector3(0, 1, 0), -1);
    s.groundShape->setMargin(0);
    s.dieBoxShape = new btBoxShape(btVector3(dieHalfSize, dieHalfSize, dieHalfSize));
    s.dieShape = new btCompoundShape(true, 0);
    btTransform cubePlacement(btQuaternion::getIdentity(),
                              btVector3(offsetX, offsetY, offsetZ));
    s.dieShape->addChildShape(cubePlacement, s.dieBoxShape);

    // No motion states: nothing reads an interpolated transform, and the
    // bodies start where a motion state would have put them.
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, s.groundShape,
                                                        btVector3(0, 0, 0));
    groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -1, 0));
    s.groundBody = new btRigidBody(groundInfo);
    s.groundBody->setRestitution(groundRestitution);
    s.groundBody->setFriction(groundFriction);
    s.world->addRigidBody(s.groundBody);

    s.dieMass = dieMass;
    s.dieInertia = btVector3(0, 0, 0);
    s.dieShape->calculateLocalInertia(s.dieMass, s.dieInertia);
    btRigidBody::btRigidBodyConstructionInfo dieInfo(s.dieMass, nullptr, s.dieShape,
                                                     s.dieInertia);
    dieInfo.m_startWorldTransform.setOrigin(btVector3(0, dieStartHeight, 0));
    s.dieBody = new btRigidBody(dieInfo);
    s.dieBody->setRestitution(dieRestitution);
    s.dieBody->setFriction(dieFriction);

    s.launchX = launch.x;
    s.launchY = launch.y;
    s.launchZ = launch.z;
    s.dieBody->setLinearVelocity(btVector3(s.launchX, s.launchY, s.launchZ));
    s.dieBody->setAngularVelocity(btVector3(2 * s.launchX, 0, 2 * s.launchZ));
    s.world->addRigidBody(s.dieBody);
    return s;
}

void destroyPhysicsScene(PhysicsScene& s)
{
    if (s.world) {
        // The world refers to the bodies without owning them; the die was
        // added last and goes first.
        for (int i = s.world->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = s.world->getCollisionObjectArray()[i];
            s.world->removeCollisionObject(object);
            delete object;
        }
    }
    delete s.groundShape;
    delete s.dieBoxShape;
    delete s.dieShape;
    delete s.world;
    delete s.solver;
    delete s.broadphase;
}

void destroyPhysicsScene()
{
    destroyPhysicsScene(currentScene);
}

SettleResult settleDie(PhysicsScene& scene, long maxSteps, StepWatcher* watcher)
{
    QUORVEL_ASSERT(scene.world && scene.dieBody, "a scene is built before it is stepped");
    const btVector3 rest(0, 0, 0);
    SettleResult result;
    if (watcher)
        watcher->stepped(scene, 0);
    while (result.steps < maxSteps) {
        scene.world->stepSimulation(physicsStep, maxSubSteps, physicsStep);
        ++result.steps;
        if (watcher)
            watcher->stepped(scene, result.steps);
        // Bullet zeroes all four components when the die's island falls asleep.
        if (scene.dieBody->getLinearVelocity() == rest) {
            result.settled = true;
            break;
        }
    }
    return result;
}
