// The statistics of a set of faces (the distributions they draw on are in
// distributions.cpp).
//
//   Fairness         Pearson's test against a fair die, p-values for people
//                    and for files, Wilson intervals, the verdict in words
//   Rolls to tell    how many rolls of a real die like the simulated one
//                    tell it from a fair one, for people and for files
//   Tables           the CSV of a run's faces and the text chart
#include "sim/sim.h"

#include "base/assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// ---------------------------------------------------------------------------
// Fairness

namespace {

// R X^2 for R rolls, 6 sum c^2 - R^2, is the sum over pairs of faces of
// (c_i - c_j)^2: whole numbers throughout, so that counts split exactly
// fair give exactly 0, counts exactly as far from fair as a fair die's own
// give exactly 5, and X^2 is off by no more than its one division. 128
// bits hold it for counts below 2^64 / 3 (it is at most 9 times the
// largest count squared).
using WideCount = unsigned __int128;

WideCount scaledChiSquare(const FaceCounts& counts)
{
    WideCount sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        for (std::size_t j = i + 1; j < counts.size(); ++j) {
            const std::uint64_t apart =
                std::max(counts[i], counts[j]) - std::min(counts[i], counts[j]);
            sum += static_cast<WideCount>(apart) * apart;
        }
    }
    return sum;
}

}  // namespace

ChiSquareResult chiSquareFair(const FaceCounts& counts)
{
    ChiSquareResult result;
    const std::uint64_t rolls = totalRolls(counts);
    if (rolls == 0)
        return result;
    result.statistic = static_cast<double>(scaledChiSquare(counts)) / static_cast<double>(rolls);
    result.pValue = chiSquareSurvival(result.statistic, 5);
    return result;
}

// '#' keeps the trailing zeros that %g drops, so that every p-value of a
// table has the same digits.
static std::string significantDigits(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%#.*g", digits, value);
    return text;
}

std::string formatPValue(double p)
{
    if (p < 1e-300)
        return "< 1e-300";
    return significantDigits(p, 4);
}

std::string pValueField(double p)
{
    return significantDigits(p, 6);
}

Interval wilsonInterval(std::uint64_t successes, std::uint64_t trials)
{
    if (trials == 0)
        return {0.0, 1.0};
    constexpr double z = 1.959963984540054;  // two-sided 95 %
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double denominator = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / denominator;
    const double margin = z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
    return {std::fmax(0.0, centre - margin), std::fmin(1.0, centre + margin)};
}

std::uint64_t totalRolls(const FaceCounts& counts)
{
    std::uint64_t total = 0;
    for (std::uint64_t c : counts)
        total += c;
    return total;
}

std::string fairnessVerdict(const FaceCounts& counts)
{
    if (totalRolls(counts) == 0)
        return "no rolls yet";
    const double p = chiSquareFair(counts).pValue;
    if (p >= 0.05)
        return "consistent with a fair die";
    if (p >= 0.01)
        return "biased, p < 0.05";
    if (p >= 0.001)
        return "biased, p < 0.01";
    return "biased, p < 0.001";
}

// ---------------------------------------------------------------------------
// Rolls to tell

// The non-centrality at which cdf(lambda) = target, cdf falling as lambda
// grows; `guess` is near it. Illinois regula falsi inside a bracket that
// grows from the guess until it holds the root.
template <typename Cdf>
static double solveNoncentrality(const Cdf& cdf, double target, double guess, double spread)
{
    double low = std::max(0.0, guess - spread);
    double high = guess + spread;
    while (cdf(low) < target && low > 0.0)
        low = std::max(0.0, low - 2.0 * (high - low));
    while (cdf(high) > target)
        high += 2.0 * (high - low);
    double fLow = cdf(low) - target;
    double fHigh = cdf(high) - target;
    int side = 0;
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        const double at = (low * fHigh - high * fLow) / (fHigh - fLow);
        const double f = cdf(at) - target;
        if (f == 0.0)
            return at;
        if ((f > 0.0) == (fLow > 0.0)) {
            low = at;
            fLow = f;
            if (side == -1)
                fHigh /= 2.0;
            side = -1;
        } else {
            high = at;
            fHigh = f;
            if (side == 1)
                fLow /= 2.0;
            side = 1;
        }
    }
    return 0.5 * (low + high);
}

// Pearson's test against a fair die at 5 %, told apart 80 % of the time.
constexpr int faceDegrees = 5;
constexpr double tellLevel = 0.05;
constexpr double tellPower = 0.8;

double powerNoncentrality()
{
    static const double noncentrality = [] {
        const double critical = chiSquareQuantile(1.0 - tellLevel, faceDegrees);
        return solveNoncentrality(
            [critical](double lambda) {
                return nonCentralChiSquareCdf(critical, faceDegrees, lambda);
            },
            1.0 - tellPower, 12.0, 4.0);
    }();
    return noncentrality;
}

RollsNeeded rollsToTell(const FaceCounts& simulated)
{
    RollsNeeded needed;
    needed.simulated = totalRolls(simulated);
    if (needed.simulated == 0)
        return needed;
    const double rolls = static_cast<double>(needed.simulated);
    // The rolls at which the die's own non-centrality, R w^2 for R rolls,
    // reaches the one the test needs.
    const auto rollsAt = [rolls](double noncentrality) {
        return std::ceil(powerNoncentrality() * rolls / noncentrality);
    };
    // X^2 - 5 is unbiased for R w^2; at 5 or below the counts are no
    // further from fair than a fair die's own. Told apart in whole numbers:
    // a rounding above 5 would be an effect of 1e-15 and some 1e16 rolls.
    // Above it the effect is at least 1 / R, the rolls at most 12.83 R^2.
    const WideCount scaled = scaledChiSquare(simulated);
    const WideCount fairScaled = static_cast<WideCount>(needed.simulated) * faceDegrees;
    if (scaled > fairScaled)
        needed.estimate = rollsAt(static_cast<double>(scaled - fairScaled) / rolls);
    // The 95 % interval of the non-centrality: the values that put the
    // observed X^2 at the 97.5 % and the 2.5 % point of their distributions.
    // An end that not even a fair die's distribution reaches is zero, and
    // the rolls have no end there. The largest non-centrality gives the
    // fewest rolls.
    const double x = chiSquareFair(simulated).statistic;
    const auto cdf = [x](double lambda) {
        return nonCentralChiSquareCdf(x, faceDegrees, lambda);
    };
    // Zero too is an end that a fair die's distribution passes by no more
    // than a thousand times the tails' error: its non-centrality, under
    // some 4e-11, could not be told from zero, and the rolls from it, some
    // 3e11 times the simulated ones and more, would be the rounding's.
    constexpr double resolved = 1e-12;
    const double fairCdf = cdf(0.0);
    const double spread = 3.0 * std::sqrt(2.0 * (faceDegrees + 2.0 * x)) + 5.0;
    const double guess = std::max(0.0, x - faceDegrees);
    if (fairCdf > 0.025 + resolved)
        needed.low = rollsAt(solveNoncentrality(cdf, 0.025, guess, spread));
    if (fairCdf > 0.975 + resolved)
        needed.high = rollsAt(solveNoncentrality(cdf, 0.975, guess, spread));
    return needed;
}

// Two significant digits, and words for the large ones: "7", "120",
// "4500", "1.2 million".
std::string roundedRolls(double rolls)
{
    QUORVEL_ASSERT(rolls >= 0.0, "a number of rolls");
    if (rolls >= 100.0) {
        const double unit = std::pow(10.0, std::floor(std::log10(rolls)) - 1.0);
        rolls = std::round(rolls / unit) * unit;
    }
    struct Word {
        double size;
        const char* name;
    };
    constexpr Word words[] = {{1e12, "trillion"}, {1e9, "billion"}, {1e6, "million"}};
    char text[48];
    for (const Word& word : words) {
        if (rolls < word.size)
            continue;
        const double count = rolls / word.size;
        // "1.2 million", but "12 million" and "1 million".
        const int decimals = count < 10.0 && count != std::floor(count) ? 1 : 0;
        if (count >= 1000.0)
            std::snprintf(text, sizeof text, "%.1e", rolls);
        else
            std::snprintf(text, sizeof text, "%.*f %s", decimals, count, word.name);
        return text;
    }
    std::snprintf(text, sizeof text, "%.0f", rolls);
    return text;
}

std::string rollsNeededText(const RollsNeeded& needed, const char* beforeInterval)
{
    if (!needed.estimate)
        return needed.low ? "(95 %: " + roundedRolls(*needed.low) + " rolls or more)" : "";
    std::string text = "about " + roundedRolls(*needed.estimate) + " rolls" + beforeInterval;
    text += "(95 %: " + roundedRolls(needed.low.value_or(0.0));
    text += needed.high ? " to " + roundedRolls(*needed.high) + ")" : " or more)";
    return text;
}

std::string rollsToTellSentence(const FaceCounts& simulated, const char* beforeInterval)
{
    const RollsNeeded needed = rollsToTell(simulated);
    if (needed.simulated == 0)
        return "No rolls yet to tell a die like this one from a fair one";
    if (needed.estimate)
        return "A die like this one is told from a fair one in " +
               rollsNeededText(needed, beforeInterval);
    std::string text = "These simulated rolls cannot tell a die like this one from a fair one";
    if (needed.low)
        text += beforeInterval + rollsNeededText(needed);
    return text;
}

std::string rollsField(const std::optional<double>& rolls)
{
    if (!rolls)
        return "";
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", *rolls);
    return text;
}

// ---------------------------------------------------------------------------
// Tables

std::string madeByFields()
{
    return std::string(",") + QUORVEL_VERSION + "," + rollEngine();
}

std::string statisticsCsv(const FaceCounts& counts, const RunOrigin& origin)
{
    const std::uint64_t n = totalRolls(counts);
    // The run's figures on every row rather than in a comment line: a
    // spreadsheet or a CSV reader then keeps them with each face.
    const ChiSquareResult chi = chiSquareFair(counts);
    char field[128] = "";
    std::string run = ",";
    if (origin.position) {
        const RollPosition& at = *origin.position;
        std::snprintf(field, sizeof field, "%.6f,%.6f,%.6f", static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
        run += field;
    } else {
        run += ",,";
    }
    // No rolls have no figures: empty fields, never a p-value of 1 that a
    // reader would take for a fair die.
    if (n == 0) {
        run += ",0,,,";
    } else {
        std::snprintf(field, sizeof field, ",%llu,%.6f,", static_cast<unsigned long long>(n),
                      chi.statistic);
        run += field + pValueField(chi.pValue) + ",";
    }
    if (origin.seed)
        run += std::to_string(*origin.seed);
    const RollsNeeded needed = rollsToTell(counts);
    run += "," + rollsField(needed.estimate) + "," + rollsField(needed.low) + "," +
           rollsField(needed.high) + madeByFields();
    // New columns go at the end: readers of the older files find theirs
    // where they were.
    std::string csv = "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed,"
                      "rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high," +
                      std::string(madeByColumns) + "\n";
    for (int face = 0; face < 6; ++face) {
        const Interval ci = wilsonInterval(counts[face], n);
        const double frequency = n ? static_cast<double>(counts[face]) / n : 0.0;
        char row[128];
        if (n == 0)
            std::snprintf(row, sizeof row, "%d,0,,,", face + 1);
        else
            std::snprintf(row, sizeof row, "%d,%llu,%.6f,%.6f,%.6f", face + 1,
                          static_cast<unsigned long long>(counts[face]), frequency, ci.low,
                          ci.high);
        csv += row + run + "\n";
    }
    return csv;
}

std::string textChart(const FaceCounts& counts, int width)
{
    const std::uint64_t n = totalRolls(counts);
    // The scale reaches a little past the largest interval and 1/6.
    double top = 1.0 / 6.0;
    for (int face = 0; face < 6; ++face)
        top = std::max(top, wilsonInterval(counts[face], n).high);
    top = std::min(1.0, top * 1.05);
    auto column = [&](double value) {
        return std::clamp(static_cast<int>(std::lround(value / top * width)), 0, width);
    };
    std::string chart;
    for (int face = 0; face < 6; ++face) {
        const double frequency = n ? static_cast<double>(counts[face]) / n : 0.0;
        const Interval ci = wilsonInterval(counts[face], n);
        std::string bar(static_cast<std::size_t>(width) + 1, ' ');
        for (int i = 0; i < column(frequency); ++i)
            bar[i] = '#';
        bar[column(1.0 / 6.0)] = '|';
        bar[column(ci.low)] = '[';
        bar[column(ci.high)] = ']';
        while (!bar.empty() && bar.back() == ' ')
            bar.pop_back();
        char label[32];
        std::snprintf(label, sizeof label, "%d %6.2f%% ", face + 1, 100.0 * frequency);
        chart += label + bar + "\n";
    }
    chart += "  ('|' fair 1/6, [ ] 95% interval)\n";
    return chart;
}
