// Rolling the die: reading the face that points up, one whole roll, and the
// statistics that tell whether a set of faces looks fair.
#pragma once

#include "physics/physics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The face whose body axis points most nearly up, "1" to "6". Goes through
// Bullet's ZYX Euler decomposition, so a body X axis within about 2.4e-4 rad
// of world Z gives the decomposition's own answer, not the nearest face.
std::string readTopFace(const btMatrix3x3& basis, const btVector3& upVector);
std::string readTopFace(const PhysicsScene& scene);
std::string readTopFace();

// The face from the components of the rotated up vector; exposed for tests of
// the tie rules.
std::string classifyTopFace(const btVector3& rotatedUp);

struct RollResult {
    char face = '0';  // '1'..'6'
    long steps = 0;
    bool settled = false;
};

// One roll in a world of its own, built on `kit`: build, settle (for at most
// `maxSteps` steps, each shown to `watcher`), read, tear down.
RollResult rollDie(float xPosMm, float yPosMm, float zPosMm, const LaunchValues& launch,
                   long maxSteps = maxSettleSteps,
                   const CollisionKit& kit = threadCollisionKit(),
                   StepWatcher* watcher = nullptr);

using FaceCounts = std::array<std::uint64_t, 6>;  // index 0 holds face "1"

// The cube's offset of a roll, millimetres.
struct RollPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ChiSquareResult {
    double statistic = 0.0;
    double pValue = 1.0;
};

// Pearson's test against a fair die (5 degrees of freedom).
ChiSquareResult chiSquareFair(const FaceCounts& counts);
// A p-value for people: always four significant digits ("0.7000" beside
// "0.6504"), or "< 1e-300" where the tail is too small for a double to tell.
std::string formatPValue(double p);
// A p-value for files that programs read (CSV, JSON): always six
// significant digits, and the number itself however small.
std::string pValueField(double p);
// Upper tail of the chi-square distribution.
double chiSquareSurvival(double x, int degreesOfFreedom);

struct Interval {
    double low = 0.0;
    double high = 0.0;
};
// Wilson score interval of a proportion at 95 %.
Interval wilsonInterval(std::uint64_t successes, std::uint64_t trials);

std::uint64_t totalRolls(const FaceCounts& counts);
// The test's answer in words: "consistent with a fair die" (p >= 0.05),
// "biased, p < 0.05", "biased, p < 0.01" or "biased, p < 0.001"; "no rolls yet".
std::string fairnessVerdict(const FaceCounts& counts);
// The run that counts come from, so that a file of them can say so; what
// is not one value (the rolls of several runs) is left out.
struct RunOrigin {
    std::optional<std::uint32_t> seed;
    std::optional<RollPosition> position;
};
// One row a face under a header: face,count,frequency,ci_low,ci_high, then
// the same on every row: x,y,z,rolls,chi_square,p_value,seed (named as in a
// sweep's CSV; a field `origin` does not know is empty).
std::string statisticsCsv(const FaceCounts& counts, const RunOrigin& origin);
// The six frequencies as bars of characters, with the fair 1/6 marked by '|'
// and the 95 % interval by '[' and ']'.
std::string textChart(const FaceCounts& counts, int width = 50);
