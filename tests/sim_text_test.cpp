// The texts the rolls' folder reads as well as writes: a sweep's spec,
// which the batch runners take and the reports and checkpoints name, and a
// fit's counts, which the desktop program and the batch runners both take.
#include <gtest/gtest.h>

#include "sim/fit.h"
#include "sim/sweep.h"

#include <optional>
#include <string>

namespace {

// What a sweep writes of itself reads back as that sweep, so a checkpoint
// or a report that names one names the one that was rolled.
TEST(SweepTextTest, TheTextReadsBackAsTheSweep)
{
    const Sweep sweeps[] = {
        {{{0, -9.0f, 9.0f, 5}}},
        {{{2, 3.0f, -1.5f, 1}}},
        {{{1, 0.1f, 0.7f, 4}, {0, -8.999f, 2.25f, 100}}},
        {{{2, 1e-3f, 9.0f, 100000}}},
    };
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(sweep.text());
        std::string error;
        const std::optional<Sweep> read = parseSweep(sweep.text(), &error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->axes.size(), sweep.axes.size());
        for (std::size_t i = 0; i < sweep.axes.size(); ++i) {
            EXPECT_EQ(read->axes[i].axis, sweep.axes[i].axis);
            EXPECT_EQ(read->axes[i].from, sweep.axes[i].from);
            EXPECT_EQ(read->axes[i].to, sweep.axes[i].to);
            EXPECT_EQ(read->axes[i].steps, sweep.axes[i].steps);
        }
    }
}

// A count is digits and nothing else; one too big for its limit is the
// limit and one, however many digits it has, for its caller to refuse in
// its own words.
TEST(FitCountTest, DigitsOnlyAndNeverOverflowing)
{
    struct Case {
        std::string text;
        long long limit;
        std::optional<long long> count;
    };
    const Case cases[] = {
        {"0", 10, 0},
        {"800", maxFitRolls, 800},
        {"007", 10, 7},
        {"1000000", maxFitRolls, maxFitRolls},
        {"1000001", maxFitRolls, maxFitRolls + 1},
        {"99999999999999999999999999", 1000000000, 1000000001},
        {"", 10, std::nullopt},
        {" 5", 10, std::nullopt},
        {"5 ", 10, std::nullopt},
        {"+5", 10, std::nullopt},
        {"-5", 10, std::nullopt},
        {"5.0", 10, std::nullopt},
        {"1e3", 10000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(readFitCount(c.text, c.limit), c.count);
    }
}

}  // namespace
