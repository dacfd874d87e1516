// quorvel-batch: rolls the weighted die from the command line with the same
// scene, settling and face reading as the desktop program, and reports the
// counts, frequencies and a test against a fair die; or writes one roll of
// a run step by step.
#include "batch/bench.h"
#include "sim/chunks.h"
#include "batch/faces.h"
#include "batch/fit.h"
#include "batch/ledger.h"
#include "batch/local_feed.h"
#include "batch/options.h"
#include "batch/outputs.h"
#include "batch/process.h"
#include "batch/report.h"
#include "batch/run_end.h"
#include "batch/trace.h"
#include "common/platform.h"
#include "sim/run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* runnerName = "quorvel-batch";

// Who rolled, for the report: the threads that started, which are fewer
// than asked for when the system would start no more.
std::string threadsText(int threads)
{
    return std::to_string(threads) + " thread(s)";
}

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

// The run's outputs checked, then its ledger opened (and its checkpoint,
// if any, read and locked), before anything is rolled or written.
bool openLedger(Options& options, Ledger& ledger, int& status, std::string& message)
{
    message = outputsRefused(options, &status);
    return message.empty() && ledger.open(options, status, message);
}

// A fit: each stage's positions rolled in turn, the next stage's chosen
// from their rolls, the ledger growing with them.
int runFit(Options& options)
{
    int status = 0;
    std::string message;
    if (!readFitFaces(options, status, message))
        return fail(message, status);
    Ledger ledger;
    if (!openLedger(options, ledger, status, message))
        return fail(message, status);
    std::optional<FitSearch> search = openFitSearch(options, ledger);
    if (!search)
        return fail("the checkpoint '" + options.checkpointPath +
                        "' cannot be resumed: its positions are not those this fit searches",
                    usageStatus);
    if (!ledger.resumed() && !ledger.save(nullptr, &message))
        return fail(message);

    Rolled rolled;
    int rolledOn = 0;  // the most threads any stage rolled on
    const auto start = std::chrono::steady_clock::now();
    rollingUnderway(true);
    for (;;) {
        if (!options.quiet)
            announceStage(runnerName, *search, ledger);
        LocalFeed feed(ledger, nullptr, "", options.quiet);
        try {
            rolledOn = std::max(rolledOn, rollChunks(ledger.record().run.plan, options.seed,
                                                     search->positions(), options.threads, feed));
        } catch (const std::system_error& e) {
            return fail(std::string("no thread could be started to roll on: ") +
                        e.code().message());
        }
        if (feed.progress) {
            showProgress(feed.alreadyDone + feed.rolled.rolls, ledger.record().run.plan.rolls,
                         feed.rolled.rolls, feed.start);
            std::fputc('\n', stderr);
        }
        Rolled stage;
        stage.rolls = feed.rolled.rolls;
        stage.cutShort = feed.cutShort;
        stage.signal = interruptedBy;
        stage.failed = !feed.failure.empty();
        stage.failure = feed.failure;
        if (!takeStage(*search, ledger, rolled, stage))
            break;
    }
    rolled.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rolled.workers = threadsText(rolledOn);
    return endFit(runnerName, options, ledger, *search, rolled);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = parseOptions({runnerName, Processes::one}, argc, argv);
    if (options.threads == 0)
        options.threads = usableProcessors();
    drawSeed(options);
    if (options.bench)
        return runBenchmark(options.rolls, options.threads);
    catchInterrupts(runnerName);
    std::string message;
    if (options.tracing()) {
        const int status = writeTrace(options, &message);
        return status == 0 || status == readerGoneStatus ? status : fail(message, status);
    }

    if (options.fitting())
        return runFit(options);

    int status = 0;
    Ledger ledger;
    if (!openLedger(options, ledger, status, message))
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

    LocalFeed feed(ledger, faces.get(), options.facesPath, options.quiet);
    const auto start = std::chrono::steady_clock::now();
    int rolledOn = 0;
    try {
        rollingUnderway(true);
        rolledOn = rollChunks(ledger.record().run.plan, options.seed, pointPositions(options),
                              options.threads, feed);
    } catch (const std::system_error& e) {
        return fail(std::string("no thread could be started to roll on: ") +
                    e.code().message());
    }
    Rolled rolled;
    rolled.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (feed.progress) {
        showProgress(feed.alreadyDone + feed.rolled.rolls, options.totalRolls(),
                     feed.rolled.rolls, feed.start);
        std::fputc('\n', stderr);
    }
    rolled.rolls = feed.rolled.rolls;
    rolled.cutShort = feed.cutShort;
    rolled.workers = threadsText(rolledOn);
    rolled.signal = interruptedBy;
    rolled.failed = !feed.failure.empty();
    rolled.failure = feed.failure;
    std::optional<SinkEnd> facesEnd;
    if (faces)
        facesEnd.emplace(*faces);
    return endRun(runnerName, options, ledger, facesEnd ? &*facesEnd : nullptr, rolled);
}
