// Runs quorvel-batch-mpi under mpirun as a user would: its faces and
// reports are quorvel-batch's for any number of processes and threads, and
// a run killed or stopped resumes from its checkpoint.
#include <gtest/gtest.h>

#include "batch_support.h"

#include <csignal>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

std::string mpiCommand(int processes, const std::string& arguments)
{
    return std::string(QUORVEL_MPIRUN) + " -np " + std::to_string(processes) + " " +
           QUORVEL_BATCH_MPI + " " + arguments;
}

Outcome runMpi(int processes, const std::string& arguments)
{
    return runCommand(mpiCommand(processes, arguments));
}

Outcome runPlain(const std::string& arguments)
{
    return runCommand(std::string(QUORVEL_BATCH) + " " + arguments);
}

// The lines the runner itself wrote on stderr (mpirun adds its own).
std::vector<std::string> runnerLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("quorvel-batch-mpi", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The processes mpirun started: its children.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::istringstream stat(readFile("/proc/" + std::string(entry->d_name) + "/stat"));
        std::string skip, name;
        pid_t ppid = 0;
        // pid (name) state ppid; the program's name has no spaces here.
        if (stat >> skip >> name >> skip >> ppid && ppid == parent &&
            name == "(quorvel-batch-m)")
            children.push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    return children;
}

// Any number of processes, each on any number of threads, chunks handed out
// as they come: the faces and every figure but the timings are those of
// quorvel-batch.
TEST(MpiTest, FacesAndReportsAreThoseOfTheSingleProcessRunner)
{
    Scratch scratch;
    const std::string run = "--rolls 60 --position 9,0,0 --seed 7 --chunk 4";
    const std::string plainFaces = scratch.dir + "/plain.txt";
    const Outcome plain = runPlain(run + " --format json --faces " + plainFaces);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (int processes : {1, 2, 3}) {
        for (int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(processes) + " process(es), " + std::to_string(threads) +
                         " thread(s)");
            const std::string faces = scratch.dir + "/mpi.txt";
            const Outcome o = runMpi(processes, run + " --format json --threads " +
                                                    std::to_string(threads) + " --faces " + faces);
            ASSERT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(withoutTimings(o.out), withoutTimings(plain.out));
            EXPECT_EQ(readFile(faces), readFile(plainFaces));
            std::filesystem::remove(faces);
        }
    }
    // The other two reports, the default chunk size, and a sweep's reports.
    for (const std::string arguments :
         {"--rolls 50 --position -4,2,7 --seed 11 --format text",
          "--rolls 50 --position -4,2,7 --seed 11 --format csv",
          "--rolls 9 --sweep x=-9:9:3,z=2:-2:2 --seed 11 --format csv",
          "--rolls 9 --sweep y=-9:9:4 --seed 11 --format json"}) {
        const std::string format = arguments;
        const Outcome mpi = runMpi(3, arguments + " --threads 1");
        ASSERT_EQ(mpi.status, 0) << mpi.err;
        EXPECT_EQ(withoutTimings(mpi.out), withoutTimings(runPlain(arguments).out)) << format;
    }
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"plain.txt"}));
}

// Jobs started at the same moment without --seed roll with seeds of their
// own, drawn once a job: every process rolls the seed the report names, so
// the job's faces are those quorvel-batch rolls with it.
TEST(MpiTest, JobsStartedTogetherHaveSeedsOfTheirOwnThatEveryProcessRolls)
{
    Scratch scratch;
    const std::string run = "--rolls 24 --position -3,0,5 --chunk 2 --threads 1 --format json";
    std::string together;
    for (const char* job : {"a", "b"})
        together += mpiCommand(2, run + " --faces " + scratch.dir + "/" + job + ".txt") + " >" +
                    scratch.dir + "/" + job + ".json 2>/dev/null & ";
    ASSERT_EQ(std::system((together + "wait").c_str()), 0);
    std::vector<long long> seeds;
    for (const char* job : {"a", "b"}) {
        SCOPED_TRACE(job);
        const std::string report = readFile(scratch.dir + "/" + job + ".json");
        seeds.push_back(jsonNumber(report, "seed"));
        ASSERT_GE(seeds.back(), 0) << report;
        const std::string faces = scratch.dir + "/plain.txt";
        const Outcome plain =
            runPlain(run + " --seed " + std::to_string(seeds.back()) + " --faces " + faces);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(withoutTimings(report), withoutTimings(plain.out));
        EXPECT_EQ(readFile(scratch.dir + "/" + job + ".txt"), readFile(faces));
    }
    EXPECT_NE(seeds[0], seeds[1]);
}

// The job reads its command line as quorvel-batch does (--name=value, "-"
// for standard output, --quiet) and writes the one run in every form, each
// what quorvel-batch writes for it.
TEST(MpiTest, EveryFormOfOneRunAsQuorvelBatchWritesIt)
{
    Scratch scratch;
    const std::string run = "--rolls 10 --position 3,0,0 --seed 4";
    const std::string json = scratch.dir + "/r.json";
    const Outcome job = runMpi(2, "--rolls=10 --position=3,0,0 --seed=4 --quiet --json=" + json +
                                      " --csv -");
    ASSERT_EQ(job.status, 0) << job.err;
    EXPECT_EQ(job.out, runPlain(run + " --format csv").out);
    EXPECT_EQ(withoutTimings(readFile(json)), withoutTimings(runPlain(run + " --format json").out));
    const Outcome refused = runMpi(2, run + " --json - --text -");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--json and --text are both - (standard output)"),
              std::string::npos)
        << refused.err;
}

// A roll of a job is the roll quorvel-batch traces under its number: the
// trace comes to rest on the face the job listed for it.
TEST(MpiTest, TracesEndOnTheFacesTheJobListed)
{
    Scratch scratch;
    const std::string run = "--rolls 30 --position -4,2,7 --seed 11";
    const std::string faces = scratch.dir + "/faces.txt";
    const Outcome job = runMpi(2, run + " --chunk 4 --threads 1 --format csv --faces " + faces);
    ASSERT_EQ(job.status, 0) << job.err;
    std::vector<std::string> listed;
    std::istringstream in(readFile(faces));
    for (std::string line; std::getline(in, line);)
        listed.push_back(line);
    ASSERT_EQ(listed.size(), 30u);
    for (const long long roll : {1, 15, 30}) {
        SCOPED_TRACE("roll " + std::to_string(roll));
        const Outcome trace = runPlain(run + " --trace " + std::to_string(roll));
        ASSERT_EQ(trace.status, 0) << trace.err;
        const std::vector<TraceRow> rows = traceRows(trace.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(std::string(1, rows.back().top), listed[static_cast<std::size_t>(roll - 1)]);
    }
}

TEST(MpiTest, ASecondJobOnTheCheckpointIsRefused)
{
    checkASecondRunOnTheCheckpointIsRefused(mpiCommand(2, ""), QUORVEL_BATCH);
}

// A job's report can go to a file, which its status answers for (mpirun's
// standard output cannot be checked), and a sweep is drawn as quorvel-batch
// draws it.
TEST(MpiTest, TheReportGoesToAFileAndTheSweepIsDrawn)
{
    Scratch scratch;
    const std::string run = "--rolls 4 --sweep x=-9:9:3 --seed 5 --format csv";
    const Outcome mpi = runMpi(2, run + " --report " + scratch.dir + "/r.csv --plot " +
                                      scratch.dir + "/p.svg");
    ASSERT_EQ(mpi.status, 0) << mpi.err;
    EXPECT_EQ(mpi.out, "");
    EXPECT_EQ(readFile(scratch.dir + "/r.csv"), runPlain(run).out);
    EXPECT_NE(readFile(scratch.dir + "/p.svg").find("<svg"), std::string::npos);

    const Outcome refused = runMpi(2, run + " --report /dev/full");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(runnerLines(refused.err),
              std::vector<std::string>{"quorvel-batch-mpi: --report '/dev/full' is not a regular "
                                       "file: it may only replace one, or make a new one"});
}

// One process of the job killed outright ends the job; the same command,
// without --seed, resumes from the checkpoint on another number of
// processes to the faces and report of a run never stopped.
TEST(MpiTest, AJobWithAKilledProcessResumesToTheSameFacesAndReport)
{
    Scratch scratch;
    const auto [checkpoint, faces, arguments] =
        resumableRunIn(scratch.dir, " --threads 1 --format json");
    {
        Background job(mpiCommand(2, arguments), scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        const std::vector<pid_t> processes = childrenOf(job.pid);
        ASSERT_EQ(processes.size(), 2u);
        ::kill(processes.back(), SIGKILL);
        EXPECT_NE(job.wait(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(faces));
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), resumableRolls);
    const std::string seed = std::to_string(checkpointFigure(checkpoint, "seed"));

    const Outcome resumed = runMpi(3, arguments);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string reference = scratch.dir + "/reference.txt";
    const Outcome plain =
        runPlain(resumableRun + " --format json --seed " + seed + " --faces " + reference);
    EXPECT_TRUE(readFile(faces) == readFile(reference));
    EXPECT_EQ(withoutTimings(resumed.out), withoutTimings(plain.out));
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
}

TEST(MpiTest, AResumeRollsOnlyTheChunksNotDone)
{
    checkResumeSkipsTheChunksDone(mpiCommand(3, "--threads 1"), QUORVEL_BATCH);
}

// SIGTERM, sent by a scheduler to every process of the job or by a user to
// mpirun, which passes it on: no new chunk starts, the checkpoint is
// written, the report says the run was interrupted and how to go on. The
// processes end with the signal's status, which mpirun passes on when it
// was not signalled itself. The run is never finished, so it may be long
// enough for mpirun to pass the signal on however busy the machine is.
TEST(MpiTest, SigtermWritesTheCheckpointAndReportsHowFarTheRunGot)
{
    constexpr long long rolls = 5000;
    for (const bool toMpirun : {false, true}) {
        SCOPED_TRACE(toMpirun ? "to mpirun" : "to every process");
        Scratch scratch;
        const auto [checkpoint, faces, arguments] =
            resumableRunIn(scratch.dir, " --seed 5 --threads 1 --format json", rolls);
        Background job(mpiCommand(2, arguments), scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        const std::vector<pid_t> processes = childrenOf(job.pid);
        ASSERT_EQ(processes.size(), 2u);
        if (toMpirun) {
            ::kill(job.pid, SIGTERM);
        } else {
            for (pid_t process : processes)
                ::kill(process, SIGTERM);
        }
        EXPECT_EQ(job.wait(), toMpirun ? 1 : 143);
        const std::string report = readFile(job.out);
        EXPECT_NE(report.find("\"interrupted\": true"), std::string::npos) << report;
        const std::vector<std::string> lines = runnerLines(readFile(job.err));
        ASSERT_EQ(lines.size(), 1u) << readFile(job.err);
        EXPECT_NE(lines[0].find("quorvel-batch-mpi: interrupted after "), std::string::npos);
        EXPECT_NE(lines[0].find("run the same command again to resume"), std::string::npos);
        // The checkpoint holds the complete chunks; the report, every roll made.
        const long long saved = checkpointFigure(checkpoint, "sums");
        EXPECT_GE(saved, 20);
        EXPECT_LE(saved, jsonNumber(report, "rolls"));
        EXPECT_LT(jsonNumber(report, "rolls"), rolls);
        EXPECT_TRUE(std::filesystem::exists(faces + ".part"));
    }
}

// A sweep the job stops in its first point gives the points not reached no
// figures, as quorvel-batch's does (the CSV comes from the same report).
TEST(MpiTest, AStoppedSweepGivesThePointsNotReachedNoFigures)
{
    Scratch scratch;
    const ResumableRun run = stoppedSweepIn(scratch.dir, "json");
    Background job(mpiCommand(2, run.arguments), scratch.dir);
    ASSERT_TRUE(waitForCheckpointedRolls(run.checkpoint, 10, 60));
    for (pid_t process : childrenOf(job.pid))
        ::kill(process, SIGTERM);
    EXPECT_EQ(job.wait(), 143);
    const std::string report = readFile(job.out);
    const long long rolled = checkStoppedSweepJson(report, stoppedSweepPoints);
    EXPECT_GE(rolled, 1) << report;
    EXPECT_LT(rolled, stoppedSweepPoints) << report;
}

// Under mpirun a process's stderr is a pipe to mpirun; progress is shown
// when mpirun's own stderr is a terminal (here, one made by `script`), and
// not when it goes to a file.
TEST(MpiTest, ProgressIsShownOnTheTerminalTheJobWasStartedFrom)
{
    const std::string job = mpiCommand(2, "--rolls 40 --position 0,0,0 --seed 3 --format csv");
    const Outcome onTerminal = runCommand("script -q -c '" + job + "' /dev/null");
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    EXPECT_NE(onTerminal.out.find("\r40 / 40 rolls (100 %), "), std::string::npos) << onTerminal.out;
    const Outcome toFile = runCommand(job);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.err.find(" rolls ("), std::string::npos) << toFile.err;
}

// Process 0 alone speaks for the job: a usage error or a checkpoint of
// another run is one line, and status 2.
TEST(MpiTest, RefusalsAreOneLineFromTheWholeJob)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    std::ofstream(checkpoint) << checkpointHead() << "seed 5\nposition 3 0 0\nrolls "
                              << resumableRolls
                              << "\nchunk 10\nfaces no\nsums 0 0 0 0 0 0 0 0 0\ndone \n";
    struct Case {
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {resumableRun + " --seed 6 --checkpoint " + checkpoint,
         "quorvel-batch-mpi: the checkpoint '" + checkpoint +
             "' is of another run: its seed is 5, the command's 6"},
        {"--rolls 0 --position 0,0,0",
         "quorvel-batch-mpi: --rolls takes a whole number from 1 to 1000000000, got '0' "
         "(see --help)"},
        {"--rolls 5 --position 0,0,0 --bench",
         "quorvel-batch-mpi: unknown option '--bench' (see --help)"},
        {"--rolls 5 --position 0,9.5,0",
         "quorvel-batch-mpi: --position: '9.5' is outside -9 to 9 mm (see --help)"},
        {"--rolls 5 --position 0,0,0 --seed 1 --trace 2",
         "quorvel-batch-mpi: --trace rolls one roll, which needs no MPI job: trace it with "
         "quorvel-batch and the same --rolls, --position and --seed (see --help)"},
        {"--rolls 5 --position 0,0,0 --faces -",
         "quorvel-batch-mpi: --faces - is not standard input or output here: the job's processes "
         "write the faces at their places in a file; give a file's name (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runMpi(3, c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(runnerLines(o.err), std::vector<std::string>{c.line}) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace

namespace {

// A fit spread over a job searches the same positions with the same rolls
// as quorvel-batch, stage by stage, and gives the same answer.
TEST(MpiTest, AFitIsThatOfTheSingleProcessRunner)
{
    Scratch scratch;
    const std::string fit = "--fit 30,12,14,40,16,8 --rolls 4 --seed 3 --format csv";
    const Outcome mpi = runMpi(2, fit + " --threads 1 --report " + scratch.dir + "/fit.csv");
    ASSERT_EQ(mpi.status, 0) << mpi.err;
    const std::vector<std::string> lines = runnerLines(mpi.err);
    ASSERT_EQ(lines.size(), 3u) << mpi.err;
    EXPECT_EQ(lines[2].find("quorvel-batch-mpi: stage 3 of 3"), 0u);
    EXPECT_EQ(readFile(scratch.dir + "/fit.csv"), runPlain(fit).out);
}

// A fit stopped in its second stage keeps its checkpoint, and the same fit
// resumed (by quorvel-batch here) ends with the answer of one made in one go.
TEST(MpiTest, AStoppedFitResumesToTheSameAnswer)
{
    Scratch scratch;
    const std::string fit = "--fit 30,12,14,40,16,8 --rolls 5 --seed 3 --format csv";
    const std::string checkpoint = scratch.dir + "/fit.checkpoint";
    Background job(mpiCommand(2, fit + " --threads 1 --checkpoint " + checkpoint +
                                     " --checkpoint-every 0.05"),
                   scratch.dir);
    // The coarse grid is 625 rolls: past it, the checkpoint has grown.
    ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 700, 60));
    for (pid_t process : childrenOf(job.pid))
        ::kill(process, SIGTERM);
    ASSERT_EQ(job.wait(), 143) << readFile(job.err);
    EXPECT_GT(checkpointFigure(checkpoint, "rolls"), 625);
    const Outcome resumed = runPlain(fit + " --checkpoint " + checkpoint);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err.find("stage 1 of 3"), std::string::npos) << resumed.err;
    EXPECT_EQ(resumed.out, runPlain(fit).out);
}

// A job's report names the MPI runner, its processes and each one's threads.
TEST(MpiTest, AJobsReportSaysWhatMadeIt)
{
    const std::vector<std::string> arguments = {"--rolls", "6", "--position", "9,0,0", "--seed",
                                                "21", "--threads", "1", "--format", "json"};
    std::string line;
    for (const std::string& argument : arguments)
        line += " " + argument;
    const Outcome o = runMpi(2, line);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::optional<JsonValue> report = JsonReader::read(o.out);
    ASSERT_TRUE(report) << o.out;
    checkProvenance(*report, {"quorvel-batch-mpi", "21", 1, 2, arguments}, mpiCommand(1, ""));
}

}  // namespace
