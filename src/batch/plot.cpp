#include "batch/plot.h"

#include "batch/plot_file.h"
#include "batch/plot_maps.h"
#include "batch/plot_page.h"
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
const char* const axisNames[] = {"X", "Y", "Z"};

// The texts' sizes on the plot's own page, in points.
constexpr double titlePoints = 15.5, subtitlePoints = 12.4, labelPoints = 15.5,
                 legendPoints = 14.0;

// A marker a face, as well as a colour, so that a print in grey tells the
// faces apart: PLplot's filled square, circle, square, triangle, diamond and
// cross (none a bare upright stroke, which an interval's bar would hide).
constexpr PLINT faceMarkers[6] = {16, 4, 6, 7, 11, 5};
// Their sizes against the rest, so that each looks as large.
constexpr double markerSizes[6] = {0.7, 1.0, 1.0, 1.0, 1.25, 1.0};

// Face `face`'s markers at the `n` points `x`, `y`.
void faceMarks(const PlotPage& page, int face, PLINT n, const PLFLT* x, const PLFLT* y)
{
    page.marker(markerSizes[face]);
    page.pls().poin(n, x, y, faceMarkers[face]);
    page.marker(1.0);
}

// The frame of a chart of frequencies, millimetres from the page's left
// and top edges.
struct Frame {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    double xLow = 0.0, xHigh = 0.0;  // the world's ends along x

    // Where `x` of the world is, millimetres from the page's left edge.
    double across(double x) const { return left + (x - xLow) / (xHigh - xLow) * (right - left); }
};

// The six faces' lines and bands through points all rolled, at `x`.
void lineStretch(const PlotPage& page, const std::vector<PLFLT>& x,
                 const std::vector<RollSums>& points)
{
    plstream& pls = page.pls();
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
        page.pen(1.5);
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
        faceMarks(page, face, static_cast<PLINT>(n), at.data(), y.data());
    }
}

// The legend's width: a sample of a line and the longest name beside it.
double legendWidth(const PlotPage& page)
{
    const double points = page.points(legendPoints);
    return 3.2 * PlotPage::cap(points) + PlotPage::textWidth("95% interval", points);
}

// The legend right of `frame`: a sample of each line, the fair line and the
// band (or, with `bars`, the bar an interval of one point is drawn as), each
// beside its name, in rows from the frame's top down to the page's foot.
void lineLegend(const PlotPage& page, const Frame& frame, bool bars)
{
    plstream& pls = page.pls();
    const double points = page.points(legendPoints);
    const double cap = PlotPage::cap(points);
    const double line = PlotPage::line(points);
    const double left = page.width() - page.margin() - legendWidth(page);
    const double pitch = std::clamp((frame.bottom - frame.top) / 8.0, line, 1.35 * line);
    const double sample = 2.4 * cap, nameAt = left + sample + 0.8 * cap;
    auto middle = [&](int k) { return frame.top + textAbove * cap + pitch * k; };
    // Samples in a window of the page's millimetres, y counted upwards.
    auto sampleWindow = [&] {
        page.window(0.0, 0.0, page.width(), page.height());
        pls.wind(0.0, page.width(), -page.height(), 0.0);
    };
    for (int face = 0; face < 6; ++face) {
        sampleWindow();
        const PLFLT x[2] = {left, left + sample}, y[2] = {-middle(face), -middle(face)};
        const PLFLT mx[1] = {left + sample / 2.0}, my[1] = {-middle(face)};
        pls.col0(1 + face);
        page.pen(1.5);
        pls.line(2, x, y);
        faceMarks(page, face, 1, mx, my);
        page.write("face " + std::to_string(face + 1), points, nameAt, middle(face), 0.0);
    }
    sampleWindow();
    const PLFLT x[2] = {left, left + sample}, y[2] = {-middle(6), -middle(6)};
    pls.col0(fairColour);
    page.dashes(true);
    pls.line(2, x, y);
    page.dashes(false);
    page.pen(0.75);
    page.write("fair 1/6", points, nameAt, middle(6), 0.0);
    sampleWindow();
    const double mid = -middle(7), half = 0.55 * cap;
    if (bars) {
        pls.col0(black);
        pls.join(left + sample / 2.0, mid - half, left + sample / 2.0, mid + half);
    } else {
        pls.scol0a(cellColour, 0, 0, 0, 0.18);
        pls.col0(cellColour);
        const PLFLT bx[4] = {left, left + sample, left + sample, left};
        const PLFLT by[4] = {mid - half, mid - half, mid + half, mid + half};
        pls.fill(4, bx, by);
    }
    page.write("95% interval", points, nameAt, middle(7), 0.0);
}

// The fair 1/6, red and dashed as in the window, across the whole window.
void fairLine(const PlotPage& page)
{
    plstream& pls = page.pls();
    PLFLT xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
    pls.gvpw(xLow, xHigh, yLow, yHigh);
    pls.col0(fairColour);
    page.pen(1.5);
    page.dashes(true);
    const PLFLT fairX[2] = {xLow, xHigh}, fairY[2] = {100.0 / 6.0, 100.0 / 6.0};
    pls.line(2, fairX, fairY);
    page.dashes(false);
    page.pen(0.75);
}

// The top of a frequency axis over intervals reaching `top`, in per cent.
double frequencyTop(double top)
{
    return std::min(100.0, std::max(top, 1.0 / 6.0) * 110.0);
}

// The highest upper end of the points' 95 % intervals.
double highestInterval(const std::vector<RollSums>& points)
{
    double top = 1.0 / 6.0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6 && sums.rolls > 0; ++face)
            top = std::max(top, wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                               static_cast<std::uint64_t>(sums.rolls)).high);
    }
    return top;
}

// Lays out a chart of frequencies up to `yTop` per cent, its titles above,
// the legend right of it and `xName` under it: writes the texts, draws the
// frame's box over x from `xLow` to `xHigh` (`xOptions` PLplot's for its
// bottom and top edges, `xStep` its ticks' spacing if not PLplot's own),
// and leaves the frame's window current.
Frame frequencyFrame(const PlotPage& page, const std::string& subtitle, const std::string& xName,
                     double xLow, double xHigh, const char* xOptions, double yTop,
                     double xStep = 0.0)
{
    plstream& pls = page.pls();
    const double gap = PlotPage::gap, edge = page.margin();
    const double points = page.points(labelPoints), cap = PlotPage::cap(points);
    const double tall = (textAbove + textBelow) * cap;
    Frame frame;
    // The name up the side, then the tick labels (right of them as PLplot
    // writes them, half a capital from the edge).
    frame.left = edge + tall + gap + PlotPage::textWidth(yTop >= 99.5 ? "100" : "50", points) +
                 0.5 * cap;
    frame.right = page.width() - edge - legendWidth(page) - 2.0 * cap;
    // The tick labels a line and a half under the edge, then the name.
    frame.bottom = page.height() - edge - tall - gap - (1.5 + textBelow) * cap;
    frame.top = page.titles({{"Frequency of each face, with 95% intervals", page.points(titlePoints)},
                             {subtitle, page.points(subtitlePoints)}},
                            (frame.left + frame.right) / 2.0, edge) +
                edge + 0.5 * cap;
    page.write(xName, points, (frame.left + frame.right) / 2.0,
               page.height() - edge - textBelow * cap, 0.5);
    page.write("frequency (%)", points, edge + textAbove * cap, (frame.top + frame.bottom) / 2.0,
               0.5, true);
    page.window(frame.left, frame.top, frame.right, frame.bottom);
    // A little room inside the frame, so that a marker at an end of the
    // range or at 0 % is drawn whole.
    const double xRoom = 0.02 * (xHigh - xLow);
    frame.xLow = xLow - xRoom;
    frame.xHigh = xHigh + xRoom;
    pls.wind(frame.xLow, frame.xHigh, -0.02 * yTop, yTop);
    page.text(points);
    pls.col0(black);
    page.pen(0.75);
    // Labels up the side a line and a half apart at least.
    const double yStep = chartAxisStep(yTop, tenths(frame.bottom - frame.top),
                                       tenths(1.5 * PlotPage::line(points)));
    pls.box(xOptions, xStep, xStep > 0.0 ? 1 : 0, "bcnstv", yStep, 0);
    return frame;
}

void lineChart(const PlotPage& page, const Sweep& sweep, const std::vector<RollSums>& points,
               const std::string& subtitle)
{
    const SweepAxis& axis = sweep.axes[0];
    std::vector<PLFLT> x;
    for (long long step = 0; step < axis.steps; ++step)
        x.push_back(axis.value(step));
    // One point is at its axis's first value: a window of a millimetre
    // either side of it.
    PLFLT xLow = axis.steps == 1 ? x[0] - 1.0 : std::min(axis.from, axis.to);
    PLFLT xHigh = axis.steps == 1 ? x[0] + 1.0 : std::max(axis.from, axis.to);
    if (xLow == xHigh)
        xLow -= 1.0, xHigh += 1.0;
    // Frequencies in per cent, as the window shows them.
    const Frame frame = frequencyFrame(page, subtitle,
                                       std::string(axisNames[axis.axis]) + " position (mm)", xLow,
                                       xHigh, "bcnst", frequencyTop(highestInterval(points)));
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
        lineStretch(page, std::vector<PLFLT>(x.begin() + first, x.begin() + end),
                    std::vector<RollSums>(points.begin() + first, points.begin() + end));
        first = end;
    }
    fairLine(page);  // over the lines
    lineLegend(page, frame, axis.steps == 1);
}

// One position: each face's frequency at its number, its interval as a bar,
// the fair 1/6 across.
void runChart(const PlotPage& page, const RollSums& sums, const std::string& subtitle)
{
    plstream& pls = page.pls();
    const Frame frame =
        frequencyFrame(page, subtitle, "face", 0.5, 6.5, "bcst",
                       frequencyTop(highestInterval({sums})), 1.0);
    for (int face = 0; face < 6 && sums.rolls > 0; ++face) {
        const Interval interval = wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                                 static_cast<std::uint64_t>(sums.rolls));
        PLFLT x = face + 1, y = 100.0 * frequency(sums, face);
        PLFLT low = 100.0 * interval.low, high = 100.0 * interval.high;
        pls.col0(1 + face);
        page.pen(1.5);
        pls.erry(1, &x, &low, &high);
        faceMarks(page, face, 1, &x, &y);
    }
    fairLine(page);
    const double points = page.points(labelPoints), cap = PlotPage::cap(points);
    for (int face = 0; face < 6; ++face)
        page.write(std::to_string(face + 1), points,
                   frame.across(face + 1),
                   frame.bottom + 1.5 * cap, 0.5);
    lineLegend(page, frame, true);
}

// The page begun, its colours set, for a plot whose look was chosen for a
// page of `ownInches`.
PlotPage beginPage(plstream& pls, std::pair<double, double> ownInches)
{
    pls.adv(0);
    setPlotColours(pls);
    return PlotPage(pls, ownInches);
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
        const PlotPage page = beginPage(pls, {defaultWidth, defaultHeight});
        if (sweep.axes.size() == 1)
            lineChart(page, sweep, points, look.subtitle);
        else
            heatMaps(page, sweep, points, look.subtitle);
    });
}

bool plotRun(const std::string& path, const RollSums& sums, const PlotLook& look,
             std::string* error)
{
    const auto [inchesWide, inchesHigh] = pageInches(look, defaultHeight);
    return drawPlotFile(path, inchesWide, inchesHigh, look.dpi, error, [&](plstream& pls) {
        runChart(beginPage(pls, {defaultWidth, defaultHeight}), sums, look.subtitle);
    });
}

bool plotFit(const std::string& path, const FitSearch& search, const PlotLook& look,
             std::string* error)
{
    const auto [inchesWide, inchesHigh] = pageInches(look, fitDefaultHeight);
    return drawPlotFile(path, inchesWide, inchesHigh, look.dpi, error, [&](plstream& pls) {
        fitMaps(beginPage(pls, {defaultWidth, fitDefaultHeight}), search, look.subtitle);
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
