// quorvel-batch: rolls the weighted die from the command line with the same
// scene, settling and face reading as the desktop program, and reports the
// counts, frequencies and a test against a fair die; or writes one roll of
// a run step by step.
#include "batch/bench.h"
#include "sim/chunks.h"
#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/outputs.h"
#include "batch/process.h"
#include "batch/run_end.h"
#include "batch/trace.h"
#include "sim/run.h"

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
    Options options = parseOptions({runnerName, Processes::one}, argc, argv);
    if (options.threads == 0)
        options.threads = hardwareThreads();
    if (options.bench)
        return runBenchmark(options.rolls, options.threads);
    catchInterrupts(runnerName);
    std::string message;
    if (options.tracing()) {
        const int status = writeTrace(options, &message);
        return status == 0 ? 0 : fail(message, status);
    }

    message = outputsRefused(options);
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
    Rolled rolled;
    rolled.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (feed.progress) {
        showProgress(feed.alreadyDone + feed.rolled.rolls, options.totalRolls());
        std::fputc('\n', stderr);
    }
    rolled.rolls = feed.rolled.rolls;
    rolled.cutShort = feed.cutShort;
    rolled.workers = std::to_string(options.threads) + " thread(s)";
    rolled.signal = interruptedBy;
    rolled.failed = !feed.failure.empty();
    rolled.failure = feed.failure;
    std::optional<SinkEnd> facesEnd;
    if (faces)
        facesEnd.emplace(*faces);
    return endRun(runnerName, options, ledger, facesEnd ? &*facesEnd : nullptr, rolled);
}
