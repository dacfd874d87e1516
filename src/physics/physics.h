// The physics of one roll: a Bullet world with a ground plane and a die whose
// cube may sit off the body's centre of mass, its random launch, stepping it
// until the die rests, and tearing it down again.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>

// The launch draws 15-bit values (0..32767) whatever the C library's rand
// range is, so the program carries its own generator with srand/rand
// behaviour: the same seed always gives the same sequence.
struct RandomSequence {
    std::uint32_t state = 1;

    void seed(std::uint32_t s) { state = s; }
    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

constexpr int randomMax = 32767;

// The generator that buildPhysicsScene draws from; its owner seeds it.
extern RandomSequence rollRandom;

struct LaunchValues {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A draw k in 0..32767 becomes a launch speed in [-20, 20].
float launchValueFor(int k);
// Three draws in the order x, y, z.
LaunchValues drawLaunch(RandomSequence& random);

// A position in millimetres (-9..9) becomes a cube offset in physics units.
float cubeOffsetFor(float positionMm);

// The collision configuration and dispatcher, whose pools of 4096 manifolds
// and algorithms are most of the cost of building a world. A thread may keep
// one for all of its rolls: a world built on it rolls exactly as a fresh one.
struct CollisionKit {
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
};
// This thread's kit, made on first use and released when the thread ends.
const CollisionKit& threadCollisionKit();

struct PhysicsScene {
    bool ownsCollisionKit = true;  // false: the kit is borrowed and outlives the scene
    btDbvtBroadphase* broadphase = nullptr;
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btStaticPlaneShape* groundShape = nullptr;
    btBoxShape* dieBoxShape = nullptr;
    btCompoundShape* dieShape = nullptr;
    btDefaultMotionState* groundMotionState = nullptr;
    btRigidBody* groundBody = nullptr;
    btDefaultMotionState* dieMotionState = nullptr;
    float dieMass = 0.0f;
    btVector3 dieInertia{0, 0, 0};
    btRigidBody* dieBody = nullptr;
    btVector3 upVector{0, 1, 0};
    float launchX = 0.0f;
    float launchY = 0.0f;
    float launchZ = 0.0f;
};

// The scene of the roll in progress on this thread. Each simulating thread
// owns its own, so parallel rolls never share a world.
extern thread_local PhysicsScene currentScene;

// Builds a complete scene whose die has not moved yet, drawing its three
// launch values from rollRandom.
PhysicsScene buildPhysicsScene(float offsetX, float offsetY, float offsetZ);
// The same with launch values drawn elsewhere (in roll order by the caller),
// on a borrowed collision kit when one is given.
PhysicsScene buildPhysicsScene(float offsetX, float offsetY, float offsetZ,
                               const LaunchValues& launch, const CollisionKit* kit = nullptr);

// Releases every object of the scene, in reverse order of creation.
void destroyPhysicsScene(PhysicsScene& scene);
void destroyPhysicsScene();

constexpr float physicsStep = 1.0f / 60.0f;
// A die that never falls asleep is given up on here; a real roll settles in
// a few thousand steps.
constexpr long maxSettleSteps = 100000;

struct SettleResult {
    long steps = 0;
    bool settled = false;  // false: stopped at maxSettleSteps, still moving
};

// Steps the world at 1/60 s until the die's linear velocity is exactly zero.
SettleResult settleDie(PhysicsScene& scene);
SettleResult settleDie();
