// How well would a long run spread over many MPI processes use its cores?
// Measures what a roll costs here (or reads the costs from a file), then
// plays the work sharing of quorvel-batch-mpi as a discrete-event model for
// each number of cores and each chunk size, and prints the efficiency and
// the wall time to expect.
//
// The model: every core is a process with one rolling thread, which gives
// process 0 the most processes to serve. A process keeps its granted,
// not yet started chunks in a queue and asks process 0 for more as soon as
// they hold fewer than 16 rolls per thread, one request at a time. A
// request reaches process 0 after half the answer latency, waits its turn
// in process 0's queue of messages, and the answer takes the other half to
// come back. Reports of complete chunks (at most one per max(1 s, P x
// 100 us) from each process) and every process's final word go through the
// same queue. Process 0 rolls like the others and reaches its own queue at
// once. The run ends when process 0 has rolled its last chunk and heard
// from everyone.
#include "physics/physics.h"
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const toolName = "quorvel-scale-model";

struct Options {
    long long rolls = 1000000000;
    std::vector<long long> cores{16, 256, 4096, 65536};
    std::vector<long long> chunks{50, 100, 250, 500, 1000, 2000, 5000};
    long long measure = 1000;
    bool measureGiven = false;
    std::string costsPath;
    std::string saveCostsPath;
    double latency = 0.010;
    double service = 5e-6;
};

// A mistake on the command line: one line on stderr and status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void printHelp()
{
    std::printf(
        "Usage: %s [options]\n"
        "Predicts the efficiency and wall time of a run spread over MPI processes,\n"
        "one per core, from the cost of rolls measured on this machine.\n"
        "\n"
        "  --rolls N            rolls in the run (default 1000000000)\n"
        "  --cores LIST         core counts, comma separated (default 16,256,4096,65536)\n"
        "  --chunks LIST        chunk sizes to try (default 50,100,250,500,1000,2000,5000);\n"
        "                       the run's default chunk size is always tried as well\n"
        "  --measure M          rolls to time here, on one thread (default 1000)\n"
        "  --costs FILE         read roll costs, in seconds, one a line, instead\n"
        "  --save-costs FILE    write the measured roll costs, one a line\n"
        "  --latency SECONDS    from asking process 0 for chunks to having them (default 0.01)\n"
        "  --service SECONDS    process 0's time per message it handles (default 5e-06)\n"
        "  --help               show this and exit\n",
        toolName);
}

long long parseCount(const std::string& option, const std::string& text, long long least,
                     long long most)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < least || value > most)
        throw UsageError(option + " needs a whole number from " + std::to_string(least) +
                         " to " + std::to_string(most) + ", not '" + text + "'");
    return value;
}

double parseSeconds(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) ||
        value < 0.0 || value > 3600.0)
        throw UsageError(option + " needs seconds from 0 to 3600, not '" + text + "'");
    return value;
}

std::vector<long long> parseList(const std::string& option, const std::string& text,
                                 long long most)
{
    std::vector<long long> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        values.push_back(parseCount(option, text.substr(start, comma - start), 1, most));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return values;
}

Options parseOptions(int argc, char** argv, bool& help)
{
    Options o;
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        if (option == "--help" && !hasValue) {
            help = true;
            return o;
        }
        const bool known = option == "--rolls" || option == "--cores" || option == "--chunks" ||
                           option == "--measure" || option == "--costs" ||
                           option == "--save-costs" || option == "--latency" ||
                           option == "--service";
        if (!known)
            throw UsageError("unknown option '" + option + "'");
        if (!hasValue) {
            if (i + 1 >= argc)
                throw UsageError(option + " needs a value");
            value = argv[++i];
        }
        if (option == "--rolls") {
            o.rolls = parseCount(option, value, 1, 1000000000000000LL);
        } else if (option == "--cores") {
            o.cores = parseList(option, value, 1LL << 22);
        } else if (option == "--chunks") {
            o.chunks = parseList(option, value, 1000000000000000LL);
        } else if (option == "--measure") {
            o.measure = parseCount(option, value, 1, 100000000);
            o.measureGiven = true;
        } else if (option == "--costs" || option == "--save-costs") {
            if (value.empty())
                throw UsageError(option + " needs a file name");
            (option == "--costs" ? o.costsPath : o.saveCostsPath) = value;
        } else if (option == "--latency") {
            o.latency = parseSeconds(option, value);
        } else {
            o.service = parseSeconds(option, value);
        }
    }
    if (!o.costsPath.empty() && o.measureGiven)
        throw UsageError("--costs and --measure cannot be used together");
    if (!o.costsPath.empty() && !o.saveCostsPath.empty())
        throw UsageError("--save-costs saves measured costs, and --costs measures none");
    return o;
}

// ---------------------------------------------------------------------------
// The cost of a roll

std::string secondsText(double s)
{
    char text[32];
    if (s >= 1.0)
        std::snprintf(text, sizeof text, "%.3g s", s);
    else if (s >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", s * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3g us", s * 1e6);
    return text;
}

struct RollPositionMm {
    float x, y, z;
};

// Times `count` rolls on this thread, spread over a few positions (the
// centre, an edge and a corner-ish place, whose rolls last differently).
std::vector<double> measureCosts(long long count)
{
    const RollPositionMm positions[] = {{0.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}};
    const long long places = static_cast<long long>(std::size(positions));
    std::vector<double> costs;
    costs.reserve(static_cast<std::size_t>(count));
    long long steps = 0, unsettled = 0;

    // The thread's collision pools are built by its first roll: not a cost
    // a run pays a roll.
    {
        RandomSequence random;
        random.seed(12345);
        rollDie(0.0f, 0.0f, 0.0f, drawLaunch(random));
    }
    std::printf("Timing %lld rolls on one thread at", count);
    for (long long p = 0; p < places; ++p) {
        const long long here = count / places + (p < count % places ? 1 : 0);
        std::printf("%s %g,%g,%g (%lld)", p == 0 ? "" : (p + 1 == places ? " and" : ","),
                    positions[p].x, positions[p].y, positions[p].z, here);
    }
    std::printf(" ...\n");
    std::fflush(stdout);

    for (long long p = 0; p < places; ++p) {
        const long long here = count / places + (p < count % places ? 1 : 0);
        RandomSequence random;
        random.seed(static_cast<std::uint32_t>(1 + p));
        for (long long i = 0; i < here; ++i) {
            const LaunchValues launch = drawLaunch(random);
            const auto start = std::chrono::steady_clock::now();
            const RollResult r = rollDie(positions[p].x, positions[p].y, positions[p].z, launch);
            const auto end = std::chrono::steady_clock::now();
            costs.push_back(std::chrono::duration<double>(end - start).count());
            steps += r.steps;
            unsettled += r.settled ? 0 : 1;
        }
    }
    std::printf("Mean steps a roll: %.1f; rolls that did not settle: %lld\n",
                static_cast<double>(steps) / static_cast<double>(count), unsettled);
    return costs;
}

std::vector<double> readCosts(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read '" + path + "'");
    std::vector<double> costs;
    std::string line;
    long long number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const std::size_t last = line.find_last_not_of(" \t\r");
        const std::string text = line.substr(first, last - first + 1);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0.0)
            throw std::runtime_error("'" + path + "' line " + std::to_string(number) +
                                     ": not a cost in seconds: '" + text + "'");
        costs.push_back(value);
    }
    if (costs.empty())
        throw std::runtime_error("'" + path + "' holds no costs");
    return costs;
}

void saveCosts(const std::string& path, const std::vector<double>& costs)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        throw std::runtime_error("cannot write '" + path + "'");
    for (double c : costs)
        std::fprintf(file, "%.9g\n", c);
    if (std::fclose(file) != 0)
        throw std::runtime_error("writing '" + path + "' failed");
}

struct CostSummary {
    double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;
};

CostSummary summarize(const std::vector<double>& costs)
{
    CostSummary s;
    double sum = 0.0;
    for (double c : costs)
        sum += c;
    const double n = static_cast<double>(costs.size());
    s.mean = sum / n;
    double squares = 0.0;
    for (double c : costs)
        squares += (c - s.mean) * (c - s.mean);
    s.sd = costs.size() > 1 ? std::sqrt(squares / (n - 1.0)) : 0.0;
    s.min = *std::min_element(costs.begin(), costs.end());
    s.max = *std::max_element(costs.begin(), costs.end());
    return s;
}

void printSummary(const std::vector<double>& costs, const CostSummary& s)
{
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        const double rank = std::ceil(p / 100.0 * static_cast<double>(sorted.size()));
        const std::size_t at = static_cast<std::size_t>(std::max(1.0, rank)) - 1;
        return sorted[std::min(at, sorted.size() - 1)];
    };
    std::printf("Roll cost over %zu rolls: mean %s, standard deviation %s, min %s, max %s\n",
                costs.size(), secondsText(s.mean).c_str(), secondsText(s.sd).c_str(),
                secondsText(s.min).c_str(), secondsText(s.max).c_str());
    std::printf("Percentiles: 10 %% %s, 50 %% %s, 90 %% %s, 99 %% %s\n",
                secondsText(percentile(10)).c_str(), secondsText(percentile(50)).c_str(),
                secondsText(percentile(90)).c_str(), secondsText(percentile(99)).c_str());
}

// ---------------------------------------------------------------------------
// The model of a run

constexpr long long rollsQueuedPerThread = 16;  // as quorvel-batch-mpi asks for more
constexpr int threadsPerProcess = 1;
constexpr std::uint64_t costSeed = 0x5157'4f52'5645'4c31ULL;

// What chunks cost, drawn from a generator with a fixed seed, so that a
// model gives the same answer every time. A chunk of up to 64 rolls costs
// the sum of that many rolls drawn from the sample; a longer one is drawn
// from the normal distribution of such a sum, kept within what the sample's
// cheapest and dearest rolls allow. Whole chunks come from a table of such
// draws made beforehand, which is what keeps a model of millions of chunks
// quick.
class ChunkCosts {
public:
    ChunkCosts(const std::vector<double>& sample, const CostSummary& summary, long long chunkRolls)
        : sample(sample), summary(summary), random(costSeed), pick(0, sample.size() - 1),
          table(tableSize)
    {
        for (double& cost : table)
            cost = fresh(chunkRolls);
    }

    double whole() { return table[random() % tableSize]; }
    double fresh(long long rolls)
    {
        if (rolls <= exactRolls) {
            double sum = 0.0;
            for (long long i = 0; i < rolls; ++i)
                sum += sample[pick(random)];
            return sum;
        }
        const double n = static_cast<double>(rolls);
        const double sum = n * summary.mean + std::sqrt(n) * summary.sd * normal(random);
        return std::clamp(sum, n * summary.min, n * summary.max);
    }

private:
    static constexpr long long exactRolls = 64;
    static constexpr std::size_t tableSize = 1 << 16;

    const std::vector<double>& sample;
    const CostSummary summary;
    std::mt19937_64 random;
    std::uniform_int_distribution<std::size_t> pick;
    std::normal_distribution<double> normal;
    std::vector<double> table;
};

struct ModelSettings {
    long long rolls = 0;
    long long processes = 1;
    long long chunkRolls = 1;
    double latency = 0.0;
    double service = 0.0;
};

struct ModelOutcome {
    double wallSeconds = 0.0;
    double rollSeconds = 0.0;    // all the rolls' costs together
    double efficiency = 0.0;     // rollSeconds / (processes x wallSeconds)
    double serverBusy = 0.0;     // share of the wall time process 0 spent on messages
    double longestWait = 0.0;    // the longest a message waited for process 0
};

class RunModel {
public:
    RunModel(const ModelSettings& settings, const std::vector<double>& sample,
             const CostSummary& summary)
        : s(settings), costs(sample, summary, settings.chunkRolls),
          chunkCount((settings.rolls + settings.chunkRolls - 1) / settings.chunkRolls),
          lastRolls(settings.rolls - (chunkCount - 1) * settings.chunkRolls),
          reportGap(std::max(1.0, 100e-6 * static_cast<double>(settings.processes))),
          lowWater(rollsQueuedPerThread * threadsPerProcess),
          processes(static_cast<std::size_t>(settings.processes))
    {
    }

    ModelOutcome run()
    {
        for (std::size_t p = 0; p < processes.size(); ++p)
            askIfLow(static_cast<int>(p), 0.0);
        constexpr double never = std::numeric_limits<double>::infinity();
        for (;;) {
            const double event = events.empty() ? never : events.top().time;
            const double message = toZero.empty() ? never : toZero.front().time;
            const double grant = grants.empty() ? never : grants.front().time;
            if (message <= event && message <= grant && message != never) {
                const Event m = toZero.front();
                toZero.pop_front();
                arrives(m);
            } else if (grant <= event && grant != never) {
                const Event g = grants.front();
                grants.pop_front();
                grantArrives(g.process, g.time);
            } else if (event != never) {
                const Event e = events.top();
                events.pop();
                if (e.kind == Kind::chunkDone)
                    chunkDone(e.process, e.time);
                else if (e.kind == Kind::reportDue)
                    reportDue(e.process, e.time);
                else
                    grantArrives(e.process, e.time);
            } else {
                break;
            }
        }
        ModelOutcome o;
        o.wallSeconds = std::max(lastFinal, processZeroDone);
        o.rollSeconds = work;
        o.efficiency = o.wallSeconds > 0.0
                           ? work / (static_cast<double>(processes.size()) * o.wallSeconds)
                           : 1.0;
        o.serverBusy = o.wallSeconds > 0.0 ? serverTime / o.wallSeconds : 0.0;
        o.longestWait = longestWait;
        return o;
    }

private:
    enum class Kind : std::uint8_t {
        chunkDone, requestArrives, grantArrives, reportDue, reportArrives, finalArrives
    };
    struct Event {
        double time;
        int process;
        Kind kind;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const { return a.time > b.time; }
    };
    // Chunks are handed out in order, so a process's queue is a count of
    // chunks, of which only the run's last one may be short.
    struct Process {
        double lastReport = 0.0;
        long long queuedRolls = 0;
        long long queued = 0;   // chunks granted and not started
        long long granted = 0;  // chunks on their way from process 0
        long long wanted = 0;
        bool queuedLast = false;   // the run's last chunk is among the queued
        bool grantedLast = false;  // ... among those on their way
        bool rolling = false;
        bool asked = false;
        bool noMore = false;
        bool unreported = false;  // chunks complete since the last report
        bool reportScheduled = false;
    };

    // Events of the processes themselves: chunks finished, reports due, and
    // process 0's answers to itself.
    void schedule(double time, int process, Kind kind) { events.push(Event{time, process, kind}); }

    // Messages to process 0 all take the same time on the way, so they reach
    // it in the order they were sent, and answers leave it in the order it
    // handles them: both are queues, not events to sort. Process 0's own
    // messages reach it at once.
    void sendToZero(int p, double time, Kind kind)
    {
        if (oneWay(p) == 0.0)
            arrives(Event{time, p, kind});
        else
            toZero.push_back(Event{time + oneWay(p), p, kind});
    }

    void arrives(const Event& m)
    {
        if (m.kind == Kind::requestArrives)
            requestArrives(m.process, m.time);
        else if (m.kind == Kind::reportArrives)
            serve(m.time);
        else
            lastFinal = std::max(lastFinal, serve(m.time));
    }

    // One way between a process and process 0: half the answer latency;
    // process 0 reaches its own queue at once.
    double oneWay(int process) const { return process == 0 ? 0.0 : s.latency / 2.0; }

    // Process 0 handles a message that reached it at `time`, after those
    // before it; returns when it is done.
    double serve(double time)
    {
        const double start = std::max(time, serverFree);
        longestWait = std::max(longestWait, start - time);
        serverFree = start + s.service;
        serverTime += s.service;
        return serverFree;
    }

    void askIfLow(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        if (q.asked || q.noMore || q.queuedRolls >= lowWater)
            return;
        q.wanted = std::max(1LL, (lowWater - q.queuedRolls + s.chunkRolls - 1) / s.chunkRolls);
        q.asked = true;
        sendToZero(p, time, Kind::requestArrives);
    }

    void requestArrives(int p, double time)
    {
        const double answered = serve(time);
        Process& q = processes[static_cast<std::size_t>(p)];
        q.granted = std::min(q.wanted, chunkCount - nextChunk);
        nextChunk += q.granted;
        q.grantedLast = q.granted > 0 && nextChunk == chunkCount;
        if (p == 0)
            schedule(answered, p, Kind::grantArrives);
        else
            grants.push_back(Event{answered + oneWay(p), p, Kind::grantArrives});
    }

    void grantArrives(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        q.asked = false;
        if (q.granted == 0)
            q.noMore = true;
        q.queued += q.granted;
        q.queuedRolls += q.granted * s.chunkRolls - (q.grantedLast ? s.chunkRolls - lastRolls : 0);
        q.queuedLast = q.queuedLast || q.grantedLast;
        q.granted = 0;
        q.grantedLast = false;
        if (!q.rolling)
            startNext(p, time);
        else
            askIfLow(p, time);
    }

    void startNext(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        if (q.queued > 0) {
            const long long rolls = q.queued == 1 && q.queuedLast ? lastRolls : s.chunkRolls;
            --q.queued;
            q.queuedRolls -= rolls;
            const double cost = rolls == s.chunkRolls ? costs.whole() : costs.fresh(rolls);
            work += cost;
            q.rolling = true;
            schedule(time + cost, p, Kind::chunkDone);
            askIfLow(p, time);
        } else if (q.noMore) {
            finish(p, time);
        }
        // Otherwise it waits for the answer to its request.
    }

    void chunkDone(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        q.rolling = false;
        q.unreported = true;
        if (time - q.lastReport >= reportGap) {
            sendReport(p, time);
        } else if (!q.reportScheduled) {
            q.reportScheduled = true;
            schedule(q.lastReport + reportGap, p, Kind::reportDue);
        }
        startNext(p, time);
    }

    void reportDue(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        q.reportScheduled = false;
        if (q.unreported)
            sendReport(p, time);
    }

    void sendReport(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        q.unreported = false;
        q.lastReport = time;
        sendToZero(p, time, Kind::reportArrives);
    }

    // Rolled all it will: its last report, then its final word to process 0.
    void finish(int p, double time)
    {
        Process& q = processes[static_cast<std::size_t>(p)];
        if (q.unreported)
            sendReport(p, time);
        q.unreported = false;  // a report still due finds nothing to send
        if (p == 0)
            processZeroDone = time;
        else
            sendToZero(p, time, Kind::finalArrives);
    }

    const ModelSettings s;
    ChunkCosts costs;
    const long long chunkCount;
    const long long lastRolls;  // in the run's last chunk
    const double reportGap;
    const long long lowWater;
    std::vector<Process> processes;
    std::priority_queue<Event, std::vector<Event>, Later> events;
    std::deque<Event> toZero;  // messages on their way to process 0
    std::deque<Event> grants;  // answers on their way from process 0
    long long nextChunk = 0;
    double work = 0.0;
    double serverFree = 0.0;
    double serverTime = 0.0;
    double longestWait = 0.0;
    double lastFinal = 0.0;
    double processZeroDone = 0.0;
};

// ---------------------------------------------------------------------------
// Printing

// "7 d 4 h", "2 h 38 min", "9 min 41 s", "41 s", "4.2 s", "350 ms".
std::string wallTimeText(double seconds)
{
    char text[48];
    if (seconds >= 86400.0) {
        const long long hours = std::llround(seconds / 3600.0);
        std::snprintf(text, sizeof text, "%lld d %lld h", hours / 24, hours % 24);
    } else if (seconds >= 3600.0) {
        const long long minutes = std::llround(seconds / 60.0);
        if (minutes >= 24 * 60)
            std::snprintf(text, sizeof text, "1 d 0 h");
        else
            std::snprintf(text, sizeof text, "%lld h %lld min", minutes / 60, minutes % 60);
    } else if (seconds >= 60.0) {
        const long long whole = std::llround(seconds);
        if (whole >= 3600)
            std::snprintf(text, sizeof text, "1 h 0 min");
        else
            std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
    } else if (seconds >= 10.0) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else if (seconds >= 1.0) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.0f ms", seconds * 1e3);
    }
    return text;
}

std::string percentText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100.0);
    return text;
}

long long defaultChunkFor(long long rolls)
{
    return std::clamp(rolls / 1024, 1LL, 1000LL);
}

int run(const Options& o)
{
    std::vector<double> sample;
    if (!o.costsPath.empty()) {
        sample = readCosts(o.costsPath);
        std::printf("Roll costs read from '%s'\n", o.costsPath.c_str());
    } else {
        sample = measureCosts(o.measure);
        if (!o.saveCostsPath.empty())
            saveCosts(o.saveCostsPath, sample);
    }
    const CostSummary summary = summarize(sample);
    printSummary(sample, summary);
    if (summary.mean <= 0.0)
        throw std::runtime_error("the rolls cost nothing: there is no run to model");

    const long long defaultChunk = defaultChunkFor(o.rolls);
    std::vector<long long> chunkSizes = o.chunks;
    if (std::find(chunkSizes.begin(), chunkSizes.end(), defaultChunk) == chunkSizes.end())
        chunkSizes.push_back(defaultChunk);
    std::sort(chunkSizes.begin(), chunkSizes.end());
    chunkSizes.erase(std::unique(chunkSizes.begin(), chunkSizes.end()), chunkSizes.end());

    std::printf("\nModel: %lld rolls; each core runs one MPI process (rank) with one rolling\n"
                "thread, the most processes for process 0 to serve; an answer from process 0\n"
                "takes %s, and process 0 spends %s on each request, report and final word.\n"
                "The best chunk size has the highest efficiency; sizes within 0.01 percentage\n"
                "points of it count as equal, and the largest of those is chosen.\n\n",
                o.rolls, secondsText(o.latency).c_str(), secondsText(o.service).c_str());
    std::fflush(stdout);

    // Every pair of core count and chunk size is a model of its own; they
    // share the machine's cores.
    struct Job {
        long long cores, chunk;
        ModelOutcome outcome;
    };
    std::vector<Job> jobs;
    for (long long cores : o.cores)
        for (long long chunk : chunkSizes)
            jobs.push_back(Job{cores, chunk, {}});
    // The biggest first, so that no long one starts last.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return o.rolls / jobs[a].chunk > o.rolls / jobs[b].chunk;
    });
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
            Job& job = jobs[order[i]];
            ModelSettings settings;
            settings.rolls = o.rolls;
            settings.processes = job.cores;
            settings.chunkRolls = job.chunk;
            settings.latency = o.latency;
            settings.service = o.service;
            job.outcome = RunModel(settings, sample, summary).run();
        }
    };
    const std::size_t threadCount =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < threadCount; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();

    const auto outcomeOf = [&](long long cores, long long chunk) -> const ModelOutcome& {
        for (const Job& job : jobs)
            if (job.cores == cores && job.chunk == chunk)
                return job.outcome;
        throw std::logic_error("no such model");
    };

    std::printf("| cores | chunk (default) | efficiency | wall time | best chunk | efficiency | "
                "wall time |\n");
    std::printf("|------:|----------------:|-----------:|----------:|-----------:|-----------:|"
                "----------:|\n");
    for (long long cores : o.cores) {
        const ModelOutcome& d = outcomeOf(cores, defaultChunk);
        double highest = 0.0;
        for (long long chunk : chunkSizes)
            highest = std::max(highest, outcomeOf(cores, chunk).efficiency);
        long long best = chunkSizes.front();
        for (long long chunk : chunkSizes)
            if (outcomeOf(cores, chunk).efficiency >= highest - 1e-4)
                best = chunk;  // sizes ascend: the largest as good as the best
        const ModelOutcome& b = outcomeOf(cores, best);
        std::printf("| %lld | %lld | %s | %s | %lld | %s | %s |\n", cores, defaultChunk,
                    percentText(d.efficiency).c_str(), wallTimeText(d.wallSeconds).c_str(), best,
                    percentText(b.efficiency).c_str(), wallTimeText(b.wallSeconds).c_str());
    }

    const auto printGrid = [&](const char* title, const auto& cell) {
        std::printf("\n%s\n\n| cores |", title);
        for (long long chunk : chunkSizes)
            std::printf(" %lld |", chunk);
        std::printf("\n|------:|");
        for (std::size_t i = 0; i < chunkSizes.size(); ++i)
            std::printf("------:|");
        std::printf("\n");
        for (long long cores : o.cores) {
            std::printf("| %lld |", cores);
            for (long long chunk : chunkSizes)
                std::printf(" %s |", cell(outcomeOf(cores, chunk)).c_str());
            std::printf("\n");
        }
    };
    printGrid("Efficiency by chunk size (rolls a chunk):",
              [](const ModelOutcome& m) { return percentText(m.efficiency); });
    printGrid("Share of the wall time process 0 spends on messages:",
              [](const ModelOutcome& m) { return percentText(m.serverBusy); });
    printGrid("Longest wait of a message for process 0:",
              [](const ModelOutcome& m) { return secondsText(m.longestWait); });
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        bool help = false;
        options = parseOptions(argc, argv, help);
        if (help) {
            printHelp();
            return 0;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", toolName, e.what());
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", toolName, e.what());
        return 1;
    }
}
