// Every test build has the asserts, whatever build of the same folder came
// before it: a test that passes only because a check was compiled away
// proves nothing.
#include "base/assert.h"

#include <gtest/gtest.h>

namespace {

TEST(AssertTest, ABrokenAssumptionStopsATestBuildSayingWhereAndWhy)
{
    const int one = 1;
    EXPECT_DEATH(QUORVEL_ASSERT(one == 2, "one is two"),
                 "assert_test.cpp:[0-9]+: assertion failed: one == 2 \\(one is two\\)");
}

}  // namespace
