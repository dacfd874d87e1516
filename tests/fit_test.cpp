#include "batch/fit_report.h"
#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/heavy_side.h"
#include "sim/sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <sstream>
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
    // Each axis serves two opposite faces with opposite signs: 1 and 6 on y, 5 and 2 on z, 4 and 3
    // on x. A sign changed on one face alone would make both faces of a pair rise together.
    const double side[6] = {1, -1, -1, 1, 1, -1};
    const double along[3] = {at.x, at.y, at.z};
    std::array<double, 6> p{};
    double sum = 0.0;
    for (int f = 0; f < 6; ++f) {
        // With x = 6 and the rest 0, face 4 weighs exp(0.72) = 2.05, face 3 weighs 0.49 and the
        // other four 1 each. The sum is 6.54, giving 0.31 and 0.07. At the centre every weight is
        // 1, so each face gets exactly 1/6.
        p[f] = std::exp(0.12 * side[f] * along[axis[f]]);
        sum += p[f];
    }
    for (double& value : p)
        value /= sum;
    return p;
}

FaceCounts sample(const std::array<double, 6>& p, long long rolls, std::mt19937_64& random)
{
    // Drawing advances the caller's generator, so adding, removing or reordering a sample changes
    // all the counts drawn after it in the same test.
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
    // The roll total is taken from the counts, so the two agree by construction; the search judges
    // whether a point is done by its rolls.
    s.rolls = static_cast<long long>(totalRolls(counts));
    return s;
}

// The whole search, every point's rolls drawn from the model.
FitSearch searchModel(const FaceCounts& observed, long long rollsAPoint, std::mt19937_64& random)
{
    FitSearch search(observed, rollsAPoint);
    do {
        // nextStage appends the new stage's points behind the old ones and moves stageStart to the
        // first of them, so each pass fills only points that have no rolls yet. Every point of a
        // stage must be full before nextStage is called, since the finer points are placed around
        // the best so far.
        for (std::size_t p = search.stageStart(); p < search.points().size(); ++p)
            search.add(static_cast<long long>(p),
                       sums(sample(modelFrequencies(search.points()[p].position()), rollsAPoint,
                                   random)));
    } while (search.nextStage());
    return search;
}

bool inside(const FitRegion& region, const RollPosition& at)
{
    // A region without points has no meaningful bounds, so it holds nothing. The bounds themselves
    // count as inside.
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
    // In the second case both rows total 70, so the first two faces expect 15 in each row and the
    // other four match their expected 10 and add nothing. In the third the rows total 70 and 50
    // and the first face 40 of 120, so it expects 70 x 40 / 120 = 23.3 and 16.7.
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
    // With one face dropped, five faces in two rows leave 4 degrees of freedom; counting the empty
    // face would give 5 and a larger p-value.
    EXPECT_NEAR(scoreFit(cases[2].observed, cases[2].simulated).pValue,
                chiSquareSurvival(cases[2].g, 4), 1e-12);
}

TEST(FitScoreTest, AFaceNeverSimulatedIsUnlikelyNotImpossible)
{
    // Taking 0 of 500 simulated rolls as a probability of zero would make the log-likelihood of
    // the five observed ones minus infinity, and such points could no longer be ranked against
    // each other.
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
        // Neighbours of two centres can coincide, and a finer neighbour can be a point already
        // rolled, so every pair is compared across all stages.
        for (std::size_t q = 0; q < p; ++q)
            EXPECT_NE(points[p].line, points[q].line) << "searched twice";
    }
    EXPECT_EQ(coarse, 125);
    // Every finer point is next to one of the stage before's best.
    const std::size_t most = 125 + 2 * FitSearch::centres * 26;
    // 125 is the 5 x 5 x 5 coarse grid. Each centre has at most 3 x 3 x 3 - 1 = 26 neighbours, in
    // each of the two finer stages; shared neighbours and the lattice's edge only lower the
    // number.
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
        // The light weight's heaviest face comes up about 0.22 of the time, some 66 of 300 rolls
        // against 50 for a fair die. That is too little to pin down a best position or to rule out
        // the centre, so neither is asked of it.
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
    EXPECT_NE(text.find("is in the 95 % region"), std::string::npos) << text;
}

// The report's lines, those it broke at 79 columns (the next one indented
// by two) joined back; the table's rows stay their own.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const bool more = !out.empty() && line.rfind("  ", 0) == 0 && line[2] != ' ' &&
                          out.back().size() > 60;
        if (more)
            out.back() += " " + line.substr(2);
        else
            out.push_back(line);
    }
    return out;
}

// Where the answer's line about the heavy side begins, however firmly it
// names it.
std::size_t heavyLineAt(const std::string& text)
{
    std::size_t at = std::string::npos;
    for (const char* start :
         {"The die is heavy", "If the die is weighted at all", "No heavy side can be told"})
        at = std::min(at, text.find(start));
    return at;
}

// Every answer opens with its verdict: a fair die's counts say so before
// any offset; a weighted die's say it is biased, then where it is heavy,
// named by the face on that side and the face it brings up, the offset
// only as the cube's.
TEST(FitAnswerTest, TheVerdictComesFirstThenTheHeavySide)
{
    struct Case {
        RollPosition truth;
        long long rolls;
        const char* verdict;
        const char* heavy;  // the heavy side line's start; "" for a fair die
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, "Verdict: consistent with a fair die (chi-square 0.00, p 1.000)", ""},
        {{0, -6.75f, 0}, 1200, "Verdict: biased (chi-square ",
         "The die is heavy towards face 1 (the face opposite 6)"},
        {{7.5f, 0, 0}, 1200, "Verdict: biased (chi-square ",
         "The die is heavy towards face 3 (the face opposite 4)"},
    };
    std::mt19937_64 random(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        const FaceCounts observed = c.rolls == 0 ? FaceCounts{1000, 1000, 1000, 1000, 1000, 1000}
                                                 : sample(modelFrequencies(c.truth), c.rolls,
                                                          random);
        const FitResult result = fitResult(searchModel(observed, defaultFitRolls, random));
        const std::string text = fitText(result);
        const std::vector<std::string> line = lines(text);
        ASSERT_GT(line.size(), 3u) << text;
        EXPECT_EQ(line[0].rfind(c.verdict, 0), 0u) << text;
        EXPECT_EQ(text.find("position:"), std::string::npos) << "no offset as the weight's: "
                                                              << text;
        const std::size_t heavy = heavyLineAt(text);
        ASSERT_NE(heavy, std::string::npos) << text;
        EXPECT_LT(heavy, text.find("Counts of the die")) << text;
        EXPECT_NE(text.find("cube's offset "), std::string::npos) << text;
        if (*c.heavy) {
            EXPECT_EQ(text.find(c.heavy), heavy) << text;
            EXPECT_EQ(heavyLineAt(line[1]), 0u) << "nothing left open: " << text;
            const std::string up = upFacesText(result.bestPosition);
            std::string flat = text;  // the lines joined where the report broke them
            for (std::size_t at = flat.find("\n  "); at != std::string::npos;
                 at = flat.find("\n  "))
                flat.replace(at, 3, " ");
            EXPECT_NE(flat.find("so " + up), std::string::npos) << text;
        } else {
            // The most likely offset of a fair die's counts is the
            // simulation's noise: no side, and no face said to come up most.
            EXPECT_TRUE(result.region.centre);
            EXPECT_EQ(fitHeavySide(result), FitHeavySide::none);
            EXPECT_EQ(text.find("No heavy side can be told: a fair die explains the counts"),
                      heavy)
                << text;
            EXPECT_EQ(text.find("comes up most"), std::string::npos) << text;
        }
    }
}

// A constructed answer: the counts and what the fit made of the centre.
FitResult answerOf(const FaceCounts& counts, bool centreInRegion, double centreP,
                   long long rollsAPoint = 800)
{
    FitResult r;
    r.observed = counts;
    r.fair = chiSquareFair(counts);
    r.rollsAPoint = rollsAPoint;
    r.any = true;
    r.bestPosition = {0, -2.25f, -1.125f};
    r.pointsSearched = 300;
    r.region.points = 12;
    r.region.centre = centreInRegion;
    r.region.low = {-2.25f, -4.5f, -3.375f};
    r.region.high = {2.25f, 1.125f, 1.125f};
    r.centreRolled = true;
    r.centreScore.pValue = centreP;
    r.centreScore.consistent = centreP >= 0.05;
    return r;
}

// The share of fits whose centre, rolled `rolls` times as a fair die,
// the G test leaves out of the region for these counts: the simulation's
// noise drawn as it falls, face by face.
double centreLeftOut(const FaceCounts& observed, long long rolls, std::mt19937_64& random)
{
    constexpr int fits = 1500;
    int out = 0;
    for (int k = 0; k < fits; ++k) {
        FaceCounts simulated{};
        long long left = rolls;
        for (int f = 0; f < 5; ++f) {
            std::binomial_distribution<long long> face(left, 1.0 / (6 - f));
            simulated[static_cast<std::size_t>(f)] = static_cast<std::uint64_t>(face(random));
            left -= static_cast<long long>(simulated[static_cast<std::size_t>(f)]);
        }
        simulated[5] = static_cast<std::uint64_t>(left);
        out += scoreFit(observed, simulated).consistent ? 0 : 1;
    }
    return static_cast<double>(out) / fits;
}

// Counts that reject a fair die, in a region that holds the centre: the
// answer says the simulation at the centre cannot tell them apart with the
// rolls a position used, and names the rolls that would, in two
// significant digits; rolled that many times, a fair centre is left out in
// about 9 fits of 10, and at the two-digit number below less often.
TEST(FitAnswerTest, ACentreThatCannotTellNamesTheRollsThatWould)
{
    struct Case {
        FaceCounts counts;
        long long rollsAPoint;
        bool reachable;
    };
    const Case cases[] = {
        {{165, 185, 200, 205, 215, 230}, 800, true},  // X^2 13: tens of thousands
        {{150, 180, 200, 210, 220, 240}, 800, true},  // X^2 25: some thousands
        {{30, 10, 10, 10, 10, 10}, 100, true},        // 80 rolls, X^2 25: some hundreds
        {{101000, 99000, 100000, 100000, 100000, 100000}, 800, false},  // X^2 20 of 600000
    };
    std::mt19937_64 random(4);
    for (const Case& c : cases) {
        const FitResult r = answerOf(c.counts, true, 0.4, c.rollsAPoint);
        ASSERT_LT(r.fair.pValue, 0.05);
        const CentreRolls needed = rollsToSettleCentre(c.counts, c.rollsAPoint);
        SCOPED_TRACE(needed.rolls);
        EXPECT_EQ(needed.reachable, c.reachable);
        EXPECT_FALSE(needed.already);
        const std::string text = fitText(r);
        const std::vector<std::string> line = lines(text);
        EXPECT_EQ(line[0].rfind("Verdict: biased", 0), 0u) << text;
        const std::string cannot = "With " + std::to_string(c.rollsAPoint) +
                                   " rolls a position the simulation at the centre "
                                   "cannot tell this die from a fair one; ";
        std::string flat;
        for (const std::string& l : line)
            flat += l + "\n";
        ASSERT_NE(flat.find(cannot), std::string::npos) << text;
        if (!c.reachable) {
            EXPECT_NE(flat.find(cannot + "not even 1000000, the most, would"), std::string::npos)
                << text;
            continue;
        }
        const std::string rolls = std::to_string(needed.rolls);
        EXPECT_NE(flat.find(cannot + "about " + rolls + " would (--rolls " + rolls + ")."),
                  std::string::npos)
            << text;
        // Two significant digits.
        std::string digits = rolls;
        while (digits.size() > 2 && digits.back() == '0')
            digits.pop_back();
        EXPECT_LE(digits.size(), 2u) << rolls;
        EXPECT_GE(centreLeftOut(c.counts, needed.rolls, random), 0.83);
        // Enough, and not far more than enough: half as many leave it in.
        EXPECT_LT(centreLeftOut(c.counts, needed.rolls / 2, random), 0.85);
    }
    // With rolls enough already, a centre kept in is one fit's bad luck:
    // another seed, not more rolls, would most likely leave it out.
    const FaceCounts strong = {30, 10, 10, 10, 10, 10};
    ASSERT_TRUE(rollsToSettleCentre(strong, 800).already);
    EXPECT_GE(centreLeftOut(strong, 800, random), 0.9);
    const FitWording wording{[](float v) { return std::to_string(v); }, "--rolls"};
    const std::string said = fitCentreText(answerOf(strong, true, 0.4), wording);
    EXPECT_NE(said.find("another seed would most likely leave the centre out."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("(--rolls "), std::string::npos) << said;
}

// The centre's test near the 5 % line leaves its place unsure, and the
// answer says so, with the rolls a position that would settle it; far from
// the line it says nothing of the kind.
TEST(FitAnswerTest, ACentreNearTheLineIsUnsure)
{
    struct Case {
        FaceCounts counts;
        bool centreIn;
        double centreP;
        bool unsure;
    };
    // Counts close to a fair die's: 800 rolls at the centre keep it in the
    // region 9 fits in 10 or more, so one seed's p near the line is its bad
    // luck, not an open question.
    const FaceCounts fair = {200, 195, 205, 200, 210, 190};
    // Not rejecting a fair die, but near the line: 800 rolls leave it open.
    const FaceCounts near = {170, 185, 200, 205, 215, 225};
    const FaceCounts biased = {150, 180, 200, 210, 220, 240};
    const Case cases[] = {
        {fair, true, 0.6, false},     {fair, true, 0.15, false},    {fair, false, 0.04, false},
        {fair, false, 0.006, false},  {near, true, 0.25, false},    {near, true, 0.15, true},
        {near, true, 0.06, true},     {near, false, 0.04, true},    {near, false, 0.006, true},
        {near, false, 0.003, false},  {biased, false, 0.001, false}, {biased, false, 0.01, true},
        {biased, true, 0.1, true},    {biased, true, 0.3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts[0] << ": " << c.centreP
                                        << (c.centreIn ? " in" : " out"));
        const FitResult r = answerOf(c.counts, c.centreIn, c.centreP);
        EXPECT_EQ(centreUnsure(r), c.unsure);
        const FitWording wording{[](float v) { return std::to_string(v); }, "--rolls"};
        const std::string said = fitCentreText(r, wording);
        EXPECT_EQ(said.find("Unsure: the centre's test (p ") == 0, c.unsure) << said;
        if (c.unsure) {
            EXPECT_NE(said.find("would (--rolls "), std::string::npos) << said;
        }
        // Left out by bad luck alone: another seed, not more rolls, is the way.
        if (c.counts == fair && !c.centreIn) {
            EXPECT_NE(said.find("another seed would most likely keep the centre in."),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("would (--rolls "), std::string::npos) << said;
        }
        // Whatever is left open is said right after the verdict.
        const std::vector<std::string> line = lines(fitText(r));
        EXPECT_EQ(line[0].rfind("Verdict: ", 0), 0u);
        EXPECT_EQ(heavyLineAt(line[1]) == 0, said.empty()) << line[1];
    }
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
            // Even points stop short at 17 rolls while odd ones are full, so the unfinished points
            // are scattered through the last stage rather than forming its tail.
            const long long rolls = stage == 2 && p % 2 == 0 ? 17 : 40;
            search.add(static_cast<long long>(p),
                       sums(sample(modelFrequencies(search.points()[p].position()), rolls,
                                   random)));
        }
        // Each snapshot is a copy taken before nextStage, so it has the points of its own stage
        // and none of the next.
        snapshots.push_back(search);
        if (stage < 2) {
            ASSERT_TRUE(search.nextStage());
        }
    }
    for (const FitSearch& saved : snapshots) {
        std::vector<RollSums> all;
        for (const FitPoint& p : saved.points())
            all.push_back(p.sums);
        // Only the sums are handed over, no positions: restore has to work out the finer points
        // again from the observed counts and the sums, which is why the lines are compared one by
        // one below.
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
    // Point 3 belongs to stage 0, which must be full before any later point can exist. Rolls and
    // counts drop together, so the total still agrees and the missing roll is what is refused.
    unfinished[3].rolls = 39;
    unfinished[3].counts[0] -= 1;
    std::vector<RollSums> overfull = all;
    // Point 130 lies past the 125 coarse ones, so this breaks the limit of 40 rolls in a later
    // stage.
    overfull[130].rolls = 41;
    std::vector<RollSums> longer = all;
    longer.push_back({});
    EXPECT_FALSE(FitSearch::restore(observed, 40, unfinished));
    EXPECT_FALSE(FitSearch::restore(observed, 40, overfull));
    EXPECT_FALSE(FitSearch::restore(observed, 40, longer));
    const FaceCounts other = {400, 0, 0, 0, 0, 0};
    const std::optional<FitSearch> elsewhere = FitSearch::restore(other, 40, all);
    // Other observed counts may yield a different number of points, which is refused, or as many
    // in other places, so either outcome passes. Index 126 is the second point of stage 1, the
    // first stage whose places depend on the counts.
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
        EXPECT_EQ(highest, 0.0) << "plane " << static_cast<int>(plane);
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
    // The 2 and 4 here differ from the 1 and 6 given to rollSweep below, so equal sums also show
    // that these settings do not affect the rolls.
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
    // The last callback counts and the predicate reads that count, so rolling is told to end after
    // three calls, long before the 125 points of 20 rolls that stage 0 needs.
    rollFit(search, guard, 1, 2, 5, [&] { return chunks < 3; }, [&] { ++chunks; });
    EXPECT_EQ(search.stage(), 0);
    EXPECT_FALSE(search.stageComplete());
}

}  // namespace
