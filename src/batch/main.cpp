// quorvel-batch: rolls the weighted die from the command line with the same
// scene, settling and face reading as the desktop program, and reports the
// counts, frequencies and a test against a fair die.
#include "app/settings.h"
#include "batch/bench.h"
#include "physics/physics.h"
#include "sim/run.h"
#include "sim/sim.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr int usageStatus = 2;

const char* const usageText =
    "Usage: quorvel-batch --rolls N --position X,Y,Z [--seed S] [--threads T]\n"
    "                     [--faces FILE] [--format text|json|csv]\n"
    "       quorvel-batch --bench [--rolls N]\n"
    "\n"
    "Rolls a die whose cube is moved off its centre of mass by X, Y, Z millimetres\n"
    "(each limited to -9..9) N times (1..1000000000) and reports how often each\n"
    "face came up, with a chi-square test against a fair die.\n"
    "\n"
    "  --rolls N          number of rolls, 1 to 1000000000\n"
    "  --position X,Y,Z   cube offset in millimetres, e.g. 9,0,0\n"
    "  --seed S           random seed, 0 to 4294967295 (default: the current time)\n"
    "  --threads T        rolling threads, 1 to 256 (default: all hardware threads);\n"
    "                     the faces do not depend on it\n"
    "  --faces FILE       also write each roll's face to FILE, one per line\n"
    "  --format F         text (default, with a chart), json, or csv (one row a face:\n"
    "                     face,count,frequency,ci_low,ci_high)\n"
    "  --bench            measure rolls per second (physics bound, one thread, all\n"
    "                     threads, the desktop program's run loop) over N rolls\n"
    "                     (default 2000) and print the ratios\n"
    "  --help             show this help\n";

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

Options parseOptions(int argc, char** argv)
{
    Options options;
    options.seed = static_cast<std::uint32_t>(std::time(nullptr));
    bool haveRolls = false, havePosition = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usageText, stdout);
            std::exit(0);
        }
        if (option == "--bench") {
            options.bench = true;
            continue;
        }
        if (option != "--rolls" && option != "--position" && option != "--seed" &&
            option != "--faces" && option != "--format" && option != "--threads")
            usageError("unknown option '" + option + "'");
        if (i + 1 >= argc)
            usageError(option + " needs a value");
        const char* value = argv[++i];
        if (option == "--rolls") {
            std::optional<long long> n = wholeNumber(value);
            if (!n || *n < minRolls || *n > maxRolls)
                usageError(std::string("--rolls takes a whole number from 1 to 1000000000, got '") +
                           value + "'");
            options.rolls = *n;
            haveRolls = true;
        } else if (option == "--position") {
            parsePosition(value, options.position);
            havePosition = true;
        } else if (option == "--seed") {
            std::optional<long long> s = wholeNumber(value);
            if (!s || *s < 0 || *s > 0xFFFFFFFFLL)
                usageError(std::string("--seed takes a whole number from 0 to 4294967295, got '") +
                           value + "'");
            options.seed = static_cast<std::uint32_t>(*s);
        } else if (option == "--threads") {
            std::optional<long long> t = wholeNumber(value);
            if (!t || *t < 1 || *t > 256)
                usageError(std::string("--threads takes a whole number from 1 to 256, got '") +
                           value + "'");
            options.threads = static_cast<int>(*t);
        } else if (option == "--faces") {
            if (!*value)
                usageError("--faces needs a file name");
            options.facesPath = value;
        } else {
            options.format = value;
            if (options.format != "text" && options.format != "json" && options.format != "csv")
                usageError("--format takes text, json or csv, got '" + options.format + "'");
        }
    }
    if (options.threads == 0)
        options.threads = hardwareThreads();
    if (options.bench) {
        if (!haveRolls)
            options.rolls = 2000;
        return options;
    }
    if (!haveRolls)
        usageError("--rolls is required");
    if (!havePosition)
        usageError("--position is required");
    return options;
}

struct Totals {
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

Totals roll(const Options& options, std::FILE* faces)
{
    const bool progress = ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    RandomSequence random;
    random.seed(options.seed);
    Totals totals;
    const RollPosition position{options.position[0], options.position[1], options.position[2]};
    rollInOrder(
        random, options.threads,
        [&](long long index, RollPosition& p) {
            p = position;
            return index < options.rolls;
        },
        [&](long long index, const RollResult& r) {
            ++totals.counts[r.face - '1'];
            totals.steps += static_cast<std::uint64_t>(r.steps);
            totals.unsettled += r.settled ? 0 : 1;
            if (faces) {
                std::fputc(r.face, faces);
                std::fputc('\n', faces);
            }
            const auto now = std::chrono::steady_clock::now();
            if (progress && now - lastProgress > std::chrono::milliseconds(500)) {
                showProgress(index + 1, options.rolls);
                lastProgress = now;
            }
        });
    if (progress) {
        showProgress(options.rolls, options.rolls);
        std::fputc('\n', stderr);
    }
    totals.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return totals;
}

void printJson(const Options& o, const Totals& t)
{
    const ChiSquareResult chi = chiSquareFair(t.counts);
    const double n = static_cast<double>(o.rolls);
    std::printf("{\"rolls\": %lld, \"seed\": %u, \"position_mm\": [%.6f, %.6f, %.6f], ", o.rolls,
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
    std::printf("\"mean_steps\": %.3f, \"seconds\": %.3f, \"rolls_per_second\": %.3f}\n",
                static_cast<double>(t.steps) / n, t.seconds,
                t.seconds > 0 ? n / t.seconds : 0.0);
}

void printText(const Options& o, const Totals& t)
{
    const ChiSquareResult chi = chiSquareFair(t.counts);
    const double n = static_cast<double>(o.rolls);
    std::printf("%lld rolls, seed %u, position %.3f, %.3f, %.3f mm, %d thread(s)\n\n", o.rolls,
                o.seed,
                static_cast<double>(o.position[0]), static_cast<double>(o.position[1]),
                static_cast<double>(o.position[2]), o.threads);
    std::printf("face       count  frequency   95%% interval\n");
    for (int f = 0; f < 6; ++f) {
        const Interval ci = wilsonInterval(t.counts[f], o.rolls);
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
                t.seconds > 0 ? n / t.seconds : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.bench)
        return runBenchmark(options.rolls, options.threads);
    std::FILE* faces = nullptr;
    if (!options.facesPath.empty()) {
        faces = std::fopen(options.facesPath.c_str(), "w");
        if (!faces) {
            std::fprintf(stderr, "quorvel-batch: cannot write '%s': %s\n",
                         options.facesPath.c_str(), std::strerror(errno));
            return 1;
        }
    }
    const Totals totals = roll(options, faces);
    if (faces && (std::ferror(faces) | std::fclose(faces))) {
        std::fprintf(stderr, "quorvel-batch: writing '%s' failed: %s\n",
                     options.facesPath.c_str(), std::strerror(errno));
        return 1;
    }
    if (options.format == "json")
        printJson(options, totals);
    else if (options.format == "csv")
        std::fputs(statisticsCsv(totals.counts).c_str(), stdout);
    else
        printText(options, totals);
    return 0;
}
