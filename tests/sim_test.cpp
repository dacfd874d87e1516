#include "sim/chart.h"
#include "sim/heavy_side.h"
#include "sim/replay.h"
#include "sim/result_line.h"
#include "sim/result_line.h"
#include "sim/run.h"
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the run writes into the pane, the watching window reads back as the
// same roll, for every face and up to the largest run.
TEST(ResultLineTest, EveryLineTheRunWritesNamesItsRoll)
{
    for (const long long roll : {1LL, 17LL, 1000000000LL}) {
        for (char face = '1'; face <= '6'; ++face) {
            std::string lines;
            appendResultLine(lines, roll, face);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), '\n');
            lines.pop_back();
            EXPECT_EQ(rollOfResultLine(lines).value_or(0), roll) << lines;
        }
    }
}

btMatrix3x3 rows(btScalar a, btScalar b, btScalar c, btScalar d, btScalar e, btScalar f,
                 btScalar g, btScalar h, btScalar i)
{
    return btMatrix3x3(a, b, c, d, e, f, g, h, i);
}

btMatrix3x3 aboutWorldY(double degrees)
{
    return btMatrix3x3(btQuaternion(btVector3(0, 1, 0), btScalar(degrees * M_PI / 180.0)));
}

TEST(TopFaceTest, RotationTable)
{
    const btVector3 up(0, 1, 0);
    const btMatrix3x3 upsideDown = rows(1, 0, 0, 0, -1, 0, 0, 0, -1);
    struct Case {
        const char* what;
        btMatrix3x3 basis;
        const char* face;
    };
    const Case cases[] = {
        {"identity", btMatrix3x3::getIdentity(), "1"},
        {"-90 about X, +Z up", rows(1, 0, 0, 0, 0, 1, 0, -1, 0), "5"},
        {"+90 about X, -Z up", rows(1, 0, 0, 0, 0, -1, 0, 1, 0), "2"},
        {"+90 about Z, +X up", rows(0, -1, 0, 1, 0, 0, 0, 0, 1), "4"},
        {"-90 about Z, -X up", rows(0, 1, 0, -1, 0, 0, 0, 0, 1), "3"},
        {"upside down", upsideDown, "6"},
        {"+Y up turned 30", aboutWorldY(30), "1"},
        {"+Y up turned 120", aboutWorldY(120), "1"},
        {"upside down turned 30", aboutWorldY(30) * upsideDown, "6"},
        {"+Y up turned 90 (degenerate)", rows(0, 0, 1, 0, 1, 0, -1, 0, 0), "2"},
        {"+Y up turned 89.99", aboutWorldY(89.99), "2"},
        {"+Y up turned -90 (degenerate)", rows(0, 0, -1, 0, 1, 0, 1, 0, 0), "5"},
        {"degenerate, +Z up", rows(0, 1, 0, 0, 0, 1, 1, 0, 0), "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTopFace(c.basis, up), c.face) << c.what;
}

TEST(TopFaceTest, OppositeFacesAddUpToSeven)
{
    // Body axis k pointing up, and its opposite, read through the full path.
    const btMatrix3x3 ups[][2] = {
        {btMatrix3x3::getIdentity(), rows(1, 0, 0, 0, -1, 0, 0, 0, -1)},
        {rows(0, -1, 0, 1, 0, 0, 0, 0, 1), rows(0, 1, 0, -1, 0, 0, 0, 0, 1)},
        {rows(1, 0, 0, 0, 0, 1, 0, -1, 0), rows(1, 0, 0, 0, 0, -1, 0, 1, 0)},
    };
    for (const auto& pair : ups) {
        int a = readTopFace(pair[0], btVector3(0, 1, 0))[0] - '0';
        int b = readTopFace(pair[1], btVector3(0, 1, 0))[0] - '0';
        EXPECT_EQ(a + b, 7);
    }
}

TEST(TopFaceTest, TiesFallThroughToTheSignOfZ)
{
    EXPECT_EQ(classifyTopFace(btVector3(0.6f, -0.6f, 0.1f)), "4");
    EXPECT_EQ(classifyTopFace(btVector3(0.6f, 0.6f, -0.1f)), "3");
    EXPECT_EQ(classifyTopFace(btVector3(0, 0, 0)), "3");
}

TEST(TopFaceTest, NanOrientationGivesThree)
{
    const btScalar nan = std::numeric_limits<btScalar>::quiet_NaN();
    EXPECT_EQ(readTopFace(rows(nan, nan, nan, nan, nan, nan, nan, nan, nan), btVector3(0, 1, 0)),
              "3");
}

// The faces of `count` rolls from `seed`, rolled on every hardware thread:
// those of one roll after another (ParallelRunTest).
std::vector<char> rollFaces(float x, float y, float z, std::uint32_t seed, int count)
{
    RandomSequence random;
    random.seed(seed);
    std::vector<char> faces;
    rollInOrder(
        random, hardwareThreads(),
        [&](long long index, RollPosition& p) {
            p = RollPosition{x, y, z};
            return index < count;
        },
        [&](long long, const RollResult& r) {
            EXPECT_TRUE(r.settled);
            faces.push_back(r.face);
        });
    return faces;
}

FaceCounts countFaces(const std::vector<char>& faces)
{
    FaceCounts counts{};
    for (char f : faces) {
        EXPECT_TRUE(f >= '1' && f <= '6') << f;
        ++counts[f - '1'];
    }
    return counts;
}

TEST(RollTest, SameSeedAndPositionGiveTheSameFaces)
{
    EXPECT_EQ(rollFaces(3, -2, 1, 4242, 40), rollFaces(3, -2, 1, 4242, 40));
    EXPECT_NE(rollFaces(3, -2, 1, 4242, 40), rollFaces(3, -2, 1, 4243, 40));
}

TEST(RollTest, CentredDieIsFair)
{
    const FaceCounts counts = countFaces(rollFaces(0, 0, 0, 1, 3000));
    const ChiSquareResult chi = chiSquareFair(counts);
    EXPECT_GT(chi.pValue, 0.001) << "chi-square " << chi.statistic;
    for (std::uint64_t c : counts)
        EXPECT_NEAR(static_cast<double>(c) / 3000.0, 1.0 / 6.0, 0.04);
}

TEST(RollTest, CubeMovedAlongPlusXFavoursFour)
{
    const FaceCounts counts = countFaces(rollFaces(9, 0, 0, 1, 600));
    const std::uint64_t four = counts[3];
    for (int face = 0; face < 6; ++face) {
        if (face != 3) {
            EXPECT_GT(four, 2 * counts[face]) << "face " << face + 1;
        }
    }
    EXPECT_LT(chiSquareFair(counts).pValue, 1e-6);
}

TEST(StatsTest, ChiSquareSurvivalMatchesTables)
{
    struct Case {
        double x;
        int dof;
        double p;
    };
    // Critical values of the chi-square distribution.
    const Case cases[] = {
        {11.0705, 5, 0.05},  {15.0863, 5, 0.01},  {20.5150, 5, 0.001}, {4.35146, 5, 0.5},
        {1.14548, 5, 0.95},  {3.84146, 1, 0.05},  {5.99146, 2, 0.05},  {18.3070, 10, 0.05},
        {0.0, 5, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(chiSquareSurvival(c.x, c.dof), c.p, c.p * 1e-4 + 1e-12) << c.x;
    EXPECT_NEAR(chiSquareSurvival(200.0, 5), 2.8406e-41, 0.001e-41);
}

TEST(StatsTest, ChiSquareOfCounts)
{
    EXPECT_EQ(chiSquareFair({10, 10, 10, 10, 10, 10}).statistic, 0.0);
    EXPECT_EQ(chiSquareFair({10, 10, 10, 10, 10, 10}).pValue, 1.0);
    // Expected 10 each: (5² + 5²) / 10 = 5.
    const ChiSquareResult r = chiSquareFair({15, 5, 10, 10, 10, 10});
    EXPECT_DOUBLE_EQ(r.statistic, 5.0);
    EXPECT_NEAR(r.pValue, 0.41588, 1e-5);
    EXPECT_EQ(chiSquareFair({0, 0, 0, 0, 0, 0}).pValue, 1.0);
}

// Every p-value has as many significant digits as the next, trailing zeros
// included: for people four, in the files programs read six.
TEST(StatsTest, PValuesTooSmallForADoubleAreShownAsABound)
{
    struct Case {
        double p;
        const char* shown;
        const char* field;
    };
    const Case cases[] = {
        {1.0, "1.000", "1.00000"},
        {0.7, "0.7000", "0.700000"},
        {0.65041, "0.6504", "0.650410"},
        {0.1562, "0.1562", "0.156200"},
        {0.05, "0.05000", "0.0500000"},
        {2.8406e-41, "2.841e-41", "2.84060e-41"},
        {1e-300, "1.000e-300", "1.00000e-300"},
        {9.9e-301, "< 1e-300", "9.90000e-301"},
        {4.9e-324, "< 1e-300", "4.94066e-324"},  // the smallest subnormal
        {0.0, "< 1e-300", "0.00000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatPValue(c.p), c.shown) << c.p;
        EXPECT_EQ(pValueField(c.p), c.field) << c.p;
    }
    // A million rolls all showing one face: the tail underflows to zero.
    EXPECT_EQ(formatPValue(chiSquareFair({1000000, 0, 0, 0, 0, 0}).pValue), "< 1e-300");
}

TEST(StatsTest, WilsonIntervals)
{
    struct Case {
        std::uint64_t k, n;
        double low, high;
    };
    const Case cases[] = {
        {0, 10, 0.0, 0.27753},
        {5, 10, 0.23659, 0.76341},
        {10, 10, 0.72247, 1.0},
        {1, 6, 0.030053, 0.563503},
        {1667, 10000, 0.159523, 0.174133},
    };
    for (const Case& c : cases) {
        const Interval i = wilsonInterval(c.k, c.n);
        EXPECT_NEAR(i.low, c.low, 1e-5) << c.k << "/" << c.n;
        EXPECT_NEAR(i.high, c.high, 1e-5) << c.k << "/" << c.n;
    }
    const Interval none = wilsonInterval(0, 0);
    EXPECT_EQ(none.low, 0.0);
    EXPECT_EQ(none.high, 1.0);
}

}  // namespace

namespace {

// Reusing a thread's collision configuration and dispatcher must not change a
// single face: compared with a completely fresh world for every roll. The
// positions are rolled on every hardware thread, a position at a time, each
// thread reusing its own kit for all its rolls as a run's threads do.
TEST(RollTest, ReusedCollisionKitRollsExactlyAsFreshWorlds)
{
    const float positions[][3] = {{0, 0, 0}, {9, 0, 0}, {-4.5f, 7, -9}, {2, -9, 3.3f}};
    std::atomic<std::size_t> next{0};
    const auto rollPositions = [&] {
        for (std::size_t at = next++; at < std::size(positions); at = next++) {
            const auto& p = positions[at];
            RandomSequence fresh, reused;
            fresh.seed(20261215);
            reused.seed(20261215);
            for (int i = 0; i < 300; ++i) {
                const CollisionKit newKit;
                const RollResult a =
                    rollDie(p[0], p[1], p[2], drawLaunch(fresh), maxSettleSteps, newKit);
                const RollResult b = rollDie(p[0], p[1], p[2], drawLaunch(reused));
                ASSERT_EQ(a.face, b.face)
                    << "roll " << i << " at " << p[0] << "," << p[1] << "," << p[2];
                ASSERT_EQ(a.steps, b.steps) << "roll " << i;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < hardwareThreads(); ++t)
        threads.emplace_back(rollPositions);
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

// ---------------------------------------------------------------------------
// Runs on several threads

namespace {

struct RunRecord {
    std::string faces;
    std::vector<long long> startOrder;
    std::vector<long long> finishOrder;
};

// Rolls `count` rolls; from roll `moveAt` on, the position is `moved`.
RunRecord rollThreaded(int threads, long long count, long long moveAt = -1,
                       RollPosition moved = {})
{
    RandomSequence random;
    random.seed(777);
    RunRecord record;
    rollInOrder(
        random, threads,
        [&](long long index, RollPosition& p) {
            record.startOrder.push_back(index);
            if (index >= count)
                return false;
            p = moveAt >= 0 && index >= moveAt ? moved : RollPosition{1.5f, -3, 0};
            return true;
        },
        [&](long long index, const RollResult& r) {
            record.finishOrder.push_back(index);
            record.faces += r.face;
        });
    return record;
}

TEST(ParallelRunTest, FacesDoNotDependOnTheThreadCount)
{
    const RunRecord serial = rollThreaded(1, 60, 20, RollPosition{9, 0, 0});
    ASSERT_EQ(serial.faces.size(), 60u);
    for (int threads : {2, 4, 7}) {
        const RunRecord parallel = rollThreaded(threads, 60, 20, RollPosition{9, 0, 0});
        EXPECT_EQ(parallel.faces, serial.faces) << threads << " threads";
        for (std::size_t i = 0; i < parallel.finishOrder.size(); ++i)
            ASSERT_EQ(parallel.finishOrder[i], static_cast<long long>(i));
        // Asked in order, and once more for the roll that is not made.
        ASSERT_EQ(parallel.startOrder.size(), 61u);
        for (std::size_t i = 0; i < parallel.startOrder.size(); ++i)
            ASSERT_EQ(parallel.startOrder[i], static_cast<long long>(i));
    }
    // And they are the faces of plain rolls one after another.
    RandomSequence random;
    random.seed(777);
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        const RollPosition p = i >= 20 ? RollPosition{9, 0, 0} : RollPosition{1.5f, -3, 0};
        expected += rollDie(p.x, p.y, p.z, drawLaunch(random)).face;
    }
    EXPECT_EQ(serial.faces, expected);
}

TEST(ParallelRunTest, NothingStartsWhenTheFirstRollIsRefused)
{
    const RunRecord record = rollThreaded(3, 0);
    EXPECT_TRUE(record.faces.empty());
    EXPECT_EQ(record.startOrder, std::vector<long long>{0});
}

class RecordingOutput : public RunOutput {
public:
    void clearResults() override { batches.push_back("<clear>"); }
    void publish(const std::string& lines) override { batches.push_back(lines); }
    void listed(const RollResult&) override { ++rolls; }
    std::vector<std::string> batches;
    int rolls = 0;
};

TEST(ParallelRunTest, DesktopRunPublishesNumberedLinesInBatches)
{
    for (int threads : {1, 4}) {
        RandomSequence random;
        random.seed(5);
        std::atomic<bool> running{true};
        std::atomic<int> numRolls{51};
        std::atomic<float> x{0}, y{0}, z{0};
        std::string faceLog = "12";  // earlier runs stay
        RecordingOutput output;
        const RunSummary summary =
            performRun(random, threads, RunInputs{running, numRolls, x, y, z}, faceLog, output);
        EXPECT_EQ(summary.rolls, 51);
        EXPECT_EQ(output.rolls, 51);
        ASSERT_EQ(output.batches.size(), 4u);
        EXPECT_EQ(output.batches[0], "<clear>");
        std::string all;
        for (std::size_t b = 1; b < output.batches.size(); ++b)
            all += output.batches[b];
        EXPECT_EQ(std::count(output.batches[1].begin(), output.batches[1].end(), '\n'), 25);
        EXPECT_EQ(std::count(output.batches[2].begin(), output.batches[2].end(), '\n'), 25);
        EXPECT_EQ(std::count(output.batches[3].begin(), output.batches[3].end(), '\n'), 1);
        ASSERT_EQ(faceLog.size(), 53u);
        EXPECT_EQ(faceLog.substr(0, 2), "12");
        std::string expected;
        for (int n = 1; n <= 51; ++n)
            expected += "Sim " + std::to_string(n) + ": " + faceLog[n + 1] + "\n";
        EXPECT_EQ(all, expected);
    }
}

// Lowers the roll count when a given roll has been listed.
class LoweringOutput : public RecordingOutput {
public:
    LoweringOutput(std::atomic<int>& numRolls, int after, int newCount)
        : numRolls(numRolls), after(after), newCount(newCount)
    {
    }
    void listed(const RollResult& roll) override
    {
        RecordingOutput::listed(roll);
        if (rolls == after)
            numRolls = newCount;
    }
    std::atomic<int>& numRolls;
    int after, newCount;
};

TEST(ParallelRunTest, LoweringTheCountEndsTheRunWithoutLosingOrRepeatingLines)
{
    struct Case {
        int threads, after, newCount, fewest, most;
    };
    const Case cases[] = {
        // Above the rolls listed: exactly the new count.
        {1, 5, 8, 8, 8}, {4, 5, 8, 8, 8},
        // Below: a roll that was in progress still completes and is listed.
        {1, 5, 2, 5, 6}, {4, 5, 2, 5, 6},
        // At the rolls listed: the run ends there.
        {4, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, lowered to " << c.newCount);
        RandomSequence random;
        random.seed(99);
        std::atomic<bool> running{true};
        std::atomic<int> numRolls{1000};
        std::atomic<float> x{0}, y{0}, z{0};
        std::string faceLog;
        LoweringOutput output(numRolls, c.after, c.newCount);
        const RunSummary summary =
            performRun(random, c.threads, RunInputs{running, numRolls, x, y, z}, faceLog, output);
        EXPECT_GE(summary.rolls, c.fewest);
        EXPECT_LE(summary.rolls, c.most);
        ASSERT_EQ(faceLog.size(), static_cast<std::size_t>(summary.rolls));
        std::string all;
        for (std::size_t b = 1; b < output.batches.size(); ++b)
            all += output.batches[b];
        std::string expected;
        for (int n = 1; n <= summary.rolls; ++n)
            expected += "Sim " + std::to_string(n) + ": " + faceLog[n - 1] + "\n";
        EXPECT_EQ(all, expected);
    }
}

// Keeps every roll the run lists, besides what RecordingOutput keeps.
class ResultsOutput : public RecordingOutput {
public:
    void listed(const RollResult& roll) override
    {
        RecordingOutput::listed(roll);
        results.push_back(roll);
    }
    std::vector<RollResult> results;
};

struct DesktopRun {
    RunSummary summary;
    std::string faceLog;
    ResultsOutput output;
};

// A run as the desktop program's worker makes it: the generator seeded just
// before, the shared settings it reads while rolling, and the step limit.
DesktopRun desktopRun(std::uint32_t seed, int threads, RollPosition at, int rolls,
                      long maxSteps = maxSettleSteps)
{
    RandomSequence random;
    random.seed(seed);
    std::atomic<bool> running{true};
    std::atomic<int> numRolls{rolls};
    std::atomic<float> x{at.x}, y{at.y}, z{at.z};
    DesktopRun run;
    run.summary = performRun(random, threads, RunInputs{running, numRolls, x, y, z, maxSteps},
                             run.faceLog, run.output);
    return run;
}

// The faces of the desktop program's runs, pinned. The centred row agrees
// with an implementation of the same scene written apart from this program;
// the others were taken
// from this one. Any change to the scene, the launch, the settling, the
// reading of the face or the order in which launches are drawn shows here.
TEST(ParallelRunTest, DesktopRunFacesArePinned)
{
    struct Case {
        std::uint32_t seed;
        RollPosition at;
        const char* faces;
    };
    const Case cases[] = {
        {99, {0, 0, 0}, "6632143442132444612155263136652261665523"},
        {1765843200u, {4.5f, 0, -2}, "4116323612341144621552324152244414243545"},
        {7, {-9, 9, 3.3f}, "3111311356113315332533156366533341331133"},
    };
    for (const Case& c : cases) {
        const std::string faces = c.faces;
        for (int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " at " << c.at.x << ","
                                              << c.at.y << "," << c.at.z << ", " << threads
                                              << " threads");
            const DesktopRun run =
                desktopRun(c.seed, threads, c.at, static_cast<int>(faces.size()));
            EXPECT_EQ(run.faceLog, faces);
            EXPECT_EQ(run.summary.rolls, static_cast<long long>(faces.size()));
            EXPECT_EQ(run.summary.unsettled, 0);
        }
    }
}

// A die still moving at the run's step limit is given up on: it is listed
// with the face it lay on, and counted among the unsettled. The limit is
// taken once below every roll, once amid them and once above them all.
TEST(ParallelRunTest, DesktopRunCountsTheRollsGivenUpOnAtItsStepLimit)
{
    const std::uint32_t seed = 31;
    const RollPosition at{1.5f, -3, 0};
    const int rolls = 30;
    std::vector<long> steps;
    {
        RandomSequence random;
        random.seed(seed);
        for (int i = 0; i < rolls; ++i) {
            const RollResult r = rollDie(at.x, at.y, at.z, drawLaunch(random));
            ASSERT_TRUE(r.settled) << "roll " << i;
            steps.push_back(r.steps);
        }
    }
    std::sort(steps.begin(), steps.end());
    struct Case {
        long limit;
        long long fewest, most;  // unsettled rolls
    };
    const Case cases[] = {
        {5, rolls, rolls},
        {steps[rolls / 2], 1, rolls - 1},
        {maxSettleSteps, 0, 0},
    };
    for (const Case& c : cases) {
        // The same rolls one after another, with the same limit.
        std::string expectedFaces;
        long long expectedUnsettled = 0;
        RandomSequence random;
        random.seed(seed);
        for (int i = 0; i < rolls; ++i) {
            const RollResult r = rollDie(at.x, at.y, at.z, drawLaunch(random), c.limit);
            expectedFaces += r.face;
            expectedUnsettled += r.settled ? 0 : 1;
        }
        ASSERT_GE(expectedUnsettled, c.fewest) << "limit " << c.limit;
        ASSERT_LE(expectedUnsettled, c.most) << "limit " << c.limit;
        for (int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", " << threads
                                              << " threads");
            const DesktopRun run = desktopRun(seed, threads, at, rolls, c.limit);
            EXPECT_EQ(run.summary.rolls, rolls);
            EXPECT_EQ(run.summary.unsettled, expectedUnsettled);
            EXPECT_EQ(run.faceLog, expectedFaces);
            ASSERT_EQ(run.output.results.size(), static_cast<std::size_t>(rolls));
            long long listedUnsettled = 0;
            for (const RollResult& r : run.output.results) {
                if (!r.settled) {
                    ++listedUnsettled;
                    EXPECT_EQ(r.steps, c.limit);
                }
                EXPECT_LE(r.steps, c.limit);
            }
            EXPECT_EQ(listedUnsettled, expectedUnsettled);
        }
    }
}

const char* listingName(Listing listing)
{
    switch (listing) {
    case Listing::list: return "list";
    case Listing::listAndEnd: return "listAndEnd";
    case Listing::endUnlisted: return "endUnlisted";
    }
    return "?";
}

// Whether a roll that finished is listed, for a count that may have been
// lowered while it rolled: index is from 0, so `index` rolls are listed.
TEST(ListingTest, RollsWithinTheCountAreListedAndTheFirstBeyondItEndsTheRun)
{
    struct Case {
        long long index;
        long long count;
        Listing listing;
    };
    const Case cases[] = {
        // Below the count.
        {0, 1, Listing::list},
        {4, 5, Listing::list},
        {0, 1000000, Listing::list},
        {2147483646, 2147483647, Listing::list},
        // Equal: the count is already listed, this roll is dropped.
        {5, 5, Listing::endUnlisted},
        {1, 1, Listing::endUnlisted},
        {2147483647, 2147483647, Listing::endUnlisted},
        // Above: lowered below the rolls listed while this one was rolling.
        {6, 5, Listing::listAndEnd},
        {40, 3, Listing::listAndEnd},
        {3000000000LL, 2147483647, Listing::listAndEnd},
        // A count of 0.
        {0, 0, Listing::endUnlisted},
        {1, 0, Listing::listAndEnd},
        {30, 0, Listing::listAndEnd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listingName(listingOf(c.index, c.count)), listingName(c.listing))
            << "roll " << c.index << ", count " << c.count;
    }
}

}  // namespace

namespace {

TEST(StatsTest, VerdictInWords)
{
    struct Case {
        FaceCounts counts;
        const char* verdict;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, "no rolls yet"},
        {{100, 100, 100, 100, 100, 100}, "consistent with a fair die"},
        {{115, 100, 100, 100, 100, 85}, "consistent with a fair die"},  // p = 0.48
        {{125, 100, 100, 100, 100, 75}, "biased, p < 0.05"},            // p = 0.029
        {{130, 100, 100, 100, 100, 70}, "biased, p < 0.01"},            // p = 0.0029
        {{300, 100, 100, 100, 100, 100}, "biased, p < 0.001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fairnessVerdict(c.counts), c.verdict) << chiSquareFair(c.counts).pValue;
}

// The face columns first, where readers of older files find them, then on
// every row the run they came from; what is not one run's is left empty.
TEST(StatsTest, CsvHasOneRowAFaceAndNamesTheRun)
{
    const FaceCounts counts = {5, 5, 0, 10, 0, 0};
    const std::string chi = "25.000000,0.000139334,";  // chi-square and p-value
    const std::string faces[6] = {
        "1,5,0.250000,0.111862,0.468701,", "2,5,0.250000,0.111862,0.468701,",
        "3,0,0.000000,0.000000,0.161125,", "4,10,0.500000,0.299298,0.700702,",
        "5,0,0.000000,0.000000,0.161125,", "6,0,0.000000,0.000000,0.161125,"};
    // The rolls to tell a die like this from a fair one and their interval,
    // then what made the file.
    const std::string madeBy = std::string(",") + QUORVEL_VERSION + "," + rollEngine();
    const std::string rollsToTell = ",13,6,42" + madeBy;
    struct Case {
        RunOrigin origin;
        std::string run;  // the columns after the face's
    };
    const Case cases[] = {
        {{4000000000u, RollPosition{-4.5f, 0.0f, 9.0f}},
         "-4.500000,0.000000,9.000000,20," + chi + "4000000000" + rollsToTell},
        {{}, ",,,20," + chi + rollsToTell},
    };
    for (const Case& c : cases) {
        std::string expected = "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,"
                               "seed,rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high,"
                               "version,engine\n";
        for (const std::string& face : faces)
            expected += face + c.run + "\n";
        EXPECT_EQ(statisticsCsv(counts, c.origin), expected);
    }
    // Near fair there is no estimate and the interval has no upper end, and
    // with no rolls there is nothing at all: no frequency, interval,
    // chi-square or p-value that a reader could take for a fair die's.
    const std::string nearFair = statisticsCsv({60, 60, 60, 60, 60, 70}, {});
    const std::string nearTail = ",,,1879," + madeBy + "\n";
    EXPECT_EQ(nearFair.substr(nearFair.size() - nearTail.size()), nearTail);
    const std::string none = statisticsCsv({0, 0, 0, 0, 0, 0}, {});
    std::string expected = none.substr(0, none.find('\n') + 1);
    for (int face = 1; face <= 6; ++face)
        expected += std::to_string(face) + ",0,,,,,,,0,,,,,," + madeBy + "\n";
    EXPECT_EQ(none, expected);
}

// A heat map's axis is the swept range itself: each point's cell reaches
// halfway to its neighbours, the end cells half as wide, whichever way the
// sweep runs; an axis of one value is drawn around it.
TEST(ChartTest, MapAxisSpansExactlyTheSweptRange)
{
    struct Case {
        SweepAxis axis;
        double low, high;
        std::vector<MapAxis::Span> cells;  // step by step
    };
    const Case cases[] = {
        {{0, -9.0f, 9.0f, 3}, -9, 9, {{-9, -4.5}, {-4.5, 4.5}, {4.5, 9}}},
        {{2, 9.0f, -3.0f, 5}, -3, 9, {{7.5, 9}, {4.5, 7.5}, {1.5, 4.5}, {-1.5, 1.5}, {-3, -1.5}}},
        {{1, 4.0f, 4.0f, 1}, 3, 5, {{3, 5}}},
        {{1, 2.0f, 2.0f, 2}, 1, 3, {{1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        const MapAxis map = mapAxis(c.axis);
        SCOPED_TRACE(Sweep{{c.axis}}.text());
        EXPECT_DOUBLE_EQ(map.low, c.low);
        EXPECT_DOUBLE_EQ(map.high, c.high);
        for (long long step = 0; step < c.axis.steps; ++step) {
            const MapAxis::Span span = map.cell(step);
            EXPECT_NEAR(span.low, c.cells[step].low, 1e-6) << step;
            EXPECT_NEAR(span.high, c.cells[step].high, 1e-6) << step;
            EXPECT_EQ(map.stepAt((span.low + span.high) / 2), step);
        }
        // Outside the cells: the nearest one.
        EXPECT_EQ(map.stepAt(c.low - 5), c.axis.from <= c.axis.to ? 0 : c.axis.steps - 1);
    }
}

// The labels of a map's axis: its two ends and the round values between
// that keep clear of them.
TEST(ChartTest, MapAxisTicksAreTheEndsAndRoundValuesClearOfThem)
{
    struct Case {
        SweepAxis axis;
        int length;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {{0, -9.0f, 9.0f, 3}, 180, {-9, 0, 9}},       // -5 and 5 too near the ends
        {{0, -9.0f, 9.0f, 3}, 300, {-9, -5, 0, 5, 9}},
        {{0, -9.0f, 5.0f, 8}, 180, {-9, -5, 0, 5}},    // 5 is an end already
        {{1, 6.0f, -6.0f, 4}, 180, {-6, 0, 6}},
        {{2, 3.0f, 3.0f, 1}, 180, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Sweep{{c.axis}}.text() + " over " + std::to_string(c.length));
        const std::vector<double> ticks = mapAxis(c.axis).ticks(c.length, 44);
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << i;
    }
}

RollSums sumsOf(const FaceCounts& counts)
{
    RollSums sums;
    sums.counts = counts;
    sums.rolls = static_cast<long long>(totalRolls(counts));
    return sums;
}

// The scale's ends are round and just past the frequencies; white is fair,
// red below and blue above, each side reaching its full depth at its end.
TEST(ChartTest, FrequencyScaleDivergesFromFairToRoundEnds)
{
    struct Case {
        std::vector<RollSums> points;
        double low, high;
    };
    const Case cases[] = {
        // 0 % to 63 %: steps of 5 % (a fifth of 46 % is 9.3 %).
        {{sumsOf({3, 10, 10, 14, 0, 63}), sumsOf({17, 17, 16, 17, 16, 17})}, 0.0, 0.65},
        // 12 % to 21 %: steps of 0.5 %.
        {{sumsOf({12, 21, 17, 17, 16, 17})}, 0.12, 0.21},
        // Nearly fair: 1 % either side at least, not the scatter blown up.
        {{sumsOf({1000, 1001, 999, 1000, 1000, 1000})}, 0.156, 0.178},
        // Points not rolled yet count for nothing.
        {{RollSums(), sumsOf({12, 21, 17, 17, 16, 17})}, 0.12, 0.21},
    };
    for (const Case& c : cases) {
        const FrequencyScale scale = frequencyScale(c.points);
        EXPECT_NEAR(scale.low, c.low, 1e-12);
        EXPECT_NEAR(scale.high, c.high, 1e-12);
        EXPECT_EQ(scale.colour(1.0 / 6.0), scaleWhite);
        EXPECT_EQ(scale.colour(scale.low), scaleRed);
        EXPECT_EQ(scale.colour(scale.high), scaleBlue);
        EXPECT_EQ(scale.colour(scale.high + 0.1), scaleBlue);
        // Halfway to an end, halfway to its colour.
        const Rgb halfBlue = scale.colour((1.0 / 6.0 + scale.high) / 2);
        EXPECT_NEAR(halfBlue.red, (255 + scaleBlue.red) / 2.0, 1.0);
        const Rgb halfRed = scale.colour((1.0 / 6.0 + scale.low) / 2);
        EXPECT_NEAR(halfRed.green, (255 + scaleRed.green) / 2.0, 1.0);
        EXPECT_GT(halfRed.red, halfRed.blue);
        EXPECT_GT(halfBlue.blue, halfBlue.red);
    }
}

TEST(StatsTest, TextChartDrawsBarsFairMarkAndIntervals)
{
    const std::string chart = textChart({100, 100, 100, 400, 100, 100}, 40);
    std::vector<std::string> lines;
    std::istringstream in(chart);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u);
    auto hashes = [](const std::string& s) { return std::count(s.begin(), s.end(), '#'); };
    EXPECT_GT(hashes(lines[3]), 3 * hashes(lines[0]));  // face 4: four times as often
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(lines[face][0], '1' + face);
        EXPECT_NE(lines[face].find('|'), std::string::npos);
        EXPECT_NE(lines[face].find('['), std::string::npos);
        EXPECT_NE(lines[face].find(']'), std::string::npos);
    }
    EXPECT_NE(lines[3].find("44.44%"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rolling one roll of a run again

namespace {

// A roll rolled again on its own has the face and steps of the roll the run
// counted, whichever thread of the run rolled it.
TEST(ReplayTest, ReplayedRollsAreTheRollsTheRunCounted)
{
    const std::uint32_t seed = 2024;
    const RollPosition at{-4.5f, 3.0f, -7.0f};
    const long long count = 40;
    for (int threads : {1, 2}) {
        RandomSequence random;
        random.seed(seed);
        std::vector<RollResult> rolled(count);
        rollInOrder(
            random, threads,
            [&](long long index, RollPosition& p) {
                p = at;
                return index < count;
            },
            [&](long long index, const RollResult& r) { rolled[index] = r; });
        for (long long roll : {1LL, 17LL, count}) {
            const RollReplay replay = replayRoll(seed, roll, at);
            const RollResult& counted = rolled[roll - 1];
            EXPECT_EQ(replay.result.face, counted.face) << threads << " thread(s), roll " << roll;
            EXPECT_EQ(replay.result.steps, counted.steps) << threads << " thread(s), roll " << roll;
            EXPECT_EQ(replay.result.settled, counted.settled);
        }
    }
}

// The record begins with the launch as the scene sets it, has one state a
// step, and ends at rest with the face read.
TEST(ReplayTest, StatesRunFromTheLaunchToRestOneAStep)
{
    const RollPosition at{9.0f, 0.0f, -2.0f};
    const RollReplay replay = replayRoll(5, 3, at);
    ASSERT_TRUE(replay.result.settled);
    ASSERT_EQ(replay.states.size(), static_cast<std::size_t>(replay.result.steps) + 1);

    RandomSequence random = sequenceAtRoll(5, 2);
    const LaunchValues launch = drawLaunch(random);
    const DieState& first = replay.states.front();
    EXPECT_EQ(first.step, 0);
    EXPECT_EQ(first.position, btVector3(0, 150, 0));
    EXPECT_EQ(first.linearVelocity, btVector3(launch.x, launch.y, launch.z));
    EXPECT_EQ(first.angularVelocity, btVector3(2 * launch.x, 0, 2 * launch.z));
    EXPECT_EQ(first.top, '1');  // launched upright
    EXPECT_EQ(replay.cubeOffset, btVector3(2.5f, 0.0f, cubeOffsetFor(-2.0f)));

    for (std::size_t k = 0; k < replay.states.size(); ++k)
        ASSERT_EQ(replay.states[k].step, static_cast<long>(k));
    const DieState& last = replay.states.back();
    EXPECT_EQ(last.top, replay.result.face);
    EXPECT_EQ(last.linearVelocity, btVector3(0, 0, 0));
    // At rest on the ground (its surface at y = -2): the cube's lowest
    // corner touches it, so the centre of mass is within the cube's reach.
    EXPECT_GT(last.position.y(), -2.0f);
    EXPECT_LT(last.position.y(), 12.0f);
    EXPECT_DOUBLE_EQ(stepTime(60), 60 * static_cast<double>(physicsStep));
}

// A roll given up on at the step limit is replayed to the same limit.
TEST(ReplayTest, StepLimitIsKept)
{
    const RollReplay replay = replayRoll(11, 1, RollPosition{}, 50);
    EXPECT_FALSE(replay.result.settled);
    EXPECT_EQ(replay.result.steps, 50);
    EXPECT_EQ(replay.states.size(), 51u);
    EXPECT_EQ(replay.states.back().top, replay.result.face);
}

}  // namespace

TEST(HeavySideTest, TheWeightIsNamedByTheFaceOnItsSide)
{
    struct Case {
        RollPosition offset;
        const char* side;
        const char* up;
    };
    const Case cases[] = {
        {{9, 0, 0}, "heavy towards face 3 (the face opposite 4), by about 9.0 mm",
         "face 4 comes up most"},
        {{-9, 0, 0}, "heavy towards face 4 (the face opposite 3), by about 9.0 mm",
         "face 3 comes up most"},
        {{0, -2.3f, 0}, "heavy towards face 1 (the face opposite 6), by about 2.3 mm",
         "face 6 comes up most"},
        {{0, 5, 0}, "heavy towards face 6 (the face opposite 1), by about 5.0 mm",
         "face 1 comes up most"},
        {{0, 0, 5}, "heavy towards face 2 (the face opposite 5), by about 5.0 mm",
         "face 5 comes up most"},
        {{0, 0, -0.5f}, "heavy towards face 5 (the face opposite 2), by about 0.5 mm",
         "face 2 comes up most"},
        // Off the axes: the strongest side first, the others as they lean.
        {{0, -2.25f, -1.125f},
         "heavy towards face 1 (the face opposite 6), a little towards face 5, by about 2.5 mm",
         "face 6 comes up most"},
        {{3, 3, 0}, "heavy towards faces 3 and 6, by about 4.2 mm", "faces 4 and 1 come up most"},
        {{-5, 4.5f, -4}, "heavy towards faces 4, 6 and 5, by about 7.8 mm",
         "faces 3, 1 and 2 come up most"},
        {{4, -2.5f, 8},
         "heavy towards face 2 (the face opposite 5), a little towards faces 3 and 1, "
         "by about 9.3 mm",
         "face 5 comes up most"},
        {{-2, -6, 0}, "heavy towards face 1 (the face opposite 6), a little towards face 4, "
                      "by about 6.3 mm", "face 6 comes up most"},
        // A lean too small beside the strongest is left out.
        {{0.5f, 6, 0}, "heavy towards face 6 (the face opposite 1), by about 6.0 mm",
         "face 1 comes up most"},
        {{0, 0, 0}, "balanced: the weight is at the cube's centre", ""},
        {{0.01f, -0.02f, 0}, "balanced: the weight is at the cube's centre", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y << ", " << c.offset.z);
        EXPECT_EQ(heavySideText(c.offset), c.side);
        EXPECT_EQ(upFacesText(c.offset), c.up);
        EXPECT_EQ(heavySideSentence(c.offset),
                  std::string(c.side) + (*c.up ? std::string(", so ") + c.up : ""));
    }
}
