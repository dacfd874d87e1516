/*
 * Keeps a copy of a sweep's results and paints it as a line chart for one swept axis or six heat
 * maps for two. Data enter through show(), which asks for a redraw only when something visible has
 * changed; draw() then picks the picture by the number of axes. Drawing, pointAt() and
 * pointCentre() share the same frames and the same scaleTo(), so a layout change made in one of
 * those helpers reaches the picture and the pointer alike. The pointer's point is kept as an index
 * into the sweep's points, with -1 for none, and is passed on through the two callbacks.
 */
#include "app/bias_chart.h"

#include "base/assert.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int labelFontSize = 11;
constexpr int lineLeftMargin = 52;     // the percentages left of the line chart
constexpr int legendWidth = 86;        // the faces' colours, right of it
constexpr int lineBottomMargin = 40;   // position labels and the axis name
constexpr int topMargin = 12;
constexpr int colourBarWidth = 70;     // right of the heat maps
constexpr int mapTitleHeight = 18;
constexpr int mapLeftMargin = 40;
constexpr int mapBottomMargin = 30;
constexpr int mapGap = 8;
constexpr int minLabelSpacing = 18;    // pixels between labels of the frequency axis
constexpr int minPositionSpacing = 44; // pixels between labels of the position axis
// Above 1/6, so the dashed fair line always lies inside the line chart's frame.
constexpr double minScale = 0.25;      // the least frequency the line chart's axis reaches
constexpr int hatchSpacing = 5;        // across a heat map's cell rolled in part
// Indexed by SweepAxis::axis, which must therefore be 0, 1 or 2.
const char* const axisNames[] = {"X", "Y", "Z"};

Fl_Color toolkitColour(const Rgb& rgb)
{
    return fl_rgb_color(rgb.red, rgb.green, rgb.blue);
}

// A face's line, the same colour as in the batch runner's plots.
Fl_Color lineColour(int face)
{
    return toolkitColour(faceColour(face));
}

// A face's colour faded towards white, for its interval band.
Fl_Color bandColour(int face)
{
    return fl_color_average(lineColour(face), FL_WHITE, 0.22f);
}

// Steps added up in floating point can miss zero by a hair; without the test such a tick would
// read something like -2.8e-17 instead of 0.
std::string numberLabel(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// Where a value between `low` and `high` falls between pixels `from` and `to`.
int scaleTo(double value, double low, double high, int from, int to)
{
    // An empty range has no proportion to work out, and dividing by it would fail, so the middle
    // is given.
    if (high <= low)
        return (from + to) / 2;
    // `from` may be the larger pixel, which is how the vertical axes point upwards: 0.1 on a scale
    // of 0 to 0.25 between pixels 497 and 92 gives 497 - 162 = 335. Values outside the range are
    // not clamped and land outside the pixels.
    return from + static_cast<int>(std::lround((value - low) / (high - low) * (to - from)));
}

// As positionRange() fills it, low is below high whichever way the sweep runs.
struct AxisRange {
    double low, high;
};

// The position range of the line chart: the sweep's values, with room for a
// single point.
AxisRange positionRange(const SweepAxis& axis)
{
    double low = std::min(axis.from, axis.to), high = std::max(axis.from, axis.to);
    // A sweep from 5 to 5 becomes the range 4 to 6, which puts its point in the middle of the
    // chart.
    if (high - low < 1e-6) {
        low -= 1.0;
        high += 1.0;
    }
    return {low, high};
}

// Lines across a cell, one way, over its colour.
void hatch(int x, int y, int w, int h)
{
    // The lines start up to h pixels left of the cell, so that its upper left corner is covered
    // too, and run past its right edge; the clip cuts off both overhangs.
    fl_push_clip(x, y, w, h);
    for (int d = -h; d < w; d += hatchSpacing)
        fl_line(x + d, y + h, x + d + h, y);
    fl_pop_clip();
}

}  // namespace

// An index outside the points counts as not rolled, so callers may ask before any sums have come
// in. With 40 of 100 rolls a point is `rolled` while the sweep runs and `partlyRolled` once it has
// ended.
PointMark pointMark(const BiasChartData& data, long long point)
{
    if (point < 0 || point >= static_cast<long long>(data.points.size()) ||
        data.points[static_cast<std::size_t>(point)].rolls == 0)
        return PointMark::notRolled;
    const long long rolls = data.points[static_cast<std::size_t>(point)].rolls;
    return !data.running && rolls < data.rollsAPoint ? PointMark::partlyRolled : PointMark::rolled;
}

void BiasChart::show(const BiasChartData& data)
{
    // `running` is compared as well because the end of a sweep can turn points into partly rolled
    // ones without any count changing.
    if (data.points == shown.points && data.positions.size() == shown.positions.size() &&
        data.sweep.text() == shown.sweep.text() && data.rollsAPoint == shown.rollsAPoint &&
        data.running == shown.running)
        return;
    // Worked out before `shown` is overwritten. The highlight is an index, which in another sweep
    // would mean another position or none; more rolls of the same sweep leave it in place.
    const bool newSweep = data.sweep.text() != shown.sweep.text() ||
                          data.positions.size() != shown.positions.size();
    shown = data;
    if (newSweep)
        highlighted = -1;
    redraw();
}

// In window coordinates, like everything drawn here. A chart of 740 by 457 at (10, 80) gets left
// 62, right 664, top 92 and bottom 497.
BiasChart::Frame BiasChart::lineFrame() const
{
    return {x() + lineLeftMargin, x() + w() - legendWidth, y() + topMargin,
            y() + h() - lineBottomMargin};
}

// Three maps a row, two rows, with the colour bar's width kept free on the right. In a chart of
// 740 by 457 at (10, 80) a cell is 223 by 228; face 4 is in column 1 of row 1, so its frame runs
// from 273 to 448 across and from 326 to 506 down.
BiasChart::Frame BiasChart::mapFrame(int face) const
{
    const int areaWidth = w() - colourBarWidth;
    const int cellWidth = areaWidth / 3, cellHeight = h() / 2;
    const int cx = x() + (face % 3) * cellWidth, cy = y() + (face / 3) * cellHeight;
    return {cx + mapLeftMargin, cx + cellWidth - mapGap, cy + mapTitleHeight,
            cy + cellHeight - mapBottomMargin};
}

// Works on what show() last stored. For one axis it takes the nearest step by horizontal distance
// alone, at whatever height in the frame; for a plane it turns the pixel back into two values and
// asks each axis for its step.
long long BiasChart::pointAt(int mx, int my) const
{
    const std::vector<SweepAxis>& axes = shown.sweep.axes;
    if (axes.empty() || shown.positions.empty())
        return -1;
    if (axes.size() == 1) {
        const Frame f = lineFrame();
        // The 8 pixels to either side let the marks of the first and last step, which are centred
        // on the frame's edges, be hit on their outer halves too.
        if (my < f.top || my > f.bottom || mx < f.left - 8 || mx > f.right + 8)
            return -1;
        const AxisRange range = positionRange(axes[0]);
        long long best = -1;
        int bestDistance = 0;
        for (long long step = 0; step < axes[0].steps; ++step) {
            const int px = scaleTo(axes[0].value(step), range.low, range.high, f.left, f.right);
            // The strict comparison gives a tie to the earlier step.
            if (best < 0 || std::abs(px - mx) < bestDistance) {
                best = step;
                bestDistance = std::abs(px - mx);
            }
        }
        return best;
    }
    // From here on the sweep must have a second axis: axes[1] is read without a further check.
    const MapAxis across = mapAxis(axes[0]), up = mapAxis(axes[1]);
    for (int face = 0; face < 6; ++face) {
        const Frame f = mapFrame(face);
        // Right and bottom are exclusive, as the cells' filled rectangles end one pixel before
        // them. A pixel in the gaps between the maps matches no face and gives -1.
        if (mx < f.left || mx >= f.right || my < f.top || my >= f.bottom)
            continue;
        // The value at the pixel's middle, as the cells are drawn.
        const double x =
            across.low + (mx + 0.5 - f.left) / (f.right - f.left) * (across.high - across.low);
        const double y = up.low + (f.bottom - my - 0.5) / (f.bottom - f.top) * (up.high - up.low);
        // The first axis is the outer one in the order of the points. With 7 steps on the second
        // axis, step 2 across and step 3 up make point 2 * 7 + 3 = 17; drawMaps() and
        // pointCentre() count the same way.
        return across.stepAt(x) * axes[1].steps + up.stepAt(y);
    }
    return -1;
}

// px and py are left untouched when it returns false. For one axis the height is simply the middle
// of the frame, since pointAt() disregards the height within it.
bool BiasChart::pointCentre(long long point, int& px, int& py) const
{
    const std::vector<SweepAxis>& axes = shown.sweep.axes;
    if (axes.empty() || point < 0 || point >= static_cast<long long>(shown.positions.size()))
        return false;
    if (axes.size() == 1) {
        const Frame f = lineFrame();
        const AxisRange range = positionRange(axes[0]);
        px = scaleTo(axes[0].value(point), range.low, range.high, f.left, f.right);
        py = (f.top + f.bottom) / 2;
        return true;
    }
    const MapAxis across = mapAxis(axes[0]), up = mapAxis(axes[1]);
    const Frame f = mapFrame(0);
    // Undoes the numbering of pointAt(): with 7 steps on the second axis, point 17 is step 17 / 7
    // = 2 across and 17 % 7 = 3 up.
    const MapAxis::Span x = across.cell(point / axes[1].steps), y = up.cell(point % axes[1].steps);
    px = (scaleTo(x.low, across.low, across.high, f.left, f.right) +
          scaleTo(x.high, across.low, across.high, f.left, f.right)) / 2;
    py = (scaleTo(y.low, up.low, up.high, f.bottom, f.top) +
          scaleTo(y.high, up.low, up.high, f.bottom, f.top)) / 2;
    return true;
}

// Returning 1 for FL_ENTER is what makes the toolkit send the FL_MOVE events that follow.
int BiasChart::handle(int event)
{
    switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_LEAVE: {
        const long long point = event == FL_LEAVE ? -1 : pointAt(Fl::event_x(), Fl::event_y());
        // Moves within one point do nothing, so the redraw and the callback come once a change.
        // The highlight is updated before the callback runs.
        if (point != highlighted) {
            highlighted = point;
            redraw();
            if (hovered)
                hovered(point);
        }
        return 1;
    }
    case FL_PUSH: {
        const long long point = pointAt(Fl::event_x(), Fl::event_y());
        // A push between the points is still taken, but `clicked` never receives -1.
        if (point >= 0 && clicked)
            clicked(point);
        return 1;
    }
    default:
        return Fl_Widget::handle(event);
    }
}

void BiasChart::draw()
{
    fl_push_clip(x(), y(), w(), h());
    fl_rectf(x(), y(), w(), h(), FL_WHITE);
    fl_font(FL_HELVETICA, labelFontSize);
    if (shown.sweep.axes.size() == 1)
        drawLines();
    else if (shown.sweep.axes.size() == 2)
        drawMaps();
    else {
        fl_color(FL_DARK3);
        fl_draw("Choose an axis or a plane, then Start.", x(), y(), w(), h(), FL_ALIGN_CENTER);
    }
    fl_pop_clip();
}

// Paints from back to front: grid and labels, bands, highlight, lines with their marks, fair line
// and axes, then the legend.
void BiasChart::drawLines() const
{
    const SweepAxis& axis = shown.sweep.axes[0];
    const Frame f = lineFrame();
    const AxisRange range = positionRange(axis);
    auto px = [&](long long step) {
        return scaleTo(axis.value(step), range.low, range.high, f.left, f.right);
    };
    // The frequency axis reaches past every interval, up to a labelled line.
    double scale = minScale;
    for (const RollSums& sums : shown.points) {
        for (int face = 0; face < 6; ++face) {
            const auto rolls = static_cast<std::uint64_t>(sums.rolls);
            if (rolls > 0)
                scale = std::max(scale, wilsonInterval(sums.counts[face], rolls).high);
        }
    }
    double step = chartAxisStep(scale, f.bottom - f.top, minLabelSpacing);
    // Rounds up to a whole step: with a step of 0.1, 0.43 becomes 0.5. The 1e-9 keeps a value
    // already on a step from being pushed to the next by rounding error. The step is then chosen
    // again, because the scale it was chosen for may have grown.
    scale = std::min(1.0, std::ceil(scale / step - 1e-9) * step);
    step = chartAxisStep(scale, f.bottom - f.top, minLabelSpacing);
    auto py = [&](double share) { return scaleTo(share, 0.0, scale, f.bottom, f.top); };

    for (int i = 0; i * step <= scale + 1e-9; ++i) {
        fl_color(FL_LIGHT2);
        fl_line(f.left, py(i * step), f.right, py(i * step));
        fl_color(FL_BLACK);
        fl_draw(percentLabel(i * step, step).c_str(), x() + 2, py(i * step) - 6,
                lineLeftMargin - 8, 12, FL_ALIGN_RIGHT);
    }
    const double positionStep = chartAxisStep(range.high - range.low, f.right - f.left,
                                              minPositionSpacing);
    // Starts at the first multiple of the step inside the range: from -7 with a step of 5,
    // ceil(-1.4) * 5 = -5. The slack at both ends keeps a tick that falls on the edge of the
    // range.
    for (double v = std::ceil(range.low / positionStep - 1e-9) * positionStep;
         v <= range.high + 1e-9; v += positionStep) {
        const int vx = scaleTo(v, range.low, range.high, f.left, f.right);
        fl_color(FL_BLACK);
        fl_line(vx, f.bottom, vx, f.bottom + 4);
        fl_draw(numberLabel(v).c_str(), vx - 25, f.bottom + 5, 50, 12, FL_ALIGN_CENTER);
    }
    fl_draw((std::string(axisNames[axis.axis]) + " (mm)").c_str(), f.left, f.bottom + 20,
            f.right - f.left, 14, FL_ALIGN_CENTER);

    // Must hold before interval() or a frequency is asked for: it keeps the index within the
    // points and leaves out those with no rolls to divide by.
    auto rolled = [&](long long s) {
        return s < static_cast<long long>(shown.points.size()) &&
               shown.points[static_cast<std::size_t>(s)].rolls > 0;
    };
    auto interval = [&](long long s, int face) {
        const RollSums& sums = shown.points[static_cast<std::size_t>(s)];
        return wilsonInterval(sums.counts[face], static_cast<std::uint64_t>(sums.rolls));
    };
    // The bands first, so that every line is drawn over all of them.
    for (int face = 0; face < 6; ++face) {
        fl_color(bandColour(face));
        for (long long s = 0; s + 1 < axis.steps; ++s) {
            if (!rolled(s) || !rolled(s + 1))
                continue;
            const Interval a = interval(s, face), b = interval(s + 1, face);
            // The corners go along the upper edge and back along the lower one; in another order
            // the outline would cross itself.
            fl_polygon(px(s), py(a.high), px(s + 1), py(b.high), px(s + 1), py(b.low), px(s),
                       py(a.low));
        }
    }
    // Drawn between the bands and the lines, so that it is seen over the former and hides none of
    // the latter.
    if (highlighted >= 0 && highlighted < axis.steps) {
        fl_color(FL_DARK2);
        fl_line(px(highlighted), f.top, px(highlighted), f.bottom);
    }
    for (int face = 0; face < 6; ++face) {
        fl_color(lineColour(face));
        // Set after the colour, since on Windows a later fl_color loses the line style.
        fl_line_style(FL_SOLID, 2);
        for (long long s = 0; s + 1 < axis.steps; ++s) {
            // Only neighbours that have both been rolled are joined; a point without rolls leaves
            // a gap, not a line across it.
            if (rolled(s) && rolled(s + 1))
                fl_line(px(s), py(frequency(shown.points[s], face)), px(s + 1),
                        py(frequency(shown.points[s + 1], face)));
        }
        // The style stays in force until it is reset, and the outlines of the marks below are
        // meant to be thin.
        fl_line_style(0);
        for (long long s = 0; s < axis.steps; ++s) {
            const int sx = px(s);
            switch (pointMark(shown, s)) {
            case PointMark::notRolled:
                break;
            case PointMark::rolled:
                fl_rectf(sx - 2, py(frequency(shown.points[s], face)) - 2, 5, 5);
                break;
            case PointMark::partlyRolled: {
                // Hollow and larger: its figures rest on fewer rolls.
                const int sy = py(frequency(shown.points[s], face));
                fl_rectf(sx - 3, sy - 3, 7, 7, FL_WHITE);
                // Needed again, as filling the square in white has changed the current colour.
                fl_color(lineColour(face));
                fl_rect(sx - 4, sy - 4, 9, 9);
                break;
            }
            }
        }
    }
    fl_color(FL_RED);
    fl_line_style(FL_DASH, 2);
    fl_line(f.left, py(1.0 / 6.0), f.right, py(1.0 / 6.0));
    fl_line_style(0);
    fl_color(FL_BLACK);
    fl_line(f.left, f.top, f.left, f.bottom);
    fl_line(f.left, f.bottom, f.right, f.bottom);

    // The legend: each face's colour, and the fair line.
    const int lx = f.right + 12;
    for (int face = 0; face < 6; ++face) {
        const int ly = f.top + 6 + face * 18;
        fl_color(lineColour(face));
        fl_rectf(lx, ly + 4, 18, 4);
        fl_color(FL_BLACK);
        fl_draw(("face " + std::to_string(face + 1)).c_str(), lx + 24, ly, 50, 12, FL_ALIGN_LEFT);
    }
    const int fy = f.top + 6 + 6 * 18 + 4;
    fl_color(FL_RED);
    fl_line_style(FL_DASH, 2);
    fl_line(lx, fy + 6, lx + 18, fy + 6);
    fl_line_style(0);
    fl_color(FL_BLACK);
    fl_draw("fair 1/6", lx + 24, fy, 60, 12, FL_ALIGN_LEFT);
    fl_draw("bands: 95%", lx, fy + 20, 80, 12, FL_ALIGN_LEFT);
    // The key appears only when such a mark is in the chart, hence not while a sweep is running.
    if (anyPartlyRolled()) {
        const int py0 = fy + 40;
        fl_color(FL_BLACK);
        fl_rect(lx + 5, py0 + 2, 9, 9);
        fl_draw("rolled", lx + 24, py0, 60, 12, FL_ALIGN_LEFT);
        fl_draw("in part", lx + 24, py0 + 13, 60, 12, FL_ALIGN_LEFT);
    }
}

void BiasChart::drawMaps() const
{
    const MapAxis across = mapAxis(shown.sweep.axes[0]);
    const MapAxis up = mapAxis(shown.sweep.axes[1]);
    const long long nx = across.axis.steps, ny = up.axis.steps;
    // Worked out once from all the points, so that one colour means the same frequency on all six
    // maps and on the bar.
    const FrequencyScale scale = frequencyScale(shown.points);
    for (int face = 0; face < 6; ++face) {
        const Frame f = mapFrame(face);
        const int width = f.right - f.left, height = f.bottom - f.top;
        auto px = [&](double v) { return scaleTo(v, across.low, across.high, f.left, f.right); };
        auto py = [&](double v) { return scaleTo(v, up.low, up.high, f.bottom, f.top); };
        for (long long i = 0; i < nx; ++i) {
            const MapAxis::Span sx = across.cell(i);
            // The edges are turned into pixels, not the widths, so that cells with a common edge
            // meet there without a gap or an overlap.
            const int cx0 = px(sx.low), cx1 = px(sx.high);
            for (long long j = 0; j < ny; ++j) {
                const MapAxis::Span sy = up.cell(j);
                // Pixels count downwards, so the higher value gives the upper edge.
                const int cy0 = py(sy.high), cy1 = py(sy.low);
                const long long point = i * ny + j;
                const RollSums* sums = point < static_cast<long long>(shown.points.size())
                                           ? &shown.points[static_cast<std::size_t>(point)]
                                           : nullptr;
                fl_color(sums && sums->rolls > 0
                             ? toolkitColour(scale.colour(frequency(*sums, face)))
                             : toolkitColour(notRolledColour));
                fl_rectf(cx0, cy0, cx1 - cx0, cy1 - cy0);
                if (pointMark(shown, point) == PointMark::partlyRolled) {
                    fl_color(FL_BLACK);
                    hatch(cx0, cy0, cx1 - cx0, cy1 - cy0);
                }
                if (point == highlighted) {
                    // Black: red and blue are the scale's own.
                    fl_color(FL_BLACK);
                    // At least two pixels each way: 101 steps across a map 175 pixels wide leave
                    // some cells a single pixel.
                    fl_rect(cx0, cy0, std::max(2, cx1 - cx0), std::max(2, cy1 - cy0));
                }
            }
        }
        fl_color(FL_BLACK);
        // One pixel outside the frame on every side, so that it covers none of the cells.
        fl_rect(f.left - 1, f.top - 1, width + 2, height + 2);
        fl_draw(("face " + std::to_string(face + 1)).c_str(), f.left, f.top - mapTitleHeight,
                width, mapTitleHeight, FL_ALIGN_CENTER);
        for (double v : across.ticks(width, minPositionSpacing)) {
            fl_line(px(v), f.bottom, px(v), f.bottom + 3);
            fl_draw(numberLabel(v).c_str(), px(v) - 20, f.bottom + 3, 40, 12, FL_ALIGN_CENTER);
        }
        fl_draw((std::string(axisNames[across.axis.axis]) + " (mm)").c_str(), f.left, f.bottom + 15,
                width, 12, FL_ALIGN_CENTER);
        for (double v : up.ticks(height, minPositionSpacing)) {
            fl_line(f.left - 4, py(v), f.left - 1, py(v));
            fl_draw(numberLabel(v).c_str(), f.left - mapLeftMargin, py(v) - 6, mapLeftMargin - 6,
                    12, FL_ALIGN_RIGHT);
        }
        // Over the axis, beside the title, clear of the labels along it.
        fl_draw((std::string(axisNames[up.axis.axis]) + " (mm)").c_str(), f.left - mapLeftMargin,
                f.top - mapTitleHeight, mapLeftMargin + 8, mapTitleHeight, FL_ALIGN_LEFT);
    }
    drawColourBar(scale);
}

void BiasChart::drawColourBar(const FrequencyScale& scale) const
{
    const int bx = x() + w() - colourBarWidth + 4, barWidth = 16;
    const int by0 = y() + mapTitleHeight, by1 = y() + h() - mapBottomMargin;
    auto yFor = [&](double v) { return scaleTo(v, scale.low, scale.high, by1, by0); };
    for (int row = by0; row < by1; ++row) {
        // The value at the middle of the pixel row, with the highest at the top. A bar 100 pixels
        // high has its top row at 99.5 hundredths of the way from low to high.
        const double share = scale.low + (scale.high - scale.low) * (by1 - row - 0.5) / (by1 - by0);
        fl_color(toolkitColour(scale.colour(share)));
        fl_xyline(bx, row, bx + barWidth - 1);
    }
    fl_color(FL_BLACK);
    fl_rect(bx - 1, by0 - 1, barWidth + 2, by1 - by0 + 2);
    fl_draw("frequency", bx - 4, y(), colourBarWidth - 2, mapTitleHeight, FL_ALIGN_LEFT);
    const double fair = 1.0 / 6.0;
    const double step = chartAxisStep(scale.high - scale.low, by1 - by0, minLabelSpacing);
    for (double v = std::ceil(scale.low / step - 1e-9) * step; v <= scale.high + 1e-9; v += step) {
        fl_line(bx + barWidth, yFor(v), bx + barWidth + 3, yFor(v));
        // A label that would run into the fair one gives way to it.
        if (std::abs(yFor(v) - yFor(fair)) >= 12)
            fl_draw(percentLabel(v, step).c_str(), bx + barWidth + 5, yFor(v) - 6, 50, 12,
                    FL_ALIGN_LEFT);
    }
    fl_line_style(FL_SOLID, 2);
    fl_line(bx - 3, yFor(fair), bx + barWidth + 3, yFor(fair));
    fl_line_style(0);
    fl_draw("fair 1/6", bx + barWidth + 5, yFor(fair) - 6, 50, 12, FL_ALIGN_LEFT);
    if (anyPartlyRolled()) {
        // Under the bar: what a hatched cell means.
        const int ky = by1 + 8;
        fl_rect(bx - 1, ky - 1, barWidth + 2, 14);
        hatch(bx, ky, barWidth, 12);
        fl_draw("in part", bx + barWidth + 5, ky, 50, 12, FL_ALIGN_LEFT);
    }
}

// Stays false while the sweep runs, because pointMark() reports no partly rolled point until it
// has ended.
bool BiasChart::anyPartlyRolled() const
{
    for (long long point = 0; point < static_cast<long long>(shown.points.size()); ++point) {
        if (pointMark(shown, point) == PointMark::partlyRolled)
            return true;
    }
    return false;
}
