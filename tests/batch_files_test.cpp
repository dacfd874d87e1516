// The files a quorvel-batch run writes, and the outputs that fail.
#include "batch_run_support.h"

namespace {

// ---------------------------------------------------------------------------
// The files a run writes, and the faults around them: each case is a shell
// set-up in a folder of its own, a command, its exit status, its one line on
// stderr (or none), and what is left in the folder.

namespace {

struct FilesCase {
    std::string name;
    std::string setUp;      // shell commands run in the folder first
    std::string arguments;  // quorvel-batch's after run30, unless they give --rolls
    int status;
    std::string line;       // a part of the one line on stderr; "" for none
    std::vector<std::string> left;  // the folder's names afterwards
    std::string check = "";  // shell commands that must then succeed
};

const std::string run30 = "--rolls 30 --position 2,1,0 --seed 4 --chunk 10 ";

// A checkpoint of the run run30 with chunk 0 done, as this program writes
// it; FIGURES are those of its sums line.
std::string handCheckpoint(const std::string& seed, const std::string& figures)
{
    return "printf '" + checkpointHead() + "seed " + seed +
           "\nposition 2 1 0\nrolls 30\nchunk 10\nfaces yes\nsums " + figures +
           "\ndone 0\n' > c.ckpt";
}

TEST(BatchFilesTest, FaultsOfTheFilesARunWrites)
{
    const std::string tenOnes = "printf '1\\n%.0s' 1 2 3 4 5 6 7 8 9 10 > f.txt.part; "
                                "head -c 40 /dev/zero >> f.txt.part";
    const std::string zeros = "head -c 60 /dev/zero > f.txt.part";
    const std::string longName(250, 'n');
    const std::string longest(255, 'm');
    const std::vector<FilesCase> cases = {
        {"faces and checkpoint one file", "", "--faces x.txt --checkpoint x.txt", 2,
         "--faces 'x.txt' and --checkpoint 'x.txt' are the same file", {}},
        {"faces and plot one file", "", "--faces p.svg --sweep x=0:1:2 --plot p.svg", 2,
         "--faces 'p.svg' and --plot 'p.svg' are the same file", {}},
        {"report through a link to the faces", "ln -s f.txt g.txt", "--faces f.txt --report g.txt",
         2, "--faces 'f.txt' and --report 'g.txt' are the same file", {"g.txt"}},
        {"report a hard link of the faces", "echo old > a; ln a b", "--faces a --report b", 2,
         "are the same file", {"a", "b"}, "grep -qx old a"},
        {"checkpoint on the faces' part file", "", "--faces f.txt --checkpoint f.txt.part", 2,
         "the faces' part file '", {}},
        {"report to a file", "", "--report r.txt --format csv", 0, "", {"r.txt"},
         "head -1 r.txt | grep -qx "
         "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed,"
         "rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high,version,engine"},
        {"report to a device", "", "--report /dev/full", 2,
         "--report '/dev/full' is not a regular file", {}},
        {"plot to a FIFO", "mkfifo fifo.svg", "--sweep x=0:1:2 --plot fifo.svg", 2,
         "--plot 'fifo.svg' is not a regular file", {"fifo.svg"}},
        {"one-point sweep", "", "--sweep x=-9:9:1 --format csv --report r.csv", 0, "", {"r.csv"},
         "test $(wc -l < r.csv) = 2 && tail -1 r.csv | grep -q '^-9.000000,1.000000,0.000000,30,'"},
        {"one-point sweep plotted", "", "--sweep z=3:9:1 --plot p.svg --report r.txt", 0, "",
         {"p.svg", "r.txt"}, "grep -q '<svg' p.svg && grep -q 'sweep z=3:9:1 (1 point of 30' r.txt"},
        {"one-point sweep resumed",
         "printf '" + checkpointHead() + "seed 4\nposition 2 1 0\nrolls 30\nchunk 10\n"
         "faces no\npoints 30 x=-9:9:1\nsums 0 0 0 0 0 0 0 0 0\npoint 0 0 0 0 0 0 0 0 0\n"
         "done \n' > c.ckpt",
         "--sweep x=-9:9:1 --checkpoint c.ckpt --report r.txt", 0, "", {"r.txt"},
         "grep -q '^30 rolls, seed 4, sweep x=-9:9:1 (1 point of 30 rolls)' r.txt"},
        {"a file-size limit", "ulimit -f 1", "--rolls 3000 --position 0,0,0 --faces f.txt", 1,
         "'f.txt' failed: File too large", {}},
        {"a 250-byte faces name", "", "--faces " + longName, 0, "", {longName}},
        {"255-byte names with a checkpoint", "",
         "--faces " + longest + " --checkpoint " + std::string(254, 'c') + "k", 0, "",
         {longest}},
        {"part file a link", "echo mine > victim; ln -s victim f.txt.part",
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt", "victim"}, "grep -qx mine victim"},
        {"faces a link, with a checkpoint", "ln -s real.txt f.txt",
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt", "real.txt"},
         "test -L f.txt && test $(wc -l < real.txt) = 30"},
        {"checkpoint a link", "ln -s real.ckpt c.ckpt", "--checkpoint c.ckpt", 0, "", {"c.ckpt"},
         "test -L c.ckpt && ! test -e real.ckpt"},
        {"part file a FIFO", "mkfifo f.txt.part", "--faces f.txt --checkpoint c.ckpt", 2,
         "cannot write 'f.txt.part': it is not a regular file", {"f.txt.part"}},
        {"a lock left by a killed run", "touch c.ckpt.lock", "--checkpoint c.ckpt", 0, "", {}},
        {"done chunks whose faces are zeros", handCheckpoint("4", "10 10 0 0 0 0 0 10 0") + "; " + zeros,
         "--faces f.txt --checkpoint c.ckpt", 2,
         "'f.txt.part', do not match its checkpoint: line 1 is not a face", {"c.ckpt", "f.txt.part"}},
        {"done chunks whose counts differ", handCheckpoint("4", "10 0 10 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 2,
         "its faces do not add up to the checkpoint's counts", {"c.ckpt", "f.txt.part"}},
        {"done chunks that hold their faces", handCheckpoint("4", "10 10 0 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt"}, "head -c 20 f.txt | grep -c 1 | grep -qx 10"},
        {"report in a folder that is not there", "", "--report no/r.txt", 1,
         "cannot write --report 'no/r.txt': No such file or directory", {}},
        {"plot in a folder that is not there", "", "--sweep x=0:1:2 --plot no/p.svg", 1,
         "cannot write --plot 'no/p.svg': No such file or directory", {}},
        {"checkpoint in a folder that is not there", "", "--checkpoint no/c.ckpt", 1,
         "cannot write --checkpoint 'no/c.ckpt': No such file or directory", {}},
        {"faces in a folder that is not there", "", "--faces no/f.txt", 1,
         "cannot write --faces 'no/f.txt': No such file or directory", {}},
        // The outputs' "-" is standard output (see the command-line tests);
        // a checkpoint is read back, and no stream stands for it.
        {"checkpoint named -", "", "--checkpoint -", 2,
         "--checkpoint - is not standard input or output here", {}},
        {"report over the faces a fit reads", "printf '1\\n2\\n' > d.txt",
         "--rolls 5 --fit-faces d.txt --report d.txt", 2,
         "--report 'd.txt' is the faces file the fit reads, --fit-faces 'd.txt'", {"d.txt"},
         "printf '1\\n2\\n' | cmp - d.txt"},
        {"plot through a link to the faces a fit reads", "printf '3\\n' > d.svg; ln -s d.svg l.svg",
         "--rolls 5 --fit-faces d.svg --plot l.svg", 2,
         "--plot 'l.svg' is the faces file the fit reads", {"d.svg", "l.svg"}, "grep -qx 3 d.svg"},
        {"checkpoint on the faces a fit reads", "printf '3\\n' > d.txt",
         "--rolls 5 --fit-faces d.txt --checkpoint d.txt", 2,
         "--checkpoint 'd.txt' is the faces file the fit reads", {"d.txt"}, "grep -qx 3 d.txt"},
        {"a seed out of range", handCheckpoint("-4294967285", "10 10 0 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 2, "cannot be resumed: it is damaged",
         {"c.ckpt", "f.txt.part"}},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string arguments =
            c.arguments.rfind("--rolls", 0) == 0 ? c.arguments : run30 + c.arguments;
        const Outcome o = runCommand("cd " + scratch.dir + " && " +
                                     (c.setUp.empty() ? "" : c.setUp + " && ") + "exec " +
                                     QUORVEL_BATCH + " " + arguments + " >/dev/null");
        EXPECT_EQ(o.status, c.status) << o.err;
        if (!c.line.empty()) {
            EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
        std::vector<std::string> left = c.left;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(scratch.names(), left);
        if (!c.check.empty()) {
            EXPECT_EQ(runCommand("cd " + scratch.dir + " && " + c.check).status, 0) << c.check;
        }
    }
}

// ---------------------------------------------------------------------------
// Outputs that fail: refused before the first roll where that can be known,
// else the finished work kept for the same command to write them

// A plot PLplot cannot draw here (no drivers at all, or none for the
// format) is one line and status 2 before the run writes its checkpoint,
// which it does before its first roll.
TEST(BatchOutputsTest, APlotThatCannotBeDrawnIsRefusedBeforeRolling)
{
    Scratch scratch;
    const std::string none = scratch.dir + "/none", svgOnly = scratch.dir + "/svg-only";
    std::filesystem::create_directory(none);
    std::filesystem::create_directory(svgOnly);
    std::string drivers = runCommand("pkg-config --variable=drvdir plplot").out;
    drivers.erase(drivers.find_last_not_of("\n") + 1);
    const bool copied = !drivers.empty() &&
                        runCommand("cp " + drivers + "/svg.* " + svgOnly).status == 0;
    struct Case {
        std::string drivers;
        std::string plot;
        std::string says;
    };
    // A driver listed whose library is not there: a damaged installation.
    const std::string unloadable = scratch.dir + "/unloadable";
    std::filesystem::create_directory(unloadable);
    const bool listed = !drivers.empty() &&
                        runCommand("cp " + drivers + "/cairo.driver_info " + drivers + "/null.* " +
                                   unloadable).status == 0;
    std::vector<Case> cases = {{none, "p.png", "PLplot cannot draw here: No device drivers found"}};
    if (copied)
        cases.push_back({svgOnly, "p.pdf", "PLplot has no pdfcairo driver here"});
    if (listed)
        cases.push_back({unloadable, "p.svg", "PLplot cannot load its svgcairo driver"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drivers);
        for (const std::string& work :
             {std::string("--rolls 100000 --sweep x=-9:9:5"), std::string("--fit 9,8,7,6,5,4")}) {
            const Outcome o = runCommand("cd " + scratch.dir + " && PLPLOT_DRV_DIR=" + c.drivers +
                                         " " + QUORVEL_BATCH + " " + work +
                                         " --checkpoint c.ckpt --plot " + c.plot);
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_NE(o.err.find("quorvel-batch: --plot '" + c.plot + "': " + c.says),
                      std::string::npos)
                << o.err;
            // PLplot says a line of its own when it cannot load a driver.
            const std::string last = o.err.substr(o.err.rfind('\n', o.err.size() - 2) + 1);
            EXPECT_EQ(last.find("quorvel-batch: "), 0u) << o.err;
            EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
            EXPECT_FALSE(std::filesystem::exists(scratch.dir + "/c.ckpt"));
        }
    }
}

// A plot or report that cannot be written whole, under a file size limit
// or on a full disk, is one line and status 1: an older plot of the name
// is kept, and so is the finished run's checkpoint, from which the same
// command, given room, writes its outputs without rolling again.
TEST(BatchOutputsTest, OutputsCutShortKeepTheOldPlotAndTheCheckpoint)
{
    struct Case {
        std::string name;
        std::string work;  // what is rolled: about a second at most
        std::string output;
        long long rolls;   // all of them, as the checkpoint holds them
        std::string says;
        // A file size limit (ulimit -f, 512-byte blocks) the checkpoint is
        // within and the output is not.
        int blocks = 8;
    };
    const std::string sweep = "--rolls 8 --sweep x=-9:9:5,y=-9:9:5 --seed 11";
    const std::string fit = "--fit 30,25,80,120,40,55 --rolls 3 --seed 11";
    const std::vector<Case> cases = {
        {"sweep's svg", sweep, "--plot out.svg", 200, "cannot draw 'out.svg': "},
        {"sweep's png", sweep, "--plot out.png", 200, "cannot draw 'out.png': "},
        {"sweep's pdf", sweep, "--plot out.pdf", 200, "cannot draw 'out.pdf': "},
        {"fit's svg", fit, "--plot out.svg", -1, "cannot draw 'out.svg': ", 24},
        {"fit's report", fit, "--format csv --report out.csv", -1,
         "cannot write the report 'out.csv': File too large", 24},
        {"sweep's report", sweep, "--format csv --report out.csv", 200,
         "cannot write the report 'out.csv': File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string out = scratch.dir + "/" + c.output.substr(c.output.rfind(' ') + 1);
        const std::string command = "cd " + scratch.dir + " && " + QUORVEL_BATCH + " " + c.work +
                                    " " + c.output;
        // What the command writes when nothing is in its way.
        ASSERT_EQ(runCommand(command + " >/dev/null").status, 0);
        // A report as a straight run writes it; a plot as long (a PDF
        // names the time it was made).
        const bool report = c.output.find("--report") == 0;
        auto written = [&] {
            const std::string text = readFile(out);
            return report ? withoutTimings(text) : std::to_string(text.size());
        };
        const std::string whole = written();
        std::ofstream(out) << "an older file";
        const Outcome cut = runCommand("ulimit -f " + std::to_string(c.blocks) + "; " + command +
                                       " --checkpoint c.ckpt");
        EXPECT_EQ(cut.status, 1) << cut.err;
        // The last line: a fit's stages come before it.
        const std::string line =
            cut.err.substr(cut.err.rfind("quorvel-batch: ", cut.err.size() - 2));
        EXPECT_EQ(line.find("quorvel-batch: " + c.says), 0u) << cut.err;
        EXPECT_NE(line.find("the checkpoint 'c.ckpt' keeps the finished run: run the same command "
                            "again to write its outputs without rolling again\n"),
                  std::string::npos)
            << cut.err;
        EXPECT_EQ(readFile(out), "an older file");
        const std::string checkpoint = scratch.dir + "/c.ckpt";
        if (c.rolls > 0) {
            EXPECT_EQ(checkpointFigure(checkpoint, "sums"), c.rolls);
        }
        const Outcome again = runCommand(command + " --checkpoint c.ckpt");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(written() == whole);
        EXPECT_FALSE(std::filesystem::exists(checkpoint));
        std::vector<std::string> left = {out.substr(out.rfind('/') + 1)};
        EXPECT_EQ(scratch.names(), left);
    }
    // A full disk, where a tmpfs can be mounted.
    TmpfsMount disk("96k");
    if (!disk.mounted)
        return;
    std::ofstream(disk.dir + "/p.svg") << "an older plot";
    disk.fill();
    const Outcome full = runBatch(sweep + " --plot " + disk.dir + "/p.svg");
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_EQ(readFile(disk.dir + "/p.svg"), "an older plot");
}

// Standard output that fails keeps the finished run's checkpoint too; one
// whose reader has gone (`| head`) ends the command quietly with the
// status of a process ended by SIGPIPE, as other tools end.
TEST(BatchOutputsTest, StandardOutputThatFailsOrCloses)
{
    Scratch scratch;
    const std::string run = std::string(QUORVEL_BATCH) + " --rolls 3 --position 0,0,0 --seed 1";
    const Outcome full = runCommand("cd " + scratch.dir + " && " + run +
                                    " --checkpoint c.ckpt >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "quorvel-batch: the report could not be written: No space left on device; "
                        "the checkpoint 'c.ckpt' keeps the finished run: run the same command "
                        "again to write its outputs without rolling again\n");
    EXPECT_EQ(checkpointFigure(scratch.dir + "/c.ckpt", "sums"), 3);
    std::filesystem::remove(scratch.dir + "/c.ckpt");

    struct Case {
        std::string name;
        std::string arguments;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"a trace", "--rolls 10 --position 0,0,0 --seed 5 --trace 3", {}},
        {"a trace as JSON", "--rolls 10 --position 0,0,0 --seed 5 --trace 3 --format json", {}},
        {"a long report", "--rolls 1 --sweep x=-9:9:3000 --format csv --seed 1", {}},
        {"faces to standard output",
         "--rolls 300 --position 1,0,0 --faces /dev/stdout --report r.txt", {}},
        {"a long report and its checkpoint",
         "--rolls 1 --sweep x=-9:9:3000 --format csv --seed 1 --checkpoint c.ckpt", {"c.ckpt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader goes before the command writes.
        const Outcome o = runCommand("cd " + scratch.dir + " && bash -c 'set -o pipefail; " +
                                     QUORVEL_BATCH + " " + c.arguments + " | true'");
        EXPECT_EQ(o.status, 141) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(scratch.names(), c.left);
        for (const std::string& name : c.left)
            std::filesystem::remove(scratch.dir + "/" + name);
    }
}


}  // namespace

}  // namespace
