// quorvel-batch-mpi: quorvel-batch's run spread over the processes of an
// MPI job. Process 0 hands out chunks of consecutive rolls as the processes
// ask for them, keeps the checkpoint and prints the report; every process
// rolls its chunks on threads of its own and writes their faces at their
// place in the faces file. Only this process's main thread calls MPI.
#include "sim/chunks.h"
#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/outputs.h"
#include "batch/plot.h"
#include "batch/report.h"
#include "batch/process.h"
#include "sim/run.h"

#include <mpi.h>
#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* runnerName = "quorvel-batch-mpi";

using Clock = std::chrono::steady_clock;
// How often the main thread looks for messages when nothing wakes it.
constexpr auto pollInterval = std::chrono::milliseconds(5);

// What the processes tell each other; every message is an array of 64-bit
// integers.
enum Tag : int {
    requestTag = 1,  // to 0: [chunks wanted]
    grantTag,        // from 0: [chunk...]; none: no more chunks
    reportTag,       // to 0: [chunk, sums]... complete chunks, faces on disk
    finalTag,        // to 0: [signal, failed, rolled here, (point, sums) of the chunk cut short]
    stopTag,         // from 0: []; start no more rolls
    byeTag,          // from 0: []; 0 has this process's final message
};

int worldRank = 0;
int worldSize = 1;

// A message to process 0, which always comes to read it.
void send(const std::vector<std::int64_t>& words, int to, Tag tag)
{
    MPI_Send(words.data(), static_cast<int>(words.size()), MPI_INT64_T, to, tag, MPI_COMM_WORLD);
}

// Process 0's messages to the others. Sent without waiting: a long one goes
// only when its receiver reads it, and a process sending its own long
// report to 0 at that moment would otherwise wait for 0 while 0 waits for
// it.
class Outgoing {
public:
    void send(std::vector<std::int64_t> words, int to, Tag tag)
    {
        pending.push_back({std::move(words), MPI_REQUEST_NULL});
        Message& message = pending.back();
        MPI_Isend(message.words.data(), static_cast<int>(message.words.size()), MPI_INT64_T, to,
                  tag, MPI_COMM_WORLD, &message.request);
    }
    // Forgets the messages that have gone.
    void collect()
    {
        for (auto it = pending.begin(); it != pending.end();) {
            int done = 0;
            MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
            it = done ? pending.erase(it) : std::next(it);
        }
    }
    // Every process reads what 0 sent it until its farewell.
    void finish()
    {
        for (Message& message : pending)
            MPI_Wait(&message.request, MPI_STATUS_IGNORE);
        pending.clear();
    }

private:
    struct Message {
        std::vector<std::int64_t> words;
        MPI_Request request;
    };
    std::list<Message> pending;  // a list: the buffers must not move
};

// A message waiting for this process, if any (from any process when `from`
// is MPI_ANY_SOURCE).
bool receive(int from, std::vector<std::int64_t>& words, MPI_Status& status, bool wait = false)
{
    int waiting = 1;
    if (wait)
        MPI_Probe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
    else
        MPI_Iprobe(from, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
    if (!waiting)
        return false;
    int count = 0;
    MPI_Get_count(&status, MPI_INT64_T, &count);
    words.assign(static_cast<std::size_t>(count), 0);
    MPI_Recv(words.data(), count, MPI_INT64_T, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return true;
}

void finalizeAtExit()
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized)
        MPI_Finalize();
}

// What process 0 holds while the job starts: given up if the job ends
// before it rolls, since std::exit unwinds nothing.
Ledger* startingLedger = nullptr;
FacesSink* startingPart = nullptr;

// Ends every process with `status`; process 0 says why.
[[noreturn]] void endAll(int status, const std::string& message)
{
    if (startingPart)
        startingPart->giveUp();
    if (startingLedger)
        startingLedger->giveUp();
    if (worldRank == 0 && !message.empty())
        std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
    std::exit(status);
}

// The first nonzero status of any process, and its message from process 0.
void agreeOrEnd(int status, const std::string& message)
{
    int worst = 0;
    MPI_Allreduce(&status, &worst, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (worst != 0) {
        if (status != 0 && worldRank != 0)
            std::fprintf(stderr, "%s: process %d: %s\n", runnerName, worldRank, message.c_str());
        endAll(worst, status != 0 ? message : "");
    }
}

// The faces file, written by every process with MPI-IO at the places of
// its rolls. Each opens it on its own, so that each can make its own
// writes durable before it reports them.
class MpiFacesFile : public FacesSink {
public:
    bool open(const std::string& part, std::string* error)
    {
        const int code = MPI_File_open(MPI_COMM_SELF, part.c_str(), MPI_MODE_WRONLY,
                                       MPI_INFO_NULL, &file);
        opened = code == MPI_SUCCESS;
        return opened || failed(code, error);
    }
    bool write(long long firstRoll, const std::string& lines) override
    {
        MPI_Status status;
        return check(MPI_File_write_at(file, static_cast<MPI_Offset>(2 * firstRoll), lines.data(),
                                       static_cast<int>(lines.size()), MPI_CHAR, &status));
    }
    bool sync() override { return check(MPI_File_sync(file)); }
    // Closes the file; process 0 then gives it its name.
    bool finish(std::string* error) override
    {
        if (!opened)
            return true;
        opened = false;
        return check(MPI_File_close(&file)) || failed(lastError, error);
    }
    std::string reason() const override { return errorText(lastError); }
    // Process 0's PartFacesFile made the file, and gives it up.
    void giveUp() override {}
    ~MpiFacesFile() override
    {
        if (opened)
            MPI_File_close(&file);
    }

private:
    static std::string errorText(int code)
    {
        char text[MPI_MAX_ERROR_STRING];
        int length = 0;
        MPI_Error_string(code, text, &length);
        return std::string(text, static_cast<std::size_t>(length));
    }
    bool check(int code)
    {
        if (code != MPI_SUCCESS && lastError == MPI_SUCCESS)
            lastError = code;
        return lastError == MPI_SUCCESS;
    }
    bool failed(int code, std::string* error)
    {
        lastError = code;
        if (error)
            *error = errorText(code);
        return false;
    }

    MPI_File file = MPI_FILE_NULL;
    bool opened = false;
    int lastError = MPI_SUCCESS;
};

// Between this process's rolling thread and its main thread: the chunks
// granted and not started yet, and the chunks rolled and not yet written.
class RankFeed : public ChunkFeed {
public:
    RankFeed(const ChunkPlan& plan, int threads)
        : plan(plan), lowWater(16LL * threads)
    {
    }

    long long next() override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (queue.empty())
            mainWake.notify_one();  // the rolling waits for more
        rollerWake.wait(lock, [this] { return !queue.empty() || noMore || stopped; });
        if (queue.empty() || stopped)
            return -1;
        const long long chunk = queue.front();
        queue.pop_front();
        queuedRolls -= plan.rollsIn(chunk);
        if (queuedRolls < lowWater)
            mainWake.notify_one();  // time to ask for more
        return chunk;
    }

    bool keepRolling() override { return interruptedBy == 0 && !stopped.load(); }

    void finished(FinishedChunk&& chunk) override
    {
        // Taken on the main thread's next round, within a few milliseconds.
        std::lock_guard<std::mutex> lock(mutex);
        outbox.push_back(std::move(chunk));
    }

    // --- the main thread's side

    // Chunks to ask for now (0: none): enough to keep the threads busy
    // while the next answer travels.
    long long wanted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (noMore || stopped || queuedRolls >= lowWater)
            return 0;
        return std::max(1LL, (lowWater - queuedRolls + plan.chunkRolls - 1) / plan.chunkRolls);
    }
    void supply(const std::vector<std::int64_t>& chunks)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::int64_t chunk : chunks) {
            queue.push_back(chunk);
            queuedRolls += plan.rollsIn(chunk);
        }
        noMore = chunks.empty();
        rollerWake.notify_all();
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        rollerWake.notify_all();
    }
    // The rolling thread is done; `failure` says why it could not roll,
    // when it could not.
    void rollingEnded(const std::string& failure)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        rollingFailure = failure;
        if (!failure.empty())
            stopped = true;
        mainWake.notify_one();
    }
    bool hasEnded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended && outbox.empty();
    }
    std::string failureOfRolling()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return rollingFailure;
    }
    std::deque<FinishedChunk> takeFinished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(outbox, {});
    }
    void waitAWhile()
    {
        std::unique_lock<std::mutex> lock(mutex);
        mainWake.wait_for(lock, pollInterval);
    }

private:
    const ChunkPlan plan;
    const long long lowWater;  // rolls queued below which more are asked for
    std::mutex mutex;
    std::condition_variable rollerWake;
    std::condition_variable mainWake;
    std::deque<long long> queue;
    long long queuedRolls = 0;
    bool noMore = false;
    std::atomic<bool> stopped{false};  // also read by rolling threads, unlocked
    std::string rollingFailure;
    bool ended = false;
    std::deque<FinishedChunk> outbox;
};

// What process 0 alone keeps: the chunks left to hand out, the ledger, and
// who has finished.
struct Coordinator {
    explicit Coordinator(Ledger& ledger)
        : ledger(ledger), dispenser(ledger.record().run.plan, ledger.record().done)
    {
    }

    // Every other process has given its final word.
    bool allFinal() const
    {
        return std::count(finalFrom.begin(), finalFrom.end(), true) == worldSize - 1;
    }

    Ledger& ledger;
    ChunkDispenser dispenser;
    Outgoing outgoing;
    std::vector<bool> finalFrom = std::vector<bool>(static_cast<std::size_t>(worldSize), false);
    bool stopping = false;
    bool stopSent = false;
    int signal = 0;           // the first interrupt any process reported
    bool failed = false;      // some process could not go on
    RollSums cutShort;        // every process's chunk cut short
    std::vector<std::pair<long long, RollSums>> cutShortPoints;  // the same, with their points
    long long rolledHere = 0; // by every process of this command
};

// How often a process reports its complete chunks to process 0: often
// enough for the checkpoint and the progress shown, seldom enough that
// process 0 handles at most about ten thousand reports a second however
// large the job, and, when a checkpoint will count faces, that each
// process makes its writes durable (which a report then needs) only every
// few seconds.
Clock::duration reportGapFor(const Options& options, bool durableFaces)
{
    const Clock::duration forJobSize = std::chrono::microseconds(100) * worldSize;
    const Clock::duration forFaces =
        std::min<Clock::duration>(std::chrono::seconds(5),
                                  options.checkpointEvery() / 2);
    return std::max(forJobSize, durableFaces ? forFaces : std::chrono::seconds(1));
}

// Whether the person who started the job sees a terminal. Under mpirun a
// process's stderr is a pipe to mpirun, which passes it on to its own: that
// is the one to look at.
bool stderrReachesATerminal()
{
    if (::isatty(STDERR_FILENO))
        return true;
    const std::string parents = "/proc/" + std::to_string(::getppid()) + "/fd/2";
    const int fd = ::open(parents.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal;
}

// This process's main loop: writes the faces of finished chunks, reports
// complete ones, keeps the queue of chunks filled, and on process 0 serves
// everyone's requests and keeps the checkpoint.
class Rank {
public:
    Rank(const Options& options, RankFeed& feed, MpiFacesFile* faces, Coordinator* coordinator)
        : options(options), feed(feed), faces(faces), coordinator(coordinator),
          reportGap(reportGapFor(options, faces && !options.checkpointPath.empty()))
    {
    }

    void run()
    {
        const bool progress = coordinator && stderrReachesATerminal();
        auto lastProgress = Clock::now();
        for (;;) {
            writeFinished();
            const bool rollingOver = feed.hasEnded();
            if (!complete.empty() && (rollingOver || Clock::now() - lastReport >= reportGap))
                reportComplete();
            askForChunks();
            if (coordinator)
                serve();
            else
                listen();
            if (rollingOver && complete.empty() && finishSelf())
                break;
            if (progress && Clock::now() - lastProgress > std::chrono::milliseconds(500)) {
                showProgress(coordinator->ledger.record().sums.rolls, options.totalRolls());
                lastProgress = Clock::now();
            }
            feed.waitAWhile();
        }
        if (progress) {
            showProgress(coordinator->ledger.record().sums.rolls + coordinator->cutShort.rolls,
                         options.totalRolls());
            std::fputc('\n', stderr);
        }
    }

    std::string failure;  // why this process stopped early, when it did

private:
    void fail(const std::string& why)
    {
        if (failure.empty())
            failure = why;
        feed.stop();
    }

    void writeFinished()
    {
        for (FinishedChunk& chunk : feed.takeFinished()) {
            if (!failure.empty())
                continue;
            if (faces && !faces->write(chunk.firstRoll, chunk.faces)) {
                fail("writing '" + options.facesPath + "' failed: " + faces->reason());
                continue;
            }
            rolledHere += chunk.sums.rolls;
            if (chunk.complete) {
                complete.push_back({chunk.chunk, chunk.sums});
            } else {
                cutShort.add(chunk.sums);
                cutShortPoint = chunk.point;
            }
        }
    }

    // Complete chunks go into the ledger once their faces are durable.
    void reportComplete()
    {
        lastReport = Clock::now();
        // A checkpoint may count these chunks only once their faces are on
        // the disk.
        if (faces && !options.checkpointPath.empty() && !faces->sync()) {
            fail("writing '" + options.facesPath + "' failed: " + faces->reason());
            complete.clear();
            return;
        }
        if (coordinator) {
            for (const auto& [chunk, sums] : complete)
                coordinator->ledger.complete(chunk, sums);
        } else {
            std::vector<std::int64_t> words;
            for (const auto& [chunk, sums] : complete) {
                words.push_back(chunk);
                words.resize(words.size() + RollSums::wordCount);
                sums.toWords(words.data() + words.size() - RollSums::wordCount);
            }
            send(words, 0, reportTag);
        }
        complete.clear();
    }

    void askForChunks()
    {
        if (asked)
            return;
        const long long wanted = feed.wanted();
        if (wanted == 0)
            return;
        if (coordinator) {
            const std::vector<long long> chunks =
                coordinator->stopping ? std::vector<long long>() : coordinator->dispenser.take(wanted);
            feed.supply(std::vector<std::int64_t>(chunks.begin(), chunks.end()));
        } else {
            send({wanted}, 0, requestTag);
            asked = true;
        }
    }

    // Any process but 0: answers and orders from process 0.
    void listen()
    {
        std::vector<std::int64_t> words;
        MPI_Status status;
        while (receive(0, words, status)) {
            if (status.MPI_TAG == grantTag) {
                feed.supply(words);
                asked = false;
            } else if (status.MPI_TAG == stopTag) {
                feed.stop();
            }
        }
    }

    // Process 0: everyone's requests, reports and final messages.
    void serve()
    {
        Coordinator& c = *coordinator;
        std::vector<std::int64_t> words;
        MPI_Status status;
        while (receive(MPI_ANY_SOURCE, words, status)) {
            const int from = status.MPI_SOURCE;
            if (status.MPI_TAG == requestTag) {
                const std::vector<long long> chunks =
                    c.stopping ? std::vector<long long>() : c.dispenser.take(words.at(0));
                c.outgoing.send(std::vector<std::int64_t>(chunks.begin(), chunks.end()), from,
                                grantTag);
            } else if (status.MPI_TAG == reportTag) {
                for (std::size_t at = 0; at + RollSums::wordCount < words.size();
                     at += 1 + RollSums::wordCount)
                    c.ledger.complete(words[at], RollSums::fromWords(words.data() + at + 1));
            } else if (status.MPI_TAG == finalTag) {
                takeFinal(from, words);
                c.outgoing.send({}, from, byeTag);
            }
        }
        c.outgoing.collect();
        if (interruptedBy != 0 && c.signal == 0)
            c.signal = interruptedBy;
        if (!failure.empty())
            c.failed = true;
        c.stopping = c.signal != 0 || c.failed;
        if (c.stopping && !c.stopSent) {
            c.stopSent = true;
            feed.stop();
            for (int rank = 1; rank < worldSize; ++rank) {
                if (!c.finalFrom[static_cast<std::size_t>(rank)])
                    c.outgoing.send({}, rank, stopTag);
            }
        }
        if (c.ledger.due()) {
            std::string error;
            if (!c.ledger.save(faces, &error))
                fail(error);
        }
    }

    void takeFinal(int from, const std::vector<std::int64_t>& words)
    {
        Coordinator& c = *coordinator;
        c.finalFrom[static_cast<std::size_t>(from)] = true;
        if (words[0] != 0 && c.signal == 0)
            c.signal = static_cast<int>(words[0]);
        c.failed = c.failed || words[1] != 0;
        c.rolledHere += words[2];
        const RollSums sums = RollSums::fromWords(words.data() + 4);
        c.cutShort.add(sums);
        c.cutShortPoints.push_back({words[3], sums});
    }

    // This process has rolled all it will. True when the loop may end:
    // at once for any process but 0, which waits for everyone's final word.
    bool finishSelf()
    {
        if (const std::string why = feed.failureOfRolling(); !why.empty())
            fail(why);
        if (coordinator) {
            if (!selfFinal) {
                selfFinal = true;
                coordinator->rolledHere += rolledHere;
                coordinator->cutShort.add(cutShort);
                coordinator->cutShortPoints.push_back({cutShortPoint, cutShort});
            }
            return coordinator->allFinal();
        }
        std::string error;
        if (faces && !faces->finish(&error))
            fail("writing '" + options.facesPath + "' failed: " + error);
        if (!failure.empty())
            std::fprintf(stderr, "%s: process %d: %s\n", runnerName, worldRank, failure.c_str());
        std::vector<std::int64_t> words{interruptedBy.load(), failure.empty() ? 0 : 1, rolledHere,
                                        cutShortPoint};
        words.resize(4 + RollSums::wordCount);
        cutShort.toWords(words.data() + 4);
        send(words, 0, finalTag);
        // Whatever 0 sent before it had the final word is read and dropped.
        MPI_Status status;
        while (receive(0, words, status, true) && status.MPI_TAG != byeTag) {
        }
        return true;
    }

    const Options& options;
    RankFeed& feed;
    MpiFacesFile* faces;
    Coordinator* coordinator;
    const Clock::duration reportGap;
    Clock::time_point lastReport = Clock::now();
    // Chunks written and not yet reported, with their sums.
    std::vector<std::pair<long long, RollSums>> complete;
    RollSums cutShort;
    long long cutShortPoint = 0;
    long long rolledHere = 0;
    bool asked = false;       // a request to 0 awaits its answer
    bool selfFinal = false;
};

// The processors this process may run on: mpirun binds each process to
// one core unless told otherwise.
int usableProcessors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return hardwareThreads();
    return std::max(1, CPU_COUNT(&set));
}

// The node's hardware threads shared among the processes on it, and no
// more than this process may use.
int defaultThreads()
{
    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int onNode = 1;
    MPI_Comm_size(node, &onNode);
    MPI_Comm_free(&node);
    return std::max(1, std::min(hardwareThreads() / onNode, usableProcessors()));
}

// Threads crowded onto fewer processors roll no faster than those
// processors; say so once, on process 0.
void warnIfBound(int threads)
{
    const int usable = usableProcessors();
    if (worldRank == 0 && threads > usable)
        std::fprintf(stderr,
                     "%s: process 0 may run on %d processor(s) but rolls on %d threads; "
                     "start it with mpirun --bind-to none (or --map-by slot:PE=%d) to use more\n",
                     runnerName, usable, threads, threads);
}

// Checks the run's outputs and opens the command's checkpoint on process 0,
// and tells everyone whether the run resumes; ends every process when it
// cannot go on.
bool openLedger(Options& options, Ledger& ledger)
{
    int status = 0, resumed = 0;
    std::string message;
    if (worldRank == 0) {
        message = outputsRefused(options);
        if (!message.empty())
            status = usageStatus;
        else if (!ledger.open(options, status, message))
            status = status != 0 ? status : 1;
        if (status != 0)
            std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
        resumed = ledger.resumed() ? 1 : 0;
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (status != 0)
        std::exit(status);
    if (worldRank == 0)
        startingLedger = &ledger;
    MPI_Bcast(&resumed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    // Without --seed each process read its own clock: process 0's (or the
    // resumed run's) seed is the run's.
    MPI_Bcast(&options.seed, 1, MPI_UINT32_T, 0, MPI_COMM_WORLD);
    return resumed != 0;
}

// Process 0 makes (or, resuming, checks) the part file and holds it for the
// run; then every process opens it.
void openFaces(const Options& options, const Ledger& ledger, bool resumed, PartFacesFile& held,
               MpiFacesFile& faces)
{
    std::string message;
    int status = 0;
    if (worldRank == 0 && held.open(options.facesPath, ledger.record(), resumed, &message, &status))
        startingPart = &held;
    agreeOrEnd(status, message);
    status = faces.open(PartFacesFile::partPath(options.facesPath), &message) ? 0 : 1;
    agreeOrEnd(status, "cannot open '" + PartFacesFile::partPath(options.facesPath) +
                           "': " + message);
}

// A new run's checkpoint is written before the first roll, so that one that
// cannot be written stops the run before it has rolled.
void startLedger(Ledger& ledger, bool resumed)
{
    std::string message;
    const int status = worldRank == 0 && !resumed && !ledger.save(nullptr, &message) ? 1 : 0;
    agreeOrEnd(status, message);
    startingLedger = nullptr;
    startingPart = nullptr;
}

// Process 0, once every process has given its final word: the faces take
// their name and the report is printed when the run is complete; otherwise
// the checkpoint is written for the same command to resume. The job's
// exit status.
int finishRun(const Options& options, Ledger& ledger, Coordinator& c, MpiFacesFile* faces,
              PartFacesFile& part, const std::string& failure, double seconds, int threadsInAll)
{
    c.outgoing.finish();
    const bool complete = ledger.allDone() && !c.failed && failure.empty();
    Report report;
    report.seconds = seconds;
    report.sums = ledger.record().sums;
    report.sums.add(c.cutShort);
    report.points = ledger.record().points;
    for (const auto& [point, sums] : c.cutShortPoints) {
        if (!report.points.empty())
            report.points[static_cast<std::size_t>(point)].add(sums);
    }
    report.rolledHere = c.rolledHere;
    report.workers = std::to_string(worldSize) + " process(es), " + std::to_string(threadsInAll) +
                     " thread(s) in all";
    if (complete) {
        std::string error;
        if (faces && !(faces->finish(&error) && part.sync())) {
            // Still resumable from the last checkpoint, which is kept.
            if (error.empty())
                error = part.reason();
            std::fprintf(stderr, "%s: writing '%s' failed: %s\n", runnerName,
                         options.facesPath.c_str(), error.c_str());
            return 1;
        }
        // The run is over whatever becomes of its report. Its checkpoint
        // goes first, so that none is ever left without the part file it
        // names; should the faces not take their name, it is written again
        // for the same command to finish.
        ledger.discard();
        if (faces && !part.finish(&error)) {
            ledger.save(nullptr, nullptr);
            std::fprintf(stderr, "%s: writing '%s' failed: %s\n", runnerName,
                         options.facesPath.c_str(), error.c_str());
            return 1;
        }
    } else {
        std::string error;
        if (!ledger.save(faces, &error))
            std::fprintf(stderr, "%s: %s\n", runnerName, error.c_str());
        if (faces) {
            faces->finish(nullptr);
            // Without a checkpoint nothing will resume it.
            if (options.checkpointPath.empty())
                std::remove(PartFacesFile::partPath(options.facesPath).c_str());
        }
        const std::string resume = options.checkpointPath.empty()
                                       ? ""
                                       : "; run the same command again to resume from the checkpoint";
        if (c.failed || !failure.empty()) {
            if (!failure.empty())
                std::fprintf(stderr, "%s: %s\n", runnerName, failure.c_str());
            std::fprintf(stderr, "%s: the run was stopped%s\n", runnerName, resume.c_str());
            return 1;
        }
        if (c.signal == 0) {
            std::fprintf(stderr, "%s: the run ended with rolls not made%s\n", runnerName,
                         resume.c_str());
            return 1;
        }
        report.interruptedBy = c.signal;
    }
    // The faces are where they belong: an interrupt now ends the program.
    rollingUnderway(false);
    std::string message;
    if (!deliverReport(options, report, &message)) {
        std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
        return 1;
    }
    if (report.interruptedBy != 0) {
        std::fputs(interruptedNote(runnerName, report.sums.rolls, options, ledger).c_str(), stderr);
        return 128 + report.interruptedBy;
    }
    if (!options.plotPath.empty() &&
        !plotSweep(options.plotPath, options.sweep, report.points, &message)) {
        std::fprintf(stderr, "%s: cannot draw '%s': %s\n", runnerName, options.plotPath.c_str(),
                     message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    std::atexit(finalizeAtExit);
    MPI_Comm_rank(MPI_COMM_WORLD, &worldRank);
    MPI_Comm_size(MPI_COMM_WORLD, &worldSize);
    // Rolling threads beside a main thread that makes every MPI call.
    if (provided < MPI_THREAD_FUNNELED)
        endAll(1, "this MPI library does not allow a process to have threads");

    Options options = parseOptions({runnerName, true}, argc, argv, worldRank == 0);
    if (options.threads == 0)
        options.threads = defaultThreads();
    else
        warnIfBound(options.threads);
    catchInterrupts(runnerName);

    Ledger ledger;
    const bool resumed = openLedger(options, ledger);
    std::optional<MpiFacesFile> facesFile;
    PartFacesFile part;  // held by process 0
    if (!options.facesPath.empty())
        openFaces(options, ledger, resumed, part, facesFile.emplace());
    MpiFacesFile* faces = facesFile ? &*facesFile : nullptr;
    startLedger(ledger, resumed);

    const ChunkPlan plan = runIdentity(options).plan;
    const std::vector<RollPosition> positions = pointPositions(options);
    RankFeed feed(plan, options.threads);
    std::optional<Coordinator> coordinator;
    if (worldRank == 0)
        coordinator.emplace(ledger);
    Rank rank(options, feed, faces, coordinator ? &*coordinator : nullptr);

    const auto start = Clock::now();
    rollingUnderway(true);
    std::thread roller([&] {
        std::string failure;
        try {
            rollChunks(plan, options.seed, positions, options.threads, feed);
        } catch (const std::system_error& e) {
            failure = std::string("no thread could be started to roll on: ") + e.code().message();
        }
        feed.rollingEnded(failure);
    });
    rank.run();
    roller.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    int threadsInAll = 0;
    MPI_Reduce(&options.threads, &threadsInAll, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    int status = 0;
    if (worldRank == 0) {
        status = finishRun(options, ledger, *coordinator, faces, part, rank.failure, seconds,
                           threadsInAll);
    }
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return status;
}
