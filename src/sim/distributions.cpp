// The distributions the statistics draw on: the incomplete gamma function,
// the chi-square distribution and its quantile, and the non-central
// chi-square distribution.
#include "sim/sim.h"

#include "base/assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Near x = a both expansions below need some 9 sqrt(a) terms: for the
// degrees of freedom of a test a thousand is plenty, but the non-central
// distribution's mixture reaches a as large as the rolls simulated.
int mostGammaTerms(double a)
{
    return 1000 + static_cast<int>(16.0 * std::sqrt(a));
}

constexpr double halfLogTwoPi = 0.91893853320467274178;

// log Gamma(a) - ((a - 1/2) log a - a + log(2 pi) / 2) by Stirling's series,
// to a double's precision from a = 10.
double stirlingRemainder(double a)
{
    const double inverse = 1.0 / a;
    const double inverse2 = inverse * inverse;
    return inverse *
           (1.0 / 12 - inverse2 * (1.0 / 360 - inverse2 * (1.0 / 1260 - inverse2 * (1.0 / 1680 -
                                                                              inverse2 / 1188))));
}

// log Gamma(a), a > 0: Stirling's series from a + n >= 10 down by
// Gamma(a + 1) = a Gamma(a). Not std::lgamma, which writes the global
// signgam: tests made on two threads at once (a fit's search and the window
// showing it) would race on it.
double logGamma(double a)
{
    QUORVEL_ASSERT(a > 0.0, "Gamma of a positive number");
    double steps = 0.0;
    for (; a < 10.0; a += 1.0)
        steps += std::log(a);
    return (a - 0.5) * std::log(a) - a + halfLogTwoPi + stirlingRemainder(a) - steps;
}

// log(x^a e^-x / Gamma(a)), the factor both expansions below share. For a
// large a, a log x and log Gamma(a) are each far larger than their
// difference, and a double would keep too few of its digits; Stirling's
// series leaves a (log1p(d) - d), d = (x - a) / a, whose error grows only
// with x - a.
double logGammaPrefix(double a, double x)
{
    if (a < 10.0)
        return a * std::log(x) - x - logGamma(a);
    const double d = (x - a) / a;
    return a * (std::log1p(d) - d) + 0.5 * std::log(a) - halfLogTwoPi - stirlingRemainder(a);
}

// Regularised lower incomplete gamma P(a, x) by its power series; converges
// quickly for x < a + 1.
double lowerGammaSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < mostGammaTerms(a); ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * 1e-16)
            break;
    }
    return sum * std::exp(logGammaPrefix(a, x));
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
    for (int i = 1; i < mostGammaTerms(a); ++i) {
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
    return std::exp(logGammaPrefix(a, x)) * h;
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

double chiSquareQuantile(double probability, int degreesOfFreedom)
{
    QUORVEL_ASSERT(probability > 0.0 && probability < 1.0, "a quantile strictly inside (0, 1)");
    const double upper = 1.0 - probability;
    double low = 0.0;
    double high = degreesOfFreedom + 10.0;
    while (chiSquareSurvival(high, degreesOfFreedom) > upper)
        high *= 2.0;
    while (high - low > 1e-13 * high) {
        const double middle = 0.5 * (low + high);
        (chiSquareSurvival(middle, degreesOfFreedom) > upper ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

namespace {

struct Tails {
    double lower = 0.0;  // P(X <= x)
    double upper = 0.0;  // P(X > x)
};

// P(a, x) and Q(a, x), each from the expansion that is accurate where it
// is small.
Tails gammaTails(double a, double x)
{
    if (x < a + 1.0) {
        const double lower = lowerGammaSeries(a, x);
        return {lower, 1.0 - lower};
    }
    const double upper = upperGammaFraction(a, x);
    return {1.0 - upper, upper};
}

// The non-central chi-square distribution is a Poisson mixture of central
// ones: with h = lambda / 2, P(X > x) = sum over j of Pois(j; h) Q(k/2 + j,
// x/2). The sum starts at the Poisson mode, where the weights are largest,
// and walks out both ways until they are negligible, stepping the gamma
// tails with Q(a + 1, y) = Q(a, y) + t(a) and P(a + 1, y) = P(a, y) - t(a),
// t(a) = y^a e^-y / Gamma(a + 1). A subtraction there loses nothing beyond
// the absolute error of the tail at the mode, and a tail that falls below it
// counts as zero: the result is good to some 1e-15, absolutely.
Tails nonCentralTails(double x, int degreesOfFreedom, double noncentrality)
{
    QUORVEL_ASSERT(degreesOfFreedom > 0, "a chi-square distribution has degrees of freedom");
    QUORVEL_ASSERT(noncentrality >= 0.0, "a non-centrality is never negative");
    if (!(x > 0.0))
        return {0.0, 1.0};
    if (std::isinf(x))
        return {1.0, 0.0};
    const double h = noncentrality / 2.0;
    const double y = x / 2.0;
    const double mode = std::floor(h);
    const double modeShape = degreesOfFreedom / 2.0 + mode;
    // h^m e^-h / m! and t(a) are both the prefix over its a.
    const double modeWeight =
        mode > 0.0 ? std::exp(logGammaPrefix(mode, h)) / mode : std::exp(-h);
    const Tails atMode = gammaTails(modeShape, y);
    const double modeTerm = std::exp(logGammaPrefix(modeShape, y)) / modeShape;
    // Beyond a weight this small the rest of the Poisson tail is smaller still.
    constexpr double negligible = 1e-20;
    Tails sum{modeWeight * atMode.lower, modeWeight * atMode.upper};

    double weight = modeWeight;
    double shape = modeShape;
    double term = modeTerm;  // t(shape)
    Tails tails = atMode;
    for (double j = mode + 1.0; weight > negligible; j += 1.0) {
        weight *= h / j;
        tails.lower -= term;
        tails.upper += term;
        shape += 1.0;
        term *= y / shape;
        sum.lower += weight * std::max(0.0, tails.lower);
        sum.upper += weight * std::max(0.0, tails.upper);
    }
    weight = modeWeight;
    shape = modeShape;
    term = modeTerm;
    tails = atMode;
    for (double j = mode - 1.0; j >= 0.0 && weight > negligible; j -= 1.0) {
        weight *= (j + 1.0) / h;
        term *= shape / y;  // t(shape - 1)
        shape -= 1.0;
        tails.lower += term;
        tails.upper -= term;
        sum.lower += weight * std::max(0.0, tails.lower);
        sum.upper += weight * std::max(0.0, tails.upper);
    }
    return {std::min(1.0, sum.lower), std::min(1.0, sum.upper)};
}

}  // namespace

double nonCentralChiSquareCdf(double x, int degreesOfFreedom, double noncentrality)
{
    return nonCentralTails(x, degreesOfFreedom, noncentrality).lower;
}

double nonCentralChiSquareSurvival(double x, int degreesOfFreedom, double noncentrality)
{
    return nonCentralTails(x, degreesOfFreedom, noncentrality).upper;
}
