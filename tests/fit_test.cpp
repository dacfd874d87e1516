#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// A die whose faces follow the weight smoothly, shaped like the simulated
// one (the face on the weight's far side comes up most): with the weight
// 6 mm along an axis its heavy face comes up about 0.3 of the time and the
// opposite one 0.07. It stands in for rolling, so that a whole search takes
// milliseconds and its answers can be checked against a known truth.
std::array<double, 6> modelFrequencies(const RollPosition& at)
{
    // Faces 1..6 and the axis and side that favour them.
    const int axis[6] = {1, 2, 0, 0, 2, 1};
    const double side[6] = {1, -1, -1, 1, 1, -1};
    const double along[3] = {at.x, at.y, at.z};
    std::array<double, 6> p{};
    double sum = 0.0;
    for (int f = 0; f < 6; ++f) {
        p[f] = std::exp(0.12 * side[f] * along[axis[f]]);
        sum += p[f];
    }
    for (double& value : p)
        value /= sum;
    return p;
}

FaceCounts sample(const std::array<double, 6>& p, long long rolls, std::mt19937_64& random)
{
    std::discrete_distribution<int> face(p.begin(), p.end());
    FaceCounts counts{};
    for (long long r = 0; r < rolls; ++r)
        ++counts[static_cast<std::size_t>(face(random))];
    return counts;
}

RollSums sums(const FaceCounts& counts)
{
    RollSums s;
    s.counts = counts;
    s.rolls = static_cast<long long>(totalRolls(counts));
    return s;
}

// The whole search, every point's rolls drawn from the model.
FitSearch searchModel(const FaceCounts& observed, long long rollsAPoint, std::mt19937_64& random)
{
    FitSearch search(observed, rollsAPoint);
    do {
        for (std::size_t p = search.stageStart(); p < search.points().size(); ++p)
            search.add(static_cast<long long>(p),
                       sums(sample(modelFrequencies(search.points()[p].position()), rollsAPoint,
                                   random)));
    } while (search.nextStage());
    return search;
}

bool inside(const FitRegion& region, const RollPosition& at)
{
    return region.points > 0 && at.x >= region.low.x && at.x <= region.high.x &&
           at.y >= region.low.y && at.y <= region.high.y && at.z >= region.low.z &&
           at.z <= region.high.z;
}

double distance(const RollPosition& a, const RollPosition& b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

TEST(FitScoreTest, GTestAgainstHandWorkedTables)
{
    // Two rows (10, 20, ...) and (20, 10, ...): G worked by hand as
    // 2 sum x ln(x / expected).
    struct Case {
        FaceCounts observed, simulated;
        double g;
    };
    const Case cases[] = {
        {{10, 10, 10, 10, 10, 10}, {20, 20, 20, 20, 20, 20}, 0.0},
        {{20, 10, 10, 10, 10, 10}, {10, 20, 10, 10, 10, 10},
         2 * (20 * std::log(20 / 15.0) + 10 * std::log(10 / 15.0)) * 2},
        // A face neither row has leaves a table of five faces.
        {{30, 0, 10, 10, 10, 10}, {10, 0, 10, 10, 10, 10},
         2 * (30 * std::log(30 / (70 * 40 / 120.0)) + 10 * std::log(10 / (50 * 40 / 120.0)) +
              4 * 10 * std::log(10 / (70 * 20 / 120.0)) +
              4 * 10 * std::log(10 / (50 * 20 / 120.0)))},
    };
    for (const Case& c : cases) {
        const FitScore score = scoreFit(c.observed, c.simulated);
        EXPECT_NEAR(score.g, c.g, 1e-9);
        EXPECT_EQ(score.consistent, score.pValue >= 0.05);
    }
    EXPECT_NEAR(scoreFit(cases[2].observed, cases[2].simulated).pValue,
                chiSquareSurvival(cases[2].g, 4), 1e-12);
}

TEST(FitScoreTest, AFaceNeverSimulatedIsUnlikelyNotImpossible)
{
    const FitScore never = scoreFit({5, 5, 5, 5, 5, 5}, {0, 100, 100, 100, 100, 100});
    EXPECT_TRUE(std::isfinite(never.logLikelihood));
    EXPECT_LT(never.logLikelihood, scoreFit({5, 5, 5, 5, 5, 5}, {100, 100, 100, 100, 100, 100})
                                       .logLikelihood);
    // Counts far from the simulated ones are rejected, close ones are not.
    EXPECT_FALSE(scoreFit({100, 10, 10, 10, 10, 10}, {100, 100, 100, 100, 100, 100}).consistent);
    EXPECT_TRUE(scoreFit({52, 48, 50, 51, 49, 50}, {100, 100, 100, 100, 100, 100}).consistent);
}

TEST(FitSearchTest, StagesRefineAroundTheBestOnTheLattice)
{
    std::mt19937_64 random(5);
    const RollPosition truth{6.3f, -2.0f, 3.1f};
    FitSearch search = searchModel(sample(modelFrequencies(truth), 600, random), 300, random);
    EXPECT_TRUE(search.finished());
    EXPECT_EQ(search.stage(), FitSearch::stages - 1);
    const std::vector<FitPoint>& points = search.points();
    ASSERT_GT(points.size(), 125u);
    int coarse = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
        coarse += points[p].stage == 0;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(points[p].line[axis], -fitLatticeHalf);
            EXPECT_LE(points[p].line[axis], fitLatticeHalf);
            // Each stage's points lie on its own grid.
            EXPECT_EQ(points[p].line[axis] % (FitSearch::coarseLines >> points[p].stage), 0);
        }
        for (std::size_t q = 0; q < p; ++q)
            EXPECT_NE(points[p].line, points[q].line) << "searched twice";
    }
    EXPECT_EQ(coarse, 125);
    // Every finer point is next to one of the stage before's best.
    const std::size_t most = 125 + 2 * FitSearch::centres * 26;
    EXPECT_LE(points.size(), most);
    EXPECT_EQ(search.plan(50).pointCount(), static_cast<long long>(points.size()));
}

TEST(FitSearchTest, CountsFromKnownPositionsAreFittedBack)
{
    struct Case {
        RollPosition truth;
        long long observedRolls;
        double within;  // of the truth, for the best position; 0: not checked
    };
    const Case cases[] = {
        {{6.3f, -2.0f, 3.1f}, 800, 2.5},
        {{-8.2f, 4.0f, -5.5f}, 800, 2.5},
        {{0.0f, 0.0f, 9.0f}, 500, 3.0},
        {{2.5f, 1.0f, -1.5f}, 300, 0.0},  // a light weight: the region must hold it
    };
    std::mt19937_64 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.truth.x) + "," + std::to_string(c.truth.y) + "," +
                     std::to_string(c.truth.z));
        const FaceCounts observed = sample(modelFrequencies(c.truth), c.observedRolls, random);
        const FitResult result = fitResult(searchModel(observed, defaultFitRolls, random));
        ASSERT_TRUE(result.any);
        EXPECT_TRUE(inside(result.region, c.truth));
        if (c.within > 0) {
            EXPECT_LT(distance(result.bestPosition, c.truth), c.within);
            EXPECT_FALSE(result.region.centre);
        }
        EXPECT_TRUE(scoreFit(observed, result.bestSums.counts).consistent);
    }
}

TEST(FitSearchTest, AFairDieIsConsistentWithTheCentre)
{
    std::mt19937_64 random(3);
    const FaceCounts observed = sample(modelFrequencies({0, 0, 0}), 600, random);
    const FitResult result = fitResult(searchModel(observed, defaultFitRolls, random));
    EXPECT_EQ(fairnessVerdict(result.observed), "consistent with a fair die");
    EXPECT_TRUE(result.region.centre);
    EXPECT_TRUE(inside(result.region, {0, 0, 0}));
    const std::string text = fitText(result);
    EXPECT_NE(text.find("consistent with a fair die"), std::string::npos) << text;
    EXPECT_NE(text.find("is in the region"), std::string::npos) << text;
}

TEST(FitSearchTest, ACheckpointsSumsRestoreTheSameSearch)
{
    std::mt19937_64 random(8);
    const FaceCounts observed = sample(modelFrequencies({4, 4, -7}), 400, random);
    FitSearch search(observed, 40);
    std::vector<FitSearch> snapshots;
    // Stage 0 whole, stage 1 whole, stage 2 half rolled.
    for (int stage = 0; stage < FitSearch::stages; ++stage) {
        for (std::size_t p = search.stageStart(); p < search.points().size(); ++p) {
            const long long rolls = stage == 2 && p % 2 == 0 ? 17 : 40;
            search.add(static_cast<long long>(p),
                       sums(sample(modelFrequencies(search.points()[p].position()), rolls,
                                   random)));
        }
        snapshots.push_back(search);
        if (stage < 2) {
            ASSERT_TRUE(search.nextStage());
        }
    }
    for (const FitSearch& saved : snapshots) {
        std::vector<RollSums> all;
        for (const FitPoint& p : saved.points())
            all.push_back(p.sums);
        const std::optional<FitSearch> restored = FitSearch::restore(observed, 40, all);
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->stage(), saved.stage());
        EXPECT_EQ(restored->stageStart(), saved.stageStart());
        ASSERT_EQ(restored->points().size(), saved.points().size());
        for (std::size_t p = 0; p < all.size(); ++p)
            EXPECT_EQ(restored->points()[p].line, saved.points()[p].line);
    }
    std::vector<RollSums> all;
    for (const FitPoint& p : search.points())
        all.push_back(p.sums);
    // Points past an unfinished stage, too many rolls, a point too many, or
    // other counts (which refine elsewhere): not this search.
    std::vector<RollSums> unfinished = all;
    unfinished[3].rolls = 39;
    unfinished[3].counts[0] -= 1;
    std::vector<RollSums> overfull = all;
    overfull[130].rolls = 41;
    std::vector<RollSums> longer = all;
    longer.push_back({});
    EXPECT_FALSE(FitSearch::restore(observed, 40, unfinished));
    EXPECT_FALSE(FitSearch::restore(observed, 40, overfull));
    EXPECT_FALSE(FitSearch::restore(observed, 40, longer));
    const FaceCounts other = {400, 0, 0, 0, 0, 0};
    const std::optional<FitSearch> elsewhere = FitSearch::restore(other, 40, all);
    EXPECT_TRUE(!elsewhere || elsewhere->points()[126].line != search.points()[126].line);
}

TEST(FitSearchTest, PlaneCellsShowTheNearestPointAndPeakAtTheBest)
{
    std::mt19937_64 random(2);
    const RollPosition truth{-6.0f, 5.0f, 1.0f};
    const FitSearch search =
        searchModel(sample(modelFrequencies(truth), 800, random), defaultFitRolls, random);
    const FitResult result = fitResult(search);
    EXPECT_TRUE(planeCells(FitSearch({1, 1, 1, 1, 1, 1}, 10), FitPlane::xy, {}, 4)[0].known ==
                false);
    for (FitPlane plane : {FitPlane::xy, FitPlane::xz, FitPlane::yz}) {
        const int n = 36;  // half a millimetre a cell
        const std::vector<PlaneCell> cells = planeCells(search, plane, result.bestPosition, n);
        double highest = -1e300;
        int highestAt = -1;
        for (int c = 0; c < n * n; ++c) {
            ASSERT_TRUE(cells[static_cast<std::size_t>(c)].known);
            EXPECT_LE(cells[static_cast<std::size_t>(c)].logLikelihood, 0.0);
            if (cells[static_cast<std::size_t>(c)].logLikelihood > highest) {
                highest = cells[static_cast<std::size_t>(c)].logLikelihood;
                highestAt = c;
            }
        }
        EXPECT_EQ(highest, 0.0) << fitPlaneName(plane);
        EXPECT_LT(distance(result.bestPosition, truth), 2.5);
        // The best point's square: its two coordinates in the plane.
        const float coordinates[3] = {result.bestPosition.x, result.bestPosition.y,
                                      result.bestPosition.z};
        const int across = plane == FitPlane::yz ? 1 : 0;
        const int up = plane == FitPlane::xy ? 1 : 2;
        // The first square of the best point's own: within its cell and a square.
        const double near = search.points()[result.best].cellMm() / 2.0 + 9.0 / n + 1e-3;
        EXPECT_NEAR(-9.0 + 18.0 * (highestAt % n + 0.5) / n, coordinates[across], near);
        EXPECT_NEAR(-9.0 + 18.0 * (highestAt / n + 0.5) / n, coordinates[up], near);
    }
}

TEST(RollFitTest, PointsRollTheRunsConsecutiveRollsAsASweepWould)
{
    const FaceCounts observed = {30, 12, 14, 40, 16, 8};
    FitSearch search(observed, 6);
    std::mutex guard;
    int told = 0;
    rollFit(search, guard, 77, 2, 4, [] { return true; }, [&] { ++told; });
    EXPECT_TRUE(search.finished());
    EXPECT_GT(told, 0);
    // Point p took rolls 6p..6p+5 of the run seeded with 77, whatever its
    // stage: a sweep of the same positions rolls them alike.
    const std::vector<RollSums> swept = rollSweep(
        search.positions(), 6, 77, 1, 6, [] { return true; }, nullptr);
    ASSERT_EQ(swept.size(), search.points().size());
    for (std::size_t p = 0; p < swept.size(); ++p)
        EXPECT_EQ(swept[p], search.points()[p].sums) << "point " << p;
}

TEST(RollFitTest, StopsWhenAsked)
{
    FitSearch search({1, 1, 1, 1, 1, 1}, 20);
    std::mutex guard;
    int chunks = 0;
    rollFit(search, guard, 1, 2, 5, [&] { return chunks < 3; }, [&] { ++chunks; });
    EXPECT_EQ(search.stage(), 0);
    EXPECT_FALSE(search.stageComplete());
}

}  // namespace
