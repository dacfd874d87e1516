/*
 * Rolls one numbered roll of a seeded run again, keeping the die's state along the way. replayRoll
 * draws the launch from the run's sequence, then passes rollDie a Recorder, whose callback appends
 * to the replay's own states.
 */
#include "sim/replay.h"

#include "base/assert.h"

namespace {

class Recorder : public StepWatcher {
public:
    explicit Recorder(std::vector<DieState>& states) : states(states) {}

    void stepped(const PhysicsScene& scene, long step) override
    {
        const btRigidBody& die = *scene.dieBody;
        const btTransform& pose = die.getWorldTransform();
        DieState state;
        state.step = step;
        state.position = pose.getOrigin();
        state.orientation = pose.getRotation();
        state.linearVelocity = die.getLinearVelocity();
        state.angularVelocity = die.getAngularVelocity();
        state.top = readTopFace(pose.getBasis(), scene.upVector)[0];
        states.push_back(state);
    }

private:
    // Belongs to the caller and must outlive the recorder.
    std::vector<DieState>& states;
};

}  // namespace

double stepTime(long step)
{
    // Multiplied rather than summed step by step, so rounding errors don't build up.
    return static_cast<double>(step) * physicsStep;
}

RollReplay replayRoll(std::uint32_t seed, long long roll, const RollPosition& position,
                      long maxSteps)
{
    QUORVEL_ASSERT(roll >= 1, "rolls are counted from 1");
    RollReplay replay;
    replay.seed = seed;
    replay.roll = roll;
    replay.position = position;
    // Runs index rolls from 0 but list them from 1: roll 1 takes the launch at index 0.
    RandomSequence random = sequenceAtRoll(seed, roll - 1);
    replay.launch = drawLaunch(random);
    replay.cubeOffset = btVector3(cubeOffsetFor(position.x), cubeOffsetFor(position.y),
                                  cubeOffsetFor(position.z));
    replay.states.reserve(4096);
    Recorder recorder(replay.states);
    const CollisionKit kit;
    replay.result = rollDie(position.x, position.y, position.z, replay.launch, maxSteps, kit,
                            &recorder);
    // The launch is a state too: 300 steps leave 301 states.
    QUORVEL_ASSERT(replay.states.size() == static_cast<std::size_t>(replay.result.steps) + 1,
                   "one state a step, and the launch");
    return replay;
}
