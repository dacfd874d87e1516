#include "batch/run_end.h"

#include "base/assert.h"
#include "batch/plot.h"
#include "batch/process.h"
#include "batch/report.h"

#include <cstdio>

bool SinkEnd::flush(std::string* error)
{
    if (faces.sync())
        return true;
    if (error)
        *error = faces.reason();
    return false;
}

namespace {

int fail(const char* runner, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", runner, message.c_str());
    return 1;
}

// What a stopped run's line ends with when a checkpoint keeps it.
std::string resumeText(const Options& options)
{
    return options.checkpointPath.empty()
               ? ""
               : "; run the same command again to resume from the checkpoint";
}

// Every roll made, the ledger's and those of the chunks cut short.
Report reportOf(const Ledger& ledger, const Rolled& rolled)
{
    Report report;
    report.seconds = rolled.seconds;
    report.sums = ledger.record().sums;
    report.points = ledger.record().points;
    for (const auto& [point, sums] : rolled.cutShort) {
        report.sums.add(sums);
        if (report.points.empty())
            continue;
        QUORVEL_ASSERT(point >= 0 && static_cast<std::size_t>(point) < report.points.size(),
                       "a chunk cut short names a point of the sweep");
        report.points[static_cast<std::size_t>(point)].add(sums);
    }
    report.rolledHere = rolled.rolls;
    report.workers = rolled.workers;
    report.interruptedBy = rolled.signal;
    return report;
}

// A run that is over: its faces made durable and named. Its checkpoint
// goes first, so that none is ever left without the part file it names;
// should the faces not take their name, it is written again for the same
// command to finish.
bool finishFaces(const Options& options, Ledger& ledger, FacesEnd* faces, std::string* error)
{
    std::string why;
    // Still resumable from the last checkpoint, which is kept.
    if (faces && !faces->flush(&why)) {
        *error = "writing '" + options.facesPath + "' failed: " + why;
        return false;
    }
    ledger.discard();
    if (faces && !faces->name(&why)) {
        ledger.save(nullptr, nullptr);
        *error = "writing '" + options.facesPath + "' failed: " + why;
        return false;
    }
    return true;
}

}  // namespace

int outputFailed(const char* runner, const Options& options, const std::string& message)
{
    if (options.checkpointPath.empty())
        return fail(runner, message);
    return fail(runner, message + "; the checkpoint '" + options.checkpointPath +
                            "' keeps the finished run: run the same command again to write "
                            "its outputs without rolling again");
}

int endFailed(const char* runner, const char* what, const Options& options, Ledger& ledger,
              FacesEnd* faces, const Rolled& rolled)
{
    // What was written before the failure can still be resumed. A
    // checkpoint that failed again says so once.
    std::string message;
    if (!ledger.save(faces ? faces->sink() : nullptr, &message) && message != rolled.failure)
        fail(runner, message);
    if (faces && options.checkpointPath.empty())
        faces->giveUp();
    if (faces && faces->sink()->readerGone())
        return readerGoneStatus;
    const std::string why = rolled.failure.empty() ? "" : rolled.failure + "; ";
    return fail(runner, why + "the " + what + " was stopped" + resumeText(options));
}

std::optional<int> endOutputs(const char* runner, const char* what, const Options& options,
                              const Ledger& ledger, bool complete, const Rolled& rolled,
                              long long rollsMade,
                              const std::function<Delivery(std::string* error)>& deliver,
                              const std::function<bool(std::string* error)>& plot)
{
    if (!complete && rolled.signal == 0)
        return fail(runner, std::string("the ") + what + " ended with rolls not made" +
                                resumeText(options));
    // The rolls are where they belong: an interrupt now ends the program.
    rollingUnderway(false);
    std::string message;
    const Delivery delivery = deliver(&message);
    if (delivery == Delivery::readerGone)
        return readerGoneStatus;
    if (delivery == Delivery::failed)
        return complete ? outputFailed(runner, options, message) : fail(runner, message);
    if (!complete) {
        std::fputs(interruptedNote(runner, rollsMade, options, ledger).c_str(), stderr);
        return 128 + rolled.signal;
    }
    if (!options.plotPath.empty() && !plot(&message))
        return outputFailed(runner, options, "cannot draw '" + options.plotPath + "': " + message);
    return std::nullopt;
}

int endRun(const char* runner, const Options& options, Ledger& ledger, FacesEnd* faces,
           const Rolled& rolled)
{
    const bool resumable = !options.checkpointPath.empty();
    std::string message;
    // Faces piped to a reader that has gone (`| head`) end the command as
    // the other tools of the pipeline end, with nothing said.
    auto facesFailed = [&](const std::string& line) {
        return faces && faces->sink()->readerGone() ? readerGoneStatus : fail(runner, line);
    };
    if (rolled.failed)
        return endFailed(runner, "run", options, ledger, faces, rolled);
    // An interrupt after the last roll started stops nothing.
    const bool complete = ledger.allDone();
    Report report = reportOf(ledger, rolled);
    if (complete) {
        report.interruptedBy = 0;
        // A run that keeps a checkpoint keeps it, complete, until every
        // output is written, and names its faces last: should an output
        // fail, the same command writes them all without rolling again.
        if (resumable ? !ledger.save(faces ? faces->sink() : nullptr, &message)
                      : !finishFaces(options, ledger, faces, &message))
            return facesFailed(message);
    } else if (resumable) {
        if (!ledger.save(faces ? faces->sink() : nullptr, &message))
            return fail(runner, message);
    } else if (faces && !faces->stopShort(&message)) {
        return facesFailed("writing '" + options.facesPath + "' failed: " + message);
    }
    const std::optional<int> ended = endOutputs(
        runner, "run", options, ledger, complete, rolled, report.sums.rolls,
        [&](std::string* error) { return deliverReport(options, report, error); },
        [&](std::string* error) {
            const PlotLook look{
                plotSubtitle(options.rolls, options.seed, options.sweep, options.position),
                options.plotInches[0], options.plotInches[1], options.plotDpi};
            return options.sweep.empty()
                       ? plotRun(options.plotPath, report.sums, look, error)
                       : plotSweep(options.plotPath, options.sweep, report.points, look, error);
        });
    if (ended)
        return *ended;
    // Interrupts wait again while the checkpoint goes and the faces take
    // their name: one between the two would leave neither.
    rollingUnderway(true);
    const bool finished = !resumable || finishFaces(options, ledger, faces, &message);
    rollingUnderway(false);
    return finished ? 0 : fail(runner, message);
}
