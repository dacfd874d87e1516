// quorvel-batch: rolls the weighted die from the command line with the same
// scene, settling and face reading as the desktop program, and reports the
// counts, frequencies and a test against a fair die.
#include "batch/bench.h"
#include "sim/chunks.h"
#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/outputs.h"
#include "batch/plot.h"
#include "batch/report.h"
#include "batch/process.h"
#include "sim/run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* runnerName = "quorvel-batch";

// This process rolls every chunk the run still needs, in order, writes
// their faces and keeps the ledger.
class LocalFeed : public ChunkFeed {
public:
    // `faces` (none without --faces) is written to `facesPath`.
    LocalFeed(Ledger& ledger, FacesSink* faces, const std::string& facesPath)
        : alreadyDone(ledger.record().sums.rolls), ledger(ledger), faces(faces),
          facesPath(facesPath), dispenser(ledger.record().run.plan, ledger.record().done)
    {
    }

    long long next() override
    {
        const std::vector<long long> chunk = dispenser.take(1);
        return chunk.empty() ? -1 : chunk.front();
    }

    bool keepRolling() override { return interruptedBy == 0 && !failed.load(); }

    void finished(FinishedChunk&& chunk) override
    {
        if (failed)
            return;
        if (faces && !faces->write(chunk.firstRoll, chunk.faces)) {
            stop("writing '" + facesPath + "' failed: " + faces->reason());
            return;
        }
        rolled.add(chunk.sums);
        if (chunk.complete)
            ledger.complete(chunk.chunk, chunk.sums);
        else
            cutShort.push_back({chunk.point, chunk.sums});
        std::string error;
        if (ledger.due() && !ledger.save(faces, &error)) {
            stop(error);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - lastProgress > std::chrono::milliseconds(500)) {
            showProgress(alreadyDone + rolled.rolls, ledger.record().run.plan.rolls);
            lastProgress = now;
        }
    }

    RollSums rolled;          // by this command, cut-short chunks included
    // The rolls of the chunk the run stopped inside, with its point.
    std::vector<std::pair<long long, RollSums>> cutShort;
    std::string failure;      // why the run stopped early, when it did
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    const long long alreadyDone;  // rolls the checkpoint held at the start

private:
    void stop(const std::string& why)
    {
        failure = why;
        failed = true;  // seen by the rolling threads
    }

    Ledger& ledger;
    FacesSink* const faces;
    const std::string facesPath;
    std::atomic<bool> failed{false};
    ChunkDispenser dispenser;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};

int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
    return status;
}

// Where the faces go: a part file to resume when the run keeps a
// checkpoint, else written in place of the file at the end.
// False, with the exit status and a line for the user, when it cannot be
// written.
std::unique_ptr<FacesSink> openFaces(const Options& options, const Ledger& ledger,
                                     std::string* error, int* status)
{
    if (!options.checkpointPath.empty()) {
        auto part = std::make_unique<PartFacesFile>();
        if (!part->open(options.facesPath, ledger.record(), ledger.resumed(), error, status))
            return nullptr;
        return part;
    }
    auto output = std::make_unique<FacesOutput>();
    std::string why;
    if (!output->open(options.facesPath, options.totalRolls(), &why)) {
        *error = "cannot write '" + options.facesPath + "': " + why;
        *status = 1;
        return nullptr;
    }
    return output;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = parseOptions({runnerName, false}, argc, argv);
    if (options.threads == 0)
        options.threads = hardwareThreads();
    if (options.bench)
        return runBenchmark(options.rolls, options.threads);
    catchInterrupts(runnerName);

    std::string message = outputsRefused(options);
    if (!message.empty())
        return fail(message, usageStatus);
    Ledger ledger;
    int status = 0;
    if (!ledger.open(options, status, message))
        return fail(message, status);
    std::unique_ptr<FacesSink> faces;
    if (!options.facesPath.empty()) {
        faces = openFaces(options, ledger, &message, &status);
        if (!faces)
            return fail(message, status);
    }
    // Written before the first roll, so that a checkpoint that cannot be
    // written stops the run before it has rolled.
    if (!ledger.resumed() && !ledger.save(faces.get(), &message)) {
        if (faces)
            faces->giveUp();
        return fail(message);
    }

    LocalFeed feed(ledger, faces.get(), options.facesPath);
    const auto start = std::chrono::steady_clock::now();
    try {
        rollingUnderway(true);
        rollChunks(ledger.record().run.plan, options.seed, pointPositions(options),
                   options.threads, feed);
    } catch (const std::system_error& e) {
        return fail(std::string("no thread could be started to roll on: ") +
                    e.code().message());
    }
    Report report;
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (feed.progress) {
        showProgress(feed.alreadyDone + feed.rolled.rolls, options.totalRolls());
        std::fputc('\n', stderr);
    }
    if (!feed.failure.empty()) {
        // What was written before the failure can still be resumed.
        if (!options.checkpointPath.empty())
            ledger.save(faces.get(), nullptr);
        return fail(feed.failure + "; the run was stopped");
    }

    // An interrupt after the last roll started stops nothing.
    const bool stopped = interruptedBy != 0 && !ledger.allDone();
    report.interruptedBy = stopped ? interruptedBy.load() : 0;
    // A run that can be resumed keeps its faces aside until it is complete;
    // the faces of one that cannot are kept as they are.
    if (stopped && !options.checkpointPath.empty()) {
        if (!ledger.save(faces.get(), &message))
            return fail(message);
    } else if (faces && !faces->sync()) {
        // Still resumable from the last checkpoint, which is kept.
        return fail("writing '" + options.facesPath + "' failed: " + faces->reason());
    } else {
        // A complete run is over whatever becomes of its report. Its
        // checkpoint goes first, so that none is ever left without the part
        // file it names; should the faces not take their name, it is written
        // again for the same command to finish.
        ledger.discard();
        if (faces && !faces->finish(&message)) {
            ledger.save(nullptr, nullptr);
            return fail("writing '" + options.facesPath + "' failed: " + message);
        }
    }
    // The faces are where they belong: an interrupt now ends the program.
    rollingUnderway(false);
    // Rolls of a chunk cut short count in the report, not in the checkpoint.
    report.sums = ledger.record().sums;
    report.points = ledger.record().points;
    for (const auto& [point, sums] : feed.cutShort) {
        report.sums.add(sums);
        if (!report.points.empty())
            report.points[static_cast<std::size_t>(point)].add(sums);
    }
    report.rolledHere = feed.rolled.rolls;
    report.workers = std::to_string(options.threads) + " thread(s)";
    if (!deliverReport(options, report, &message))
        return fail(message);
    if (report.interruptedBy != 0) {
        std::fputs(interruptedNote(runnerName, report.sums.rolls, options, ledger).c_str(),
                   stderr);
        return 128 + report.interruptedBy;
    }
    if (!options.plotPath.empty() && !plotSweep(options.plotPath, options.sweep, report.points, &message))
        return fail("cannot draw '" + options.plotPath + "': " + message);
    return 0;
}
