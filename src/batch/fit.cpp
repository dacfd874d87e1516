/*
 * Carries a fit through a batch run, from its counts to its exit status. readFitFaces() puts the
 * counts in the options, openFitSearch() starts or restores the search from them, and takeStage()
 * is called after each rolled stage until it returns false; endFit() then writes what the fit
 * found. The ledger holds the rolls of whole chunks, while rolls of chunks cut short travel in
 * Rolled and reach the search and the report but not the checkpoint.
 */
#include "batch/fit.h"

#include "batch/fit_report.h"
#include "batch/plot.h"
#include "batch/process.h"
#include "batch/report.h"
#include "common/faces_file.h"
#include "common/files.h"

#include <cstdio>
#include <unistd.h>

// Without a file named, the options stay as they are and the call succeeds. A file that cannot be
// opened or read gives status 1, one whose content is not faces the usage status; the two outputs
// are set only on failure.
bool readFitFaces(Options& options, int& status, std::string& message)
{
    if (options.fitFacesPath.empty())
        return true;
    const bool fromInput = options.fitFacesPath == standardStreamName;
    const FacesFileRead read = fromInput ? readFacesStream(STDIN_FILENO)
                                         : readFacesFile(options.fitFacesPath);
    const std::string name = fromInput ? "standard input" : "'" + options.fitFacesPath + "'";
    using Problem = FacesFileRead::Problem;
    if (read.problem == Problem::cannotOpen || read.problem == Problem::cannotRead) {
        status = 1;
        message = "cannot read " + name + ": " + read.error;
        return false;
    }
    if (!read.ok()) {
        status = usageStatus;
        message = name + " is not a faces file to fit: " + read.error;
        return false;
    }
    options.fitCounts = read.counts;
    return true;
}

// The counts must be in the options by now, since they are read without a check.
std::optional<FitSearch> openFitSearch(const Options& options, const Ledger& ledger)
{
    if (!ledger.resumed())
        return FitSearch(*options.fitCounts, options.rolls);
    return FitSearch::restore(*options.fitCounts, options.rolls, ledger.record().points);
}

void announceStage(const char* runner, const FitSearch& search, const Ledger& ledger)
{
    const long long points =
        static_cast<long long>(search.points().size() - search.stageStart());
    // The plan already includes the points of this stage, so the difference is what the stage
    // still has to roll, less than its whole when a checkpoint resumed it midway.
    const long long left = ledger.record().run.plan.rolls - ledger.record().sums.rolls;
    std::fprintf(stderr, "%s: stage %d of %d: %lld positions %s, %lld rolls to go\n", runner,
                 search.stage() + 1, FitSearch::stages, points,
                 search.stage() == 0 ? "over the whole range" : "around the most likely so far",
                 left);
}

namespace {

// The ledger's rolls (and those of chunks cut short) in the search.
void takeRolls(FitSearch& search, const Ledger& ledger, const Rolled& rolled)
{
    // A copy: the cut rolls are added to it and not to the ledger, whose chunks are rolled again
    // whole on a resume.
    std::vector<RollSums> sums = ledger.record().points;
    for (const auto& [point, cut] : rolled.cutShort)
        sums[static_cast<std::size_t>(point)].add(cut);
    search.take(sums);
}

// Every roll of the fit so far, those of the chunks cut short by an
// interrupt included, as its report counts them.
long long rolledSoFar(const Ledger& ledger, const Rolled& rolled)
{
    long long rolls = ledger.record().sums.rolls;
    for (const auto& cut : rolled.cutShort)
        rolls += cut.second.rolls;
    return rolls;
}

}  // namespace

bool takeStage(FitSearch& search, Ledger& ledger, Rolled& rolled, const Rolled& stage)
{
    rolled.rolls += stage.rolls;
    // Replaced, not added to, unlike the rolls: chunks cut short belong to the stage that was
    // stopped.
    rolled.cutShort = stage.cutShort;
    rolled.signal = stage.signal;
    rolled.failed = stage.failed;
    rolled.failure = stage.failure;
    takeRolls(search, ledger, rolled);
    // The search advances only after a stage that ran to its end, so a stopped fit stays in the
    // stage it was rolling.
    if (rolled.failed || rolled.signal != 0 || !search.advance())
        return false;
    // Grown before the save, so that the checkpoint written next already has places for the new
    // stage's points.
    ledger.grow(static_cast<long long>(search.points().size()));
    std::string error;
    if (ledger.save(nullptr, &error))
        return true;
    rolled.failed = true;
    rolled.failure = error;
    return false;
}

int endFit(const char* runner, const Options& options, Ledger& ledger, const FitSearch& search,
           const Rolled& rolled)
{
    if (rolled.failed)
        return endFailed(runner, "fit", options, ledger, nullptr, rolled);
    // Kept, complete, until the report and the plot are written: should
    // one fail, the same command writes them without rolling again.
    const bool complete = search.finished();
    std::string message;
    if (!options.checkpointPath.empty() && !ledger.save(nullptr, &message)) {
        std::fprintf(stderr, "%s: %s\n", runner, message.c_str());
        return 1;
    }
    const std::optional<int> ended = endOutputs(
        runner, "fit", options, ledger, complete, rolled, rolledSoFar(ledger, rolled),
        [&](std::string* error) {
            // The report is made anew for each form asked for, from options that carry that form.
            return deliverForms(
                options, [&](const Options& inForm) { return fitReportText(inForm, search, rolled); },
                error);
        },
        [&](std::string* error) {
            std::string subtitle = "counts";
            for (std::uint64_t count : search.observed())
                subtitle += " " + std::to_string(count);
            subtitle += ", " + std::to_string(search.rollsAPoint()) +
                        " rolls a position at first, seed " + std::to_string(options.seed) +
                        ", Quorvel " QUORVEL_VERSION;
            const PlotLook look{subtitle, options.plotInches[0], options.plotInches[1],
                                options.plotDpi};
            return plotFit(options.plotPath, search, look, error);
        });
    if (ended)
        return *ended;
    // Reached only when the outputs ended without a status of their own.
    ledger.discard();
    return 0;
}
