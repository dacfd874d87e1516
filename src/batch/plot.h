// Pictures of a sweep, drawn with PLplot: for one axis, the six faces'
// frequencies against the position with their 95 % intervals as bands and
// the fair 1/6 marked; for two axes, one heat map a face on the colour scale
// the desktop program's bias map draws with.
#pragma once

#include "sim/chunks.h"
#include "sim/fit.h"
#include "sim/sweep.h"

#include <string>
#include <vector>

// The format a file name asks for: "svg", "png" or "pdf"; empty for any
// other name.
std::string plotFormat(const std::string& path);

// Whether this build draws plots: the Windows build has no PLplot.
bool plotsAvailable();

// Empty when a plot can be drawn into `path` (whose format plotFormat
// knows); else why not, e.g. PLplot's driver for the format is not
// installed. Asked before a run rolls, so that a plot it cannot draw is
// refused before the work and not after it.
std::string plotUnavailable(const std::string& path);

// How a plot is drawn: its subtitle, and its page in inches (none given:
// the plot's own, 10 x 6.25, or 10 x 5 for a fit) with, for a PNG, its
// pixels an inch. Texts are sized in points whatever the page, so that a
// figure drawn at a column's width prints its texts at their sizes.
constexpr int defaultPlotDpi = 96;
constexpr double minPlotInches = 2.0, maxPlotInches = 40.0;
constexpr int minPlotDpi = 50, maxPlotDpi = 1200;
struct PlotLook {
    std::string subtitle;
    double widthInches = 0.0, heightInches = 0.0;  // 0: the plot's own
    int dpi = defaultPlotDpi;
};

// What a figure's caption needs, for the subtitle under its title: the
// rolls a point, the seed, the coordinates a sweep holds fixed (all three
// for one position) and the version, e.g. "800 rolls a point, seed 42,
// Y = 0 mm, Z = 3 mm, Quorvel 1.4".
std::string plotSubtitle(long long rolls, std::uint32_t seed, const Sweep& sweep,
                         const float position[3]);

// Draws the sweep's points (their sums, in the sweep's order) into `path`.
// False, with the reason, when the file cannot be written.
bool plotSweep(const std::string& path, const Sweep& sweep, const std::vector<RollSums>& points,
               const PlotLook& look, std::string* error);

// Draws one position's six frequencies with their 95 % intervals and the
// fair 1/6 into `path`. False, with the reason, when the file cannot be
// written.
bool plotRun(const std::string& path, const RollSums& sums, const PlotLook& look,
             std::string* error);

// Draws a fit's likelihood on the three planes through its most likely
// position into `path`, the positions consistent with the counts outlined
// and the most likely one marked. False, with the reason, when the file
// cannot be written.
bool plotFit(const std::string& path, const FitSearch& search, const PlotLook& look,
             std::string* error);
