// How many rolls of a real die tell it from a fair one: the non-central
// chi-square distribution, the figure and its interval from simulated
// counts, a simulation of the test it promises, and its words.
//
// The reference numbers were computed with SciPy 1.10 (scipy.stats.ncx2 and
// chi2, scipy.optimize.brentq to solve for the non-centralities) and NumPy's
// multinomial sampler, apart from this program; they are pasted here, and
// neither is needed to run the tests.
#include "sim/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

TEST(NonCentralChiSquareTest, TailsMatchAnIndependentTable)
{
    struct Case {
        double noncentrality, x;
        double survival, cdf;  // ncx2.sf(x, 5, noncentrality), ncx2.cdf(...)
    };
    const Case cases[] = {
        {0.001, 0.5, 0.992126953976827, 0.00787304602317306},
        {0.5, 3.0, 0.7430706005719532, 0.2569293994280469},
        {1.0, 11.0705, 0.09859279296292557, 0.9014072070370744},
        {5.0, 2.0, 0.9768332873554779, 0.02316671264452201},
        {12.83, 11.0705, 0.800085572216221, 0.199914427783779},
        {20.0, 40.0, 0.06990996622321652, 0.9300900337767838},
        {30.0, 120.0, 8.770223954671143e-08, 0.9999999122977605},
        {50.0, 30.0, 0.9723099121386523, 0.027690087861347593},
        {100.0, 160.0, 0.0067276373105404795, 0.9932723626894594},
        {200.0, 150.0, 0.9796552094428187, 0.020344790557181504},
        {400.0, 100.0, 1.0, 1.8585223024140904e-24},
        {1000.0, 1100.0, 0.0692085789420228, 0.9307914210579775},
        {2e4, 2.01e4, 0.3673094138197884, 0.632690586180212},
        {1e5, 99000.0, 0.9442460592257703, 0.05575394077423677},
        {1e7, 1.0003e7, 0.3178663158461021, 0.6821336841539485},
        // As far out as a billion rolls of one face reach.
        {1e9, 1.00005e9, 0.21461899448331434, 0.7853810055173639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lambda " << c.noncentrality << ", x " << c.x);
        EXPECT_NEAR(nonCentralChiSquareSurvival(c.x, 5, c.noncentrality), c.survival,
                    1e-9 * c.survival + 1e-14);
        EXPECT_NEAR(nonCentralChiSquareCdf(c.x, 5, c.noncentrality), c.cdf, 1e-9 * c.cdf + 1e-14);
    }
    // With no non-centrality it is the central distribution.
    for (double x : {0.3, 4.35146, 11.0705, 40.0})
        EXPECT_NEAR(nonCentralChiSquareSurvival(x, 5, 0.0), chiSquareSurvival(x, 5), 1e-15) << x;
    EXPECT_EQ(nonCentralChiSquareSurvival(0.0, 5, 3.0), 1.0);
    EXPECT_EQ(nonCentralChiSquareCdf(0.0, 5, 3.0), 0.0);
}

TEST(NonCentralChiSquareTest, QuantilesAndTheNoncentralityOfTheTest)
{
    struct Case {
        double probability;
        int dof;
        double x;  // chi2.ppf(probability, dof)
    };
    const Case cases[] = {
        {0.95, 5, 11.070497693516351}, {0.975, 5, 12.832501994030027},
        {0.025, 5, 0.8312116134866625}, {0.001, 5, 0.2102126026292192},
        {0.5, 1, 0.454936423119572},   {0.99, 10, 23.209251158954356},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(chiSquareQuantile(c.probability, c.dof), c.x, 1e-10 * c.x)
            << c.probability << ", " << c.dof << " d.f.";
    // brentq on ncx2.sf(chi2.ppf(0.95, 5), 5, lambda) = 0.8.
    EXPECT_NEAR(powerNoncentrality(), 12.827606572305418, 1e-9);
    EXPECT_NEAR(nonCentralChiSquareSurvival(11.070497693516351, 5, powerNoncentrality()), 0.8,
                1e-12);
}

// The rolls needed and their interval, whole rolls rounded up, for counts
// from far from fair to nearer fair than chance. The reference solves
// ncx2.cdf(X^2, 5, lambda) = 0.025 and 0.975 with brentq; the unrounded
// figures are never within 0.001 of a whole number.
TEST(RollsNeededTest, FiguresMatchAnIndependentTable)
{
    using Rolls = std::optional<double>;
    constexpr Rolls none;
    struct Case {
        FaceCounts counts;
        Rolls estimate, low, high;
    };
    const Case cases[] = {
        {{300, 100, 150, 150, 150, 150}, 96, 70, 137},      // X^2 = 140
        {{1800, 1600, 1700, 1650, 1600, 1650}, 10690, 3994, 70220},  // 17
        {{3000000, 1000000, 1500000, 1500000, 1500000, 1500000}, 92, 92, 92},  // 1.4e6
        {{25, 0, 5, 0, 0, 0}, 5, 3, 7},
        {{5, 5, 0, 10, 0, 0}, 13, 6, 42},
        // A fair die is inside the interval: no upper end.
        {{120, 100, 100, 100, 100, 80}, 2566, 436, none},  // X^2 = 8
        // No further from fair than a fair die's own counts: no estimate.
        {{110, 90, 100, 100, 112, 88}, none, 655, none},  // 4.88
        {{20, 10, 15, 15, 15, 15}, none, 138, none},      // 3.33
        // Nearer fair than a fair die comes but 2.5 % of the time.
        {{105, 95, 100, 100, 98, 102}, none, none, none},  // 0.58
        {{100, 100, 100, 100, 100, 100}, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "X^2 " << chiSquareFair(c.counts).statistic);
        const RollsNeeded needed = rollsToTell(c.counts);
        EXPECT_EQ(needed.simulated, totalRolls(c.counts));
        EXPECT_EQ(needed.estimate, c.estimate);
        EXPECT_EQ(needed.low, c.low);
        EXPECT_EQ(needed.high, c.high);
    }
    const RollsNeeded nothing = rollsToTell({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(nothing.simulated, 0u);
    EXPECT_FALSE(nothing.estimate || nothing.low || nothing.high);
}

// Pearson's statistic is worked out from the counts in whole numbers: a
// roll or two, counts split exactly fair, counts of a billion a face. Where
// X^2 is exactly 5 the counts are exactly as far from fair as a fair die's
// own, and there is no estimate to give; a rounding above 5 was once read as
// an effect of 1e-15 and some 1e16 rolls.
TEST(RollsNeededTest, CountsNoFurtherFromFairThanAFairDiesGiveNoEstimate)
{
    using Rolls = std::optional<double>;
    constexpr Rolls none;
    struct Case {
        FaceCounts counts;
        double scaled;  // R X^2, 6 sum c^2 - R^2
        Rolls low;
    };
    constexpr std::uint64_t billion = 1000000000;
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, 5, 2},
        {{0, 0, 0, 0, 0, 1}, 5, 2},
        {{2, 1, 1, 0, 0, 0}, 20, 5},
        {{1, 2, 0, 1, 0, 0}, 20, 5},
        {{3, 0, 2, 5, 3, 3}, 80, 18},
        {{billion, billion, billion, billion, billion, billion}, 0, none},
        {{billion + 1, billion, billion, billion, billion, billion}, 5, none},
        {{billion + 1, billion - 1, billion, billion, billion, billion}, 12, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts[0] << ", " << c.counts[1] << ", "
                                        << c.counts[2] << ", ...");
        const double rolls = static_cast<double>(totalRolls(c.counts));
        EXPECT_EQ(chiSquareFair(c.counts).statistic, c.scaled / rolls);
        const RollsNeeded needed = rollsToTell(c.counts);
        EXPECT_EQ(needed.estimate, none);
        EXPECT_EQ(needed.low, c.low);
        EXPECT_EQ(needed.high, none);
        EXPECT_EQ(rollsToTellSentence(c.counts).rfind("These simulated rolls cannot tell", 0), 0u)
            << rollsToTellSentence(c.counts);
    }
    EXPECT_EQ(rollsToTellSentence({1, 0, 0, 0, 0, 0}),
              "These simulated rolls cannot tell a die like this one from a fair one (95 %: 2 "
              "rolls or more)");
    // Just past 5 there is an effect, and an estimate of the rolls.
    EXPECT_EQ(rollsToTell({2, 1, 0, 0, 0, 0}).estimate, std::ceil(powerNoncentrality() * 3 / 2));
}

// An end of the interval lies where a fair die's distribution puts the
// observed X^2 at 2.5 % or 97.5 % (chi2.ppf). Counts whose X^2 misses that
// point by less than the tails can tell (some 1e-10 here) would give an end
// whose non-centrality is the rounding's, and rolls from it of some 1e23:
// they have no end there. A little further off the end is there, large but
// of the tails' own telling: to first order its non-centrality is
// 5 (X^2 - point) / X^2.
TEST(RollsNeededTest, AnEndTheTailsCannotPlaceIsNone)
{
    constexpr double lowPoint = 0.8312116134866625, highPoint = 12.832501994030027;
    struct Case {
        FaceCounts counts;
        double past;  // X^2 less the point it is nearest
        bool estimate, low, high;
    };
    const Case cases[] = {
        {{1000082135, 999921949, 1000003207, 1000000877, 1000002177, 1000001907}, 9.013e-13, true,
         true, false},
        {{1000085147, 999924967, 1000006177, 1000003937, 1000005845, 1000004269}, 7.389e-12, true,
         true, false},
        {{100025341, 99974689, 100000481, 99999549, 100000057, 99999973}, 1.0947e-9, true, true,
         true},
        {{1000034204, 999993434, 1000014070, 1000013568, 1000013837, 1000013801}, 5.072e-14, false,
         false, false},
    };
    for (const Case& c : cases) {
        const double x = chiSquareFair(c.counts).statistic;
        const double point = x > 5.0 ? highPoint : lowPoint;
        SCOPED_TRACE(testing::Message() << "X^2 " << x);
        EXPECT_NEAR(x - point, c.past, 0.01 * c.past);
        const RollsNeeded needed = rollsToTell(c.counts);
        EXPECT_EQ(needed.estimate.has_value(), c.estimate);
        EXPECT_EQ(needed.low.has_value(), c.low);
        EXPECT_EQ(needed.high.has_value(), c.high);
        if (needed.high) {
            const double noncentrality = 5.0 * (x - point) / x;
            const double rolls = static_cast<double>(totalRolls(c.counts));
            EXPECT_NEAR(*needed.high, powerNoncentrality() * rolls / noncentrality,
                        1e-3 * *needed.high);
        }
    }
}

// What the figure promises: rolling a die like this one N times, Pearson's
// test at 5 % finds it biased 80 % of the time. Many samples of N rolls
// with the simulated frequencies, each tested; the rate is compared with a
// reference run of four million samples (NumPy), within four standard
// errors of this one's.
//
// The non-central distribution is the large-sample shape of X^2 and holds
// where the load is slight: there the reference rate is 0.80 to within 0.005.
// For the die at 6 mm, with one face up 30 % of the time, N is under a
// hundred and the test finds it only 75 % of the time: the figure is
// optimistic for a die that heavily loaded (some 105 rolls reach 80 %).
TEST(RollsNeededTest, TheTestFindsADieLikeThisOneAtTheRateItPromises)
{
    struct Case {
        const char* die;
        FaceCounts counts;  // the frequencies of the samples
        double rolls;       // N, from the reference
        double rate;        // its rate of rejection
    };
    const Case cases[] = {
        // quorvel-batch --rolls 20000 --position 6,0,0 --seed 5
        {"at 6 mm", {2923, 2976, 2090, 5995, 3012, 3004}, 94, 0.74975},
        // The same die with its load a twentieth as large.
        {"a twentieth of that", {19876900, 19892800, 19627000, 20798500, 19903600, 19901200},
         37438, 0.79696},
        {"two faces up, two down", {6000000, 6000000, 4000000, 4000000, 5000000, 5000000}, 482,
         0.80400},
    };
    constexpr int samples = 40000;
    const double critical = chiSquareQuantile(0.95, 5);
    std::mt19937_64 random(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.die);
        const RollsNeeded needed = rollsToTell(c.counts);
        ASSERT_TRUE(needed.estimate);
        EXPECT_EQ(*needed.estimate, c.rolls);
        const auto n = static_cast<std::uint64_t>(*needed.estimate);
        const double simulated = static_cast<double>(totalRolls(c.counts));
        int rejected = 0;
        for (int s = 0; s < samples; ++s) {
            // A multinomial sample, a face at a time from the rolls left.
            FaceCounts sample{};
            std::uint64_t left = n;
            double rest = 1.0;
            for (int face = 0; face < 5; ++face) {
                const double p = static_cast<double>(c.counts[face]) / simulated;
                std::binomial_distribution<std::uint64_t> draw(left, std::min(1.0, p / rest));
                sample[face] = draw(random);
                left -= sample[face];
                rest -= p;
            }
            sample[5] = left;
            rejected += chiSquareFair(sample).statistic > critical ? 1 : 0;
        }
        const double rate = static_cast<double>(rejected) / samples;
        const double standardError = std::sqrt(c.rate * (1.0 - c.rate) / samples);
        EXPECT_NEAR(rate, c.rate, 4.0 * standardError);
    }
}

// The interval holds the estimate, narrows as the simulated rolls grow at
// the same frequencies, and has no upper end while a fair die is in it.
TEST(RollsNeededTest, TheIntervalHoldsTheEstimateAndNarrowsWithMoreRolls)
{
    const std::array<double, 6> frequencies = {0.2, 0.15, 0.15, 0.18, 0.16, 0.16};
    double lastWidth = std::numeric_limits<double>::infinity();
    for (double rolls : {2000.0, 5000.0, 20000.0, 100000.0, 1e6}) {
        FaceCounts counts{};
        for (int face = 0; face < 6; ++face)
            counts[face] = static_cast<std::uint64_t>(std::llround(frequencies[face] * rolls));
        const RollsNeeded needed = rollsToTell(counts);
        SCOPED_TRACE(rolls);
        ASSERT_TRUE(needed.estimate && needed.low && needed.high);
        EXPECT_LE(*needed.low, *needed.estimate);
        EXPECT_LE(*needed.estimate, *needed.high);
        // High over low: the same die, so only the spread can change.
        const double width = *needed.high / *needed.low;
        EXPECT_LT(width, lastWidth);
        lastWidth = width;
    }
    EXPECT_LT(lastWidth, 1.1);

    // Counts near fair, some 360 rolls of them: every
    // figure nests in the next, and none has an upper end.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int trial = 0; trial < 300; ++trial) {
        FaceCounts counts{};
        for (std::uint64_t& count : counts)
            count = static_cast<std::uint64_t>(60 + noise(random));
        const RollsNeeded needed = rollsToTell(counts);
        const double x = chiSquareFair(counts).statistic;
        SCOPED_TRACE(testing::Message() << "X^2 " << x);
        EXPECT_EQ(needed.estimate.has_value(), x > 5.0);
        EXPECT_EQ(needed.low.has_value(), x > 0.8312116134866625);
        EXPECT_EQ(needed.high.has_value(), x > 12.832501994030027);
        if (needed.estimate) {
            EXPECT_LE(*needed.low, *needed.estimate);
        }
        if (needed.high) {
            EXPECT_LE(*needed.estimate, *needed.high);
        }
    }
}

TEST(RollsNeededTest, WordsForPeopleAndFieldsForPrograms)
{
    struct Rounding {
        double rolls;
        const char* shown;
    };
    const Rounding roundings[] = {
        {7, "7"},           {43, "43"},          {99, "99"},
        {124, "120"},       {125, "130"},        {995, "1000"},
        {4449, "4400"},     {99999, "100000"},   {999999, "1 million"},
        {1234567, "1.2 million"}, {12345678, "12 million"}, {3.4e9, "3.4 billion"},
        {5e12, "5 trillion"}, {2.5e15, "2.5e+15"},
    };
    for (const Rounding& r : roundings)
        EXPECT_EQ(roundedRolls(r.rolls), r.shown) << r.rolls;

    struct Case {
        FaceCounts counts;
        const char* text;
        const char* sentence;
    };
    const Case cases[] = {
        {{300, 100, 150, 150, 150, 150}, "about 96 rolls (95 %: 70 to 140)",
         "A die like this one is told from a fair one in about 96 rolls (95 %: 70 to 140)"},
        {{1800, 1600, 1700, 1650, 1600, 1650}, "about 11000 rolls (95 %: 4000 to 70000)",
         "A die like this one is told from a fair one in about 11000 rolls (95 %: 4000 to "
         "70000)"},
        {{120, 100, 100, 100, 100, 80}, "about 2600 rolls (95 %: 440 or more)",
         "A die like this one is told from a fair one in about 2600 rolls (95 %: 440 or more)"},
        {{110, 90, 100, 100, 112, 88}, "(95 %: 660 rolls or more)",
         "These simulated rolls cannot tell a die like this one from a fair one (95 %: 660 rolls "
         "or more)"},
        {{100, 100, 100, 100, 100, 100}, "",
         "These simulated rolls cannot tell a die like this one from a fair one"},
        {{0, 0, 0, 0, 0, 0}, "", "No rolls yet to tell a die like this one from a fair one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rollsNeededText(rollsToTell(c.counts)), c.text);
        EXPECT_EQ(rollsToTellSentence(c.counts), c.sentence);
    }
    // The interval on a line of its own, where a line has little room.
    EXPECT_EQ(rollsToTellSentence({300, 100, 150, 150, 150, 150}, "\n  "),
              "A die like this one is told from a fair one in about 96 rolls\n  (95 %: 70 to 140)");
    EXPECT_EQ(rollsToTellSentence({110, 90, 100, 100, 112, 88}, "\n  "),
              "These simulated rolls cannot tell a die like this one from a fair one\n"
              "  (95 %: 660 rolls or more)");

    EXPECT_EQ(rollsField(std::nullopt), "");
    EXPECT_EQ(rollsField(96.0), "96");
    EXPECT_EQ(rollsField(12345678901234.0), "12345678901234");
}

}  // namespace
