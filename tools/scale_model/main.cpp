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
#include "costs.h"
#include "run_model.h"

#include "sim/chunks.h"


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

// The values here hold for options that are not given. printHelp repeats them as plain text, so a
// changed default has to be changed there as well.
struct Options {
    long long rolls = 1000000000;
    std::vector<long long> cores{16, 256, 4096, 65536};
    std::vector<long long> chunks{50, 100, 250, 500, 1000, 2000, 5000};
    long long measure = 1000;
    // Tells a typed "--measure 1000" from the default of the same value, since only the typed one
    // clashes with --costs.
    bool measureGiven = false;
    // An empty path means that the option was not given; parseOptions refuses empty file names to
    // keep that meaning.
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

// Accepts only text that is a number to its last character: "1e6" is refused because stoll stops
// after the 1. Text without digits and numbers too large for long long make stoll throw, which is
// turned into used == 0 so that each of these mistakes ends in the same message.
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
    // NaN compares false with both limits, so it takes the isfinite test to refuse it.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) ||
        value < 0.0 || value > 3600.0)
        throw UsageError(option + " needs seconds from 0 to 3600, not '" + text + "'");
    return value;
}

// Keeps the order and any duplicates of the list. Each piece has to pass parseCount, so an empty
// one, as in "16,,256", is an error, and the result holds at least one value.
std::vector<long long> parseList(const std::string& option, const std::string& text,
                                 long long most)
{
    std::vector<long long> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last piece `comma` is npos and the length is huge; substr cuts it off at the end
        // of the text.
        values.push_back(parseCount(option, text.substr(start, comma - start), 1, most));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return values;
}

// Reads from left to right, so a repeated option overrides the earlier one. --help returns at
// once, skipping the arguments after it and the checks below, but a mistake before it is still
// thrown.
Options parseOptions(int argc, char** argv, bool& help)
{
    Options o;
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        // Splits at the first '=', so a value may hold more of them: "--costs=a=b.txt" names the
        // file "a=b.txt".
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
        // The name is checked before a value is looked for, so a misspelt last option is reported
        // as unknown and not as lacking a value.
        const bool known = option == "--rolls" || option == "--cores" || option == "--chunks" ||
                           option == "--measure" || option == "--costs" ||
                           option == "--save-costs" || option == "--latency" ||
                           option == "--service";
        if (!known)
            throw UsageError("unknown option '" + option + "'");
        if (!hasValue) {
            if (i + 1 >= argc)
                throw UsageError(option + " needs a value");
            // Takes the next argument as it stands and steps past it, so the loop does not read it
            // as an option.
            value = argv[++i];
        }
        if (option == "--rolls") {
            o.rolls = parseCount(option, value, 1, 1000000000000000LL);
        } else if (option == "--cores") {
            // At most 4194304 cores: the model keeps a record for each process and numbers them
            // with int.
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
            // Only --service is left here. A new option needs its name in `known` and a branch of
            // its own before this one, or its value would be stored as the service time.
            o.service = parseSeconds(option, value);
        }
    }
    // Checked after the loop, so that the order of the options does not matter.
    if (!o.costsPath.empty() && o.measureGiven)
        throw UsageError("--costs and --measure cannot be used together");
    if (!o.costsPath.empty() && !o.saveCostsPath.empty())
        throw UsageError("--save-costs saves measured costs, and --costs measures none");
    return o;
}


// ---------------------------------------------------------------------------
// Printing

// "7 d 4 h", "2 h 38 min", "9 min 41 s", "41 s", "4.2 s", "350 ms".
std::string wallTimeText(double seconds)
{
    char text[48];
    if (seconds >= 86400.0) {
        // Rounded to whole hours before the split, so the remainder stays below 24: 100000 s is
        // 27.8 h, rounded to 28, and reads "1 d 4 h".
        const long long hours = std::llround(seconds / 3600.0);
        std::snprintf(text, sizeof text, "%lld d %lld h", hours / 24, hours % 24);
    } else if (seconds >= 3600.0) {
        const long long minutes = std::llround(seconds / 60.0);
        // Rounding can reach the next unit: 86390 s is 1439.8 min, rounded to 1440, which would
        // otherwise read "24 h 0 min". The minutes branch below guards against "60 min 0 s" in the
        // same way.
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

// Takes a fraction, not a percentage: 0.9876 gives "98.76 %".
std::string percentText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", share * 100.0);
    return text;
}

// Works in three stages: get the sample, run the models on several threads, then print the tables
// from this thread alone, so their order does not depend on which model ended first. Errors are
// left to main.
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
    // readCosts lets zeros through, so a file holding nothing else gets this far.
    if (summary.mean <= 0.0)
        throw std::runtime_error("the rolls cost nothing: there is no run to model");

    const long long defaultChunk = defaultChunkRolls(o.rolls);
    std::vector<long long> chunkSizes = o.chunks;
    // The first table looks up the default size for every core count, and outcomeOf throws for a
    // size that was not modelled, so it has to be in the list.
    if (std::find(chunkSizes.begin(), chunkSizes.end(), defaultChunk) == chunkSizes.end())
        chunkSizes.push_back(defaultChunk);
    // std::unique drops only neighbouring duplicates, so it needs the sort, and so does the choice
    // of the best size below. "500,100,500" with a default of 250 becomes 100, 250, 500.
    std::sort(chunkSizes.begin(), chunkSizes.end());
    chunkSizes.erase(std::unique(chunkSizes.begin(), chunkSizes.end()), chunkSizes.end());

    std::printf("\nModel: %lld rolls; each core runs one MPI process (rank) with one rolling\n"
                "thread, the most processes for process 0 to serve; an answer from process 0\n"
                "takes %s, and process 0 spends %s on each request, report and final word.\n"
                "The best chunk size has the highest efficiency; sizes within 0.01 percentage\n"
                "points of it count as equal, and the largest of those is chosen.\n\n",
                o.rolls, secondsText(o.latency).c_str(), secondsText(o.service).c_str());
    // Shows the heading before the models start, which may run for long.
    std::fflush(stdout);

    // Every pair of core count and chunk size is a model of its own; they
    // share the machine's cores.
    struct Job {
        long long cores, chunk;
        ModelOutcome outcome;
    };
    // Filled before the threads start and not resized afterwards, so the references the workers
    // hold into it stay valid.
    std::vector<Job> jobs;
    for (long long cores : o.cores)
        for (long long chunk : chunkSizes)
            jobs.push_back(Job{cores, chunk, {}});
    // The biggest first, so that no long one starts last.
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices and leaves the jobs in place. The number of chunks stands for the work in a
    // model: a billion rolls make 20 million chunks of 50 but 200000 of 5000. Core counts are not
    // weighed; ties keep the order of the lists.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return o.rolls / jobs[a].chunk > o.rolls / jobs[b].chunk;
    });
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // fetch_add gives each index to exactly one worker, so no two write the same job. A worker
        // stops at its first index past the end.
        for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
            Job& job = jobs[order[i]];
            ModelSettings settings;
            settings.rolls = o.rolls;
            settings.processes = job.cores;
            settings.chunkRolls = job.chunk;
            settings.latency = o.latency;
            settings.service = o.service;
            // The sample and summary are shared and only read. Each call builds its own model with
            // its own generator, so the outcome does not depend on the thread or the order.
            job.outcome = modelRun(settings, sample, summary);
        }
    };
    // hardware_concurrency may return 0 when the number is not known, hence the floor of one.
    // Threads beyond the number of jobs would find nothing to do.
    const std::size_t threadCount =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), jobs.size());
    std::vector<std::thread> threads;
    // Counts from 1 because this thread works as well: with 8 hardware threads and enough jobs, 7
    // are started.
    for (std::size_t t = 1; t < threadCount; ++t)
        threads.emplace_back(worker);
    worker();
    // The outcomes may be read only after every join, which also makes the workers' writes visible
    // here.
    for (std::thread& t : threads)
        t.join();

    // A linear search is enough for a table of cores times sizes. If a core count was listed
    // twice, the first match serves both rows, and both models had the same settings.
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
        // The 1e-4 is the 0.01 percentage points announced in the heading; keep the two in step.
        // With sizes 100, 250 and 500 at 0.98010, 0.98005 and 0.97990, the limit is 0.98000, so
        // 250 is chosen: nearly as good as 100, and larger.
        long long best = chunkSizes.front();
        for (long long chunk : chunkSizes)
            if (outcomeOf(cores, chunk).efficiency >= highest - 1e-4)
                best = chunk;  // sizes ascend: the largest as good as the best
        const ModelOutcome& b = outcomeOf(cores, best);
        std::printf("| %lld | %lld | %s | %s | %lld | %s | %s |\n", cores, defaultChunk,
                    percentText(d.efficiency).c_str(), wallTimeText(d.wallSeconds).c_str(), best,
                    percentText(b.efficiency).c_str(), wallTimeText(b.wallSeconds).c_str());
    }

    // Prints one row per core count and one column per chunk size; `cell` turns an outcome into
    // its text, so a further grid needs only a title and a function.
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
    // The service time of all messages over the wall time. Near 100 %, process 0 has hardly any
    // gap left between messages.
    printGrid("Share of the wall time process 0 spends on messages:",
              [](const ModelOutcome& m) { return percentText(m.serverBusy); });
    // Counts only the time spent queueing behind earlier messages, not the latency or the
    // message's own service time.
    printGrid("Longest wait of a message for process 0:",
              [](const ModelOutcome& m) { return secondsText(m.longestWait); });
    return 0;
}

}  // namespace

// Exit status 0 is success, 2 a mistake on the command line and 1 a failure while running. The two
// try blocks keep the last two apart, and only the first points to --help.
int main(int argc, char** argv)
{
    // Declared outside the try block because the second one needs it.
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

