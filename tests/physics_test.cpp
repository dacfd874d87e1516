#include "physics/physics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

namespace {

// Owns one scene for a test and tears it down whatever the test does.
class SceneFixture : public ::testing::Test {
protected:
    void build(float ox, float oy, float oz, std::uint32_t seed = 1)
    {
        random.seed(seed);
        scene = buildPhysicsScene(ox, oy, oz, drawLaunch(random));
        built = true;
    }
    void TearDown() override
    {
        if (built)
            destroyPhysicsScene(scene);
    }
    btVector3 cubeCentreInWorld() const
    {
        const btCompoundShape* compound = scene.dieShape;
        return scene.dieBody->getWorldTransform() * compound->getChildTransform(0).getOrigin();
    }
    RandomSequence random;
    PhysicsScene scene;
    bool built = false;
};

TEST(RandomSequenceTest, MatchesTheClassicFifteenBitGenerator)
{
    RandomSequence random;
    random.seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(random.next(), value);
}

// A seed fixes the whole sequence: its known start, the same values again
// when the generator is seeded anew after use, and on a second generator
// drawn from in between, while the next seed gives other values. Every
// value lies in 0..32767 and all fifteen bits turn up.
TEST(RandomSequenceTest, SameSeedSameSequenceAndAlwaysFifteenBits)
{
    const std::uint32_t seed = 1765843200u;
    const int start[] = {21032, 3797, 7377, 26696, 8530, 28887, 27530, 29723};
    RandomSequence a;
    a.seed(seed);
    std::vector<int> drawn;
    for (int value : start) {
        drawn.push_back(a.next());
        EXPECT_EQ(drawn.back(), value) << "draw " << drawn.size();
    }
    int bitsSeen = 0;
    while (drawn.size() < 100000) {
        const int v = a.next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, randomMax);
        bitsSeen |= v;
        drawn.push_back(v);
    }
    EXPECT_EQ(bitsSeen, randomMax);

    a.seed(seed);
    RandomSequence b, next;
    b.seed(seed);
    next.seed(seed + 1);
    std::size_t same = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(a.next(), drawn[i]) << "seeded again, draw " << i;
        ASSERT_EQ(b.next(), drawn[i]) << "second generator, draw " << i;
        same += next.next() == drawn[i] ? 1 : 0;
    }
    EXPECT_LT(same, drawn.size() / 100);
}

// A jump lands where that many single draws land, for jumps from none to
// 3e9 draws (the draws of a billion rolls), and jumps add up. A jump of n
// draws is a map x -> A x + C of the 32-bit state, fixed by where it takes 0
// and 1; so two jumps that agree from both states agree from every state.
// Every jump up to 70000 draws is compared with single draws; a jump of
// 2^(k+1) draws is two jumps of 2^k, for every k up to 32, so (by induction
// from one draw) each jump of a power of two is that many single draws; and
// each long jump is the jumps of its bits one after another.
TEST(RandomSequenceTest, SkippingEqualsDrawingOneByOne)
{
    const auto jumped = [](std::uint32_t from, std::initializer_list<std::uint64_t> jumps) {
        RandomSequence random;
        random.seed(from);
        for (std::uint64_t jump : jumps)
            random.skip(jump);
        return random.state;
    };
    for (std::uint32_t from : {0u, 1u, 99u}) {
        RandomSequence stepped;
        stepped.seed(from);
        for (std::uint64_t jump = 0; jump <= 70000; ++jump) {
            ASSERT_EQ(jumped(from, {jump}), stepped.state) << jump << " draws from " << from;
            stepped.next();
        }
    }
    for (int k = 0; k < 32; ++k) {
        const std::uint64_t half = std::uint64_t{1} << k;
        for (std::uint32_t from : {0u, 1u})
            ASSERT_EQ(jumped(from, {2 * half}), jumped(from, {half, half})) << "2^" << k + 1;
    }
    const std::uint64_t jumps[] = {0,          1,          2,          3,         4,
                                   1000,       65535,      65536,      1u << 31,  (1u << 31) + 1,
                                   2999999999, 3000000000};
    for (std::uint64_t jump : jumps) {
        for (std::uint32_t from : {0u, 1u}) {
            RandomSequence bits;
            bits.seed(from);
            for (int k = 0; k < 64; ++k) {
                if ((jump >> k) & 1)
                    bits.skip(std::uint64_t{1} << k);
            }
            EXPECT_EQ(jumped(from, {jump}), bits.state) << jump;
        }
    }
    for (std::uint64_t a : {std::uint64_t{7}, std::uint64_t{1} << 40, std::uint64_t{3000000001}}) {
        for (std::uint64_t b : {std::uint64_t{1}, std::uint64_t{123456789}, std::uint64_t{1} << 35}) {
            RandomSequence twice, once;
            twice.seed(4294967295u);
            once.seed(4294967295u);
            twice.skip(a);
            twice.skip(b);
            once.skip(a + b);
            EXPECT_EQ(twice.state, once.state) << a << " + " << b;
        }
    }
    // The 32-bit state comes back after 2^32 draws, and no sooner than 2^31.
    RandomSequence around;
    around.seed(5);
    around.skip(std::uint64_t{1} << 32);
    EXPECT_EQ(around.state, 5u);
    around.skip(std::uint64_t{1} << 31);
    EXPECT_NE(around.state, 5u);
}

// Roll i starts at draw 3i: the sequence at a roll draws what a run that
// rolled every roll before it would draw next.
TEST(RandomSequenceTest, SequenceAtARollContinuesTheRun)
{
    RandomSequence run;
    run.seed(7);
    for (long long roll = 0; roll < 2000; ++roll) {
        RandomSequence atRoll = sequenceAtRoll(7, roll);
        const LaunchValues fromRun = drawLaunch(run);
        const LaunchValues fromJump = drawLaunch(atRoll);
        ASSERT_EQ(fromJump.x, fromRun.x) << roll;
        ASSERT_EQ(fromJump.y, fromRun.y) << roll;
        ASSERT_EQ(fromJump.z, fromRun.z) << roll;
    }
}

TEST(LaunchTest, MapsTheEndsOfTheRangeAndNeverGivesZero)
{
    EXPECT_FLOAT_EQ(launchValueFor(0), -20.0f);
    EXPECT_FLOAT_EQ(launchValueFor(randomMax), 20.0f);
    for (int k = 0; k <= randomMax; ++k) {
        float v = launchValueFor(k);
        ASSERT_GE(v, -20.0f);
        ASSERT_LE(v, 20.0f);
        ASSERT_NE(v, 0.0f) << k;
    }
}

TEST(LaunchTest, PositionBecomesCubeOffset)
{
    EXPECT_EQ(cubeOffsetFor(9.0f), 2.5f);
    EXPECT_EQ(cubeOffsetFor(-9.0f), -2.5f);
    EXPECT_EQ(cubeOffsetFor(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(cubeOffsetFor(4.5f), 1.25f);
}

TEST_F(SceneFixture, CentredDieStartsAtItsCentreOfMass)
{
    build(0, 0, 0);
    const btVector3 origin = scene.dieBody->getWorldTransform().getOrigin();
    EXPECT_EQ(origin, btVector3(0, 150, 0));
    EXPECT_EQ(cubeCentreInWorld(), btVector3(0, 150, 0));
    EXPECT_EQ(scene.world->getGravity(), btVector3(0, -10, 0));
    EXPECT_EQ(scene.upVector, btVector3(0, 1, 0));
    EXPECT_EQ(scene.world->getNumCollisionObjects(), 2);
}

TEST_F(SceneFixture, PositionAtTheLimitsMovesTheCubeNotTheBody)
{
    build(cubeOffsetFor(9), cubeOffsetFor(-9), cubeOffsetFor(9));
    EXPECT_EQ(scene.dieBody->getWorldTransform().getOrigin(), btVector3(0, 150, 0));
    const btVector3 centre = cubeCentreInWorld();
    EXPECT_FLOAT_EQ(centre.x(), 2.5f);
    EXPECT_FLOAT_EQ(centre.y(), 147.5f);
    EXPECT_FLOAT_EQ(centre.z(), 2.5f);
}

TEST_F(SceneFixture, MaterialsAndGroundAreAsDesigned)
{
    build(0, 0, 0);
    EXPECT_FLOAT_EQ(scene.groundBody->getRestitution(), 1.05f);
    EXPECT_FLOAT_EQ(scene.groundBody->getFriction(), 0.7f);
    EXPECT_FLOAT_EQ(scene.dieBody->getRestitution(), 0.45f);
    EXPECT_FLOAT_EQ(scene.dieBody->getFriction(), 0.35f);
    EXPECT_FLOAT_EQ(scene.dieMass, 10.0f);
    EXPECT_FLOAT_EQ(1.0f / scene.dieBody->getInvMass(), 10.0f);
    EXPECT_TRUE(scene.groundBody->isStaticObject());
    EXPECT_EQ(scene.groundShape->getMargin(), 0.0f);
    EXPECT_EQ(scene.groundBody->getWorldTransform().getOrigin(), btVector3(0, -1, 0));
}

TEST(SceneTest, InertiaIsThatOfASolidCubeForEveryOffset)
{
    const float offsets[][3] = {{0, 0, 0}, {2.5f, -2.5f, 2.5f}, {-2.5f, 0, 1.0f}, {0.3f, 2.5f, 0}};
    for (const auto& o : offsets) {
        RandomSequence random;
        random.seed(7);
        PhysicsScene s = buildPhysicsScene(o[0], o[1], o[2], drawLaunch(random));
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(s.dieInertia[axis], 166.67f, 0.01f) << o[0] << "," << o[1] << "," << o[2];
        destroyPhysicsScene(s);
    }
}

TEST_F(SceneFixture, LaunchUsesThreeDrawsInOrder)
{
    RandomSequence expected;
    expected.seed(12345);
    const float lx = launchValueFor(expected.next());
    const float ly = launchValueFor(expected.next());
    const float lz = launchValueFor(expected.next());
    build(0, 0, 0, 12345);
    EXPECT_EQ(scene.launchX, lx);
    EXPECT_EQ(scene.launchY, ly);
    EXPECT_EQ(scene.launchZ, lz);
    EXPECT_EQ(scene.dieBody->getLinearVelocity(), btVector3(lx, ly, lz));
    const btVector3 spin = scene.dieBody->getAngularVelocity();
    EXPECT_EQ(spin.x(), 2 * lx);
    EXPECT_EQ(spin.y(), 0.0f);
    EXPECT_EQ(spin.z(), 2 * lz);
    // The next build continues the sequence rather than restarting it.
    EXPECT_EQ(random.next(), expected.next());
}

TEST(SceneTest, SameSeedGivesTheSameSceneAndTheSameFlight)
{
    btTransform poses[2];
    float launches[2][3];
    for (int run = 0; run < 2; ++run) {
        RandomSequence random;
        random.seed(99);
        PhysicsScene s = buildPhysicsScene(1.0f, -0.5f, 2.0f, drawLaunch(random));
        launches[run][0] = s.launchX;
        launches[run][1] = s.launchY;
        launches[run][2] = s.launchZ;
        for (int i = 0; i < 300; ++i)
            s.world->stepSimulation(physicsStep, 100, physicsStep);
        poses[run] = s.dieBody->getWorldTransform();
        destroyPhysicsScene(s);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(launches[0][i], launches[1][i]);
    EXPECT_EQ(poses[0].getOrigin(), poses[1].getOrigin());
    EXPECT_EQ(poses[0].getRotation(), poses[1].getRotation());
}

// Rolls from several seeds and at the offset limits all come to rest on the
// ground, each after at least one step.
TEST(SettleTest, EveryRollTakesAStepAndEndsResting)
{
    struct Case {
        std::uint32_t seed;
        float ox, oy, oz;
    };
    const Case cases[] = {{1, 0, 0, 0},       {2, 2.5f, 0, 0},    {3, 0, -2.5f, 0},
                          {4, 0, 0, 2.5f},     {5, -2.5f, 2.5f, -2.5f}, {6, 2.5f, -2.5f, 2.5f},
                          {1765843200u, 1, 1, 1}};
    for (const Case& c : cases) {
        RandomSequence random;
        random.seed(c.seed);
        currentScene = buildPhysicsScene(c.ox, c.oy, c.oz, drawLaunch(random));
        const SettleResult r = settleDie(currentScene);
        EXPECT_TRUE(r.settled) << "seed " << c.seed;
        EXPECT_GE(r.steps, 1);
        EXPECT_LT(r.steps, maxSettleSteps);
        EXPECT_EQ(currentScene.dieBody->getLinearVelocity(), btVector3(0, 0, 0));
        EXPECT_EQ(currentScene.dieBody->getAngularVelocity(), btVector3(0, 0, 0));
        // Resting on the plane y = -2: the cube's centre is one half-size above it.
        const btVector3 centre = currentScene.dieBody->getWorldTransform() *
                                 currentScene.dieShape->getChildTransform(0).getOrigin();
        EXPECT_NEAR(centre.y(), 3.0f, 0.2f) << "seed " << c.seed;
        EXPECT_EQ(currentScene.groundBody->getWorldTransform().getOrigin(), btVector3(0, -1, 0));
        destroyPhysicsScene();
    }
}

}  // namespace
