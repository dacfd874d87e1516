// quorvel-batch --sweep: each point's rolls, a stopped sweep resumed, its
// reports and its refusals.
#include "batch_run_support.h"

namespace {

// Point p of a sweep takes rolls p x N to (p + 1) x N - 1 of the run's
// sequence: its faces are the last N of a run of (p + 1) x N rolls at the
// point's position, on any thread count and chunk size.
TEST(BatchSweepTest, EachPointRollsItsStretchOfTheSequence)
{
    Scratch scratch;
    const std::string faces = scratch.dir + "/sweep.txt";
    const std::string plain = scratch.dir + "/plain.txt";
    // x downwards, y upwards: six points of five rolls.
    const char* points[] = {"9,-2,1", "9,2,1", "0,-2,1", "0,2,1", "-9,-2,1", "-9,2,1"};
    for (const char* extra : {" --threads 1", " --threads 2 --chunk 2"}) {
        SCOPED_TRACE(extra);
        const Outcome sweep = runBatch(std::string("--rolls 5 --sweep x=9:-9:3,y=-2:2:2 ") +
                                       "--position 7,7,1 --seed 12 --format csv --faces " + faces +
                                       extra);
        ASSERT_EQ(sweep.status, 0) << sweep.err;
        const std::string swept = readFile(faces);
        ASSERT_EQ(swept.size(), 60u);
        for (int p = 0; p < 6; ++p) {
            ASSERT_EQ(runBatch("--rolls " + std::to_string(5 * (p + 1)) + " --position " +
                               points[p] + " --seed 12 --format csv --faces " + plain)
                          .status,
                      0);
            const std::string whole = readFile(plain);
            EXPECT_EQ(swept.substr(10 * p, 10), whole.substr(whole.size() - 10)) << points[p];
        }
        // One CSV row a point, at its position, with its own counts.
        std::istringstream rows(sweep.out);
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row.rfind("x,y,z,rolls,count_1,", 0), 0u) << row;
        for (int p = 0; p < 6; ++p) {
            ASSERT_TRUE(std::getline(rows, row));
            EXPECT_NE(row.find(",5,"), std::string::npos) << row;
        }
        EXPECT_EQ(sweep.out.find("9.000000,-2.000000,1.000000,5,"), sweep.out.find('\n') + 1);
    }
}

// A sweep stopped by SIGTERM and run again ends with the CSV and faces of a
// sweep never stopped: each point's sums are kept in the checkpoint.
TEST(BatchSweepTest, AStoppedSweepResumesToTheSameReport)
{
    Scratch scratch;
    const std::string sweep = "--rolls 80 --sweep x=-9:9:5,z=4:4:1 --chunk 10 --seed 8 "
                              "--format csv";
    const std::string faces = scratch.dir + "/faces.txt";
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string command = sweep + " --faces " + faces + " --checkpoint " + checkpoint +
                                " --checkpoint-every 0.05";
    {
        BatchInBackground batch(command, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        ::kill(batch.pid, SIGTERM);
        EXPECT_EQ(batch.wait(), 143);
    }
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), 400);
    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference = referenceRun(scratch.dir, sweep);
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(resumed.out, reference.report);
    EXPECT_EQ(std::count(resumed.out.begin(), resumed.out.end(), '\n'), 6);
}

// A sweep's text names the swept range and gives a row a point, each with
// its own test; the rolls of different positions are never pooled into one
// table, chart or verdict. An interrupt leaves the points not reached blank.
TEST(BatchSweepTest, TextReportIsATableOfThePointsWithoutAPooledVerdict)
{
    const Outcome text = runBatch("--rolls 20 --sweep x=-9:9:3 --position 5,1,2 --seed 4");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("60 rolls, seed 4, sweep x=-9:9:3 (3 points of 20 rolls), y 1.000, "
                             "z 2.000 mm, ", 0), 0u) << text.out;
    for (const char* pooled : {"chi-square vs fair die", "biased", "consistent with",
                               "face       count", "('|' fair 1/6", "die like this one"})
        EXPECT_EQ(text.out.find(pooled), std::string::npos) << pooled << "\n" << text.out;
    // Each row: the point, its rolls, six frequencies, the face most often
    // and the p-value of the point's own test, always four digits.
    const std::regex pointRow(" *(-?[0-9.]+) +1\\.000 +2\\.000 +20( 0\\.[0-9]{4}){6} +[1-6]  "
                              "([0-9]\\.[0-9]{3}e-[0-9]+|0\\.0*[1-9][0-9]{3}|1\\.000)");
    std::istringstream lines(text.out);
    std::vector<std::string> xs;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, pointRow))
            xs.push_back(m[1]);
    }
    EXPECT_EQ(xs, (std::vector<std::string>{"-9.000", "0.000", "9.000"})) << text.out;
    EXPECT_NE(text.out.find("\npoints rolled: 3 of 3\nunsettled rolls: "), std::string::npos)
        << text.out;

    Scratch scratch;
    BatchInBackground batch("--rolls 1000000 --sweep x=-9:9:3 --seed 5 --threads 1", scratch.dir);
    ::sleep(2);
    ::kill(batch.pid, SIGINT);
    EXPECT_EQ(batch.wait(), 130);
    const std::string report = readFile(batch.out);
    EXPECT_EQ(report.find("biased"), std::string::npos) << report;
    for (const char* x : {"   0.000", "   9.000"}) {
        const std::string blank = std::string(x) + "    0.000    0.000          0      -      -"
                                  "      -      -      -      -     -  -\n";
        EXPECT_NE(report.find(blank), std::string::npos) << report;
    }
    EXPECT_NE(report.find("\npoints rolled: 1 of 3\n"), std::string::npos) << report;
}

// A sweep stopped in its first point, as the text above: in CSV and JSON
// the points not reached have no figures (once 0 rolls and the p-value 1 of
// a perfectly fair die), and every row says how many points were rolled.
TEST(BatchSweepTest, AStoppedSweepGivesThePointsNotReachedNoFigures)
{
    for (const std::string format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        Scratch scratch;
        const ResumableRun run = stoppedSweepIn(scratch.dir, format);
        BatchInBackground batch(run.arguments, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(run.checkpoint, 10, 60));
        ::kill(batch.pid, SIGINT);
        EXPECT_EQ(batch.wait(), 130);
        const std::string report = readFile(batch.out);
        const long long rolled = format == "csv"
                                     ? checkStoppedSweepCsv(report, stoppedSweepPoints, "5")
                                     : checkStoppedSweepJson(report, stoppedSweepPoints);
        EXPECT_GE(rolled, 1) << report;
        EXPECT_LT(rolled, stoppedSweepPoints) << report;
    }
}

TEST(BatchSweepTest, BadSweepsExitWithTwoAndOneLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--rolls 5 --sweep w=0:1:2",
         "--sweep: 'w=0:1:2' is not AXIS=FROM:TO:STEPS with AXIS x, y or z"},
        {"--rolls 5 --sweep x=0:1:0", "--sweep: 'x=0:1:0': STEPS must be a whole number from 1"},
        {"--rolls 5 --sweep x=0:1", "--sweep: 'x=0:1' is not AXIS=FROM:TO:STEPS"},
        {"--rolls 5 --sweep x=a:1:2", "--sweep: 'x=a:1:2': FROM and TO must be numbers"},
        {"--rolls 5 --sweep x=0:1:2,x=1:2:2", "--sweep: the axis x is swept twice"},
        {"--rolls 5 --sweep x=0:1:2,y=0:1:2,z=0:1:2",
         "--sweep: one or two axes may be swept, not three"},
        {"--rolls 500000000 --sweep x=0:1:3",
         "--sweep: 3 points of 500000000 rolls are more than 1000000000 rolls"},
        // Refused before anything is held for them.
        {"--rolls 1 --sweep x=0:1:1000000000",
         "--sweep: a sweep has at most 100000 points (the STEPS multiplied), not 1000000000"},
        {"--rolls 1 --sweep x=0:1:1000,y=0:1:1000",
         "--sweep: a sweep has at most 100000 points (the STEPS multiplied), not 1000000"},
        {"--rolls 1 --sweep x=0:1:99999999999999999999",
         "--sweep: 'x=0:1:99999999999999999999': STEPS must be a whole number from 1"},
    };
    for (const auto& [arguments, line] : cases) {
        const Outcome o = runBatch(arguments);
        EXPECT_EQ(o.status, 2) << arguments;
        EXPECT_EQ(o.err, std::string("quorvel-batch: ") + line + " (see --help)\n");
        EXPECT_EQ(o.out, "");
    }
}


}  // namespace
