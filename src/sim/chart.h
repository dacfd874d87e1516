// How charts of the faces' frequencies are scaled: round steps for an axis,
// the ticks and cells of a heat map along a swept axis, and the colour scale
// that diverges from the fair 1/6. The desktop program's bias map and the
// batch runner's plots both draw with these, so that a sweep looks the same
// in the window and in a file.
#pragma once

#include "sim/chunks.h"
#include "sim/sweep.h"

#include <string>
#include <vector>

// The distance between labelled lines of an axis that spans `scale` over
// `length` pixels: the smallest 1, 2 or 5 × 10^k that leaves at least
// `minSpacing` pixels between labels.
double chartAxisStep(double scale, int length, int minSpacing);

// A heat map's axis along one swept axis: exactly the swept range, each
// point's cell reaching halfway to its neighbours, so that the cells at the
// ends are half as wide and every point sits where the axis says. An axis of
// one value (one step, or FROM equal to TO) spans 1 mm either side of it,
// its cells side by side.
struct MapAxis {
    struct Span {
        double low = 0.0;
        double high = 0.0;
    };

    SweepAxis axis;
    double low = 0.0;   // millimetres, the axis's ends
    double high = 0.0;

    // The cell of step `step` (0 to axis.steps - 1), millimetres.
    Span cell(long long step) const;
    // The step whose cell holds `value`, the nearest for one outside them.
    long long stepAt(double value) const;
    // The values to label on an axis `length` pixels long: both ends and
    // the round values between them at least `minSpacing` pixels from the
    // ends; the value itself for an axis of one value.
    std::vector<double> ticks(int length, int minSpacing) const;
    bool oneValue() const;
};
MapAxis mapAxis(const SweepAxis& axis);

// A face's share of a point's rolls; 0 at a point not yet rolled.
double frequency(const RollSums& sums, int face);

// A share as a per cent label of an axis or colour bar whose ticks are
// `step` apart: as many decimals as the step needs ("16%", "16.5%").
std::string percentLabel(double share, double step);

// 8 bits a channel.
struct Rgb {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    bool operator==(const Rgb& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

// One colour a face (0 for face 1 to 5 for face 6), told apart in print
// and by most colour-blind readers: the bias map's lines and legend, and the
// batch runner's plots.
Rgb faceColour(int face);

// The colours of a heat map of frequencies: white at the fair 1/6, red
// deepening towards `low` below it and blue towards `high` above it, so
// that a cell's colour says at a glance which way a face is from fair, and
// each side uses its whole depth however far the other reaches. The colour
// bar runs from `low` to `high`.
struct FrequencyScale {
    double low = 0.0;   // a round value at or below every frequency, and below 1/6
    double high = 0.0;  // a round value at or above every frequency, and above 1/6

    Rgb colour(double frequency) const;
};
constexpr Rgb scaleWhite{255, 255, 255};
// A point not rolled yet (an interrupted sweep's).
constexpr Rgb notRolledColour{225, 225, 225};
constexpr Rgb scaleRed{178, 24, 43};
constexpr Rgb scaleBlue{33, 102, 172};

// The scale for every face at every point that has rolls. Its ends are
// round values (multiples of one step of 1, 2 or 5 × 10^k, no more than a
// fifth of the larger departure from 1/6) just past the lowest and the highest
// frequency, so that the same points give the same colours however large
// they are drawn.
FrequencyScale frequencyScale(const std::vector<RollSums>& points);

// The colour of a fit's relative log-likelihood (0 at the most likely
// position, below 0 elsewhere): dark at -30 and below, through red to
// pale yellow at 0.
constexpr double likelihoodFloor = -30.0;
Rgb likelihoodColour(double relative);
