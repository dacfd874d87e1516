#include "batch/plot.h"

#include "batch/plot_file.h"
#include "sim/chart.h"
#include "sim/heavy_side.h"
#include "sim/sim.h"

#ifdef QUORVEL_PLOTS
#include <plstream.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string plotFormat(const std::string& path)
{
    for (const char* format : {"svg", "png", "pdf"}) {
        const std::string ending = std::string(".") + format;
        if (path.size() > ending.size() &&
            path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            return format;
    }
    return "";
}

std::string plotSubtitle(long long rolls, std::uint32_t seed, const Sweep& sweep,
                         const float position[3])
{
    static const char* const names[] = {"X", "Y", "Z"};
    char text[64];
    std::snprintf(text, sizeof text, "%lld rolls a %s, seed %u", rolls,
                  sweep.empty() ? "run" : "point", static_cast<unsigned>(seed));
    std::string subtitle = text;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::any_of(sweep.axes.begin(), sweep.axes.end(),
                        [axis](const SweepAxis& a) { return a.axis == axis; }))
            continue;
        std::snprintf(text, sizeof text, ", %s = %g mm", names[axis],
                      static_cast<double>(position[axis]));
        subtitle += text;
    }
    return subtitle + ", Quorvel " QUORVEL_VERSION;
}

#ifdef QUORVEL_PLOTS

namespace {

// The page a plot has unless told otherwise, in inches: at the default
// pixels an inch, 960 x 600 pixels (a fit's 960 x 480).
constexpr double defaultWidth = 10.0, defaultHeight = 6.25, fitDefaultHeight = 5.0;
// The page's lengths below are counted in pixels of a PNG at the default
// dpi, in which the layouts' spacings were chosen.
constexpr double layoutDots = defaultPlotDpi;
constexpr double mmAnInch = 25.4;
const char* const axisNames[] = {"X", "Y", "Z"};

// Colour map 0's entries: 1 to 6 the faces, then the fair line, one that
// each heat map cell sets to its own colour, and black.
constexpr int fairColour = 7;
constexpr int cellColour = 8;
constexpr int black = 15;

// A marker a face, as well as a colour, so that a print in grey tells the
// faces apart: PLplot's filled circle, circle, square, triangle, plus and
// cross.
constexpr PLINT faceMarkers[6] = {17, 4, 6, 7, 2, 5};
// Their size against PLplot's own: the open ones as wide as its dot.
constexpr double markerScale = 0.85;

// The subtitle's characters, a little smaller than the title's.
constexpr double subtitleScale = 0.8;

// The page's width and height in layout dots.
std::pair<double, double> pageDots(plstream& pls)
{
    PLFLT xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
    pls.gspa(xLow, xHigh, yLow, yHigh);
    return {(xHigh - xLow) / mmAnInch * layoutDots, (yHigh - yLow) / mmAnInch * layoutDots};
}

// A pen `dots` layout dots wide, on whatever page.
void pen(plstream& pls, double dots)
{
    PLFLT xp = 0.0, yp = 0.0;
    PLINT xLength = 0, yLength = 0, xOffset = 0, yOffset = 0;
    pls.gpage(xp, yp, xLength, yLength, xOffset, yOffset);
    pls.width(dots * xp / layoutDots);
}

// The sizes and the colour map's entries every page draws with. PLplot
// sizes its text, markers and ticks by the page's; here they keep the
// millimetres they have on the plot's own page, `ownInches` wide and high,
// on a page of any size, so that a text's points are its points in print.
void setPalette(plstream& pls, std::pair<double, double> ownInches)
{
    PLFLT xp = 0.0, yp = 0.0;
    PLINT xLength = 0, yLength = 0, xOffset = 0, yOffset = 0;
    pls.gpage(xp, yp, xLength, yLength, xOffset, yOffset);
    const double sizes = (ownInches.first + ownInches.second) / (xLength / xp + yLength / yp);
    PLFLT characters = 0.0, scaled = 0.0;
    pls.gchr(characters, scaled);
    pls.schr(characters * sizes, 1.0);
    pls.ssym(0.0, markerScale * sizes);
    pls.smaj(0.0, sizes);
    pls.smin(0.0, sizes);
    for (int face = 0; face < 6; ++face) {
        const Rgb rgb = faceColour(face);
        pls.scol0(1 + face, rgb.red, rgb.green, rgb.blue);
    }
    pls.scol0(black, 0, 0, 0);
    pls.scol0(fairColour, 255, 0, 0);
}

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The six faces' lines and bands through points all rolled, at `x`.
void lineStretch(plstream& pls, const std::vector<PLFLT>& x, const std::vector<RollSums>& points)
{
    const std::size_t n = x.size();
    for (int face = 0; face < 6; ++face) {
        const Rgb rgb = faceColour(face);
        // The interval as a band: along the upper ends, back along the lower.
        std::vector<PLFLT> bandX(x), bandY;
        bandX.insert(bandX.end(), x.rbegin(), x.rend());
        for (const RollSums& sums : points)
            bandY.push_back(100.0 * wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                                   static_cast<std::uint64_t>(sums.rolls)).high);
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            bandY.push_back(100.0 * wilsonInterval(it->counts[static_cast<std::size_t>(face)],
                                                   static_cast<std::uint64_t>(it->rolls)).low);
        pls.scol0a(1 + face, rgb.red, rgb.green, rgb.blue, 0.18);
        pls.col0(1 + face);
        if (n > 1)
            pls.fill(static_cast<PLINT>(bandX.size()), bandX.data(), bandY.data());
        pls.scol0a(1 + face, rgb.red, rgb.green, rgb.blue, 1.0);
        pls.col0(1 + face);
        pen(pls, 2.0);
        std::vector<PLFLT> y;
        for (const RollSums& sums : points)
            y.push_back(100.0 * frequency(sums, face));
        std::vector<PLFLT> at(x);
        if (n == 1) {
            // No band through a lone point: its interval as a bar, the six
            // side by side so that none hides another.
            at[0] += (face - 2.5) * 0.06;
            pls.erry(1, at.data(), &bandY[1], &bandY[0]);
        }
        pls.line(static_cast<PLINT>(n), at.data(), y.data());
        pls.poin(static_cast<PLINT>(n), at.data(), y.data(), faceMarkers[face]);
    }
}

// The legend right of the line chart: a sample of each line, the fair line
// and the band (or, with `bars`, the bar an interval of one point is drawn
// as), each beside its name.
void lineLegend(plstream& pls, bool bars)
{
    pls.vpor(0.81, 0.995, 0.12, 0.86);
    pls.wind(0.0, 1.0, 0.0, 1.0);
    pls.schr(0.0, 0.9);
    auto row = [](int k) { return 0.96 - 0.075 * k; };
    auto name = [&pls, &row](int k, const std::string& text) {
        pls.col0(black);
        pls.ptex(0.23, row(k), 1.0, 0.0, 0.0, text.c_str());
    };
    for (int face = 0; face < 6; ++face) {
        const PLFLT x[2] = {0.02, 0.18}, y[2] = {row(face), row(face)};
        const PLFLT mx[1] = {0.10}, my[1] = {row(face)};
        pls.col0(1 + face);
        pen(pls, 2.0);
        pls.line(2, x, y);
        pls.poin(1, mx, my, faceMarkers[face]);
        name(face, "face " + std::to_string(face + 1));
    }
    const PLFLT x[2] = {0.02, 0.18}, y[2] = {row(6), row(6)};
    pls.col0(fairColour);
    pls.lsty(2);
    pls.line(2, x, y);
    pls.lsty(1);
    pen(pls, 1.0);
    name(6, "fair 1/6");
    if (bars) {
        pls.col0(black);
        pls.join(0.10, row(7) - 0.03, 0.10, row(7) + 0.03);
    } else {
        pls.scol0a(cellColour, 0, 0, 0, 0.18);
        pls.col0(cellColour);
        const PLFLT bx[4] = {0.02, 0.18, 0.18, 0.02};
        const PLFLT by[4] = {row(7) - 0.025, row(7) - 0.025, row(7) + 0.025, row(7) + 0.025};
        pls.fill(4, bx, by);
    }
    name(7, "95% interval");
    pls.schr(0.0, 1.0);
}

// The fair 1/6, red and dashed as in the window, across the whole window.
void fairLine(plstream& pls)
{
    PLFLT xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
    pls.gvpw(xLow, xHigh, yLow, yHigh);
    pls.col0(fairColour);
    pen(pls, 2.0);
    pls.lsty(2);
    const PLFLT fairX[2] = {xLow, xHigh}, fairY[2] = {100.0 / 6.0, 100.0 / 6.0};
    pls.line(2, fairX, fairY);
    pls.lsty(1);
    pen(pls, 1.0);
}

// The title and, under it in smaller characters, the subtitle.
void titles(plstream& pls, const std::string& title, const std::string& subtitle, double scale)
{
    pls.col0(black);
    pls.schr(0.0, scale);
    pls.mtex("t", 2.6, 0.5, 0.5, title.c_str());
    pls.schr(0.0, scale * subtitleScale);
    pls.mtex("t", 1.1, 0.5, 0.5, subtitle.c_str());
    pls.schr(0.0, scale);
}

// The top of a frequency axis over intervals reaching `top`, in per cent.
double frequencyTop(double top)
{
    return std::min(100.0, std::max(top, 1.0 / 6.0) * 110.0);
}

void lineChart(plstream& pls, const Sweep& sweep, const std::vector<RollSums>& points,
               const std::string& subtitle)
{
    const SweepAxis& axis = sweep.axes[0];
    std::vector<PLFLT> x;
    for (long long step = 0; step < axis.steps; ++step)
        x.push_back(axis.value(step));
    // One point is at its axis's first value: a window of a millimetre
    // either side of it.
    const PLFLT xLow = axis.steps == 1 ? x[0] - 1.0 : std::min(axis.from, axis.to);
    const PLFLT xHigh = axis.steps == 1 ? x[0] + 1.0 : std::max(axis.from, axis.to);
    double top = 1.0 / 6.0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6 && sums.rolls > 0; ++face)
            top = std::max(top, wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                               static_cast<std::uint64_t>(sums.rolls)).high);
    }
    pls.adv(0);
    // Frequencies in per cent, as the window shows them; room below for the
    // axis's name clear of the page's edge.
    pls.vpor(0.10, 0.79, 0.12, 0.86);
    pls.wind(xLow == xHigh ? xLow - 1 : xLow, xLow == xHigh ? xHigh + 1 : xHigh, 0.0,
             frequencyTop(top));
    pls.col0(black);
    pls.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);
    pls.lab((std::string(axisNames[axis.axis]) + " position (mm)").c_str(), "", "");
    titles(pls, "Frequency of each face, with 95% intervals", subtitle, 1.0);
    // Further out than the title PLplot places, clear of the tick labels.
    pls.mtex("l", 4.2, 0.5, 0.5, "frequency (%)");
    // Points an interrupt left unrolled have no frequency: the lines and
    // bands are drawn along each stretch of points rolled, as the window
    // draws them.
    const std::size_t n = std::min(x.size(), points.size());
    for (std::size_t first = 0; first < n; ++first) {
        if (points[first].rolls <= 0)
            continue;
        std::size_t end = first;
        while (end < n && points[end].rolls > 0)
            ++end;
        lineStretch(pls, std::vector<PLFLT>(x.begin() + first, x.begin() + end),
                    std::vector<RollSums>(points.begin() + first, points.begin() + end));
        first = end;
    }
    fairLine(pls);  // over the lines
    lineLegend(pls, axis.steps == 1);
}

// One position: each face's frequency at its number, its interval as a bar,
// the fair 1/6 across.
void runChart(plstream& pls, const RollSums& sums, const std::string& subtitle)
{
    double top = 1.0 / 6.0;
    for (int face = 0; face < 6 && sums.rolls > 0; ++face)
        top = std::max(top, wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                           static_cast<std::uint64_t>(sums.rolls)).high);
    pls.adv(0);
    pls.vpor(0.10, 0.79, 0.12, 0.86);
    pls.wind(0.4, 6.6, 0.0, frequencyTop(top));
    pls.col0(black);
    pls.box("bcst", 0.0, 0, "bcnstv", 0.0, 0);
    for (int face = 0; face < 6; ++face)
        pls.mtex("b", 1.5, (face + 1 - 0.4) / 6.2, 0.5, std::to_string(face + 1).c_str());
    pls.mtex("b", 3.2, 0.5, 0.5, "face");
    pls.mtex("l", 4.2, 0.5, 0.5, "frequency (%)");
    titles(pls, "Frequency of each face, with 95% intervals", subtitle, 1.0);
    for (int face = 0; face < 6 && sums.rolls > 0; ++face) {
        const Interval interval = wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                                 static_cast<std::uint64_t>(sums.rolls));
        PLFLT x = face + 1, y = 100.0 * frequency(sums, face);
        PLFLT low = 100.0 * interval.low, high = 100.0 * interval.high;
        pls.col0(1 + face);
        pen(pls, 2.0);
        pls.erry(1, &x, &low, &high);
        pls.poin(1, &x, &y, faceMarkers[face]);
    }
    fairLine(pls);
    lineLegend(pls, true);
}

// The height of a line of the current characters in layout dots: what
// keeps two texts apart.
double lineHeight(plstream& pls)
{
    PLFLT unscaled = 0.0, scaled = 0.0;
    pls.gchr(unscaled, scaled);
    return scaled / mmAnInch * layoutDots;
}

void setCellColour(plstream& pls, const Rgb& rgb)
{
    pls.scol0(cellColour, rgb.red, rgb.green, rgb.blue);
    pls.col0(cellColour);
}

// Ticks inward from the bottom and left edges, labelled outside them.
void mapTicks(plstream& pls, const MapAxis& across, const MapAxis& up, int pixelsAcross,
              int pixelsUp)
{
    constexpr int minSpacing = 45;
    const double tickAcross = (up.high - up.low) * 0.03, tickUp = (across.high - across.low) * 0.03;
    pls.col0(black);
    for (double v : across.ticks(pixelsAcross, minSpacing)) {
        pls.join(v, up.low, v, up.low + tickAcross);
        // As low as PLplot's own, clear of the lowest label up the side.
        pls.mtex("b", 1.5, (v - across.low) / (across.high - across.low), 0.5,
                 numberText(v).c_str());
    }
    for (double v : up.ticks(pixelsUp, minSpacing)) {
        pls.join(across.low, v, across.low + tickUp, v);
        pls.mtex("lv", 0.6, (v - up.low) / (up.high - up.low), 1.0, numberText(v).c_str());
    }
}

// The shared colour bar right of the maps: the scale's colours from its low
// end to its high one, labelled at round per cents, with fair 1/6 marked.
void colourBar(plstream& pls, const FrequencyScale& scale)
{
    constexpr double left = 0.87, right = 0.895, bottom = 0.11, top = 0.90;
    constexpr int strips = 200;
    constexpr int minSpacing = 22;
    pls.vpor(left, right, bottom, top);
    pls.wind(0.0, 1.0, scale.low, scale.high);
    const double strip = (scale.high - scale.low) / strips;
    for (int k = 0; k < strips; ++k) {
        setCellColour(pls, scale.colour(scale.low + (k + 0.5) * strip));
        const double y0 = scale.low + k * strip, y1 = y0 + strip;
        const PLFLT x[4] = {0.0, 1.0, 1.0, 0.0}, y[4] = {y0, y0, y1, y1};
        pls.fill(4, x, y);
    }
    pls.col0(black);
    pls.box("bc", 0.0, 0, "bc", 0.0, 0);
    const int length = static_cast<int>((top - bottom) * pageDots(pls).second);
    const double span = scale.high - scale.low;
    const double step = chartAxisStep(span, length, minSpacing);
    const double fair = 1.0 / 6.0;
    auto place = [&](double value) { return (value - scale.low) / span; };
    // A label nearer the fair one than this would run into it: "fair 1/6"
    // reaches higher and lower than the per cents, and a gap shows between.
    const double clearance = 1.8 * lineHeight(pls);
    for (double v = std::ceil(scale.low / step - 1e-9) * step; v <= scale.high + 1e-9; v += step) {
        pls.join(0.0, v, 0.25, v);
        pls.join(0.75, v, 1.0, v);
        if (std::abs(place(v) - place(fair)) * length >= clearance)
            pls.mtex("rv", 0.6, place(v), 0.0, percentLabel(v, step).c_str());
    }
    pen(pls, 2.0);
    pls.join(0.0, fair, 1.0, fair);
    pen(pls, 1.0);
    pls.mtex("rv", 0.6, place(fair), 0.0, "fair 1/6");
    // Clear of the top label, which stands half above the bar's top end.
    pls.mtex("t", 2.0, 0.5, 0.5, "frequency");
    // The colours change faster below fair than above it (the scale's two
    // slopes): said under the bar.
    pls.mtex("b", 1.5, 0.5, 0.5, "split at fair");
}

void heatMaps(plstream& pls, const Sweep& sweep, const std::vector<RollSums>& points,
              const std::string& subtitle)
{
    const MapAxis across = mapAxis(sweep.axes[0]);
    const MapAxis up = mapAxis(sweep.axes[1]);
    const FrequencyScale scale = frequencyScale(points);
    const long long nx = across.axis.steps, ny = up.axis.steps;
    pls.adv(0);
    pls.schr(0.0, 0.8);
    for (int face = 0; face < 6; ++face) {
        // Three maps a row, two rows, the colour bar to their right.
        const double x0 = 0.07 + 0.27 * (face % 3), x1 = x0 + 0.2;
        const double y0 = face < 3 ? 0.56 : 0.11, y1 = y0 + 0.31;
        pls.vpor(x0, x1, y0, y1);
        pls.wind(across.low, across.high, up.low, up.high);
        for (long long i = 0; i < nx; ++i) {
            const MapAxis::Span cx = across.cell(i);
            for (long long j = 0; j < ny; ++j) {
                const MapAxis::Span cy = up.cell(j);
                const RollSums& sums = points[static_cast<std::size_t>(i * ny + j)];
                setCellColour(pls,
                              sums.rolls > 0 ? scale.colour(frequency(sums, face)) : notRolledColour);
                const PLFLT cellX[4] = {cx.low, cx.high, cx.high, cx.low};
                const PLFLT cellY[4] = {cy.low, cy.low, cy.high, cy.high};
                pls.fill(4, cellX, cellY);
            }
        }
        pls.col0(black);
        pls.box("bc", 0.0, 0, "bc", 0.0, 0);
        mapTicks(pls, across, up, static_cast<int>((x1 - x0) * pageDots(pls).first),
                 static_cast<int>((y1 - y0) * pageDots(pls).second));
        pls.mtex("t", 0.8, 0.5, 0.5, ("face " + std::to_string(face + 1)).c_str());
        pls.mtex("b", 3.1, 0.5, 0.5, (std::string(axisNames[across.axis.axis]) + " (mm)").c_str());
        pls.mtex("l", 3.2, 0.5, 0.5, (std::string(axisNames[up.axis.axis]) + " (mm)").c_str());
    }
    pls.vpor(0.07, 0.81, 0.56, 0.87);
    pls.mtex("t", 4.6, 0.5, 0.5,
             "Frequency of each face: white fair 1/6, red below it, blue above it");
    pls.schr(0.0, 0.8 * subtitleScale);
    pls.mtex("t", 3.2, 0.5, 0.5, subtitle.c_str());
    pls.schr(0.0, 0.8);
    colourBar(pls, scale);
}

// A plane's cells, `cells` a side over the lattice's range, along axes
// `across` and `up` at `through` on the third: each searched point whose
// cube of positions (its grid's spacing a side) the plane cuts fills its
// square, a finer grid's over a coarser's, so that a map shows what was
// searched and not the nearest point to every spot.
std::vector<PlaneCell> searchedSquares(const FitSearch& search, int across, int up,
                                       double through, int cells)
{
    std::vector<const FitPoint*> rolled;
    double best = -HUGE_VAL;
    for (const FitPoint& point : search.points()) {
        if (point.sums.rolls == 0)
            continue;
        rolled.push_back(&point);
        best = std::max(best, scoreFit(search.observed(), point.sums.counts).logLikelihood);
    }
    std::stable_sort(rolled.begin(), rolled.end(), [](const FitPoint* a, const FitPoint* b) {
        return a->cellMm() > b->cellMm();
    });
    const double range = fitLatticeHalf * fitLatticeMm;
    const double cell = 2.0 * range / cells;
    std::vector<PlaneCell> out(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells));
    for (const FitPoint* point : rolled) {
        const RollPosition at = point->position();
        const double where[3] = {at.x, at.y, at.z};
        const double half = point->cellMm() / 2.0;
        if (std::abs(where[3 - across - up] - through) > half + 1e-6)
            continue;
        const FitScore score = scoreFit(search.observed(), point->sums.counts);
        // The cells whose centres the square holds.
        auto first = [&](double low) {
            return std::max(0, static_cast<int>(std::ceil((low + range) / cell - 0.5 - 1e-6)));
        };
        auto last = [&](double high) {
            return std::min(cells - 1, static_cast<int>(std::floor((high + range) / cell - 0.5 + 1e-6)));
        };
        for (int row = first(where[up] - half); row <= last(where[up] + half); ++row) {
            for (int column = first(where[across] - half); column <= last(where[across] + half);
                 ++column)
                out[static_cast<std::size_t>(row * cells + column)] =
                    PlaneCell{score.logLikelihood - best, score.consistent, true};
        }
    }
    return out;
}

// The three planes side by side, a square each, and the scale beneath.
void fitMaps(plstream& pls, const FitSearch& search, const std::string& subtitle)
{
    // Half a lattice line a cell: every searched square's edges are cells'.
    constexpr int cells = 4 * fitLatticeHalf;
    const FitResult result = fitResult(search);
    const RollPosition best = result.bestPosition;
    const double range = fitLatticeHalf * fitLatticeMm;
    const double cell = 2.0 * range / cells;
    pls.adv(0);
    pls.schr(0.0, 0.8);
    const double aspect = pageDots(pls).first / pageDots(pls).second;
    const FitPlane planes[3] = {FitPlane::xy, FitPlane::xz, FitPlane::yz};
    for (int k = 0; k < 3; ++k) {
        const FitPlane plane = planes[k];
        const int across = plane == FitPlane::yz ? 1 : 0;
        const int up = plane == FitPlane::xy ? 1 : 2;
        const double bestAt[3] = {best.x, best.y, best.z};
        const std::vector<PlaneCell> map =
            searchedSquares(search, across, up, bestAt[3 - across - up], cells);
        // Squares: as tall as 0.25 of the page's width.
        const double x0 = 0.06 + 0.325 * k, x1 = x0 + 0.25;
        const double y0 = 0.30, y1 = y0 + 0.25 * aspect;
        pls.vpor(x0, x1, y0, y1);
        pls.wind(-range, range, -range, range);
        auto at = [&](int index) { return -range + cell * index; };
        for (int row = 0; row < cells; ++row) {
            for (int column = 0; column < cells; ++column) {
                const PlaneCell& c = map[static_cast<std::size_t>(row * cells + column)];
                setCellColour(pls, likelihoodColour(c.known ? c.logLikelihood : likelihoodFloor));
                const PLFLT x[4] = {at(column), at(column + 1), at(column + 1), at(column)};
                const PLFLT y[4] = {at(row), at(row), at(row + 1), at(row + 1)};
                pls.fill(4, x, y);
            }
        }
        // The region's edge: a side of a consistent cell whose neighbour is not.
        auto consistent = [&](int row, int column) {
            return row >= 0 && row < cells && column >= 0 && column < cells &&
                   map[static_cast<std::size_t>(row * cells + column)].consistent;
        };
        pls.scol0(cellColour, 0, 200, 255);
        pls.col0(cellColour);
        pen(pls, 2.0);
        for (int row = 0; row < cells; ++row) {
            for (int column = 0; column < cells; ++column) {
                if (!consistent(row, column))
                    continue;
                if (!consistent(row - 1, column))
                    pls.join(at(column), at(row), at(column + 1), at(row));
                if (!consistent(row + 1, column))
                    pls.join(at(column), at(row + 1), at(column + 1), at(row + 1));
                if (!consistent(row, column - 1))
                    pls.join(at(column), at(row), at(column), at(row + 1));
                if (!consistent(row, column + 1))
                    pls.join(at(column + 1), at(row), at(column + 1), at(row + 1));
            }
        }
        pen(pls, 1.0);
        const float where[3] = {best.x, best.y, best.z};
        if (result.any) {
            const PLFLT bx[1] = {where[across]}, by[1] = {where[up]};
            pls.col0(black);
            pls.schr(0.0, 1.6);
            pls.poin(1, bx, by, 5);
            pls.schr(0.0, 0.8);
        }
        pls.col0(black);
        pls.box("bcnst", 3.0, 3, "bcnstv", 3.0, 3);
        const std::string plane3 = std::string(axisNames[3 - across - up]);
        char title[96];
        std::snprintf(title, sizeof title, "%s-%s plane at %s = %.2f mm", axisNames[across],
                      axisNames[up], plane3.c_str(), static_cast<double>(where[3 - across - up]));
        pls.mtex("t", 1.0, 0.5, 0.5, title);
        // Beyond the tick labels PLplot places a line and a half out.
        pls.mtex("b", 3.2, 0.5, 0.5, (std::string(axisNames[across]) + " (mm)").c_str());
        pls.mtex("l", 3.2, 0.5, 0.5, (std::string(axisNames[up]) + " (mm)").c_str());
    }
    // The scale: log-likelihood below the most likely position's.
    constexpr int strips = 120;
    pls.vpor(0.25, 0.75, 0.155, 0.195);
    pls.wind(likelihoodFloor, 0.0, 0.0, 1.0);
    for (int k = 0; k < strips; ++k) {
        const double v0 = likelihoodFloor * (1.0 - static_cast<double>(k) / strips);
        const double v1 = likelihoodFloor * (1.0 - static_cast<double>(k + 1) / strips);
        setCellColour(pls, likelihoodColour((v0 + v1) / 2.0));
        const PLFLT x[4] = {v0, v1, v1, v0}, y[4] = {0.0, 0.0, 1.0, 1.0};
        pls.fill(4, x, y);
    }
    pls.col0(black);
    pls.box("bcnst", 5.0, 5, "bc", 0.0, 0);
    pls.mtex("b", 3.2, 0.5, 0.5,
             "log-likelihood below the most likely cube's offset (x); outlined: consistent at 95%");
    pls.schr(0.0, 0.8 * subtitleScale);
    pls.mtex("b", 6.4, 0.5, 0.5, subtitle.c_str());
    pls.schr(0.0, 0.8);
    pls.vpor(0.06, 0.885, 0.30, 0.30 + 0.25 * aspect);
    // The maps are of the cube's offsets; the words say the weight's side,
    // which is the other way round.
    pls.mtex("t", 4.7, 0.5, 0.5, "The likelihood of the counts at each cube's offset");
    if (result.any)
        pls.mtex("t", 3.2, 0.5, 0.5, ("Most likely " + heavySideText(best)).c_str());
}

// The page's inches `look` asks for, or the plot's own.
std::pair<double, double> pageInches(const PlotLook& look, double ownHeight)
{
    return look.widthInches > 0.0 ? std::pair{look.widthInches, look.heightInches}
                                  : std::pair{defaultWidth, ownHeight};
}

}  // namespace

bool plotSweep(const std::string& path, const Sweep& sweep, const std::vector<RollSums>& points,
               const PlotLook& look, std::string* error)
{
    if (sweep.empty() || static_cast<long long>(points.size()) != sweep.pointCount()) {
        if (error)
            *error = "the sweep's points are not all there";
        return false;
    }
    const auto [inchesWide, inchesHigh] = pageInches(look, defaultHeight);
    return drawPlotFile(path, inchesWide, inchesHigh, look.dpi, error, [&](plstream& pls) {
        setPalette(pls, {defaultWidth, defaultHeight});
        if (sweep.axes.size() == 1)
            lineChart(pls, sweep, points, look.subtitle);
        else
            heatMaps(pls, sweep, points, look.subtitle);
    });
}

bool plotRun(const std::string& path, const RollSums& sums, const PlotLook& look,
             std::string* error)
{
    const auto [inchesWide, inchesHigh] = pageInches(look, defaultHeight);
    return drawPlotFile(path, inchesWide, inchesHigh, look.dpi, error, [&](plstream& pls) {
        setPalette(pls, {defaultWidth, defaultHeight});
        runChart(pls, sums, look.subtitle);
    });
}

bool plotFit(const std::string& path, const FitSearch& search, const PlotLook& look,
             std::string* error)
{
    const auto [inchesWide, inchesHigh] = pageInches(look, fitDefaultHeight);
    return drawPlotFile(path, inchesWide, inchesHigh, look.dpi, error, [&](plstream& pls) {
        setPalette(pls, {defaultWidth, fitDefaultHeight});
        fitMaps(pls, search, look.subtitle);
    });
}

#else

bool plotSweep(const std::string&, const Sweep&, const std::vector<RollSums>&, const PlotLook&,
               std::string* error)
{
    if (error)
        *error = "this build draws no plots";
    return false;
}

bool plotRun(const std::string&, const RollSums&, const PlotLook&, std::string* error)
{
    if (error)
        *error = "this build draws no plots";
    return false;
}

bool plotFit(const std::string&, const FitSearch&, const PlotLook&, std::string* error)
{
    if (error)
        *error = "this build draws no plots";
    return false;
}

#endif
