// The options checked together once each has its last value: what goes
// with --bench, --trace and --fit, the required ones, standard output
// taken once, the companions given without their option, a PNG's pixels.
#include "batch/option_table.h"

#include "batch/plot.h"
#include "common/input_text.h"
#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Standard output has room for one of the outputs, told once every option
// has its last value.
void checkOneTaker(const CommandLine& line, const Options& options)
{
    const std::vector<std::string>& takers = options.standardOutputTakers;
    if (takers.size() > 1)
        line.usageError(takers[0] + " and " + takers[1] +
                        " are both - (standard output): give one of them a file's name");
}

// The names of the options that go with --bench or --trace (`use`), for
// their usage errors.
std::string namesOfOptionsWith(OptionUse use)
{
    std::vector<std::string> names;
    for (const Option& option : optionTable()) {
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

}  // namespace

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
    for (const Option& option : optionTable()) {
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
