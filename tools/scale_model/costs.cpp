/*
 * Supplies the per-roll costs, in seconds, that the scale model draws from, and puts them into
 * words. The sample comes either from timing real rolls on the calling thread or from a text file
 * with one number a line; both ways return the same kind of vector, so later steps need not know
 * its source. The summary reduces that vector to mean, spread and extremes, and printing adds
 * percentiles worked out from the same vector. File failures are thrown as std::runtime_error with
 * the path in the message.
 */
#include "costs.h"

#include "physics/physics.h"
#include "sim/sim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

// The unit follows from the size, with three significant digits: 0.0125 gives "12.5 ms". Zero
// falls through to "0 us".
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

namespace {

struct RollPositionMm {
    float x, y, z;
};

}  // namespace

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
        // The first count % places positions take one roll more, so the shares add up to exactly
        // `count`: 1000 rolls split into 334, 333 and 333.
        const long long here = count / places + (p < count % places ? 1 : 0);
        std::printf("%s %g,%g,%g (%lld)", p == 0 ? "" : (p + 1 == places ? " and" : ","),
                    positions[p].x, positions[p].y, positions[p].z, here);
    }
    std::printf(" ...\n");
    std::fflush(stdout);

    for (long long p = 0; p < places; ++p) {
        const long long here = count / places + (p < count % places ? 1 : 0);
        RandomSequence random;
        // Fixed seeds, a different one for each position, make the launches repeat from run to
        // run; only the timings vary.
        random.seed(static_cast<std::uint32_t>(1 + p));
        for (long long i = 0; i < here; ++i) {
            // Drawn before the clock starts, so that the cost covers rollDie alone.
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
    // Blank lines are counted too, so the number in an error matches the line an editor shows.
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
        // The whole trimmed text must be the number: "0.001 s" fails because strtod stops at the
        // space. strtod also accepts "inf" and "nan", which isfinite turns away. Zero passes.
        if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0.0)
            throw std::runtime_error("'" + path + "' line " + std::to_string(number) +
                                     ": not a cost in seconds: '" + text + "'");
        costs.push_back(value);
    }
    // summarize divides by the number of costs and dereferences the smallest, so an empty sample
    // must not leave here.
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
    // Closing writes out what is still buffered, so a failed write may show only now.
    if (std::fclose(file) != 0)
        throw std::runtime_error("writing '" + path + "' failed");
}

// Needs at least one cost. The deviation divides by n - 1: costs 1, 2 and 3 have mean 2, squares 2
// and deviation 1. A single cost gets 0 instead of 0 / 0.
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
    // Sorts a copy, because the model picks costs by index and another order would change its
    // results.
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, without interpolation: among 10 costs, 50 % is rank 5 (index 4) and 99 % is
    // 9.9, rounded up to rank 10 (index 9). The lower bound of 1 keeps the unsigned index from
    // wrapping below zero.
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

