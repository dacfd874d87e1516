/*
 * Turns a text such as "x=0:10:5,y=0:4:3" into a grid of die positions, gathers the sums of many
 * rolls at each, and writes one CSV row a position. parseSweep checks the text and builds the
 * axes; Sweep::positions expands them into a list, and an index into that list is the point number
 * used from then on. rollSweep plans the rolls in chunks and runs them through a SweepFeed, which
 * adds each finished chunk to its point. sweepCsv pairs sums with positions by index alone, so
 * both lists must keep the same order.
 */
#include "sim/sweep.h"

#include "base/assert.h"
#include "base/faces.h"
#include "base/position.h"
#include "sim/sim.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Both ends are included: from 0 to 10 in 5 steps, step 3 has t = 3/4 and gives 7.5. The sum is
// done in double and narrowed once at the end.
float SweepAxis::value(long long step) const
{
    QUORVEL_ASSERT(step >= 0 && step < std::max(1LL, steps), "a step of the axis");
    // A single step would divide by steps - 1 = 0 below, so it stands at `from` and `to` has no
    // effect.
    if (steps < 2)
        return from;
    const double t = static_cast<double>(step) / static_cast<double>(steps - 1);
    return static_cast<float>(from + (static_cast<double>(to) - from) * t);
}

// The product of the steps; without axes it is 1, and positions() then gives the base position
// alone.
long long Sweep::pointCount() const
{
    long long points = 1;
    for (const SweepAxis& axis : axes) {
        QUORVEL_ASSERT(axis.steps >= 1, "every swept axis has a step");
        points *= axis.steps;
    }
    return points;
}

std::vector<RollPosition> Sweep::positions(const RollPosition& base) const
{
    std::vector<RollPosition> points;
    points.reserve(static_cast<std::size_t>(pointCount()));
    for (long long point = 0; point < pointCount(); ++point) {
        float at[3] = {base.x, base.y, base.z};
        long long rest = point;
        // The point number is read as digits, one an axis, with the last axis as the lowest digit,
        // so the axis written last changes fastest. With x in 2 steps and y in 3, point 4 is y
        // step 4 % 3 = 1, then x step 4 / 3 = 1. Coordinates not swept keep the base's value.
        for (auto axis = axes.rbegin(); axis != axes.rend(); ++axis) {
            at[axis->axis] = axis->value(rest % axis->steps);
            rest /= axis->steps;
        }
        points.push_back({at[0], at[1], at[2]});
    }
    return points;
}

static std::string numberText(float value)
{
    char text[32];
    // Nine significant digits tell any two floats apart, so text() read back by parseSweep gives
    // the same ends; 0.1f is written 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string Sweep::text() const
{
    std::string text;
    for (const SweepAxis& axis : axes) {
        if (!text.empty())
            text += ",";
        text += std::string(1, "xyz"[axis.axis]) + "=" + numberText(axis.from) + ":" +
                numberText(axis.to) + ":" + std::to_string(axis.steps);
    }
    return text;
}

std::optional<double> decimalNumber(const std::string& text)
{
    // strtod would turn an empty text into 0 with nothing left over, which the check of `end`
    // below could not tell from a number.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Anything left after the number, as in "5mm", refuses the whole text. Infinities pass, and
    // 1e999 becomes one; readCoordinate's limit deals with them.
    if (*end || std::isnan(value))
        return std::nullopt;
    return value;
}

Coordinate readCoordinate(const std::string& text, float& value)
{
    const std::optional<double> number = decimalNumber(text);
    if (!number)
        return Coordinate::notANumber;
    // Compared as a double, before narrowing, so that a number just past the limit cannot round
    // onto it. `value` is written only when the answer is Coordinate::fine.
    if (std::fabs(*number) > static_cast<double>(positionLimit))
        return Coordinate::outOfRange;
    value = static_cast<float>(*number);
    return Coordinate::fine;
}

std::string positionRangeText()
{
    char text[48];
    std::snprintf(text, sizeof text, "%g to %g mm", -static_cast<double>(positionLimit),
                  static_cast<double>(positionLimit));
    return text;
}

// Stops at the first fault, with its reason in `error` unless that is null; a success leaves
// `error` untouched. The axes keep the order they are written in, which decides the order of the
// points.
std::optional<Sweep> parseSweep(const std::string& text, std::string* error)
{
    auto fail = [error](const std::string& why) -> std::optional<Sweep> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Sweep sweep;
    std::size_t start = 0;
    // The last part sets `start` to size + 1, which ends the loop. With <= an empty text, or one
    // ending in a comma, still yields an empty part, and that is refused below.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        SweepAxis axis;
        const std::string names = "xyz";
        if (part.size() < 2 || part[1] != '=' || names.find(part[0]) == std::string::npos)
            return fail("'" + part + "' is not AXIS=FROM:TO:STEPS with AXIS x, y or z");
        axis.axis = static_cast<int>(names.find(part[0]));
        const std::string range = part.substr(2);
        const std::size_t first = range.find(':');
        const std::size_t second = first == std::string::npos ? first : range.find(':', first + 1);
        // Exactly two colons are needed. In "0:10:5" they are at 1 and 4, which cuts the range
        // into "0", "10" and "5".
        if (second == std::string::npos || range.find(':', second + 1) != std::string::npos)
            return fail("'" + part + "' is not AXIS=FROM:TO:STEPS");
        const Coordinate from = readCoordinate(range.substr(0, first), axis.from);
        const Coordinate to = readCoordinate(range.substr(first + 1, second - first - 1), axis.to);
        if (from == Coordinate::notANumber || to == Coordinate::notANumber)
            return fail("'" + part + "': FROM and TO must be numbers");
        if (from == Coordinate::outOfRange || to == Coordinate::outOfRange)
            return fail("'" + part + "': FROM and TO must be within " + positionRangeText());
        const std::string steps = range.substr(second + 1);
        char* end = nullptr;
        // strtoll does not clear errno, and a number too large comes back as the largest long
        // long, which would pass for a valid count; only ERANGE tells.
        errno = 0;
        axis.steps = std::strtoll(steps.c_str(), &end, 10);
        if (steps.empty() || *end || axis.steps < 1 || errno == ERANGE)
            return fail("'" + part + "': STEPS must be a whole number from 1");
        // Each axis sets one coordinate, so in positions() a second x would be overwritten by the
        // first and the same points would repeat.
        for (const SweepAxis& other : sweep.axes) {
            if (other.axis == axis.axis)
                return fail("the axis " + std::string(1, part[0]) + " is swept twice");
        }
        sweep.axes.push_back(axis);
    }
    if (sweep.axes.size() > 2)
        return fail("one or two axes may be swept, not three");
    // Multiplied in floating point, which cannot overflow here.
    double points = 1;
    for (const SweepAxis& axis : sweep.axes)
        points *= static_cast<double>(axis.steps);
    // Two step counts near 9.2e18 each pass the checks above, and their product would overflow a
    // long long. This limit comes before anything calls pointCount() on the sweep.
    if (points > static_cast<double>(maxSweepPoints)) {
        char count[32];
        std::snprintf(count, sizeof count, "%.0f", points);
        return fail("a sweep has at most " + std::to_string(maxSweepPoints) +
                    " points (the STEPS multiplied), not " + count);
    }
    return sweep;
}

std::string mostFrequentFace(const RollSums& sums)
{
    if (sums.rolls == 0)
        return "";
    // max_element gives the first of equal counts, so a tie goes to the face that comes first.
    const auto most = std::max_element(sums.counts.begin(), sums.counts.end());
    return std::string(1, faceAt(static_cast<std::size_t>(most - sums.counts.begin())));
}

long long pointsRolled(const std::vector<RollSums>& points)
{
    return std::count_if(points.begin(), points.end(),
                         [](const RollSums& sums) { return sums.rolls > 0; });
}

// A point's figures from its rolls to its unsettled rolls, each after a
// comma; as many empty fields for a point not rolled, which has none: 0
// rolls would read as a point and its p-value of 1 as a perfectly fair die.
static std::string pointFigures(const RollSums& sums)
{
    // Rolls, six counts, a frequency with two interval ends for each face, then chi-square,
    // p-value, most frequent face and unsettled rolls: 29 fields, so 29 commas when empty. It must
    // change together with the columns written below and sweepCsv's header.
    constexpr int fields = 1 + 6 + 3 * 6 + 4;
    if (sums.rolls <= 0)
        return std::string(fields, ',');
    char field[64];
    std::string csv = "," + std::to_string(sums.rolls);
    for (std::uint64_t count : sums.counts)
        csv += "," + std::to_string(count);
    const double n = static_cast<double>(sums.rolls);
    for (std::uint64_t count : sums.counts) {
        const Interval ci = wilsonInterval(count, static_cast<std::uint64_t>(sums.rolls));
        std::snprintf(field, sizeof field, ",%.6f,%.6f,%.6f", static_cast<double>(count) / n,
                      ci.low, ci.high);
        csv += field;
    }
    const ChiSquareResult chi = chiSquareFair(sums.counts);
    std::snprintf(field, sizeof field, ",%.6f,", chi.statistic);
    return csv + field + pValueField(chi.pValue) + "," + mostFrequentFace(sums) + "," +
           std::to_string(sums.unsettled);
}

std::string sweepCsv(const std::vector<RollPosition>& positions,
                     const std::vector<RollSums>& points, std::uint32_t seed)
{
    QUORVEL_ASSERT(points.size() <= positions.size(), "every point rolled has its position");
    std::string csv = "x,y,z,rolls";
    for (int f = 1; f <= 6; ++f)
        csv += ",count_" + std::to_string(f);
    for (int f = 1; f <= 6; ++f) {
        const std::string n = std::to_string(f);
        csv += ",freq_" + n + ",ci_low_" + n + ",ci_high_" + n;
    }
    // New columns go at the end: readers of the older files find theirs
    // where they were.
    csv += ",chi_square,p_value,most_frequent,unsettled,seed,rolls_to_tell,points_rolled,"
           "rolls_to_tell_low,rolls_to_tell_high," +
           std::string(madeByColumns) + "\n";
    // The run's own figures, the same on every row.
    const std::string seedField = "," + std::to_string(seed) + ",";
    // Points that have rolls, which can be fewer than the rows, since a point without rolls still
    // gets its row.
    const std::string rolledField = "," + std::to_string(pointsRolled(points));
    char field[64];
    for (std::size_t p = 0; p < points.size() && p < positions.size(); ++p) {
        const RollSums& sums = points[p];
        std::snprintf(field, sizeof field, "%.6f,%.6f,%.6f", static_cast<double>(positions[p].x),
                      static_cast<double>(positions[p].y), static_cast<double>(positions[p].z));
        const RollsNeeded needed = rollsToTell(sums.counts);
        // The order must follow the header: points_rolled stands between rolls_to_tell and its
        // interval. seedField brings its own closing comma, while the other pieces start with one
        // or get it here. A point without rolls has no estimate or interval, so those fields stay
        // empty.
        csv += field + pointFigures(sums) + seedField + rollsField(needed.estimate) + rolledField +
               "," + rollsField(needed.low) + "," + rollsField(needed.high) + madeByFields() +
               "\n";
    }
    return csv;
}

namespace {

// Hands out a sweep's chunks in order and gathers their sums by point.
class SweepFeed : public ChunkFeed {
public:
    SweepFeed(const ChunkPlan& plan, const std::function<bool()>& keepRolling,
              const PointRolled& rolled)
        : plan(plan), keepGoing(keepRolling), rolled(rolled),
          points(static_cast<std::size_t>(plan.pointCount()))
    {
    }
    long long next() override { return nextChunk < plan.chunkCount() ? nextChunk++ : -1; }
    bool keepRolling() override { return keepGoing(); }
    void finished(FinishedChunk&& chunk) override
    {
        points[static_cast<std::size_t>(chunk.point)].add(chunk.sums);
        // Passes on this chunk's sums, not the point's total so far, so a listener that wants
        // totals has to add them up.
        if (rolled)
            rolled(chunk.point, chunk.sums);
    }

    // Moves the sums out, so it is called once, after the last chunk is in.
    std::vector<RollSums> takePoints() { return std::move(points); }

private:
    ChunkPlan plan;
    const std::function<bool()>& keepGoing;
    const PointRolled& rolled;
    std::vector<RollSums> points;
    long long nextChunk = 0;
};

}  // namespace

// The result is indexed like `positions`. `rolled` may be empty, but `keepRolling` must hold a
// function, as it is called unchecked.
std::vector<RollSums> rollSweep(const std::vector<RollPosition>& positions, long long rollsAPoint,
                                std::uint32_t seed, int threads, long long chunkRolls,
                                const std::function<bool()>& keepRolling,
                                const PointRolled& rolled)
{
    ChunkPlan plan;
    plan.pointRolls = std::max(1LL, rollsAPoint);
    plan.rolls = plan.pointRolls * static_cast<long long>(positions.size());
    // No chunk is larger than a point's rolls: with 100 rolls a point, a chunkRolls of 1000
    // becomes 100. pointRolls is raised to at least 1 first because clamp needs its upper bound no
    // lower than its lower one.
    plan.chunkRolls = std::clamp(chunkRolls, 1LL, plan.pointRolls);
    SweepFeed feed(plan, keepRolling, rolled);
    if (plan.rolls > 0)
        rollChunks(plan, seed, positions, threads, feed);
    return feed.takePoints();
}
