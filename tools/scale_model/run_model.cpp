#include "run_model.h"

#include "mpi/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <queue>
#include <random>

namespace {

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

class RunModel {
public:
    RunModel(const ModelSettings& settings, const std::vector<double>& sample,
             const CostSummary& summary)
        : s(settings), costs(sample, summary, settings.chunkRolls),
          chunkCount((settings.rolls + settings.chunkRolls - 1) / settings.chunkRolls),
          lastRolls(settings.rolls - (chunkCount - 1) * settings.chunkRolls),
          reportGap(reportGapSeconds(static_cast<int>(settings.processes), noFacesCheckpointed)),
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


}  // namespace

ModelOutcome modelRun(const ModelSettings& settings, const std::vector<double>& sample,
                      const CostSummary& summary)
{
    return RunModel(settings, sample, summary).run();
}
