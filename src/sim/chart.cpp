/*
 * Works out the numbers and colours a chart of face frequencies is drawn from, without drawing
 * anything itself. mapAxis fixes the ends of a swept axis, and cell, stepAt and ticks then measure
 * against those ends. frequencyScale goes through the points once for the widest departures from
 * 1/6, and its result colours one frequency at a time. No state is kept between calls, so the same
 * input gives the same picture.
 */
#include "sim/chart.h"

#include "base/assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double fair = 1.0 / 6.0;
// The least departure from fair drawn at full depth on either side: the
// scatter of a nearly fair sweep is then drawn pale rather than blown up
// into strong colours.
constexpr double leastReach = 0.01;

// The largest 1, 2 or 5 × 10^k that is at most `value` (> 0).
double roundStepBelow(double value)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    // The largest multiple comes first, so 0.034 with magnitude 0.01 passes over 0.05 and gives
    // 0.02. The tolerance accepts a value that rounding left just short.
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * magnitude <= value * (1.0 + 1e-9))
            return m * magnitude;
    }
    return magnitude;
}

// In the order of the faces: blue, orange, bluish green, reddish purple,
// vermillion, sky blue (Okabe and Ito's palette).
constexpr Rgb facePalette[6] = {{0, 114, 178},  {230, 159, 0},  {0, 158, 115},
                                {204, 121, 167}, {213, 94, 0},  {86, 180, 233}};

unsigned char mix(unsigned char from, unsigned char to, double t)
{
    return static_cast<unsigned char>(std::lround(from + (to - from) * t));
}

}  // namespace

double chartAxisStep(double scale, int length, int minSpacing)
{
    if (!(scale > 0.0) || length <= 0)
        return 1.0;
    const double least = scale * std::max(1, minSpacing) / length;
    double magnitude = std::pow(10.0, std::floor(std::log10(least)));
    // A span of 1 over 400 pixels with 50 between labels needs 0.125: 0.1 is too small and 0.2 is
    // taken. When 5 is too small as well, the next decade's 1 is tried.
    for (;;) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * magnitude >= least * (1.0 - 1e-9))
                return m * magnitude;
        }
        magnitude *= 10.0;
    }
}

double frequency(const RollSums& sums, int face)
{
    QUORVEL_ASSERT(face >= 0 && face < 6, "a face index is 0 to 5");
    return sums.rolls > 0 ? static_cast<double>(sums.counts[static_cast<std::size_t>(face)]) /
                                static_cast<double>(sums.rolls)
                          : 0.0;
}

bool MapAxis::oneValue() const
{
    return axis.steps < 2 || axis.from == axis.to;
}

MapAxis mapAxis(const SweepAxis& axis)
{
    QUORVEL_ASSERT(axis.steps >= 1, "a swept axis has at least one step");
    MapAxis map;
    map.axis = axis;
    map.low = std::min(axis.from, axis.to);
    map.high = std::max(axis.from, axis.to);
    if (map.oneValue()) {
        map.low = axis.from - 1.0;
        map.high = axis.from + 1.0;
    }
    return map;
}

MapAxis::Span MapAxis::cell(long long step) const
{
    const long long n = std::max(1LL, axis.steps);
    QUORVEL_ASSERT(step >= 0 && step < n, "a step of the axis, 0 to steps - 1");
    if (oneValue()) {
        const double width = (high - low) / static_cast<double>(n);
        return {low + width * static_cast<double>(step), low + width * static_cast<double>(step + 1)};
    }
    // Steps run from FROM to TO; the axis from its lowest value.
    const long long rank = axis.from <= axis.to ? step : n - 1 - step;
    const double spacing = (high - low) / static_cast<double>(n - 1);
    const double at = low + spacing * static_cast<double>(rank);
    // From 8 to 0 in 5 steps, the spacing is 2 and step 1 has rank 3, so it sits at 6 and covers 5
    // to 7. Step 0 sits at the end, 8, and is cut to 7 to 8.
    return {std::max(low, at - spacing / 2.0), std::min(high, at + spacing / 2.0)};
}

long long MapAxis::stepAt(double value) const
{
    long long nearest = 0;
    double nearestDistance = -1.0;
    for (long long step = 0; step < axis.steps; ++step) {
        const Span span = cell(step);
        // Half open, so an edge shared by two cells belongs to the upper one. The very top of the
        // axis is in no cell and is found by distance below.
        if (value >= span.low && value < span.high)
            return step;
        const double distance = std::min(std::abs(value - span.low), std::abs(value - span.high));
        if (nearestDistance < 0.0 || distance < nearestDistance) {
            nearest = step;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::vector<double> MapAxis::ticks(int length, int minSpacing) const
{
    if (oneValue())
        return {static_cast<double>(axis.from)};
    std::vector<double> values = {low};
    const double span = high - low;
    const double step = chartAxisStep(span, length, minSpacing);
    const double room = span * minSpacing / std::max(1, length);
    // From -9 to 9 over 360 pixels with 60 between labels, the step is 5 and the room 3, so -5, 0
    // and 5 are kept. With 90, the room is 4.5 and only 0 stays between the ends.
    for (double v = std::ceil(low / step) * step; v < high; v += step) {
        if (v - low >= room * (1.0 - 1e-9) && high - v >= room * (1.0 - 1e-9))
            values.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    values.push_back(high);
    return values;
}

Rgb faceColour(int face)
{
    QUORVEL_ASSERT(face >= 0 && face < 6, "a face index is 0 to 5");
    return facePalette[face];
}

Rgb FrequencyScale::colour(double frequency) const
{
    QUORVEL_ASSERT(low < fair && high > fair, "a scale whose ends lie either side of fair");
    const bool below = frequency < fair;
    const double end = below ? low : high;
    // Numerator and divisor have the same sign on either side of fair: with low at 0.15, a
    // frequency of 0.16 is 0.4 deep.
    const double depth = std::clamp((frequency - fair) / (end - fair), 0.0, 1.0);
    const Rgb& deepest = below ? scaleRed : scaleBlue;
    return {mix(scaleWhite.red, deepest.red, depth), mix(scaleWhite.green, deepest.green, depth),
            mix(scaleWhite.blue, deepest.blue, depth)};
}

FrequencyScale frequencyScale(const std::vector<RollSums>& points)
{
    double above = leastReach, below = leastReach;
    for (const RollSums& sums : points) {
        if (sums.rolls <= 0)
            continue;
        for (int face = 0; face < 6; ++face) {
            const double share = frequency(sums, face);
            above = std::max(above, share - fair);
            below = std::max(below, fair - share);
        }
    }
    // A fifth of the departure: the ends stay round, and the most extreme
    // cell is drawn at least 5/6 deep.
    const double step = roundStepBelow(std::max(above, below) / 5.0);
    FrequencyScale scale;
    // With above 0.033 and below 0.01 the step is 0.005, and the ends become 0.2 and 0.155. The
    // 1e-9 keeps an end already on a multiple from moving a whole step further out.
    scale.high = std::min(1.0, std::ceil((fair + above) / step - 1e-9) * step);
    scale.low = std::max(0.0, std::floor((fair - below) / step + 1e-9) * step);
    return scale;
}

std::string percentLabel(double share, double step)
{
    // A step of 0.005 is 0.5 per cent, whose logarithm floors to -1: one decimal. The 1e-9 keeps a
    // step of 0.01 from gaining a decimal through rounding.
    const int decimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(step * 100.0) + 1e-9)));
    // Snapped, so that a sum that misses 0 by a rounding is not "-0%".
    const double percent = std::abs(share) < step * 1e-6 ? 0.0 : share * 100.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f%%", decimals, percent);
    return text;
}

Rgb likelihoodColour(double relative)
{
    const double t = std::clamp(1.0 - relative / likelihoodFloor, 0.0, 1.0);
    const double stops[3][3] = {{25, 20, 60}, {190, 60, 80}, {255, 235, 140}};
    // At -7.5, t is 0.75 and u 0.5, halfway from the middle stop to the last; at -15 the colour is
    // the middle stop itself.
    const int from = t < 0.5 ? 0 : 1;
    const double u = t < 0.5 ? t * 2.0 : (t - 0.5) * 2.0;
    auto channel = [&](int c) {
        return static_cast<unsigned char>(
            std::lround(stops[from][c] + (stops[from + 1][c] - stops[from][c]) * u));
    };
    return {channel(0), channel(1), channel(2)};
}
