// The options, one row each: the name, the value's placeholder, the help,
// what the value is read into, the numbers it accepts and what it goes
// with. Sections: the readings the rows share (whole numbers, file names
// and "-"), the table, then findOption.
#include "batch/option_table.h"

#include "batch/option_values.h"
#include "batch/plot.h"
#include "common/input_text.h"
#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// These bounds serve both the rows' checks and the numbers shown in the help and in error
// messages, so changing one here changes all of them.
constexpr int minThreads = 1;
constexpr int maxThreads = 256;
constexpr long long minSeed = 0;
// 4294967295, the largest value of a std::uint32_t: the cast in the --seed row loses nothing as
// long as this bound holds.
constexpr long long maxSeed = 0xFFFFFFFFLL;  // the random sequence takes 32 bits
constexpr double minCheckpointSeconds = 0.05;
constexpr double maxCheckpointSeconds = 86400;

// The silent check the two readers below share: text that is no whole number and a number out of
// range both give nullopt, and the caller words the error. Both ends of the range are accepted.
std::optional<long long> wholeNumberIn(const Range& range, const char* value)
{
    const std::optional<long long> n = wholeNumber(value);
    if (!n || *n < range.low || *n > range.high)
        return std::nullopt;
    return n;
}

// The reader for rows that carry their own Range. With --threads 300 the message says "--threads
// takes a whole number from 1 to 256, got '300'".
long long wholeNumberIn(const CommandLine& line, const Option& option, const char* value)
{
    const std::optional<long long> n = wholeNumberIn(option.range, value);
    if (!n)
        line.usageError(std::string(option.name) + " takes a whole number from " +
                        rangeText(option.range) + ", got '" + value + "'");
    // usageError does not return, so n holds a value here.
    return *n;
}

// A fit rolls --rolls at every position it tries, far fewer than a run may.
long long fitRolls(const CommandLine& line, const char* value)
{
    // Stands in for the range of the --rolls row, which is the one for a plain run; the lower end
    // is the same, the upper end is the fit's.
    constexpr Range fitRange{minRolls, maxFitRolls};
    const std::optional<long long> n = wholeNumberIn(fitRange, value);
    if (!n)
        line.usageError("with --fit, --rolls is each position's rolls, " + rangeText(fitRange) +
                        ", got '" + value + "'");
    return *n;
}

// How an option takes "-": as other tools do, standard output or input;
// or not at all, when a stream cannot stand for its file (a checkpoint is
// read back and replaced).
enum class Dash { refused, standardOutput, standardInput };

// A file name an option takes: any but the empty one; "-" as `dash` says,
// never a file of that name made or read in its place without a word.
[[noreturn]] void refuseDash(const CommandLine& line, const Option& option, const char* instead)
{
    // `instead` completes the message with what to give in place of "-", as the reason differs
    // from option to option.
    line.usageError(std::string(option.name) + " - is not standard input or output here: " +
                    instead);
}

// Returns the name to store, or "-" itself where `dash` allows it, and keeps
// options.standardOutputTakers up to date: the names of the options whose latest value is standard
// output. Nothing is opened here, so a file that does not exist passes.
std::string fileName(const CommandLine& line, const Option& option, const char* value,
                     Options& options, Dash dash = Dash::refused)
{
    if (!*value)
        line.usageError(std::string(option.name) + " needs a file name");
    // The last value given is the option's: an earlier "-" is forgotten.
    std::vector<std::string>& takers = options.standardOutputTakers;
    // Has to come before the return for ordinary names. With "--json - --json a.json" the first
    // value lists --json as a taker and the second must strike it out again. It also keeps "--json
    // -" given twice from being listed twice.
    takers.erase(std::remove(takers.begin(), takers.end(), option.name), takers.end());
    // Only the exact text "-" is special; "./-" is returned like any other name.
    if (std::strcmp(value, standardStreamName) != 0)
        return value;
    if (dash == Dash::refused)
        refuseDash(line, option, "give a file's name (./- for a file named -)");
    // Standard input is not recorded, so the list holds options that write, never --fit-faces.
    if (dash == Dash::standardOutput)
        takers.push_back(option.name);
    return standardStreamName;
}

// Each action is a lambda without captures, which is what lets it convert to the plain function
// pointer in Option; whatever it needs must arrive as an argument. Fields left out at a row's end
// take their defaults, so --sweep has no range and no use flags. The help strings are built at
// program start, so no static initializer of another source file may read the table.
const Option table[] = {
    {"--rolls", "N", "number of rolls, {range}",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // line.fits is settled when the CommandLine is constructed, before this action can run,
         // so --rolls is held to the right range whether --fit stands before or after it.
         o.rolls = line.fits ? fitRolls(line, v) : wholeNumberIn(line, self, v);
     },
     {minRolls, maxRolls}, requiredUse | withBenchUse | withTraceUse | withFitUse},
    {"--position", "X,Y,Z",
     "cube offset in millimetres, e.g. 9,0,0; with --sweep, the\n"
     "axes not swept (default 0,0,0)",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         std::string error;
         if (!readPosition(v, o.position, &error))
             line.usageError(error);
     }, {}, requiredUse | withTraceUse},
    {"--sweep", "SPEC",
     "AXIS=FROM:TO:STEPS[,AXIS=FROM:TO:STEPS]: roll N times at\n"
     "each of STEPS evenly spaced values of one or two axes\n"
     "(x, y, z) from FROM to TO millimetres",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         std::string error;
         const std::optional<Sweep> sweep = parseSweep(v, &error);
         // parseSweep gives either a sweep or the reason in error; the message adds the option's
         // name in front, and past this test the sweep can be dereferenced.
         if (!sweep)
             line.usageError("--sweep: " + error);
         o.sweep = *sweep;
     }},
    {"--seed", "S",
     "random seed, {range} (default: one drawn from the\n"
     "system's random source and named in the report, or the\n"
     "seed of the run a checkpoint resumes)",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.seed = static_cast<std::uint32_t>(wholeNumberIn(line, self, v));
         // Kept apart from the value because 0 is a valid seed: the number alone could not tell
         // "--seed 0" from no seed given.
         o.seedGiven = true;
     },
     {minSeed, maxSeed}, withTraceUse | withFitUse},
    {"--threads", "T",
     "rolling threads, {range} (default: one for each CPU the\n"
     "process may run on, as taskset or a scheduler leave it);\n"
     "the faces do not depend on it",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.threads = static_cast<int>(wholeNumberIn(line, self, v));
     },
     {minThreads, maxThreads}, withBenchUse | withTraceUse | withFitUse},
    {"--chunk", "N",
     "rolls a chunk, {range} (default: the rolls / 1024,\n"
     "at most 1000): the work handed out at a time and recorded\n"
     "in the checkpoint",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.chunkRolls = wholeNumberIn(line, self, v);
     },
     {1, maxChunkRolls}, withTraceUse | withFitUse},
    {"--faces", "FILE", "also write each roll's face to FILE, one per line (-:\nstandard output, the report after them)",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Written as any stream is, as it comes, where standard output stands.
         o.facesPath = fileName(line, self, v, o, Dash::standardOutput);
         // An ordinary file name is finished here; the rest deals with "-" only.
         if (o.facesPath != standardStreamName)
             return;
#ifdef _WIN32
         refuseDash(line, self, "this Windows build has no /dev/stdout to write the faces "
                                "through; give a file's name");
#endif
         // The job case must be refused before the path becomes /dev/stdout below, since a stream
         // offers no places to write at.
         if (line.runner.processes == Processes::mpiJob)
             refuseDash(line, self, "the job's processes write the faces at their places in a "
                                    "file; give a file's name");
         // From here on facesPath no longer equals "-". That standard output is in use stays
         // recorded in standardOutputTakers, where fileName has put --faces.
         o.facesPath = "/dev/stdout";
     }},
    {"--format", "F",
     "text (default, with a chart), json, or csv: their fields\n"
     "are under Report fields below",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         o.format = v;
         o.formatGiven = true;
         // The comparison is exact, so "JSON" is refused. The value is stored before the test,
         // which does no harm as a wrong one ends the process.
         if (o.format != "text" && o.format != "json" && o.format != "csv")
             line.usageError("--format takes text, json or csv, got '" + o.format + "'");
     }, {}, withTraceUse | withFitUse},
    {"--plot", "FILE",
     "also draw the frequencies into FILE (.svg, .png or .pdf):\n"
     "with their 95 % intervals for one position, a line chart\n"
     "for a sweep of one axis, heat maps for two;\n"
     "with --fit, the likelihood on the three planes of cube\n"
     "offsets through the most likely one",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         // Asked before the file's ending, so that a build without plots says so rather than
         // sending the user off to correct the name first.
         if (!plotsAvailable())
             line.usageError("--plot: this Windows build draws no plots; write the points with "
                             "--format csv and chart them elsewhere, or use the Linux build");
         // An empty result from plotFormat means the ending is not one of those that can be drawn.
         if (plotFormat(v).empty())
             line.usageError(
                 std::string("--plot takes a file ending in .svg, .png or .pdf, got '") + v + "'");
         o.plotPath = v;
     }, {}, withFitUse},
    {"--plot-size", "WxH",
     "the plot's width and height in inches, each 2 to 40, e.g.\n"
     "3.5x2.5 (default 10x6.25, a fit's 10x5); texts are sized\n"
     "in points (a 15.5 pt title on the default page), and on a\n"
     "smaller page texts, pens, ticks and markers shrink with\n"
     "the square root of the page, never below 6.5 pt; long\n"
     "titles break into lines",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         const std::string text = v;
         // Splits at the first lower-case x: "3.5x2.5" gives "3.5" and "2.5". Without one, as in
         // "10" or "10X5", both sides become nullopt and fail the test below, so a missing cross
         // needs no message of its own.
         const std::size_t cross = text.find('x');
         const std::optional<double> wide =
             cross == std::string::npos ? std::nullopt : decimalNumber(text.substr(0, cross));
         const std::optional<double> high =
             cross == std::string::npos ? std::nullopt : decimalNumber(text.substr(cross + 1));
         // Tests that there is a number before reading it. Both limits are themselves accepted,
         // and width and height are held to the same ones.
         auto fits = [](const std::optional<double>& inches) {
             return inches && *inches >= minPlotInches && *inches <= maxPlotInches;
         };
         if (!fits(wide) || !fits(high))
             line.usageError("--plot-size takes WIDTHxHEIGHT in inches, each from " +
                             secondsText(minPlotInches) + " to " + secondsText(maxPlotInches) +
                             " (e.g. 3.5x2.5), got '" + text + "'");
         // Width first, then height; both are stored only after both have passed.
         o.plotInches[0] = *wide;
         o.plotInches[1] = *high;
     }, {}, withFitUse},
    {"--plot-dpi", "N",
     "a PNG plot's pixels an inch, {range} (default 96),\n"
     "recorded in the PNG; at most 32767 pixels a side",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Checks the density alone. The pixels a side depend on --plot-size as well, which may
         // stand later on the line.
         o.plotDpi = static_cast<int>(wholeNumberIn(line, self, v));
     },
     {minPlotDpi, maxPlotDpi}, withFitUse},
    {"--report", "FILE",
     "write the report (or the trace) to FILE rather than to\n"
     "standard output: the whole of it or, when it cannot be\n"
     "written, none (-: standard output)",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.reportPath = fileName(line, self, v, o, Dash::standardOutput);
         o.reportGiven = true;
         // "-" is turned into the empty path, but reportGiven stays true and --report stays among
         // the takers, so an explicit "--report -" can still be told from no --report.
         if (o.reportPath == standardStreamName)
             o.reportPath.clear();  // where the report goes by default
     }, {}, withTraceUse | withFitUse},
    {"--json", "FILE",
     "also write the report as JSON to FILE, whole or not at all\n"
     "(-: standard output); with --csv and --text, the one run\n"
     "in every form. Given alone, they take the report's place",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Unlike --report, "-" is kept as the path here and in the next two rows: an empty path
         // could not tell standard output from an option that was not given.
         o.jsonPath = fileName(line, self, v, o, Dash::standardOutput);
     }, {}, withFitUse},
    {"--csv", "FILE", "the same, as CSV",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.csvPath = fileName(line, self, v, o, Dash::standardOutput);
     }, {}, withFitUse},
    {"--text", "FILE", "the same, as text",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.textPath = fileName(line, self, v, o, Dash::standardOutput);
     }, {}, withFitUse},
    {"--checkpoint", "FILE",
     "record the run's progress in FILE; run the same command\n"
     "again after an interrupt or a failure and it resumes there",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Without a Dash argument fileName refuses "-", the one file option in the table that
         // takes no stream at all.
         o.checkpointPath = fileName(line, self, v, o);
     }, {}, withFitUse},
    {"--checkpoint-every", "S",
     "seconds between checkpoints at most, " + secondsText(minCheckpointSeconds) + " to " +
         secondsText(maxCheckpointSeconds) + ",\nfractions too (default 30)",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         // Read apart from the other numbers because Range holds whole numbers and could not
         // express the lower bound of 0.05. The help and the message take both bounds from the
         // same constants as the test.
         const std::optional<double> seconds = decimalNumber(v);
         if (!seconds || *seconds < minCheckpointSeconds || *seconds > maxCheckpointSeconds)
             line.usageError("--checkpoint-every takes seconds from " +
                             secondsText(minCheckpointSeconds) + " to " +
                             secondsText(maxCheckpointSeconds) + ", got '" + v + "'");
         o.checkpointSeconds = *seconds;
     }, {}, withFitUse},
    {"--fit", "C1,...,C6",
     "find where a real die's weight is from its counts of faces\n"
     "1 to 6: cube offsets over the whole range are rolled\n"
     "--rolls times each (default " + std::to_string(defaultFitRolls) + "), a coarse grid, then\n"
     "finer ones around the most likely; reports the side the die\n"
     "is heavy on, the most likely cube offset and the offsets\n"
     "consistent with the counts at 95 %",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         std::string error;
         const std::optional<FaceCounts> counts = parseFitCounts(v, &error);
         // The error from parseFitCounts gets the option's name in front. The process ends there,
         // so fitCounts is never set from counts that failed to parse.
         if (!counts)
             line.usageError("--fit: " + error);
         o.fitCounts = counts;
     }, {}, withFitUse},
    {"--fit-faces", "FILE",
     "the same, the counts read from a faces file (one face, 1 to\n"
     "6, a line, as --faces writes; -: standard input)",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Stores the name only; the faces are not read while the options are.
         o.fitFacesPath = fileName(line, self, v, o, Dash::standardInput);
     }, {}, withFitUse},
    {"--trace", "ROLL",
     "write roll ROLL (1 to --rolls) of the run, rolled again\n"
     "on its own, a row a step, in place of the report: CSV\n"
     "(text or csv) or one object (json); needs --seed",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         // Held to the widest range a run can have, because --rolls may come later on the line:
         // "--trace 50 --rolls 10" passes this step, and only once both are known can they be
         // compared.
         o.traceRoll = wholeNumberIn(line, self, v);
     },
     {minRolls, maxRolls}, singleProcessUse,
     "--trace rolls one roll, which needs no MPI job: trace it with quorvel-batch and the "
     "same --rolls, --position and --seed"},
    {"--bench", nullptr,
     "measure rolls per second (physics bound, one thread, all\n"
     "threads, the desktop program's run loop) over N rolls\n"
     "(default " + std::to_string(benchRolls) + ") and print the ratios, and the time to\n"
     "replay a roll step by step",
     [](const CommandLine&, Options& o, const Option&, const char*) { o.bench = true; },
     {}, singleProcessUse},
    {"--quiet", nullptr,
     "no progress line or fit stages on standard error, only\n"
     "errors and the note of an interrupted run",
     [](const CommandLine&, Options& o, const Option&, const char*) { o.quiet = true; },
     {}, withBenchUse | withTraceUse | withFitUse},
    {"--help", nullptr, "show this help",
     [](const CommandLine& line, Options&, const Option&, const char*) {
         // In a job just the process that speaks prints, so the help appears once, but every
         // process that gets here exits with 0. std::exit also flushes standard output.
         if (line.speaks)
             std::fputs(usageText(line.runner).c_str(), stdout);
         std::exit(0);
     }},
    {"--version", nullptr, "show the version",
     [](const CommandLine& line, Options&, const Option&, const char*) {
         // QUORVEL_VERSION has to be a string for the %s.
         if (line.speaks)
             std::printf("%s %s\n", line.runner.name, QUORVEL_VERSION);
         std::exit(0);
     }},
};

}  // namespace

// Plain digits without grouping: the seed's range reads "0 to 4294967295".
std::string rangeText(const Range& range)
{
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// %g drops trailing zeros and keeps six significant digits, so 0.05 and 86400 print as written
// while 1000000 would become 1e+06. It is called while the table is being built, so it must not
// come to depend on the table.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Two pointers into the table, the second one past the last row, so a range-based for can walk it.
// Nothing is copied or owned, and adding a row needs no change here.
OptionTable optionTable()
{
    return {std::begin(table), std::end(table)};
}

// Takes the name by value because -h is rewritten below. The reference returned points into the
// table itself, so it stays valid and its address identifies the option.
const Option& findOption(const CommandLine& line, std::string name)
{
    if (name == "-h")  // the usual short form, not worth a line of the help
        name = "--help";
    for (const Option& option : optionTable()) {
        // Whole names only: "--roll" is not taken as short for --rolls.
        if (name != option.name)
            continue;
        if (!option.singleProcess() || line.runner.processes == Processes::one)
            return option;
        // Reached when an MPI job is given a single-process option. --trace has a refusal text and
        // ends here with its reason; --bench has none and goes on to be reported as unknown.
        if (option.jobRefusal)
            line.usageError(option.jobRefusal);
        // Names are unique in the table, so no later row could match.
        break;
    }
    // Ends the process, which is why no return follows for a name that was not found.
    line.usageError("unknown option '" + name + "'");
}
