#include "batch/report.h"

#include "sim/sim.h"
#include "sim/sweep.h"

#include <algorithm>
#include <cstdio>

// Rolls per second of this command's own rolling.
static double rate(const Report& t)
{
    return t.seconds > 0 ? static_cast<double>(t.rolledHere) / t.seconds : 0.0;
}

// One object: the run's, or one point's of a sweep (`sums` at `at`).
static void printJsonObject(const Options& o, const Report& t, const RollSums& sums,
                            const RollPosition& at)
{
    const ChiSquareResult chi = chiSquareFair(sums.counts);
    const double n = static_cast<double>(std::max(1LL, sums.rolls));
    std::printf("{\"rolls\": %lld, \"seed\": %u, \"position_mm\": [%.6f, %.6f, %.6f], ", sums.rolls,
                o.seed, static_cast<double>(at.x), static_cast<double>(at.y),
                static_cast<double>(at.z));
    std::printf("\"counts\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %llu", f ? ", " : "", f + 1,
                    static_cast<unsigned long long>(sums.counts[f]));
    std::printf("}, \"frequencies\": {");
    for (int f = 0; f < 6; ++f)
        std::printf("%s\"%d\": %.6f", f ? ", " : "", f + 1, static_cast<double>(sums.counts[f]) / n);
    std::printf("}, \"chi_square\": %.6f, \"p_value\": %.6g, \"unsettled\": %llu, ", chi.statistic,
                chi.pValue, static_cast<unsigned long long>(sums.unsettled));
    std::printf("\"mean_steps\": %.3f, \"seconds\": %.3f, \"rolls_per_second\": %.3f, "
                "\"interrupted\": %s}",
                static_cast<double>(sums.steps) / n, t.seconds,
                rate(t), t.interruptedBy != 0 ? "true" : "false");
}

static void printText(const Options& o, const Report& t)
{
    const ChiSquareResult chi = chiSquareFair(t.sums.counts);
    const double n = static_cast<double>(std::max(1LL, t.sums.rolls));
    if (t.interruptedBy != 0)
        std::printf("interrupted after %lld of %lld rolls\n", t.sums.rolls, o.totalRolls());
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
    if (o.sweep.empty())
        return;
    // A sweep: each point's frequencies, the most frequent face and the test.
    std::printf("\n       x        y        z      rolls      1      2      3      4      5      6"
                "  most  p-value\n");
    const std::vector<RollPosition> positions = pointPositions(o);
    for (std::size_t p = 0; p < t.points.size(); ++p) {
        const RollSums& sums = t.points[p];
        const double n = static_cast<double>(std::max(1LL, sums.rolls));
        std::printf("%8.3f %8.3f %8.3f %10lld", static_cast<double>(positions[p].x),
                    static_cast<double>(positions[p].y), static_cast<double>(positions[p].z),
                    sums.rolls);
        for (std::uint64_t count : sums.counts)
            std::printf(" %6.4f", static_cast<double>(count) / n);
        std::printf("  %4s  %s\n", mostFrequentFace(sums).c_str(),
                    formatPValue(chiSquareFair(sums.counts).pValue).c_str());
    }
}

// A sweep's points as a list of the objects of a run's report.
static void printSweepJson(const Options& o, const Report& t)
{
    const std::vector<RollPosition> positions = pointPositions(o);
    std::printf("[");
    for (std::size_t p = 0; p < t.points.size(); ++p) {
        std::printf(p == 0 ? "\n  " : ",\n  ");
        printJsonObject(o, t, t.points[p], positions[p]);
    }
    std::printf("\n]\n");
}


// A sweep's points, one row a point.
static void printSweepCsv(const Options& o, const Report& t)
{
    std::fputs(sweepCsv(pointPositions(o), t.points).c_str(), stdout);
}

void printReport(const Options& options, const Report& report)
{
    const bool sweep = !options.sweep.empty();
    const RollPosition at{options.position[0], options.position[1], options.position[2]};
    if (options.format == "json") {
        if (sweep)
            printSweepJson(options, report);
        else
            printJsonObject(options, report, report.sums, at), std::printf("\n");
    } else if (options.format == "csv") {
        if (sweep)
            printSweepCsv(options, report);
        else
            std::fputs(statisticsCsv(report.sums.counts).c_str(), stdout);
    } else {
        printText(options, report);
    }
}

