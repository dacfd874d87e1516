// Sweeps: a run over many positions at once, one or two axes of the cube's
// offset stepping evenly from one value to another, every point getting the
// same number of rolls.
#pragma once

#include "sim/run.h"

#include <optional>
#include <string>
#include <vector>

struct SweepAxis {
    int axis = 0;  // 0, 1, 2: x, y, z
    float from = 0.0f;
    float to = 0.0f;
    long long steps = 1;

    // Value `step` (0 to steps - 1), millimetres.
    float value(long long step) const;
};

struct Sweep {
    std::vector<SweepAxis> axes;  // none: a run at one position

    bool empty() const { return axes.empty(); }
    long long pointCount() const;
    // The position of every point in order, the first axis changing
    // slowest, the other coordinates those of `base`.
    std::vector<RollPosition> positions(const RollPosition& base) const;
    // "x=-9:9:5,y=0:3:4", as the option takes it (values in full).
    std::string text() const;
};

// AXIS=FROM:TO:STEPS[,AXIS=FROM:TO:STEPS]; FROM and TO are limited to the
// position range like every position, and FROM > TO steps downwards.
// Nothing, with the reason, for text in any other form.
std::optional<Sweep> parseSweep(const std::string& text, std::string* error);
