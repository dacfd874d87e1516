// A fit's answer in words, the same in the desktop program's window and the
// batch runner's report: its verdict first, then where the die is heavy, the
// centre's place in the region and the region itself.
#include "sim/fit.h"

#include "sim/heavy_side.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

[[gnu::format(printf, 2, 3)]] void append(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

}  // namespace


namespace {

// The share of fits, over the simulation's noise, whose test at the
// centre is to agree with the counts' own.
constexpr double settledShare = 0.9;

// The step between numbers of two significant digits at `rolls` (1 to 99
// whole).
double twoDigitUnit(double rolls)
{
    return rolls < 100.0 ? 1.0 : std::pow(10.0, std::floor(std::log10(rolls)) - 1.0);
}

// The next number of two significant digits above `rolls`.
double nextTwoDigits(double rolls)
{
    const double unit = twoDigitUnit(rolls);
    return (std::floor(rolls / unit + 1e-9) + 1.0) * unit;
}

// Rounded up to two significant digits.
double upToTwoDigits(double rolls)
{
    const double unit = twoDigitUnit(rolls);
    return std::ceil(rolls / unit - 1e-9) * unit;
}

bool rejectsFair(const FitResult& r)
{
    return r.fair.pValue < 0.05;
}

// The likelihood-ratio statistic of the counts against a fair die's 1/6:
// what the test at the centre tends to as its simulated rolls grow. For
// few counts it is well below Pearson's X^2 of the same counts.
double gAgainstFair(const FaceCounts& observed)
{
    const double n = static_cast<double>(totalRolls(observed));
    double g = 0.0;
    for (std::uint64_t count : observed) {
        const double x = static_cast<double>(count);
        if (x > 0.0)
            g += 2.0 * x * std::log(6.0 * x / n);
    }
    return std::max(0.0, g);
}

}  // namespace

CentreRolls rollsToSettleCentre(const FaceCounts& observed, long long rollsAPoint)
{
    CentreRolls out;
    const double n = static_cast<double>(totalRolls(observed));
    if (n <= 0.0)
        return out;
    const ChiSquareResult fair = chiSquareFair(observed);
    const bool rejects = fair.pValue < 0.05;
    constexpr int degrees = 5;
    const double line = chiSquareQuantile(0.95, degrees);
    const double x2 = gAgainstFair(observed);
    const auto settles = [&](double rolls) {
        const double kept = nonCentralChiSquareCdf(line * (n + rolls) / n, degrees, rolls * x2 / n);
        return (rejects ? 1.0 - kept : kept) >= settledShare;
    };
    out.already = rollsAPoint > 0 && settles(static_cast<double>(rollsAPoint));
    // Where the middle of the test crosses the line, and up from there.
    // Never the rolls used or fewer: those are what left the answer open.
    const double above = static_cast<double>(std::max(0LL, rollsAPoint)) + 1.0;
    double rolls = rejects && x2 > line ? std::max(above, n * line / (x2 - line)) : above;
    constexpr double most = static_cast<double>(maxFitRolls);
    for (rolls = upToTwoDigits(rolls); rolls <= most; rolls = nextTwoDigits(rolls)) {
        if (settles(rolls)) {
            out.rolls = static_cast<long long>(rolls);
            out.reachable = true;
            return out;
        }
    }
    return out;
}

bool centreUnsure(const FitResult& r)
{
    // Near the line, but with rolls enough that another seed would most
    // likely agree, the answer stands: only too few rolls leave it open.
    return r.centreRolled && r.centreScore.pValue >= centreUnsureLow &&
           r.centreScore.pValue < centreUnsureHigh &&
           !rollsToSettleCentre(r.observed, r.rollsAPoint).already;
}

std::string fitTestText(const FitResult& r)
{
    std::string out;
    append(out, "chi-square %.2f, p %s", r.fair.statistic, formatPValue(r.fair.pValue).c_str());
    return out;
}

std::string fitOffsetText(const RollPosition& at, const FitWording& w)
{
    return w.mm(at.x) + ", " + w.mm(at.y) + ", " + w.mm(at.z) + " mm";
}

namespace {

// "about 3100 would (--rolls 3100)", or that not even the most would.
std::string settlingText(const FitResult& r, const FitWording& w)
{
    const CentreRolls needed = rollsToSettleCentre(r.observed, r.rollsAPoint);
    if (!needed.reachable)
        return "not even " + std::to_string(maxFitRolls) +
               ", the most, would: the counts are too near the line for the fit to settle";
    const std::string rolls = std::to_string(needed.rolls);
    return "about " + rolls + " would (" + w.rollsName + " " + rolls + ")";
}

constexpr const char* centreWords = "the centre, where a fair die's weight is,";

}  // namespace

std::string fitVerdictText(const FitResult& r)
{
    const bool biased = rejectsFair(r);
    // The test's own p beside the word: "biased, p < 0.001" would say it twice.
    const std::string word = totalRolls(r.observed) == 0 ? fairnessVerdict(r.observed)
                             : biased                    ? "biased"
                                                         : "consistent with a fair die";
    std::string out = "Verdict: " + word + " (" + fitTestText(r) + ")";
    if (!r.centreRolled)
        return out + "; " + centreWords + " has not been rolled yet.";
    const bool in = r.region.centre;
    if (biased != in)
        return out + ", and the fit agrees: " + centreWords + (in ? " is" : " is not") +
               " in the 95 % region.";
    return out + ", though " + centreWords + (in ? " is" : " is not") + " in the 95 % region.";
}

std::string fitCentreText(const FitResult& r, const FitWording& w)
{
    if (!r.centreRolled)
        return "";
    std::string unsure;
    if (centreUnsure(r)) {
        char p[64];
        std::snprintf(p, sizeof p, "%.4f", r.centreScore.pValue);
        unsure = std::string("Unsure: the centre's test (p ") + p +
                 ") is near the 5 % line, so another seed may put the centre on the other "
                 "side of the region's edge. ";
    }
    const std::string rolls = std::to_string(r.rollsAPoint);
    const bool already = rollsToSettleCentre(r.observed, r.rollsAPoint).already;
    if (rejectsFair(r) && r.region.centre) {
        if (already)
            return "With " + rolls + " rolls a position the simulation at the centre tells this "
                   "die from a fair one in 9 fits of 10 or more, but not this time; another "
                   "seed would most likely leave the centre out.";
        return unsure + "With " + rolls +
               " rolls a position the simulation at the centre cannot tell this die from a "
               "fair one; " + settlingText(r, w) + ".";
    }
    if (!rejectsFair(r) && !r.region.centre) {
        const std::string differ = "The centre's simulated rolls and the counts differ by more "
                                   "than their noise, as a fair die's do in 1 fit in 20; ";
        if (already)
            return differ + "another seed would most likely keep the centre in.";
        return unsure + differ + "more rolls a position would settle it: " + settlingText(r, w) +
               ".";
    }
    if (unsure.empty())
        return "";
    return unsure + "More rolls a position would settle it: " + settlingText(r, w) + ".";
}

FitHeavySide fitHeavySide(const FitResult& r)
{
    if (!r.any)
        return FitHeavySide::none;
    if (!rejectsFair(r))
        return r.centreRolled && r.region.centre ? FitHeavySide::none : FitHeavySide::ifAtAll;
    return r.centreRolled && r.region.points > 0 && !r.region.centre ? FitHeavySide::told
                                                                      : FitHeavySide::ifAtAll;
}

std::string fitHeavySideText(const FitResult& r, const FitWording& w)
{
    if (!r.any)
        return "";
    const std::string offset = " (cube's offset " + fitOffsetText(r.bestPosition, w) + ").";
    switch (fitHeavySide(r)) {
    case FitHeavySide::none:
        return "No heavy side can be told: a fair die explains the counts (the most likely "
               "cube's offset " + fitOffsetText(r.bestPosition, w) + ").";
    case FitHeavySide::ifAtAll:
        return "If the die is weighted at all, it is most likely " +
               heavySideSentence(r.bestPosition) + offset;
    case FitHeavySide::told: break;
    }
    return "The die is " + heavySideSentence(r.bestPosition) + offset;
}

std::string fitRegionText(const FitResult& r, const FitWording& w)
{
    if (!r.any)
        return "";
    if (r.region.points == 0)
        return "95 % region: none of the cube's offsets searched is consistent with the "
               "counts: the die's offset may lie between those searched, or the die may not be "
               "weighted like this one.";
    const RollPosition& low = r.region.low;
    const RollPosition& high = r.region.high;
    return "95 % region: " + std::to_string(r.region.points) +
           " of the positions searched are consistent with the counts, the cube's offset "
           "within x " + w.mm(low.x) + " to " + w.mm(high.x) + ", y " + w.mm(low.y) + " to " +
           w.mm(high.y) + ", z " + w.mm(low.z) + " to " + w.mm(high.z) + " mm (a box of " +
           w.mm(high.x - low.x) + " x " + w.mm(high.y - low.y) + " x " + w.mm(high.z - low.z) +
           " mm).";
}
