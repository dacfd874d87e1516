// quorvel-batch's checkpoints: a stopped or killed run resumed to the same
// faces and report, and checkpoints of other runs refused.
#include "batch_run_support.h"

namespace {

// Killed outright after a checkpoint, the same command resumes, even
// without --seed (it takes the checkpoint's): the faces and report are those
// of a run that was never stopped.
TEST(BatchCheckpointTest, AKilledRunResumesToTheSameFacesAndReport)
{
    Scratch scratch;
    const auto [checkpoint, faces, command] = resumableRunIn(scratch.dir, " --format json");
    {
        BatchInBackground batch(command, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        ::kill(batch.pid, SIGKILL);
        batch.wait();
    }
    EXPECT_FALSE(std::filesystem::exists(faces));
    EXPECT_TRUE(std::filesystem::exists(faces + ".part"));
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), resumableRolls);
    const std::string seed = std::to_string(checkpointFigure(checkpoint, "seed"));

    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference =
        referenceRun(scratch.dir, resumableRun + " --format json --seed " + seed);
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(withoutTimings(resumed.out), withoutTimings(reference.report));
    // A complete run leaves its faces file and nothing else.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"faces.txt", "report", "stderr"}));
}

TEST(BatchCheckpointTest, AResumeRollsOnlyTheChunksNotDone)
{
    checkResumeSkipsTheChunksDone(QUORVEL_BATCH, QUORVEL_BATCH);
}

// SIGTERM, as a scheduler sends at a time limit: the rolls in flight end,
// the checkpoint is written, the report says how far the run got and how to
// go on, and the status is the signal's. Resumed, the run ends as if never
// stopped.
TEST(BatchCheckpointTest, SigtermWritesTheCheckpointAndTheSameCommandFinishes)
{
    Scratch scratch;
    const auto [checkpoint, faces, command] = resumableRunIn(scratch.dir, " --seed 5");
    BatchInBackground batch(command, scratch.dir);
    ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
    ::kill(batch.pid, SIGTERM);
    EXPECT_EQ(batch.wait(), 143);
    const std::string report = readFile(batch.out);
    EXPECT_EQ(report.rfind("interrupted after ", 0), 0u) << report;
    const std::string note = readFile(batch.err);
    EXPECT_NE(note.find("quorvel-batch: interrupted after "), std::string::npos) << note;
    EXPECT_NE(note.find("the checkpoint '" + checkpoint + "' holds "), std::string::npos) << note;
    EXPECT_NE(note.find("run the same command again to resume"), std::string::npos) << note;
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), resumableRolls);

    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference = referenceRun(scratch.dir, resumableRun + " --seed 5");
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(withoutTimings(resumed.out), withoutTimings(reference.report));
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
}

// A checkpoint of another run is never resumed: the command is refused with
// status 2 and one line that says what differs, and the checkpoint is kept.
TEST(BatchCheckpointTest, ASecondRunOnTheCheckpointIsRefused)
{
    checkASecondRunOnTheCheckpointIsRefused(QUORVEL_BATCH, QUORVEL_BATCH);
}

// Two checkpoints that name one faces file: the second run is refused on
// the part file the first one holds, and leaves nothing of its own.
TEST(BatchCheckpointTest, APartFileInUseIsRefused)
{
    Scratch scratch;
    const std::string faces = " --faces " + scratch.dir + "/f.txt";
    BatchInBackground first("--rolls 2000 --position 0,0,0 --chunk 10 --threads 1" + faces +
                                " --checkpoint " + scratch.dir + "/a.ckpt",
                            scratch.dir);
    ASSERT_TRUE(waitForFile(scratch.dir + "/a.ckpt", 30));
    const Outcome second = runBatch("--rolls 2000 --position 0,0,0 --chunk 10" + faces +
                                    " --checkpoint " + scratch.dir + "/b.ckpt");
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "quorvel-batch: '" + scratch.dir +
                              "/f.txt.part' is being written by another run; wait for it to end "
                              "or stop it\n");
    ::kill(first.pid, SIGINT);
    EXPECT_EQ(first.wait(), 128 + SIGINT);
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"a.ckpt", "f.txt.part", "report", "stderr"}));
}

// The run of the checkpoints made by hand below, which are refused before
// a roll is made.
const std::string savedRun = "--rolls 5000 --position 3,0,0 --chunk 10";

TEST(BatchCheckpointTest, ACheckpointOfAnotherRunIsRefused)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string saved =
        checkpointHead() + "seed 5\nposition 3 0 0\nrolls 5000\nchunk 10\n"
        "faces no\nsums 10 1 2 3 4 0 0 20000 0\ndone 0\n";
    const std::string base = " --checkpoint " + checkpoint;
    struct Case {
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {savedRun + " --seed 6", "its seed is 5, the command's 6"},
        {"--rolls 5000 --position 3,0,0.5 --chunk 10",
         "its position is 3,0,0, the command's 3,0,0.5"},
        {"--rolls 5001 --position 3,0,0 --chunk 10", "its roll count is 5000, the command's 5001"},
        {"--rolls 5000 --position 3,0,0", "its chunk size is 10, the command's 4"},
        {savedRun + " --faces " + scratch.dir + "/f.txt",
         "it writes no faces file, the command does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::ofstream(checkpoint) << saved;
        const Outcome o = runBatch(c.arguments + base);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "quorvel-batch: the checkpoint '" + checkpoint + "' is of another run: " +
                             c.line + "\n");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(readFile(checkpoint), saved);
    }
    std::ofstream(checkpoint) << checkpointHead() << "seed 5\n";
    const Outcome damaged = runBatch(savedRun + base);
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(damaged.err, "quorvel-batch: the checkpoint '" + checkpoint +
                               "' cannot be resumed: it is damaged\n");
}

// A checkpoint whose rolls were made differently, by quorvel-batch 1.3 with
// the C library's math functions or by another roll engine, would continue
// another sequence of faces: it is refused with status 2 and one line, and
// kept.
TEST(BatchCheckpointTest, ACheckpointOfOtherRollsIsRefused)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string body = "seed 5\nposition 3 0 0\nrolls 5000\nchunk 10\nfaces no\n"
                             "sums 10 1 2 3 4 0 0 20000 0\ndone 0\n";
    const std::string otherEngine = "bullet-3.24/musl-1.2.3-1/rolls-1";
    ASSERT_NE(otherEngine, rollEngine());
    struct Case {
        std::string saved;
        std::string why;
    };
    const Case cases[] = {
        {"quorvel-batch checkpoint 1\n" + body,
         "it was written by quorvel-batch 1.3 or earlier, which rolled differently: its faces "
         "would not continue the same sequence"},
        {"quorvel-batch checkpoint 2\nengine " + otherEngine + "\n" + body,
         "its rolls were made by " + otherEngine + ", this program's are made by " +
             rollEngine() + ": its faces would not continue the same sequence"},
        {"quorvel-batch checkpoint 3\n" + body,
         "it is not a quorvel-batch checkpoint this version can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        expectCheckpointRefused(std::string(QUORVEL_BATCH) + " " + savedRun + " --seed 5",
                                checkpoint, c.saved, "cannot be resumed: " + c.why);
    }
}


}  // namespace
