// One roll of a run rolled again on its own, with the die's state at every
// step: for watching it, and for writing it out as data.
#pragma once

#include "physics/physics.h"
#include "sim/sim.h"

#include <cstdint>
#include <vector>

// The die after a number of steps, in the physics scene's own units and
// frame: lengths in units (the die is 10 a side), y up, the ground's
// surface at y = -2, seconds.
struct DieState {
    long step = 0;
    btVector3 position{0, 0, 0};  // the body's centre of mass, where the weight is
    btQuaternion orientation = btQuaternion::getIdentity();
    btVector3 linearVelocity{0, 0, 0};   // units a second
    btVector3 angularVelocity{0, 0, 0};  // radians a second
    char top = '0';  // the face that points up at that step, read as at rest
};

// Seconds after the launch at the end of step `step`.
double stepTime(long step);

struct RollReplay {
    std::uint32_t seed = 0;
    long long roll = 0;  // from 1, as the results list numbers them
    RollPosition position;
    LaunchValues launch;
    // Where the cube's centre sits from the centre of mass, in the body's
    // frame (units): the weight is the opposite offset from the cube's centre.
    btVector3 cubeOffset{0, 0, 0};
    RollResult result;
    // states[k] after k steps: states[0] is the launch, states.back() the
    // die at rest (or at the step limit).
    std::vector<DieState> states;
};

// Roll `roll` (from 1) of the run seeded with `seed`, at `position`
// (millimetres), rolled again through the same code that rolls every run:
// the same face and steps as wherever the run rolled it.
RollReplay replayRoll(std::uint32_t seed, long long roll, const RollPosition& position,
                      long maxSteps = maxSettleSteps);
