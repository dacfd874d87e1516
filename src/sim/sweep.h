// Sweeps: a run over many positions at once, one or two axes of the cube's
// offset stepping evenly from one value to another, every point getting the
// same number of rolls.
#pragma once

#include "sim/chunks.h"
#include "sim/run.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The most points a sweep may have: each point's sums are kept, reported
// and checkpointed, so memory and files grow with the points. A hundred
// thousand points of a thousand rolls (each frequency to about 1 %) are
// already some days of rolling.
constexpr long long maxSweepPoints = 100000;

struct SweepAxis {
    int axis = 0;  // 0, 1, 2: x, y, z
    float from = 0.0f;
    float to = 0.0f;
    long long steps = 1;

    // Value `step` (0 to steps - 1), millimetres.
    float value(long long step) const;
};

struct Sweep {
    std::vector<SweepAxis> axes;  // none: a run at one position

    bool empty() const { return axes.empty(); }
    long long pointCount() const;
    // The position of every point in order, the first axis changing
    // slowest, the other coordinates those of `base`.
    std::vector<RollPosition> positions(const RollPosition& base) const;
    // "x=-9:9:5,y=0:3:4", as the option takes it (values in full).
    std::string text() const;
};

// A sweep's and a position's coordinates as the batch runners take them:
// a number with or without a fraction or an exponent, and nothing else.
std::optional<double> decimalNumber(const std::string& text);
// A coordinate: a position's, or a sweep's FROM or TO. One past the range
// is refused rather than moved to its end, which would roll another
// position than the one asked for under the one asked for's name.
enum class Coordinate { fine, notANumber, outOfRange };
Coordinate readCoordinate(const std::string& text, float& value);
// "-9 to 9 mm": the offsets a coordinate may have, for the messages.
std::string positionRangeText();

// What text() writes read back: AXIS=FROM:TO:STEPS[,AXIS=FROM:TO:STEPS];
// FROM and TO are within the position range like every position, and
// FROM > TO steps downwards. Nothing, with the reason, for text in any
// other form.
std::optional<Sweep> parseSweep(const std::string& text, std::string* error);

// The face that came up most often at a point ("" before any roll); the
// lowest of faces that tie.
std::string mostFrequentFace(const RollSums& sums);

// The points that have any rolls: all of a sweep that ran to its end, fewer
// of one stopped.
long long pointsRolled(const std::vector<RollSums>& points);

// One row a point: x,y,z,rolls, the six counts, each face's frequency with
// its 95 % interval, chi-square, p-value, the most frequent face, the
// unsettled rolls, the sweep's seed, the rolls to tell a die like the
// point's from a fair one (empty where none), the points rolled, the ends
// of the rolls to tell's interval (empty where none) and madeByColumns,
// under a header. A point not rolled has its position, the seed and the points
// rolled, and every other field empty.
std::string sweepCsv(const std::vector<RollPosition>& positions,
                     const std::vector<RollSums>& points, std::uint32_t seed);

// Rolls `rollsAPoint` rolls at each of `positions` in turn, point p taking
// rolls p * rollsAPoint on of the run seeded with `seed`, on `threads`
// threads in chunks of at most `chunkRolls` rolls. Each chunk's sums go to
// `rolled` as it finishes, on the calling thread; once `keepRolling` says
// false no further roll starts, and the rolls in flight still count.
// Returns each point's sums. std::system_error when no thread can be started.
using PointRolled = std::function<void(long long point, const RollSums& sums)>;
std::vector<RollSums> rollSweep(const std::vector<RollPosition>& positions, long long rollsAPoint,
                                std::uint32_t seed, int threads, long long chunkRolls,
                                const std::function<bool()>& keepRolling,
                                const PointRolled& rolled);
