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

// Pearson's test against a fair die (5 degrees of freedom). The statistic
// comes from the counts in whole numbers: exactly 0 for counts split
// exactly fair, exactly 5 for (1, 0, 0, 0, 0, 0).
ChiSquareResult chiSquareFair(const FaceCounts& counts);
// A p-value for people: always four significant digits ("0.7000" beside
// "0.6504"), or "< 1e-300" where the tail is too small for a double to tell.
std::string formatPValue(double p);
// A p-value for files that programs read (CSV, JSON): always six
// significant digits, and the number itself however small.
std::string pValueField(double p);
// Upper tail of the chi-square distribution.
double chiSquareSurvival(double x, int degreesOfFreedom);

// The value below which a central chi-square variable falls with the given
// probability.
double chiSquareQuantile(double probability, int degreesOfFreedom);
// The non-central chi-square distribution, each tail good to about 1e-15
// absolutely (a far tail is only known to be that small).
double nonCentralChiSquareCdf(double x, int degreesOfFreedom, double noncentrality);
double nonCentralChiSquareSurvival(double x, int degreesOfFreedom, double noncentrality);
// The non-centrality at which Pearson's test against a fair die at the 5 %
// level tells a die from a fair one 80 % of the time: about 12.83.
double powerNoncentrality();

// How many rolls of a real die like the simulated one a person would need
// for that test to tell it from a fair one 80 % of the time, from the
// simulated counts: N = 12.83 R / (X^2 - 5) for R rolls, and the 95 %
// interval from the non-central distribution of X^2. Whole rolls, rounded
// up.
struct RollsNeeded {
    std::uint64_t simulated = 0;  // the rolls the figures come from
    // None when the counts are no further from fair than a fair die's own
    // (X^2 of 5 or less, told in whole numbers): then there is no effect
    // to tell, and no rounding of one is taken for one.
    std::optional<double> estimate;
    // The interval's ends: no upper end while a fair die is inside it, and
    // no lower one either when the counts are nearer fair than even a fair
    // die's are but rarely; nor an end so near where a fair die's
    // distribution would put it that the two cannot be told apart. There
    // is an estimate only with a lower end, and an upper end only with an
    // estimate.
    std::optional<double> low;
    std::optional<double> high;
};
RollsNeeded rollsToTell(const FaceCounts& simulated);
// For people, two significant digits: "about 120 rolls (95 %: 95 to 160)",
// "about 120 rolls (95 %: 95 or more)"; without an estimate "(95 %: 3400
// rolls or more)", or "" without a lower end either. `beforeInterval` goes
// between the estimate and the interval.
std::string rollsNeededText(const RollsNeeded& needed, const char* beforeInterval = " ");
// "A die like this one is told from a fair one in about 120 rolls (95 %: 95
// to 160)", "These simulated rolls cannot tell a die like this one from a
// fair one (95 %: 3400 rolls or more)", or that there are no rolls yet;
// `beforeInterval` goes before the interval.
std::string rollsToTellSentence(const FaceCounts& simulated, const char* beforeInterval = " ");
// A number of rolls with two significant digits: "7", "120", "1.2 million".
std::string roundedRolls(double rolls);
// For files that programs read: every digit, or "" for none.
std::string rollsField(const std::optional<double>& rolls);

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
// sweep's CSV; a field `origin` does not know is empty),
// rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high (empty where none) and
// what made the file, madeByColumns.
std::string statisticsCsv(const FaceCounts& counts, const RunOrigin& origin);
// The last columns of every CSV the programs write, the same on every row:
// the program's version and the engine that rolled (rollEngine()), so that
// a file kept for years still says what made it.
constexpr const char* madeByColumns = "version,engine";
// Their fields, each after a comma: ",1.4,bullet-3.25/...".
std::string madeByFields();
// The six frequencies as bars of characters, with the fair 1/6 marked by '|'
// and the 95 % interval by '[' and ']'.
std::string textChart(const FaceCounts& counts, int width = 50);
