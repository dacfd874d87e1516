// The batch runners' command line: one table of options for quorvel-batch
// and quorvel-batch-mpi, which parses them and writes the help.
#pragma once

#include "sim/sweep.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int usageStatus = 2;
// A file name that stands for standard output (--faces, --report) or
// standard input (--fit-faces).
constexpr const char* standardStreamName = "-";

struct Options {
    long long rolls = 0;     // a point's, when sweeping
    Sweep sweep;             // none: one position
    float position[3] = {0, 0, 0};
    std::uint32_t seed = 0;
    bool seedGiven = false;  // else drawn (drawSeed), or a resumed run's seed
    int threads = 0;         // 0: not given
    long long chunkRolls = 0;  // 0: not given
    std::string facesPath;
    std::string format = "text";
    std::string checkpointPath;
    std::string plotPath;
    double plotInches[2] = {0, 0};  // the plot's width and height; 0: its own
    int plotDpi = 96;               // a PNG plot's pixels an inch
    std::string reportPath;  // empty: standard output
    bool reportGiven = false;  // --report, "-" too
    bool formatGiven = false;  // --format
    // --json, --csv, --text: the same report in that form too, each to its
    // file (standardStreamName: standard output); empty: none.
    std::string jsonPath;
    std::string csvPath;
    std::string textPath;
    double checkpointSeconds = 30;  // at most, between checkpoints
    bool bench = false;
    bool quiet = false;  // no progress or stage lines: errors only on stderr
    long long traceRoll = 0;  // the roll to write step by step, from 1; 0: none
    // A fit: the counts of a real die's faces, given or read from a faces
    // file; --rolls is then each position's.
    std::optional<FaceCounts> fitCounts;
    std::string fitFacesPath;  // standardStreamName: standard input
    // What made the run, for its reports to say: the runner, the arguments
    // it was given (argv[1] on), when it started (UTC, ISO 8601) and, for
    // an MPI job, its processes (0 for quorvel-batch).
    std::string program;
    std::vector<std::string> command;
    std::string started;
    int processes = 0;
    // The options whose last value is "-" for standard output, in the
    // order given: only one may take it.
    std::vector<std::string> standardOutputTakers;
    bool takesStandardOutput(const std::string& option) const
    {
        return std::find(standardOutputTakers.begin(), standardOutputTakers.end(), option) !=
               standardOutputTakers.end();
    }

    bool tracing() const { return traceRoll != 0; }
    // The report's forms, each with its file: those of --json, --csv and
    // --text, in that order.
    std::vector<std::pair<std::string, std::string>> formFiles() const
    {
        std::vector<std::pair<std::string, std::string>> forms;
        for (const auto& [form, path] :
             {std::pair{"json", &jsonPath}, std::pair{"csv", &csvPath}, std::pair{"text", &textPath}})
            if (!path->empty())
                forms.emplace_back(form, *path);
        return forms;
    }
    // The report in its --format goes to standard output or --report: not
    // when only --json, --csv or --text say where the report goes.
    bool reportWritten() const { return formFiles().empty() || reportGiven || formatGiven; }
    bool fitting() const { return fitCounts.has_value() || !fitFacesPath.empty(); }

    // Every roll of the run: a sweep rolls `rolls` at each point (a fit's
    // rolls grow with its stages: those of its coarse grid).
    long long totalRolls() const { return rolls * sweep.pointCount(); }
    std::chrono::steady_clock::duration checkpointEvery() const
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(checkpointSeconds));
    }
};

// Which runner is reading its command line: its name heads every message,
// and only the single-process one has --bench.
enum class Processes { one, mpiJob };
struct Runner {
    const char* name;
    Processes processes;
};

// Whether this process tells the user of a usage error, --help and
// --version: every process of an MPI job reads the same command line, and
// one of them speaks for all.
enum class Voice { speaks, quiet };

// The options in the order given. A usage error ends the process with
// usageStatus and one line on stderr (when it speaks), and --help and
// --version end it with 0.
Options parseOptions(const Runner& runner, int argc, char** argv, Voice voice = Voice::speaks);

// The seed of a run without --seed, from the system's random source, so
// that runs started at the same moment roll apart; the report names it, for
// the run to be made again. Drawn once a run: every process of an MPI job
// rolls process 0's. A resumed run keeps its checkpoint's in its stead.
void drawSeed(Options& options);

// The position of each point of the run: the one position, or the sweep's.
std::vector<RollPosition> pointPositions(const Options& options);
