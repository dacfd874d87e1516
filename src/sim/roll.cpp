// One whole roll: build the scene, let the die settle, read its face.
#include "sim/sim.h"

RollResult rollDie(float xPosMm, float yPosMm, float zPosMm, const LaunchValues& launch,
                   long maxSteps, const CollisionKit& kit, StepWatcher* watcher)
{
    currentScene = buildPhysicsScene(cubeOffsetFor(xPosMm), cubeOffsetFor(yPosMm),
                                     cubeOffsetFor(zPosMm), launch, kit);
    const SettleResult settle = settleDie(currentScene, maxSteps, watcher);
    RollResult result;
    result.face = readTopFace()[0];
    result.steps = settle.steps;
    result.settled = settle.settled;
    destroyPhysicsScene();
    return result;
}
