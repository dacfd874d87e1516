#include "batch/options.h"

#include "sim/chunks.h"
#include "batch/option_values.h"
#include "batch/plot.h"
#include "batch/report.h"
#include "common/input_text.h"
#include "common/platform.h"
#include "sim/fit.h"
#include "sim/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int minThreads = 1;
constexpr int maxThreads = 256;
constexpr long long minSeed = 0;
constexpr long long maxSeed = 0xFFFFFFFFLL;  // the random sequence takes 32 bits
constexpr long long benchRolls = 2000;
constexpr double minCheckpointSeconds = 0.05;
constexpr double maxCheckpointSeconds = 86400;

// The runner whose command line is read, and whether this process speaks
// for it: every message of the reading goes through here.
class CommandLine {
public:
    CommandLine(const Runner& runner, bool speaks, bool fits)
        : runner(runner), speaks(speaks), fits(fits)
    {
    }

    // One line on stderr, then the process ends with usageStatus (through
    // std::exit, so exit handlers run).
    [[noreturn]] void usageError(const std::string& message) const
    {
        if (speaks)
            std::fprintf(stderr, "%s: %s (see --help)\n", runner.name, message.c_str());
        std::exit(usageStatus);
    }

    const Runner& runner;
    const bool speaks;
    // --fit or --fit-faces is on the line, wherever: a fit's --rolls has
    // its own range.
    const bool fits;
};

// The whole numbers an option accepts, both ends included.
struct Range {
    long long low = 0;
    long long high = 0;
};

constexpr const char* rangeMark = "{range}";

std::string rangeText(const Range& range)
{
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// One command-line option: the table below drives both the parsing and the
// option lines of the help.
// How an option may be used, flags of Option::uses.
enum OptionUse : unsigned {
    requiredUse = 1,       // unless --bench is given
    withBenchUse = 2,      // allowed together with --bench
    singleProcessUse = 4,  // quorvel-batch's only
    withTraceUse = 8,      // allowed together with --trace
    withFitUse = 16,       // allowed together with --fit and --fit-faces
};

struct Option {
    const char* name;
    const char* placeholder;  // what the help calls its value; nullptr for a flag
    // Its lines in the help; rangeMark stands for the accepted numbers.
    std::string help;
    // Stores the value (nullptr for a flag) in the options, or ends the
    // program with a usage error.
    void (*apply)(const CommandLine&, Options&, const Option&, const char* value);
    Range range{};
    unsigned uses = 0;  // OptionUse flags
    // Why quorvel-batch-mpi refuses a single-process option, for its usage
    // error; nullptr: the option is unknown there.
    const char* jobRefusal = nullptr;
    bool required() const { return uses & requiredUse; }
    bool withBench() const { return uses & withBenchUse; }
    bool withTrace() const { return uses & withTraceUse; }
    bool withFit() const { return uses & withFitUse; }
    bool singleProcess() const { return uses & singleProcessUse; }
};

std::optional<long long> wholeNumberIn(const Range& range, const char* value)
{
    const std::optional<long long> n = wholeNumber(value);
    if (!n || *n < range.low || *n > range.high)
        return std::nullopt;
    return n;
}

long long wholeNumberIn(const CommandLine& line, const Option& option, const char* value)
{
    const std::optional<long long> n = wholeNumberIn(option.range, value);
    if (!n)
        line.usageError(std::string(option.name) + " takes a whole number from " +
                        rangeText(option.range) + ", got '" + value + "'");
    return *n;
}

// A fit rolls --rolls at every position it tries, far fewer than a run may.
long long fitRolls(const CommandLine& line, const char* value)
{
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
    line.usageError(std::string(option.name) + " - is not standard input or output here: " +
                    instead);
}

std::string fileName(const CommandLine& line, const Option& option, const char* value,
                     Options& options, Dash dash = Dash::refused)
{
    if (!*value)
        line.usageError(std::string(option.name) + " needs a file name");
    // The last value given is the option's: an earlier "-" is forgotten.
    std::vector<std::string>& takers = options.standardOutputTakers;
    takers.erase(std::remove(takers.begin(), takers.end(), option.name), takers.end());
    if (std::strcmp(value, standardStreamName) != 0)
        return value;
    if (dash == Dash::refused)
        refuseDash(line, option, "give a file's name (./- for a file named -)");
    if (dash == Dash::standardOutput)
        takers.push_back(option.name);
    return standardStreamName;
}

// Standard output has room for one of the outputs, told once every option
// has its last value.
void checkOneTaker(const CommandLine& line, const Options& options)
{
    const std::vector<std::string>& takers = options.standardOutputTakers;
    if (takers.size() > 1)
        line.usageError(takers[0] + " and " + takers[1] +
                        " are both - (standard output): give one of them a file's name");
}

std::string usageText(const Runner& runner);

// "0.05", "86400": seconds as the help and the messages give them.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

const Option optionTable[] = {
    {"--rolls", "N", "number of rolls, {range}",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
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
         if (o.facesPath != standardStreamName)
             return;
#ifdef _WIN32
         refuseDash(line, self, "this Windows build has no /dev/stdout to write the faces "
                                "through; give a file's name");
#endif
         if (line.runner.processes == Processes::mpiJob)
             refuseDash(line, self, "the job's processes write the faces at their places in a "
                                    "file; give a file's name");
         o.facesPath = "/dev/stdout";
     }},
    {"--format", "F",
     "text (default, with a chart), json, or csv: their fields\n"
     "are under Report fields below",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
         o.format = v;
         o.formatGiven = true;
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
         if (!plotsAvailable())
             line.usageError("--plot: this Windows build draws no plots; write the points with "
                             "--format csv and chart them elsewhere, or use the Linux build");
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
         const std::size_t cross = text.find('x');
         const std::optional<double> wide =
             cross == std::string::npos ? std::nullopt : decimalNumber(text.substr(0, cross));
         const std::optional<double> high =
             cross == std::string::npos ? std::nullopt : decimalNumber(text.substr(cross + 1));
         auto fits = [](const std::optional<double>& inches) {
             return inches && *inches >= minPlotInches && *inches <= maxPlotInches;
         };
         if (!fits(wide) || !fits(high))
             line.usageError("--plot-size takes WIDTHxHEIGHT in inches, each from " +
                             secondsText(minPlotInches) + " to " + secondsText(maxPlotInches) +
                             " (e.g. 3.5x2.5), got '" + text + "'");
         o.plotInches[0] = *wide;
         o.plotInches[1] = *high;
     }, {}, withFitUse},
    {"--plot-dpi", "N",
     "a PNG plot's pixels an inch, {range} (default 96),\n"
     "recorded in the PNG; at most 32767 pixels a side",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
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
         if (o.reportPath == standardStreamName)
             o.reportPath.clear();  // where the report goes by default
     }, {}, withTraceUse | withFitUse},
    {"--json", "FILE",
     "also write the report as JSON to FILE, whole or not at all\n"
     "(-: standard output); with --csv and --text, the one run\n"
     "in every form. Given alone, they take the report's place",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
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
         o.checkpointPath = fileName(line, self, v, o);
     }, {}, withFitUse},
    {"--checkpoint-every", "S",
     "seconds between checkpoints at most, " + secondsText(minCheckpointSeconds) + " to " +
         secondsText(maxCheckpointSeconds) + ",\nfractions too (default 30)",
     [](const CommandLine& line, Options& o, const Option&, const char* v) {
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
         if (!counts)
             line.usageError("--fit: " + error);
         o.fitCounts = counts;
     }, {}, withFitUse},
    {"--fit-faces", "FILE",
     "the same, the counts read from a faces file (one face, 1 to\n"
     "6, a line, as --faces writes; -: standard input)",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
         o.fitFacesPath = fileName(line, self, v, o, Dash::standardInput);
     }, {}, withFitUse},
    {"--trace", "ROLL",
     "write roll ROLL (1 to --rolls) of the run, rolled again\n"
     "on its own, a row a step, in place of the report: CSV\n"
     "(text or csv) or one object (json); needs --seed",
     [](const CommandLine& line, Options& o, const Option& self, const char* v) {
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
         if (line.speaks)
             std::fputs(usageText(line.runner).c_str(), stdout);
         std::exit(0);
     }},
    {"--version", nullptr, "show the version",
     [](const CommandLine& line, Options&, const Option&, const char*) {
         if (line.speaks)
             std::printf("%s %s\n", line.runner.name, QUORVEL_VERSION);
         std::exit(0);
     }},
};

// The option `name` as `line`'s runner knows it, or a usage error.
const Option& findOption(const CommandLine& line, std::string name)
{
    if (name == "-h")  // the usual short form, not worth a line of the help
        name = "--help";
    for (const Option& option : optionTable) {
        if (name != option.name)
            continue;
        if (!option.singleProcess() || line.runner.processes == Processes::one)
            return option;
        if (option.jobRefusal)
            line.usageError(option.jobRefusal);
        break;
    }
    line.usageError("unknown option '" + name + "'");
}

// An option's lines in the help: its name and placeholder, then its help
// text in a column of its own.
std::string optionLines(const Option& option)
{
    constexpr std::size_t helpColumn = 21;
    std::string lines = std::string("  ") + option.name;
    if (option.placeholder)
        lines += std::string(" ") + option.placeholder;
    // A name too long for its column has its help on the lines below.
    if (lines.size() >= helpColumn)
        lines += "\n";
    lines.resize(lines.back() == '\n' ? lines.size() + helpColumn : helpColumn, ' ');
    std::string help = option.help;
    if (const std::size_t at = help.find(rangeMark); at != std::string::npos)
        help.replace(at, std::strlen(rangeMark), rangeText(option.range));
    for (char c : help) {
        lines += c;
        if (c == '\n')
            lines += std::string(helpColumn, ' ');
    }
    return lines + "\n";
}

std::string usageText(const Runner& runner)
{
    char limits[256];
    std::snprintf(limits, sizeof limits,
                  "(each within -%g..%g) N times (%d..%d) and reports how often each\n",
                  static_cast<double>(positionLimit), static_cast<double>(positionLimit), minRolls,
                  maxRolls);
    const std::string run =
        runner.processes == Processes::mpiJob ? "mpirun -np R quorvel-batch-mpi" : "quorvel-batch";
    const std::string indent(run.size() + 8, ' ');
    const std::string runOptions = indent + "[--threads T] [--chunk N] [--faces FILE]\n" + indent +
                                   "[--format text|json|csv] [--report FILE]\n" + indent +
                                   "[--json FILE] [--csv FILE] [--text FILE] [--quiet]\n" + indent +
                                   "[--checkpoint FILE [--checkpoint-every S]]\n";
    const std::string plot = indent + "[--plot FILE [--plot-size WxH] [--plot-dpi N]]\n";
    std::string text = "Usage: " + run + " --rolls N --position X,Y,Z [--seed S]\n" + plot +
                       runOptions;
    text += "       " + run + " --rolls N --sweep SPEC\n" + plot + indent +
            "[--position X,Y,Z] [--seed S]\n" + runOptions;
    text += "       " + run + " --fit C1,...,C6 | --fit-faces FILE [--rolls N]\n" + indent +
            "[--seed S] [--threads T] [--chunk N]\n" + plot + indent +
            "[--format text|json|csv] [--report FILE]\n" + indent +
            "[--json FILE] [--csv FILE] [--text FILE] [--quiet]\n" + indent +
            "[--checkpoint FILE [--checkpoint-every S]]\n";
    if (runner.processes == Processes::one) {
        text += "       quorvel-batch --rolls N --position X,Y,Z --seed S --trace ROLL\n" + indent +
                "[--format text|json|csv] [--report FILE]\n";
        text += "       quorvel-batch --bench [--rolls N] [--threads T]\n";
    }
    text += std::string("       ") + runner.name + " --help | --version\n\n";
    text += "Rolls a die whose cube is moved off its centre of mass by X, Y, Z millimetres\n";
    text += limits;
    text += "face came up, with a chi-square test against a fair die; or, given a real\n"
            "die's counts, finds the cube offsets that explain them and the side the\n"
            "die is heavy on.\n";
#ifdef _WIN32
    text += "This Windows build draws no plots (--plot), and runs beyond one machine\n"
            "(quorvel-batch-mpi) are made with the Linux build.\n";
#endif
    if (runner.processes == Processes::mpiJob)
        text += "Every process of the MPI job rolls chunks of the run on T threads (default:\n"
                "the machine's hardware threads shared among its processes, at most the CPUs\n"
                "the process may run on); the faces and every figure but the timings are\n"
                "those of quorvel-batch.\n";
    text += "\n";
    for (const Option& option : optionTable) {
        if (!option.singleProcess() || runner.processes == Processes::one)
            text += optionLines(option);
    }
    // Every column and member the reports write, in their order, for a
    // reader to find without the manual page.
    text += "\nReport fields (none is an empty field in CSV, null in JSON):\n"
            "  run CSV     one row a face: face,count,frequency,ci_low,ci_high,x,y,z,\n"
            "              rolls,chi_square,p_value,seed,rolls_to_tell,\n"
            "              rolls_to_tell_low,rolls_to_tell_high,version,engine\n"
            "  sweep CSV   one row a point: x,y,z,rolls,count_1..count_6, freq_F,\n"
            "              ci_low_F,ci_high_F for each face F, chi_square,p_value,\n"
            "              most_frequent,unsettled,seed,rolls_to_tell,points_rolled,\n"
            "              rolls_to_tell_low,rolls_to_tell_high,version,engine\n"
            "  fit CSV     one row a position searched: x,y,z,stage,rolls,\n"
            "              count_1..count_6,log_likelihood,g,p_value,in_region,seed,\n"
            "              cell_mm,version,engine\n"
            "  run JSON    rolls, seed, position_mm, counts and frequencies (keyed\n"
            "              \"1\"..\"6\"), chi_square, p_value, rolls_to_tell (estimate,\n"
            "              low, high), unsettled, mean_steps, seconds,\n"
            "              rolls_per_second, interrupted, counts_by_face,\n"
            "              frequencies_by_face, ci_low, ci_high (arrays in face\n"
            "              order), provenance\n"
            "  sweep JSON  a list of run objects, one a point, each with points_rolled\n"
            "              and its sweep's seconds and rolls_per_second in provenance\n"
            "  fit JSON    counts, rolls, frequencies, chi_square, p_value, verdict,\n"
            "              seed, rolls_a_position, stage, stages, positions_searched,\n"
            "              rolls_simulated, complete, interrupted, seconds, best\n"
            "              (position_mm, rolls, counts, frequencies, log_likelihood,\n"
            "              g, p_value, rolls_to_tell, counts_by_face,\n"
            "              frequencies_by_face), region (positions, low_mm, high_mm,\n"
            "              size_mm, contains_centre), heavy_side, counts_by_face,\n"
            "              frequencies_by_face, positions (the fit CSV's rows, with\n"
            "              in_region true or false, counts_by_face and\n"
            "              frequencies_by_face), provenance\n"
            "  provenance  program, version, engine, seed, threads (processes too\n"
            "              in an MPI job), command, started, seconds\n";
    // What a script sees of the run, as run_end and main return it.
    char statuses[1024];
    std::snprintf(statuses, sizeof statuses,
                  "\nExit status:\n"
                  "  0    the run (the fit, the trace, the benchmark) completed and its\n"
                  "       outputs were written; --help and --version\n"
                  "  1    the run failed: an output could not be written, no thread could\n"
                  "       be started, memory ran out\n"
                  "  %d    usage error: an unknown option, a missing or out-of-range\n"
                  "       value, options that do not go together, outputs that are one\n"
                  "       file, a --fit-faces input that is not a faces file, a\n"
                  "       checkpoint of another run\n"
                  "  %d  interrupted by SIGINT (%d: SIGTERM); the report of the rolls\n"
                  "       made was written\n"
                  "  %d  standard output's reader went away (a pipe into head)\n",
                  usageStatus, 128 + SIGINT, 128 + SIGTERM, readerGoneStatus);
    return text + statuses;
}

// The names of the options that go with --bench or --trace (`use`), for
// their usage errors.
std::string namesOfOptionsWith(OptionUse use)
{
    std::vector<std::string> names;
    for (const Option& option : optionTable) {
        if (option.uses & use)
            names.push_back(option.name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// A trace is one roll of a run, written in place of its report: it goes
// with what names the roll and how it is written, never with what the run
// would write besides or where else it would roll. The roll is known only
// by its run's seed.
void checkTrace(const CommandLine& line, const Options& options,
                const std::vector<const Option*>& given)
{
    for (const Option* option : given) {
        if (!option->withTrace() && std::strcmp(option->name, "--trace") != 0)
            line.usageError("--trace goes with " + namesOfOptionsWith(withTraceUse) +
                            " only, not " + option->name);
    }
    if (!options.seedGiven)
        line.usageError("--trace needs --seed: a roll is known by the seed of its run");
    if (options.traceRoll > options.rolls)
        line.usageError("--trace " + std::to_string(options.traceRoll) +
                        " is not a roll of the run, which has " + std::to_string(options.rolls) +
                        " (--rolls)");
}

// A form written to "-" is standard output's only text: the report may not
// go there besides it.
void checkStandardOutput(const CommandLine& line, const Options& options)
{
    checkOneTaker(line, options);
    const std::string taker =
        options.standardOutputTakers.empty() ? "" : options.standardOutputTakers[0];
    if (!taker.empty() && taker != "--report" && taker != "--faces" && options.reportWritten() &&
        options.reportPath.empty())
        line.usageError(taker + " - and the report (--format " + options.format +
                        ") both go to standard output: give one of them a file's name");
}

// Options that only say how another one's output is made mean nothing
// without it: given alone they are a mistake, not a wish to be ignored.
void checkCompanions(const CommandLine& line, const std::vector<const Option*>& given)
{
    auto isGiven = [&given](const char* name) {
        return std::any_of(given.begin(), given.end(),
                           [name](const Option* o) { return std::strcmp(o->name, name) == 0; });
    };
    static const char* const companions[][2] = {{"--checkpoint-every", "--checkpoint"},
                                                {"--plot-size", "--plot"},
                                                {"--plot-dpi", "--plot"}};
    for (const auto& pair : companions) {
        if (isGiven(pair[0]) && !isGiven(pair[1]))
            line.usageError(std::string(pair[0]) + " goes with " + pair[1]);
    }
}

// A PNG is drawn whole in memory, and cairo's pictures reach 32767 pixels
// a side at most: a page beyond that, or of more pixels than a plot needs,
// is refused before the run rolls rather than failing after it.
void checkPlotPixels(const CommandLine& line, const Options& options)
{
    if (plotFormat(options.plotPath) != "png" || options.plotInches[0] <= 0.0)
        return;
    const double wide = std::round(options.plotInches[0] * options.plotDpi);
    const double high = std::round(options.plotInches[1] * options.plotDpi);
    constexpr double mostASide = 32767.0, mostInAll = 268435456.0;  // a gigabyte drawn
    if (wide > mostASide || high > mostASide || wide * high > mostInAll)
        line.usageError("--plot-size " + secondsText(options.plotInches[0]) + "x" +
                        secondsText(options.plotInches[1]) + " at --plot-dpi " +
                        std::to_string(options.plotDpi) + " makes a PNG of " +
                        secondsText(wide) + " x " + secondsText(high) +
                        " pixels: at most 32767 a side and 268435456 in all");
}

// A fit rolls its own positions, as many as its stages need, and reports
// in the report's place: --rolls is each position's and has a default.
void checkFit(const CommandLine& line, Options& options, const std::vector<const Option*>& given)
{
    for (const Option* option : given) {
        if (!option->withFit())
            line.usageError("--fit goes with " + namesOfOptionsWith(withFitUse) + " only, not " +
                            option->name);
    }
    if (options.fitCounts && !options.fitFacesPath.empty())
        line.usageError("--fit and --fit-faces both give the counts: give one of them");
    if (options.rolls == 0)
        options.rolls = defaultFitRolls;
    checkStandardOutput(line, options);
    checkCompanions(line, given);
    checkPlotPixels(line, options);
    if (options.chunkRolls == 0)
        options.chunkRolls = defaultFitChunkRolls(options.rolls);
}

// --bench goes with the options marked for it only, and rolls a default
// number of times; a run needs every required option.
void checkTogether(const CommandLine& line, Options& options,
                   const std::vector<const Option*>& given)
{
    if (options.bench) {
        for (const Option* option : given) {
            if (!option->withBench() && std::strcmp(option->name, "--bench") != 0)
                line.usageError("--bench takes only " + namesOfOptionsWith(withBenchUse) + ", not " +
                                option->name);
        }
        if (options.rolls == 0)  // --rolls was not given
            options.rolls = benchRolls;
        return;
    }
    if (options.fitting()) {
        checkFit(line, options, given);
        return;
    }
    for (const Option& option : optionTable) {
        const bool sweepInstead = !options.sweep.empty() && std::strcmp(option.name, "--position") == 0;
        if (option.required() && !sweepInstead &&
            std::find(given.begin(), given.end(), &option) == given.end())
            line.usageError(std::string(option.name) + " is required");
    }
    if (options.sweep.pointCount() > maxRolls / options.rolls)
        line.usageError("--sweep: " + std::to_string(options.sweep.pointCount()) + " points of " +
                        std::to_string(options.rolls) + " rolls are more than " +
                        std::to_string(maxRolls) + " rolls");
    if (options.tracing())
        checkTrace(line, options, given);
    checkStandardOutput(line, options);
    checkCompanions(line, given);
    checkPlotPixels(line, options);
    if (options.chunkRolls == 0)
        options.chunkRolls = defaultChunkRolls(options.rolls);
}

// "--name=value" is "--name" and its value, as "--name value" is.
struct Argument {
    std::string name;
    std::optional<std::string> value;  // given after "="
};

Argument splitArgument(const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    if (std::strncmp(argument, "--", 2) != 0 || !equals)
        return {argument, std::nullopt};
    return {std::string(argument, equals), std::string(equals + 1)};
}

}  // namespace

std::vector<RollPosition> pointPositions(const Options& options)
{
    const RollPosition base{options.position[0], options.position[1], options.position[2]};
    return options.sweep.empty() ? std::vector<RollPosition>{base} : options.sweep.positions(base);
}

void drawSeed(Options& options)
{
    if (options.seedGiven)
        return;
    std::uint32_t seed = 0;
    if (!systemRandom(&seed, sizeof seed)) {
        // No random source at all: the clock's nanoseconds and the process
        // id, mixed into every bit (splitmix64's finaliser), still part two
        // runs started together.
        std::uint64_t mixed =
            static_cast<std::uint64_t>(
                std::chrono::system_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(processId()) << 32);
        mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
        mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
        seed = static_cast<std::uint32_t>(mixed ^ (mixed >> 31));
    }
    options.seed = seed;
}

// Now, in UTC to the second: "2026-12-30T05:01:02Z".
static std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // Read before any thread starts, so std::gmtime's one buffer is ours.
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

Options parseOptions(const Runner& runner, int argc, char** argv, Voice voice)
{
    // "--" ends the options: nothing after it is one. The runners take no
    // other arguments, so whatever follows it is refused.
    const int optionsEnd = static_cast<int>(
        std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--") == 0; }) -
        argv);
    // A value may not begin with "--", so every "--fit" on the line is the
    // option, before or after --rolls.
    const bool fits = std::any_of(argv + 1, argv + optionsEnd, [](const char* argument) {
        const std::string name = splitArgument(argument).name;
        return name == "--fit" || name == "--fit-faces";
    });
    const CommandLine line(runner, voice == Voice::speaks, fits);
    Options options;
    options.program = runner.name;
    options.command.assign(argv + 1, argv + argc);
    options.started = utcNow();
    std::vector<const Option*> given;
    for (int i = 1; i < optionsEnd; ++i) {
        const Argument argument = splitArgument(argv[i]);
        const Option* option = &findOption(line, argument.name);
        const char* value = nullptr;
        if (argument.value) {
            if (!option->placeholder)
                line.usageError(std::string(option->name) + " takes no value, got '" +
                                *argument.value + "'");
            value = argument.value->c_str();
        } else if (option->placeholder) {
            // A value that begins with "--" is the next option, not a value.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                line.usageError(std::string(option->name) + " needs a value");
            value = argv[++i];
        }
        given.push_back(option);
        option->apply(line, options, *option, value);
    }
    if (optionsEnd + 1 < argc)
        line.usageError(std::string("unexpected argument '") + argv[optionsEnd + 1] +
                        "': this program takes options only");
    checkTogether(line, options, given);
    return options;
}
