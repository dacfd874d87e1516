// The physics of one roll: a Bullet world with a ground plane and a die whose
// cube may sit off the body's centre of mass, its random launch, stepping it
// until the die rests, and tearing it down again.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>

// The launch draws 15-bit values (0..32767) whatever the C library's rand
// range is, so the program carries its own generator with srand/rand
// behaviour: the same seed always gives the same sequence.
struct RandomSequence {
    static constexpr std::uint32_t multiplier = 214013u;
    static constexpr std::uint32_t increment = 2531011u;

    std::uint32_t state = 1;

    void seed(std::uint32_t s) { state = s; }
    int next()
    {
        state = state * multiplier + increment;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    // Moves on by `draws` draws at once: the step x -> a x + c composed with
    // itself by repeated squaring, so any point of the sequence is a few
    // dozen multiplications away.
    void skip(std::uint64_t draws)
    {
        std::uint32_t stepMultiplier = multiplier, stepIncrement = increment;
        std::uint32_t totalMultiplier = 1, totalIncrement = 0;
        for (; draws != 0; draws >>= 1) {
            if (draws & 1) {
                totalMultiplier *= stepMultiplier;
                totalIncrement = totalIncrement * stepMultiplier + stepIncrement;
            }
            stepIncrement *= stepMultiplier + 1;
            stepMultiplier *= stepMultiplier;
        }
        state = state * totalMultiplier + totalIncrement;
    }
};

constexpr int randomMax = 32767;
// A roll draws its three launch values one after another, so roll i of a run
// takes draws 3i, 3i + 1 and 3i + 2 of the run's sequence.
constexpr int drawsPerRoll = 3;

// The sequence of a run seeded with `seed`, ready to draw roll `roll` (from 0).
inline RandomSequence sequenceAtRoll(std::uint32_t seed, long long roll)
{
    RandomSequence random;
    random.seed(seed);
    random.skip(static_cast<std::uint64_t>(roll) * drawsPerRoll);
    return random;
}

struct LaunchValues {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A draw k in 0..32767 becomes a launch speed in [-20, 20].
float launchValueFor(int k);
// Three draws in the order x, y, z.
LaunchValues drawLaunch(RandomSequence& random);

// A position in millimetres (-9..9, positionLimit) becomes a cube offset in
// physics units.
float cubeOffsetFor(float positionMm);

// What decides a roll's faces besides its seed and position: Bullet's
// version, the source of the math functions every roll goes through, and
// this program's own scene, launch and settling. A run saved part way
// carries it, so that it is never continued by a program that rolls
// differently. Change rollsRevision with anything that changes the faces.
constexpr int rollsRevision = 2;
std::string rollEngine();

// The collision configuration and dispatcher, whose pools of 4096 manifolds
// and algorithms are most of the cost of building a world. A scene borrows
// a kit and never releases it; the kit's owner does. A kit serves one live
// scene at a time (its dispatcher holds that world's contacts), so a thread
// may keep one kit for all of its rolls: a world built on it rolls exactly as
// one built on a new kit.
class CollisionKit {
public:
    CollisionKit();
    ~CollisionKit();
    CollisionKit(const CollisionKit&) = delete;
    CollisionKit& operator=(const CollisionKit&) = delete;

    btDefaultCollisionConfiguration* const collisionConfiguration;
    btCollisionDispatcher* const dispatcher;
};
// This thread's kit, made on first use and released when the thread ends.
const CollisionKit& threadCollisionKit();

struct PhysicsScene {
    btSimpleBroadphase* broadphase = nullptr;
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;  // borrowed from a kit
    btCollisionDispatcher* dispatcher = nullptr;                        // borrowed from a kit
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btStaticPlaneShape* groundShape = nullptr;
    btBoxShape* dieBoxShape = nullptr;
    btCompoundShape* dieShape = nullptr;
    btRigidBody* groundBody = nullptr;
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

// Builds a complete scene whose die has not moved yet, on the given
// collision kit, with launch values the caller drew in roll order
// (drawLaunch).
PhysicsScene buildPhysicsScene(float offsetX, float offsetY, float offsetZ,
                               const LaunchValues& launch,
                               const CollisionKit& kit = threadCollisionKit());

// Releases every object of the scene, in reverse order of creation, except
// the collision kit it borrowed.
void destroyPhysicsScene(PhysicsScene& scene);
void destroyPhysicsScene();

constexpr float physicsStep = 1.0f / 60.0f;
// A die that never falls asleep is given up on here; a real roll settles in
// a few thousand steps.
constexpr long maxSettleSteps = 100000;

struct SettleResult {
    long steps = 0;
    bool settled = false;  // false: stopped at the step limit, still moving
};

// Shown the scene as a roll goes on: once before the first step (step 0,
// the launch) and after every step. It only looks; a roll watched is the
// same roll as one that is not.
class StepWatcher {
public:
    virtual ~StepWatcher() = default;
    virtual void stepped(const PhysicsScene& scene, long step) = 0;
};

// Steps the world at 1/60 s until the die's linear velocity is exactly zero,
// or `maxSteps` steps have been taken, showing each step to `watcher`.
SettleResult settleDie(PhysicsScene& scene, long maxSteps = maxSettleSteps,
                       StepWatcher* watcher = nullptr);
