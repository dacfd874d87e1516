// Chunks of a run: the set of chunks done, handing out what is left, the
// checkpoint's text, and rolling chunks in any order.
#include <gtest/gtest.h>

#include "batch/checkpoint.h"
#include "sim/chunks.h"
#include "sim/replay.h"
#include "sim/sweep.h"

#include <atomic>

#include <algorithm>
#include <string>
#include <vector>

namespace {

ChunkSet setOf(const std::vector<long long>& chunks)
{
    ChunkSet set;
    for (long long chunk : chunks)
        set.add(chunk);
    return set;
}

TEST(ChunkSetTest, KeepsRangesWhateverTheOrderOfArrival)
{
    struct Case {
        std::vector<long long> added;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0}, "0"},
        {{0, 1, 2}, "0-2"},
        {{2, 1, 0}, "0-2"},
        {{0, 2}, "0,2"},
        {{0, 2, 1}, "0-2"},          // the gap closes: two ranges become one
        {{5, 3, 9, 4, 4, 8}, "3-5,8-9"},  // a repeat counts once
        {{999999, 1000000}, "999999-1000000"},
    };
    for (const Case& c : cases) {
        const ChunkSet set = setOf(c.added);
        EXPECT_EQ(set.text(), c.text);
        std::vector<long long> unique = c.added;
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        EXPECT_EQ(set.size(), static_cast<long long>(unique.size())) << c.text;
        for (long long chunk = -1; chunk < 12; ++chunk) {
            const bool in = std::find(unique.begin(), unique.end(), chunk) != unique.end();
            EXPECT_EQ(set.contains(chunk), in) << c.text << " " << chunk;
        }
        ChunkSet parsed;
        ASSERT_TRUE(ChunkSet::parse(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed.text(), c.text);
        EXPECT_EQ(parsed.size(), set.size());
    }
}

TEST(ChunkSetTest, RefusesTextItDoesNotWrite)
{
    for (const char* text : {"x", "1-", "-1", "3-1", "1,,2", "1,", "0-2,2", "0-2,3", "5,3", "1 2",
                             "99999999999999999999"}) {
        ChunkSet set;
        EXPECT_FALSE(ChunkSet::parse(text, set)) << text;
    }
}

TEST(ChunkDispenserTest, HandsOutEachMissingChunkOnceInOrder)
{
    const ChunkPlan plan{95, 10};  // ten chunks, the last of five rolls
    EXPECT_EQ(plan.chunkCount(), 10);
    EXPECT_EQ(plan.rollsIn(9), 5);
    ChunkDispenser dispenser(plan, setOf({0, 1, 4, 9}));
    EXPECT_EQ(dispenser.take(3), (std::vector<long long>{2, 3, 5}));
    EXPECT_EQ(dispenser.take(1), (std::vector<long long>{6}));
    EXPECT_EQ(dispenser.take(5), (std::vector<long long>{7, 8}));
    EXPECT_TRUE(dispenser.take(1).empty());
}

// Points of consecutive rolls, each cut into chunks of its own: no chunk
// holds rolls of two points, and the chunks still cover the rolls in order.
TEST(ChunkPlanTest, PointsAreCutIntoChunksOfTheirOwn)
{
    const ChunkPlan plan{3 * 25, 10, 25};  // three points of 10 + 10 + 5 rolls
    EXPECT_EQ(plan.pointCount(), 3);
    EXPECT_EQ(plan.chunkCount(), 9);
    long long next = 0;
    for (long long chunk = 0; chunk < plan.chunkCount(); ++chunk) {
        EXPECT_EQ(plan.firstRoll(chunk), next) << chunk;
        EXPECT_EQ(plan.pointOf(chunk), chunk / 3) << chunk;
        EXPECT_EQ(plan.rollsIn(chunk), chunk % 3 == 2 ? 5 : 10) << chunk;
        EXPECT_EQ(plan.pointOf(chunk), plan.firstRoll(chunk) / 25) << chunk;
        next += plan.rollsIn(chunk);
    }
    EXPECT_EQ(next, plan.rolls);
    EXPECT_EQ(setOf({1, 2, 3, 4}).rollsIn(plan), 10 + 5 + 10 + 10);
    // One point of all the rolls: a run at one position.
    const ChunkPlan single{95, 10};
    EXPECT_EQ(single.pointCount(), 1);
    EXPECT_EQ(single.chunkCount(), 10);
    EXPECT_EQ(single.rollsIn(9), 5);
}

TEST(ChunkPlanTest, DefaultChunkSizeDependsOnTheRollsOnly)
{
    const std::pair<long long, long long> cases[] = {
        {1, 1}, {2047, 1}, {2048, 2}, {102400, 100}, {1024000, 1000}, {1000000000, 1000}};
    for (const auto& [rolls, chunk] : cases)
        EXPECT_EQ(defaultChunkRolls(rolls), chunk) << rolls;
}

// `text` with its first `from` made `to`.
std::string replacedIn(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

Checkpoint sampleCheckpoint()
{
    Checkpoint c;
    c.run.seed = 4294967295u;
    c.run.position[0] = 8.9f;
    c.run.position[1] = -0.1f;
    c.run.position[2] = 1e-7f;
    c.run.plan = {95, 10};
    c.run.faces = true;
    c.done = setOf({0, 1, 9});
    c.sums.rolls = 25;
    c.sums.counts = {1, 2, 3, 4, 5, 10};
    c.sums.steps = 123456789012ULL;
    c.sums.unsettled = 2;
    return c;
}

TEST(CheckpointTest, TextGivesBackTheSameCheckpoint)
{
    const Checkpoint c = sampleCheckpoint();
    std::string error;
    const std::optional<Checkpoint> back = parseCheckpoint(checkpointText(c), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(runDifference(back->run, c.run), "");
    EXPECT_EQ(back->done.text(), "0-1,9");
    EXPECT_TRUE(back->sums == c.sums);
}

TEST(CheckpointTest, DamagedOrInconsistentTextIsRefused)
{
    const std::string good = checkpointText(sampleCheckpoint());
    auto replaced = [&good](const std::string& from, const std::string& to) {
        return replacedIn(good, from, to);
    };
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"", "it is not a quorvel-batch checkpoint"},
        {"seed 5\n", "it is not a quorvel-batch checkpoint"},
        {good.substr(0, good.size() / 2), "it is damaged"},
        {replaced("rolls 95", "rolls x"), "it is damaged"},
        {replaced("faces yes", "faces maybe"), "it is damaged"},
        {good + "extra\n", "it is damaged"},
        // Sums that are not those of the chunks done.
        {replaced("sums 25", "sums 26"), "its figures do not add up"},
        {replaced("done 0-1,9", "done 0-1"), "its figures do not add up"},
        {replaced("done 0-1,9", "done 0-1,10"), "its figures do not add up"},
        {replaced("chunk 10", "chunk 0"), "it is damaged"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseCheckpoint(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.why) << c.text;
    }
}

// A run of several points keeps each point's sums, and they must be those
// of the point's done chunks.
TEST(CheckpointTest, ARunOfSeveralPointsKeepsTheSumsOfEachPoint)
{
    Checkpoint c;
    c.run.seed = 1;
    c.run.plan = {60, 10, 20};  // three points of two chunks
    c.run.sweep = "x=0:9:3";
    RollSums ones, sixes;
    ones.rolls = 10;
    ones.counts = {10, 0, 0, 0, 0, 0};
    ones.steps = 100;
    sixes.rolls = 10;
    sixes.counts = {0, 0, 0, 0, 0, 10};
    sixes.steps = 200;
    sixes.unsettled = 1;
    c.complete(0, ones);
    c.complete(5, sixes);
    c.complete(1, ones);
    const std::string text = checkpointText(c);
    std::string error;
    const std::optional<Checkpoint> back = parseCheckpoint(text, &error);
    ASSERT_TRUE(back) << error << "\n" << text;
    ASSERT_EQ(back->points.size(), 3u);
    EXPECT_EQ(back->points[0].rolls, 20);
    EXPECT_EQ(back->points[0].counts[0], 20u);
    EXPECT_EQ(back->points[1].rolls, 0);
    EXPECT_TRUE(back->points[2] == sixes);
    EXPECT_EQ(back->sums.rolls, 30);
    EXPECT_EQ(back->sums.steps, 400u);

    // The second point's line given the third's: the totals still add up,
    // but the points do not hold their done chunks' rolls.
    const std::string empty = "point 0 0 0 0 0 0 0 0 0\n";
    const std::string full = "point 10 0 0 0 0 0 10 200 1\n";
    std::string swapped = text;
    ASSERT_NE(swapped.find(empty + full), std::string::npos) << text;
    swapped.replace(swapped.find(empty + full), empty.size() + full.size(), full + empty);
    EXPECT_FALSE(parseCheckpoint(swapped, &error));
    EXPECT_EQ(error, "its figures do not add up");
}

// A fit's checkpoint: two points of five rolls, the first one done.
Checkpoint fitCheckpoint()
{
    Checkpoint c;
    c.run.seed = 3;
    c.run.plan = {10, 5, 5};
    c.run.fit = FaceCounts{12, 30, 18, 20, 25, 15};
    RollSums sums;
    sums.rolls = 5;
    sums.counts = {5, 0, 0, 0, 0, 0};
    sums.steps = 50;
    c.complete(0, sums);
    return c;
}

// A fit's counts have a line of their own, and a checkpoint written when
// they stood in the sweep's place reads as the same fit.
TEST(CheckpointTest, AFitIsKnownByItsCountsInEitherLayout)
{
    const Checkpoint c = fitCheckpoint();
    const std::string text = checkpointText(c);
    const std::string fitLine = "fit 12,30,18,20,25,15\n";
    ASSERT_NE(text.find("\n" + fitLine + "points 5\n"), std::string::npos) << text;
    std::string old = text;
    old.replace(old.find(fitLine + "points 5\n"), fitLine.size() + 9,
                "points 5 fit:12,30,18,20,25,15\n");
    for (const std::string& written : {text, old}) {
        std::string error;
        const std::optional<Checkpoint> back = parseCheckpoint(written, &error);
        ASSERT_TRUE(back) << error << "\n" << written;
        ASSERT_TRUE(back->run.fit) << written;
        EXPECT_EQ(*back->run.fit, *c.run.fit);
        EXPECT_EQ(back->run.sweep, "");
        EXPECT_EQ(runDifference(back->run, c.run), "") << written;
        EXPECT_EQ(checkpointText(*back), text);
    }
    RunIdentity other = c.run;
    (*other.fit)[5] = 16;
    EXPECT_EQ(runDifference(c.run, other),
              "it fits the counts 12,30,18,20,25,15, the command 12,30,18,20,25,16");
}

TEST(CheckpointTest, AFitsCountsThatCannotBeAFitsAreRefused)
{
    const std::string good = checkpointText(fitCheckpoint());
    auto replaced = [&good](const std::string& from, const std::string& to) {
        return replacedIn(good, from, to);
    };
    const std::string cases[] = {
        replaced("fit 12,30,18,20,25,15", "fit 12,30,18,20,25"),
        replaced("fit 12,30,18,20,25,15", "fit 0,0,0,0,0,0"),
        replaced("fit 12,30,18,20,25,15", "fit"),
        // A fit and a sweep at once.
        replaced("points 5\n", "points 5 x=0:9:2\n"),
        replaced("fit 12,30,18,20,25,15\npoints 5\n", "points 5 fit:1,2,3\n"),
        replaced("fit 12,30,18,20,25,15\npoints 5\n", "points 5\n"),
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(parseCheckpoint(text, &error)) << text;
        EXPECT_EQ(error, "it is damaged") << text;
    }
}

TEST(CheckpointTest, AnotherRunIsNamedByWhatDiffers)
{
    const RunIdentity saved = sampleCheckpoint().run;
    struct Case {
        void (*change)(RunIdentity&);
        const char* difference;
    };
    const Case cases[] = {
        {[](RunIdentity& r) { r.seed = 5; }, "its seed is 4294967295, the command's 5"},
        {[](RunIdentity& r) { r.position[2] = 0; },
         "its position is 8.89999962,-0.100000001,1.00000001e-07, the command's "
         "8.89999962,-0.100000001,0"},
        {[](RunIdentity& r) { r.plan.rolls = 96; }, "its roll count is 95, the command's 96"},
        {[](RunIdentity& r) { r.plan.chunkRolls = 11; }, "its chunk size is 10, the command's 11"},
        {[](RunIdentity& r) { r.faces = false; }, "it writes a faces file, the command does not"},
    };
    for (const Case& c : cases) {
        RunIdentity command = saved;
        c.change(command);
        EXPECT_EQ(runDifference(saved, command), c.difference);
    }
}

// Hands out a fixed list of chunks and keeps what comes back.
class ListFeed : public ChunkFeed {
public:
    explicit ListFeed(std::vector<long long> chunks) : chunks(std::move(chunks)) {}
    long long next() override
    {
        if (at == chunks.size())
            return -1;
        return chunks[at++];
    }
    bool keepRolling() override { return stopAfter < 0 || started++ < stopAfter; }
    void finished(FinishedChunk&& chunk) override { done.push_back(std::move(chunk)); }

    std::vector<long long> chunks;
    std::size_t at = 0;
    long long stopAfter = -1;  // rolls to start before stopping; -1: all
    long long started = 0;
    std::vector<FinishedChunk> done;
};

// Chunks rolled out of order, on any thread count, hold the faces and sums
// of the same rolls of a run made in one go.
TEST(RollChunksTest, ChunksInAnyOrderGiveTheFacesOfTheWholeRun)
{
    const ChunkPlan plan{23, 5};  // the last chunk has three rolls
    const RollPosition at{4.0f, -2.0f, 1.0f};
    std::string whole;
    RollSums wholeSums;
    RandomSequence random;
    random.seed(321);
    for (long long i = 0; i < plan.rolls; ++i) {
        const RollResult roll = rollDie(at.x, at.y, at.z, drawLaunch(random));
        whole += std::string(1, roll.face) + "\n";
        wholeSums.add(roll);
    }
    for (int threads : {1, 3}) {
        ListFeed feed({4, 0, 3, 1, 2});
        rollChunks(plan, 321, {at}, threads, feed);
        ASSERT_EQ(feed.done.size(), 5u);
        std::string faces(whole.size(), '?');
        RollSums sums;
        for (const FinishedChunk& chunk : feed.done) {
            EXPECT_TRUE(chunk.complete);
            EXPECT_EQ(chunk.firstRoll, plan.firstRoll(chunk.chunk));
            EXPECT_EQ(chunk.sums.rolls, plan.rollsIn(chunk.chunk));
            faces.replace(static_cast<std::size_t>(2 * chunk.firstRoll), chunk.faces.size(),
                          chunk.faces);
            sums.add(chunk.sums);
        }
        EXPECT_EQ(faces, whole) << threads << " thread(s)";
        EXPECT_TRUE(sums == wholeSums);
    }
}

// A roll of a chunked run, rolled again on its own, is the roll the chunk
// counted, whatever order the chunks came in.
TEST(RollChunksTest, ReplayedRollsAreTheChunksRolls)
{
    const ChunkPlan plan{30, 7};
    const RollPosition at{0.5f, -9.0f, 4.0f};
    ListFeed feed({4, 2, 0, 3, 1});
    rollChunks(plan, 99, {at}, 2, feed);
    std::string faces(2 * plan.rolls, '?');
    for (const FinishedChunk& chunk : feed.done)
        faces.replace(static_cast<std::size_t>(2 * chunk.firstRoll), chunk.faces.size(),
                      chunk.faces);
    for (long long roll : {1LL, 15LL, 29LL, 30LL})
        EXPECT_EQ(replayRoll(99, roll, at).result.face, faces[2 * (roll - 1)]) << "roll " << roll;
}

// Stopped inside a chunk: the rolls started are handed on, the chunk marked
// cut short, and nothing more is asked for.
TEST(RollChunksTest, AStopCutsTheChunkInFlightShort)
{
    const ChunkPlan plan{20, 5};
    ListFeed feed({0, 1, 2, 3});
    feed.stopAfter = 7;
    rollChunks(plan, 9, {RollPosition{}}, 1, feed);
    ASSERT_EQ(feed.done.size(), 2u);
    EXPECT_TRUE(feed.done[0].complete);
    EXPECT_FALSE(feed.done[1].complete);
    EXPECT_EQ(feed.done[1].chunk, 1);
    EXPECT_EQ(feed.done[1].sums.rolls, 2);
    EXPECT_EQ(feed.done[1].faces.size(), 4u);
    EXPECT_EQ(feed.at, 2u);
}

// Each point's rolls are rolled at its own position with the run's launches.
TEST(RollChunksTest, EachPointRollsAtItsOwnPosition)
{
    const ChunkPlan plan{12, 4, 6};
    const std::vector<RollPosition> positions{{9.0f, 0.0f, 0.0f}, {0.0f, -9.0f, 3.0f}};
    std::string expected;
    RandomSequence random;
    random.seed(77);
    for (long long roll = 0; roll < plan.rolls; ++roll) {
        const RollPosition& at = positions[static_cast<std::size_t>(roll / 6)];
        expected += std::string(1, rollDie(at.x, at.y, at.z, drawLaunch(random)).face) + "\n";
    }
    ListFeed feed({3, 1, 0, 2});
    rollChunks(plan, 77, positions, 2, feed);
    std::string faces(expected.size(), '?');
    for (const FinishedChunk& chunk : feed.done) {
        EXPECT_EQ(chunk.point, plan.pointOf(chunk.chunk));
        faces.replace(static_cast<std::size_t>(2 * chunk.firstRoll), chunk.faces.size(),
                      chunk.faces);
    }
    EXPECT_EQ(faces, expected);
}

// A sweep rolls each point's own stretch of the sequence, whatever its chunk
// size and thread count, tells of every roll as it comes in, and stops
// starting rolls when asked to.
TEST(RollSweepTest, EachPointHoldsItsStretchOfTheSequence)
{
    const long long rollsAPoint = 7;
    const std::vector<RollPosition> positions{{-9.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                                              {9.0f, 2.0f, -1.0f}};
    std::vector<RollSums> expected(positions.size());
    RandomSequence random;
    random.seed(2024);
    for (std::size_t p = 0; p < positions.size(); ++p) {
        for (long long i = 0; i < rollsAPoint; ++i) {
            const RollPosition& at = positions[p];
            expected[p].add(rollDie(at.x, at.y, at.z, drawLaunch(random)));
        }
    }
    struct Case {
        int threads;
        long long chunk;
    };
    for (const Case c : {Case{1, 3}, Case{2, 1}, Case{3, 100}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " thread(s), chunks of " << c.chunk);
        std::vector<RollSums> told(positions.size());
        const std::vector<RollSums> points = rollSweep(
            positions, rollsAPoint, 2024, c.threads, c.chunk, [] { return true; },
            [&](long long point, const RollSums& sums) { told.at(point).add(sums); });
        ASSERT_EQ(points.size(), positions.size());
        for (std::size_t p = 0; p < positions.size(); ++p) {
            EXPECT_TRUE(points[p] == expected[p]) << "point " << p;
            EXPECT_TRUE(told[p] == expected[p]) << "point " << p;
        }
    }

    std::atomic<int> asked{0};
    const std::vector<RollSums> stopped = rollSweep(
        positions, rollsAPoint, 2024, 1, 2, [&] { return ++asked <= 9; }, nullptr);
    EXPECT_EQ(stopped[0].rolls, rollsAPoint);
    EXPECT_EQ(stopped[1].rolls, 2);
    EXPECT_EQ(stopped[2].rolls, 0);
}

TEST(SweepCsvTest, OneRowAPointWithItsFiguresUnderTheHeader)
{
    RollSums sums;
    sums.rolls = 12;
    sums.counts = {1, 2, 3, 6, 0, 0};
    sums.unsettled = 1;
    const std::string csv = sweepCsv({{-4.5f, 0.0f, 1.25f}}, {sums}, 4000000000u);
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(header.rfind("x,y,z,rolls,count_1,", 0), 0u) << header;
    const std::string tail = ",freq_6,ci_low_6,ci_high_6,chi_square,p_value,most_frequent,"
                             "unsettled,seed,rolls_to_tell,points_rolled,rolls_to_tell_low,"
                             "rolls_to_tell_high,version,engine";
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail) << header;
    const std::string row = csv.substr(header.size() + 1);
    EXPECT_EQ(row.rfind("-4.500000,0.000000,1.250000,12,1,2,3,6,0,0,0.083333,", 0), 0u) << row;
    // Face 4 most often, 1 unsettled, the seed, the rolls to tell a die
    // like it from a fair one (12.83 x 12 / (13 - 5), rounded up), the one
    // point rolled, the ends of the rolls to tell's interval, what made the
    // file; the p-value to six digits.
    const std::string madeBy = std::string(",") + QUORVEL_VERSION + "," + rollEngine();
    const RollsNeeded needed = rollsToTell(sums.counts);
    EXPECT_NE(row.find(",13.000000,0.0233788,4,1,4000000000,20,1," + rollsField(needed.low) +
                       "," + rollsField(needed.high) + madeBy + "\n"),
              std::string::npos)
        << row;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);

    // A point not rolled has its position, the seed and the points rolled,
    // and no figure at all: no rolls, no test; one no further from fair than
    // a fair die's own rolls has no rolls to tell.
    RollSums near;
    near.rolls = 60;
    near.counts = {10, 11, 9, 10, 10, 10};
    const std::string rows = sweepCsv({{0, 0, 0}, {1, 0, 0}}, {RollSums(), near}, 7);
    EXPECT_NE(rows.find("\n0.000000,0.000000,0.000000" + std::string(30, ',') + "7,,1,," +
                        madeBy + "\n"),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find(",2,0,7,,1,," + madeBy + "\n"), std::string::npos) << rows;
}

}  // namespace
