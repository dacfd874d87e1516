#include "batch/report.h"

#include "sim/sim.h"

#include <algorithm>
#include <cstdio>

// Rolls per second of this command's own rolling.
static double rate(const Report& t)
{
    return t.seconds > 0 ? static_cast<double>(t.rolledHere) / t.seconds : 0.0;
}

static void printJson(const Options& o, const Report& t)
{
    const ChiSquareResult chi = chiSquareFair(t.sums.counts);
    const double n = static_cast<double>(std::max(1LL, t.sums.rolls));
    std::printf("{\"rolls\": %lld, \"seed\": %u, \"position_mm\": [%.6f, %.6f, %.6f], ", t.sums.rolls,
                o.seed, static_cast<double>(o.position[0]), static_cast<double>(o.position[1]),
                static_cast<double>(o.position[2]));
    std::printf("\"counts\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %llu", f ? ", " : "", f + 1,
                    static_cast<unsigned long long>(t.sums.counts[f]));
    std::printf("}, \"frequencies\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %.6f", f ? ", " : "", f + 1, static_cast<double>(t.sums.counts[f]) / n);
    std::printf("}, \"chi_square\": %.6f, \"p_value\": %.6g, \"unsettled\": %llu, ", chi.statistic,
                chi.pValue, static_cast<unsigned long long>(t.sums.unsettled));
    std::printf("\"mean_steps\": %.3f, \"seconds\": %.3f, \"rolls_per_second\": %.3f, "
                "\"interrupted\": %s}\n",
                static_cast<double>(t.sums.steps) / n, t.seconds,
                rate(t), t.interruptedBy != 0 ? "true" : "false");
}

static void printText(const Options& o, const Report& t)
{
    const ChiSquareResult chi = chiSquareFair(t.sums.counts);
    const double n = static_cast<double>(std::max(1LL, t.sums.rolls));
    if (t.interruptedBy != 0)
        std::printf("interrupted after %lld of %lld rolls\n", t.sums.rolls, o.rolls);
    std::printf("%lld rolls, seed %u, position %.3f, %.3f, %.3f mm, %s\n\n", t.sums.rolls,
                o.seed, static_cast<double>(o.position[0]), static_cast<double>(o.position[1]),
                static_cast<double>(o.position[2]), t.workers.c_str());
    std::printf("face       count  frequency   95%% interval\n");
    for (int f = 0; f < 6; ++f) {
        const Interval ci = wilsonInterval(t.sums.counts[f], static_cast<std::uint64_t>(t.sums.rolls));
        std::printf("%4d  %10llu  %9.5f   %.5f - %.5f\n", f + 1,
                    static_cast<unsigned long long>(t.sums.counts[f]),
                    static_cast<double>(t.sums.counts[f]) / n, ci.low, ci.high);
    }
    std::printf("\n%s", textChart(t.sums.counts).c_str());
    std::printf("\nchi-square vs fair die: %.3f (5 degrees of freedom), p-value %s: %s\n",
                chi.statistic, formatPValue(chi.pValue).c_str(), fairnessVerdict(t.sums.counts).c_str());
    std::printf("unsettled rolls: %llu\n", static_cast<unsigned long long>(t.sums.unsettled));
    std::printf("mean steps per roll: %.1f\n", static_cast<double>(t.sums.steps) / n);
    std::printf("wall time: %.3f s, %.1f rolls per second\n", t.seconds,
                rate(t));
}

void printReport(const Options& options, const Report& report)
{
    if (options.format == "json")
        printJson(options, report);
    else if (options.format == "csv")
        std::fputs(statisticsCsv(report.sums.counts).c_str(), stdout);
    else
        printText(options, report);
}

