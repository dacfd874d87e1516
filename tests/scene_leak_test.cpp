#include "physics/physics.h"
#include "sim/sim.h"

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <thread>

namespace {

// The check scans stacks and registers conservatively: a stale copy of a
// pointer in a dead frame keeps its object "reachable", by the chance of
// code generation, and would hide a leak (or the control's planted one).
// Each body runs on a thread that has ended before the check, whose stack
// and registers are no longer scanned; its collision kit goes with it.
template <typename Body> void onAThreadThatEnds(Body body)
{
    std::thread thread(body);
    thread.join();
}

TEST(SceneLeakTest, TeardownReleasesEverythingTheBuildCreated)
{
    onAThreadThatEnds([] {
        RandomSequence random;
        random.seed(5);
        for (int i = 0; i < 3; ++i) {
            currentScene = buildPhysicsScene(2.5f, -1.0f, 0.5f, drawLaunch(random));
            settleDie(currentScene);
            destroyPhysicsScene();
        }
        rollDie(9, 9, 9, LaunchValues{3, 4, 5});
        // The record still points at the freed objects.
        currentScene = PhysicsScene();
    });
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

// A kit of one's own releases its dispatcher and configuration when it goes.
TEST(SceneLeakTest, AKitOfItsOwnIsReleasedWithIt)
{
    onAThreadThatEnds([] {
        const CollisionKit kit;
        PhysicsScene scene = buildPhysicsScene(1, 2, 3, LaunchValues{3, 4, 5}, kit);
        settleDie(scene);
        destroyPhysicsScene(scene);
    });
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

// A teardown that skips one member, as a broken one would: the check must
// see it.
TEST(SceneLeakTest, TheCheckCatchesAForgottenObject)
{
    onAThreadThatEnds([] {
        PhysicsScene scene = buildPhysicsScene(0, 0, 0, LaunchValues{3, 4, 5});
        scene.solver = nullptr;
        destroyPhysicsScene(scene);
    });
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
}

}  // namespace

// The process-wide check at exit would fail on the control test's planted
// leak; the tests run their own checks instead.
extern "C" const char* __lsan_default_options()
{
    return "leak_check_at_exit=0";
}
