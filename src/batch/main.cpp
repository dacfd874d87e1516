// quorvel-batch: rolls the weighted die from the command line with the same
// scene, settling and face reading as the desktop program, and reports the
// counts, frequencies and a test against a fair die.
#include "batch/bench.h"
#include "common/files.h"
#include "common/input_text.h"
#include "physics/physics.h"
#include "sim/run.h"
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int usageStatus = 2;
constexpr int minThreads = 1;
constexpr int maxThreads = 256;
constexpr long long minSeed = 0;
constexpr long long maxSeed = 0xFFFFFFFFLL;  // the random sequence takes 32 bits
constexpr long long benchRolls = 2000;

struct Options {
    long long rolls = 0;
    float position[3] = {0, 0, 0};
    std::uint32_t seed = 0;
    int threads = 0;
    std::string facesPath;
    std::string format = "text";
    bool bench = false;
};

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "quorvel-batch: %s (see --help)\n", message.c_str());
    std::exit(usageStatus);
}

std::optional<long long> wholeNumber(const char* text)
{
    if (!*text)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<float> number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end || std::isnan(value))
        return std::nullopt;
    return clampPosition(static_cast<float>(value));
}

void parsePosition(const std::string& text, float position[3])
{
    std::size_t first = text.find(',');
    std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos)
        usageError("--position takes three numbers X,Y,Z, got '" + text + "'");
    const std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1)};
    for (int i = 0; i < 3; ++i) {
        std::optional<float> v = number(parts[i]);
        if (!v)
            usageError("--position: '" + parts[i] + "' is not a number");
        position[i] = *v;
    }
}

// The whole numbers an option accepts, both ends included.
struct Range {
    long long low = 0;
    long long high = 0;
};

constexpr const char* rangeMark = "{range}";

std::string rangeText(const Range& range)
{
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// One command-line option: the table below drives both the parsing and the
// option lines of the help.
struct Option {
    const char* name;
    const char* placeholder;  // what the help calls its value; nullptr for a flag
    // Its lines in the help; rangeMark stands for the accepted numbers.
    std::string help;
    // Stores the value (nullptr for a flag) in the options, or ends the
    // program with a usage error.
    void (*apply)(Options&, const Option&, const char* value);
    Range range{};
    bool required = false;   // unless --bench is given
    bool withBench = false;  // allowed together with --bench
};

long long wholeNumberIn(const Option& option, const char* value)
{
    std::optional<long long> n = wholeNumber(value);
    if (!n || *n < option.range.low || *n > option.range.high)
        usageError(std::string(option.name) + " takes a whole number from " +
                   rangeText(option.range) + ", got '" + value + "'");
    return *n;
}

std::string usageText();

const Option optionTable[] = {
    {"--rolls", "N", "number of rolls, {range}",
     [](Options& o, const Option& self, const char* v) { o.rolls = wholeNumberIn(self, v); },
     {minRolls, maxRolls}, true, true},
    {"--position", "X,Y,Z", "cube offset in millimetres, e.g. 9,0,0",
     [](Options& o, const Option&, const char* v) { parsePosition(v, o.position); }, {}, true},
    {"--seed", "S", "random seed, {range} (default: the current time)",
     [](Options& o, const Option& self, const char* v) {
         o.seed = static_cast<std::uint32_t>(wholeNumberIn(self, v));
     },
     {minSeed, maxSeed}},
    {"--threads", "T",
     "rolling threads, {range} (default: all hardware threads);\n"
     "the faces do not depend on it",
     [](Options& o, const Option& self, const char* v) {
         o.threads = static_cast<int>(wholeNumberIn(self, v));
     },
     {minThreads, maxThreads}, false, true},
    {"--faces", "FILE", "also write each roll's face to FILE, one per line",
     [](Options& o, const Option&, const char* v) {
         if (!*v)
             usageError("--faces needs a file name");
         o.facesPath = v;
     }},
    {"--format", "F",
     "text (default, with a chart), json, or csv (one row a face:\n"
     "face,count,frequency,ci_low,ci_high)",
     [](Options& o, const Option&, const char* v) {
         o.format = v;
         if (o.format != "text" && o.format != "json" && o.format != "csv")
             usageError("--format takes text, json or csv, got '" + o.format + "'");
     }},
    {"--bench", nullptr,
     "measure rolls per second (physics bound, one thread, all\n"
     "threads, the desktop program's run loop) over N rolls\n"
     "(default " + std::to_string(benchRolls) + ") and print the ratios",
     [](Options& o, const Option&, const char*) { o.bench = true; }, {}, false, true},
    {"--help", nullptr, "show this help",
     [](Options&, const Option&, const char*) {
         std::fputs(usageText().c_str(), stdout);
         std::exit(0);
     }},
    {"--version", nullptr, "show the version",
     [](Options&, const Option&, const char*) {
         std::puts("quorvel-batch " QUORVEL_VERSION);
         std::exit(0);
     }},
};

const Option* findOption(std::string name)
{
    if (name == "-h")  // the usual short form, not worth a line of the help
        name = "--help";
    for (const Option& option : optionTable) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// An option's lines in the help: its name and placeholder, then its help
// text in a column of its own.
std::string optionLines(const Option& option)
{
    constexpr std::size_t helpColumn = 21;
    std::string lines = std::string("  ") + option.name;
    if (option.placeholder)
        lines += std::string(" ") + option.placeholder;
    lines.resize(std::max(lines.size(), helpColumn), ' ');
    std::string help = option.help;
    if (const std::size_t at = help.find(rangeMark); at != std::string::npos)
        help.replace(at, std::strlen(rangeMark), rangeText(option.range));
    for (char c : help) {
        lines += c;
        if (c == '\n')
            lines += std::string(helpColumn, ' ');
    }
    return lines + "\n";
}

std::string usageText()
{
    char limits[256];
    std::snprintf(limits, sizeof limits,
                  "(each limited to -%g..%g) N times (%d..%d) and reports how often each\n",
                  static_cast<double>(positionLimit), static_cast<double>(positionLimit), minRolls,
                  maxRolls);
    std::string text =
        "Usage: quorvel-batch --rolls N --position X,Y,Z [--seed S] [--threads T]\n"
        "                     [--faces FILE] [--format text|json|csv]\n"
        "       quorvel-batch --bench [--rolls N] [--threads T]\n"
        "       quorvel-batch --help | --version\n"
        "\n"
        "Rolls a die whose cube is moved off its centre of mass by X, Y, Z millimetres\n";
    text += limits;
    text += "face came up, with a chi-square test against a fair die.\n\n";
    for (const Option& option : optionTable)
        text += optionLines(option);
    return text;
}

// The names of the options --bench allows, for its usage error.
std::string benchOptionNames()
{
    std::vector<std::string> names;
    for (const Option& option : optionTable) {
        if (option.withBench && option.placeholder)
            names.push_back(option.name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// --bench goes with the options marked for it only, and rolls a default
// number of times; a run needs every required option.
void checkTogether(Options& options, const std::vector<const Option*>& given)
{
    if (options.bench) {
        for (const Option* option : given) {
            if (!option->withBench)
                usageError("--bench takes only " + benchOptionNames() + ", not " + option->name);
        }
        if (options.rolls == 0)  // --rolls was not given
            options.rolls = benchRolls;
        return;
    }
    for (const Option& option : optionTable) {
        if (option.required && std::find(given.begin(), given.end(), &option) == given.end())
            usageError(std::string(option.name) + " is required");
    }
}

// The options in the order given; a usage error ends the program at the
// first fault.
Options parseOptions(int argc, char** argv)
{
    Options options;
    options.seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::vector<const Option*> given;
    for (int i = 1; i < argc; ++i) {
        const Option* option = findOption(argv[i]);
        if (!option)
            usageError(std::string("unknown option '") + argv[i] + "'");
        const char* value = nullptr;
        if (option->placeholder) {
            // A value that begins with "--" is the next option, not a value.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                usageError(std::string(option->name) + " needs a value");
            value = argv[++i];
        }
        given.push_back(option);
        option->apply(options, *option, value);
    }
    if (options.threads == 0)
        options.threads = hardwareThreads();
    checkTogether(options, given);
    return options;
}

struct Totals {
    long long done = 0;  // rolls completed, all of them unless interrupted
    FaceCounts counts{};
    std::uint64_t unsettled = 0;
    std::uint64_t steps = 0;
    double seconds = 0.0;
};

void showProgress(long long done, long long total)
{
    std::fprintf(stderr, "\r%lld / %lld rolls (%.0f%%)", done, total, 100.0 * done / total);
    std::fflush(stderr);
}

// The first SIGINT or SIGTERM: no new roll starts, the rolls in flight end
// and the completed ones are reported. A second one ends the process at
// once, leaving the file it was replacing as it was.
// Lock-free atomics: safe in a signal handler, and seen by every thread.
std::atomic<int> interruptedBy{0};
char temporaryToRemove[4096];
std::atomic<bool> haveTemporary{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onInterrupt(int signal)
{
    int none = 0;
    if (interruptedBy.compare_exchange_strong(none, signal))
        return;
    if (haveTemporary.load())
        ::unlink(temporaryToRemove);
    ::_exit(128 + signal);
}

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;  // a FIFO waiting for its reader keeps waiting
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away is a write error to report, not a silent end.
    ::signal(SIGPIPE, SIG_IGN);
}

// Signals wait while a temporary file is made and its name recorded, so
// that a second one always finds the name it must remove.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &both, &previous);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

bool sameFile(const struct stat& a, int fd)
{
    struct stat b;
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where --faces goes. A regular file, new or one to replace, is written
// beside itself and renamed over it at the end, so that a failed or
// interrupted run never leaves a prefix in its place; a pipe, a terminal or
// another device is written as the rolls come, in roll order.
class FacesOutput {
public:
    bool open(const std::string& path, std::string* error)
    {
        struct stat info;
        const bool exists = ::stat(path.c_str(), &info) == 0;
        // Standard output or error itself (/dev/stdout, say), even when it is
        // a regular file, is written where it stands: the report follows.
        for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
            if (exists && sameFile(info, standard)) {
                streaming = true;
                streamFd = ::dup(standard);
                return streamFd >= 0 || fail(error);
            }
        }
        streaming = exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
        if (streaming) {
            streamFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return streamFd >= 0 || fail(error);
        }
        const SignalsHeld held;
        if (!file.begin(path, error))
            return false;
        std::snprintf(temporaryToRemove, sizeof temporaryToRemove, "%s",
                      file.temporaryPath().c_str());
        haveTemporary = true;
        return true;
    }

    // False once a write has failed.
    bool add(char face)
    {
        buffer += face;
        buffer += '\n';
        return buffer.size() < chunk || flush();
    }

    bool finish(std::string* error)
    {
        if (!flush()) {
            if (error)
                *error = reason();
            abandon();
            return false;
        }
        if (!streaming) {
            // Forgotten only once renamed: a second signal during the commit
            // still removes it.
            const bool committed = file.commit(error);
            haveTemporary = false;
            return committed;
        }
        const bool closed = ::close(streamFd) == 0;
        streamFd = -1;
        if (!closed && error)
            *error = std::strerror(errno);
        return closed;
    }

    void abandon()
    {
        file.abandon();
        haveTemporary = false;
        if (streamFd >= 0)
            ::close(streamFd);
        streamFd = -1;
    }

    std::string reason() const
    {
        return streaming ? std::strerror(streamError != 0 ? streamError : EIO) : file.reason();
    }

private:
    // Small enough that a failed write stops a run within a second or so.
    static constexpr std::size_t chunk = 512;

    static bool fail(std::string* error)
    {
        if (error)
            *error = std::strerror(errno);
        return false;
    }

    bool flush()
    {
        bool ok = true;
        if (!streaming) {
            ok = file.write(buffer.data(), buffer.size());
        } else if (!writeAll(streamFd, buffer.data(), buffer.size())) {
            ok = false;
            streamError = errno;
        }
        buffer.clear();
        return ok;
    }

    AtomicFile file;
    bool streaming = false;
    int streamFd = -1;
    int streamError = 0;
    std::string buffer;
};

// Rolls until every roll is done, an interrupt comes, or a face cannot be
// written (which stops the run at once: false).
bool roll(const Options& options, FacesOutput* faces, Totals& totals)
{
    const bool progress = ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    RandomSequence random;
    random.seed(options.seed);
    const RollPosition position{options.position[0], options.position[1], options.position[2]};
    std::atomic<bool> facesFailed{false};
    rollInOrder(
        random, options.threads,
        [&](long long index, RollPosition& p) {
            p = position;
            return index < options.rolls && interruptedBy == 0 && !facesFailed;
        },
        [&](long long index, const RollResult& r) {
            if (facesFailed)
                return;
            if (faces && !faces->add(r.face)) {
                facesFailed = true;
                return;
            }
            ++totals.done;
            ++totals.counts[r.face - '1'];
            totals.steps += static_cast<std::uint64_t>(r.steps);
            totals.unsettled += r.settled ? 0 : 1;
            const auto now = std::chrono::steady_clock::now();
            if (progress && now - lastProgress > std::chrono::milliseconds(500)) {
                showProgress(index + 1, options.rolls);
                lastProgress = now;
            }
        });
    if (progress) {
        showProgress(totals.done, options.rolls);
        std::fputc('\n', stderr);
    }
    totals.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return !facesFailed;
}

void printJson(const Options& o, const Totals& t)
{
    const ChiSquareResult chi = chiSquareFair(t.counts);
    const double n = static_cast<double>(std::max(1LL, t.done));
    std::printf("{\"rolls\": %lld, \"seed\": %u, \"position_mm\": [%.6f, %.6f, %.6f], ", t.done,
                o.seed, static_cast<double>(o.position[0]), static_cast<double>(o.position[1]),
                static_cast<double>(o.position[2]));
    std::printf("\"counts\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %llu", f ? ", " : "", f + 1,
                    static_cast<unsigned long long>(t.counts[f]));
    std::printf("}, \"frequencies\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %.6f", f ? ", " : "", f + 1, static_cast<double>(t.counts[f]) / n);
    std::printf("}, \"chi_square\": %.6f, \"p_value\": %.6g, \"unsettled\": %llu, ", chi.statistic,
                chi.pValue, static_cast<unsigned long long>(t.unsettled));
    std::printf("\"mean_steps\": %.3f, \"seconds\": %.3f, \"rolls_per_second\": %.3f, "
                "\"interrupted\": %s}\n",
                static_cast<double>(t.steps) / n, t.seconds,
                t.seconds > 0 ? t.done / t.seconds : 0.0, interruptedBy != 0 ? "true" : "false");
}

void printText(const Options& o, const Totals& t)
{
    const ChiSquareResult chi = chiSquareFair(t.counts);
    const double n = static_cast<double>(std::max(1LL, t.done));
    if (interruptedBy != 0)
        std::printf("interrupted after %lld of %lld rolls\n", t.done, o.rolls);
    std::printf("%lld rolls, seed %u, position %.3f, %.3f, %.3f mm, %d thread(s)\n\n", t.done,
                o.seed,
                static_cast<double>(o.position[0]), static_cast<double>(o.position[1]),
                static_cast<double>(o.position[2]), o.threads);
    std::printf("face       count  frequency   95%% interval\n");
    for (int f = 0; f < 6; ++f) {
        const Interval ci = wilsonInterval(t.counts[f], static_cast<std::uint64_t>(t.done));
        std::printf("%4d  %10llu  %9.5f   %.5f - %.5f\n", f + 1,
                    static_cast<unsigned long long>(t.counts[f]),
                    static_cast<double>(t.counts[f]) / n, ci.low, ci.high);
    }
    std::printf("\n%s", textChart(t.counts).c_str());
    std::printf("\nchi-square vs fair die: %.3f (5 degrees of freedom), p-value %s: %s\n",
                chi.statistic, formatPValue(chi.pValue).c_str(), fairnessVerdict(t.counts).c_str());
    std::printf("unsettled rolls: %llu\n", static_cast<unsigned long long>(t.unsettled));
    std::printf("mean steps per roll: %.1f\n", static_cast<double>(t.steps) / n);
    std::printf("wall time: %.3f s, %.1f rolls per second\n", t.seconds,
                t.seconds > 0 ? t.done / t.seconds : 0.0);
}

void printReport(const Options& options, const Totals& totals)
{
    if (options.format == "json")
        printJson(options, totals);
    else if (options.format == "csv")
        std::fputs(statisticsCsv(totals.counts).c_str(), stdout);
    else
        printText(options, totals);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.bench)
        return runBenchmark(options.rolls, options.threads);
    catchInterrupts();
    std::optional<FacesOutput> faces;
    std::string error;
    if (!options.facesPath.empty()) {
        faces.emplace();
        if (!faces->open(options.facesPath, &error)) {
            std::fprintf(stderr, "quorvel-batch: cannot write '%s': %s\n",
                         options.facesPath.c_str(), error.c_str());
            return 1;
        }
    }
    Totals totals;
    try {
        if (!roll(options, faces ? &*faces : nullptr, totals)) {
            std::fprintf(stderr, "quorvel-batch: writing '%s' failed: %s; the run was stopped\n",
                         options.facesPath.c_str(), faces->reason().c_str());
            faces->abandon();
            return 1;
        }
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "quorvel-batch: no thread could be started to roll on: %s\n",
                     e.code().message().c_str());
        return 1;
    }
    if (faces && !faces->finish(&error)) {
        std::fprintf(stderr, "quorvel-batch: writing '%s' failed: %s\n", options.facesPath.c_str(),
                     error.c_str());
        return 1;
    }
    printReport(options, totals);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quorvel-batch: the report could not be written: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    if (const int signal = interruptedBy; signal != 0) {
        std::fprintf(stderr, "quorvel-batch: interrupted after %lld of %lld rolls\n", totals.done,
                     options.rolls);
        return 128 + signal;
    }
    return 0;
}
