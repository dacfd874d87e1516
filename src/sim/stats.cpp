#include "sim/sim.h"

#include "base/assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Regularised lower incomplete gamma P(a, x) by its power series; converges
// quickly for x < a + 1.
double lowerGammaSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < 1000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * 1e-16)
            break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Regularised upper incomplete gamma Q(a, x) by its continued fraction
// (modified Lentz); converges quickly for x >= a + 1.
double upperGammaFraction(double a, double x)
{
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 1000; ++i) {
        double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16)
            break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

}  // namespace

double chiSquareSurvival(double x, int degreesOfFreedom)
{
    if (std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0.0)
        return 1.0;
    if (std::isinf(x))
        return 0.0;
    QUORVEL_ASSERT(degreesOfFreedom > 0, "a chi-square distribution has degrees of freedom");
    const double a = degreesOfFreedom / 2.0;
    const double half = x / 2.0;
    if (half < a + 1.0)
        return 1.0 - lowerGammaSeries(a, half);
    return upperGammaFraction(a, half);
}

ChiSquareResult chiSquareFair(const FaceCounts& counts)
{
    double total = 0.0;
    for (std::uint64_t c : counts)
        total += static_cast<double>(c);
    ChiSquareResult result;
    if (total <= 0.0)
        return result;
    const double expected = total / 6.0;
    for (std::uint64_t c : counts) {
        double diff = static_cast<double>(c) - expected;
        result.statistic += diff * diff / expected;
    }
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
    std::snprintf(field, sizeof field, ",%llu,%.6f,", static_cast<unsigned long long>(n),
                  chi.statistic);
    run += field + pValueField(chi.pValue) + ",";
    if (origin.seed)
        run += std::to_string(*origin.seed);
    std::string csv = "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed\n";
    for (int face = 0; face < 6; ++face) {
        const Interval ci = wilsonInterval(counts[face], n);
        const double frequency = n ? static_cast<double>(counts[face]) / n : 0.0;
        char row[128];
        std::snprintf(row, sizeof row, "%d,%llu,%.6f,%.6f,%.6f", face + 1,
                      static_cast<unsigned long long>(counts[face]), frequency, ci.low, ci.high);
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
