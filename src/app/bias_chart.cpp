#include "app/bias_chart.h"

#include "app/app.h"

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
constexpr double minScale = 0.25;      // the least frequency the line chart's axis reaches
const char* const axisNames[] = {"X", "Y", "Z"};

// One colour a face, told apart by most colour-blind readers; the same as
// the batch runner's plots.
Fl_Color faceColour(int face)
{
    static const unsigned char rgb[6][3] = {{0, 114, 178},  {230, 159, 0},  {0, 158, 115},
                                            {204, 121, 167}, {213, 94, 0},  {86, 180, 233}};
    return fl_rgb_color(rgb[face][0], rgb[face][1], rgb[face][2]);
}

// A face's colour faded towards white, for its interval band.
Fl_Color bandColour(int face)
{
    return fl_color_average(faceColour(face), FL_WHITE, 0.22f);
}

// White for never, dark blue for `top` or more.
Fl_Color heatColour(double share)
{
    const double t = std::clamp(share, 0.0, 1.0);
    auto mix = [t](int low, int high) {
        return static_cast<unsigned char>(std::lround(low + (high - low) * t));
    };
    return fl_rgb_color(mix(255, 8), mix(255, 48), mix(255, 107));
}

double frequency(const RollSums& sums, int face)
{
    return sums.rolls > 0 ? static_cast<double>(sums.counts[static_cast<std::size_t>(face)]) /
                                static_cast<double>(sums.rolls)
                          : 0.0;
}

std::string numberLabel(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

std::string percentLabel(double share, double step)
{
    const int decimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(step * 100.0) + 1e-9)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f%%", decimals, share * 100.0);
    return text;
}

// Where a value between `low` and `high` falls between pixels `from` and `to`.
int scaleTo(double value, double low, double high, int from, int to)
{
    if (high <= low)
        return (from + to) / 2;
    return from + static_cast<int>(std::lround((value - low) / (high - low) * (to - from)));
}

struct AxisRange {
    double low, high;
};

// The position range of the line chart: the sweep's values, with room for a
// single point.
AxisRange positionRange(const SweepAxis& axis)
{
    double low = std::min(axis.from, axis.to), high = std::max(axis.from, axis.to);
    if (high - low < 1e-6) {
        low -= 1.0;
        high += 1.0;
    }
    return {low, high};
}

}  // namespace

void BiasChart::show(const BiasChartData& data)
{
    if (data.points == shown.points && data.positions.size() == shown.positions.size() &&
        data.sweep.text() == shown.sweep.text())
        return;
    const bool newSweep = data.sweep.text() != shown.sweep.text() ||
                          data.positions.size() != shown.positions.size();
    shown = data;
    if (newSweep)
        highlighted = -1;
    redraw();
}

long long BiasChart::screenIndex(const SweepAxis& axis, long long step)
{
    return axis.from <= axis.to ? step : axis.steps - 1 - step;
}

double BiasChart::highestFrequency() const
{
    double top = 1.0 / 6.0;
    for (const RollSums& sums : shown.points) {
        for (int face = 0; face < 6; ++face)
            top = std::max(top, frequency(sums, face));
    }
    return top;
}

BiasChart::Frame BiasChart::lineFrame() const
{
    return {x() + lineLeftMargin, x() + w() - legendWidth, y() + topMargin,
            y() + h() - lineBottomMargin};
}

BiasChart::Frame BiasChart::mapFrame(int face) const
{
    const int areaWidth = w() - colourBarWidth;
    const int cellWidth = areaWidth / 3, cellHeight = h() / 2;
    const int cx = x() + (face % 3) * cellWidth, cy = y() + (face / 3) * cellHeight;
    return {cx + mapLeftMargin, cx + cellWidth - mapGap, cy + mapTitleHeight,
            cy + cellHeight - mapBottomMargin};
}

long long BiasChart::pointAt(int mx, int my) const
{
    const std::vector<SweepAxis>& axes = shown.sweep.axes;
    if (axes.empty() || shown.positions.empty())
        return -1;
    if (axes.size() == 1) {
        const Frame f = lineFrame();
        if (my < f.top || my > f.bottom || mx < f.left - 8 || mx > f.right + 8)
            return -1;
        const AxisRange range = positionRange(axes[0]);
        long long best = -1;
        int bestDistance = 0;
        for (long long step = 0; step < axes[0].steps; ++step) {
            const int px = scaleTo(axes[0].value(step), range.low, range.high, f.left, f.right);
            if (best < 0 || std::abs(px - mx) < bestDistance) {
                best = step;
                bestDistance = std::abs(px - mx);
            }
        }
        return best;
    }
    const long long nx = axes[0].steps, ny = axes[1].steps;
    for (int face = 0; face < 6; ++face) {
        const Frame f = mapFrame(face);
        if (mx < f.left || mx >= f.right || my < f.top || my >= f.bottom)
            continue;
        const long long column = (mx - f.left) * nx / std::max(1, f.right - f.left);
        const long long rowFromBottom = (f.bottom - 1 - my) * ny / std::max(1, f.bottom - f.top);
        // Screen places back to steps: the mapping is its own inverse.
        const long long i = screenIndex(axes[0], std::clamp(column, 0LL, nx - 1));
        const long long j = screenIndex(axes[1], std::clamp(rowFromBottom, 0LL, ny - 1));
        return i * ny + j;
    }
    return -1;
}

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
    const long long nx = axes[0].steps, ny = axes[1].steps;
    const Frame f = mapFrame(0);
    const long long column = screenIndex(axes[0], point / ny);
    const long long row = screenIndex(axes[1], point % ny);
    px = f.left + static_cast<int>((2 * column + 1) * (f.right - f.left) / (2 * nx));
    py = f.bottom - static_cast<int>((2 * row + 1) * (f.bottom - f.top) / (2 * ny));
    return true;
}

int BiasChart::handle(int event)
{
    switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_LEAVE: {
        const long long point = event == FL_LEAVE ? -1 : pointAt(Fl::event_x(), Fl::event_y());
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
    for (double v = std::ceil(range.low / positionStep - 1e-9) * positionStep;
         v <= range.high + 1e-9; v += positionStep) {
        const int vx = scaleTo(v, range.low, range.high, f.left, f.right);
        fl_color(FL_BLACK);
        fl_line(vx, f.bottom, vx, f.bottom + 4);
        fl_draw(numberLabel(v).c_str(), vx - 25, f.bottom + 5, 50, 12, FL_ALIGN_CENTER);
    }
    fl_draw((std::string(axisNames[axis.axis]) + " (mm)").c_str(), f.left, f.bottom + 20,
            f.right - f.left, 14, FL_ALIGN_CENTER);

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
            fl_polygon(px(s), py(a.high), px(s + 1), py(b.high), px(s + 1), py(b.low), px(s),
                       py(a.low));
        }
    }
    if (highlighted >= 0 && highlighted < axis.steps) {
        fl_color(FL_DARK2);
        fl_line(px(highlighted), f.top, px(highlighted), f.bottom);
    }
    for (int face = 0; face < 6; ++face) {
        fl_color(faceColour(face));
        fl_line_style(FL_SOLID, 2);
        for (long long s = 0; s + 1 < axis.steps; ++s) {
            if (rolled(s) && rolled(s + 1))
                fl_line(px(s), py(frequency(shown.points[s], face)), px(s + 1),
                        py(frequency(shown.points[s + 1], face)));
        }
        fl_line_style(0);
        for (long long s = 0; s < axis.steps; ++s) {
            if (rolled(s))
                fl_rectf(px(s) - 2, py(frequency(shown.points[s], face)) - 2, 5, 5);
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
        fl_color(faceColour(face));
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
}

void BiasChart::drawMaps() const
{
    const SweepAxis& across = shown.sweep.axes[0];
    const SweepAxis& up = shown.sweep.axes[1];
    const long long nx = across.steps, ny = up.steps;
    const double top = highestFrequency();
    for (int face = 0; face < 6; ++face) {
        const Frame f = mapFrame(face);
        const int width = f.right - f.left, height = f.bottom - f.top;
        for (long long i = 0; i < nx; ++i) {
            const long long column = screenIndex(across, i);
            const int cx0 = f.left + static_cast<int>(column * width / nx);
            const int cx1 = f.left + static_cast<int>((column + 1) * width / nx);
            for (long long j = 0; j < ny; ++j) {
                const long long row = screenIndex(up, j);
                const int cy0 = f.bottom - static_cast<int>((row + 1) * height / ny);
                const int cy1 = f.bottom - static_cast<int>(row * height / ny);
                const long long point = i * ny + j;
                const RollSums* sums = point < static_cast<long long>(shown.points.size())
                                           ? &shown.points[static_cast<std::size_t>(point)]
                                           : nullptr;
                fl_color(sums && sums->rolls > 0 ? heatColour(frequency(*sums, face) / top)
                                                 : fl_rgb_color(225, 225, 225));
                fl_rectf(cx0, cy0, cx1 - cx0, cy1 - cy0);
                if (point == highlighted) {
                    fl_color(FL_RED);
                    fl_rect(cx0, cy0, std::max(2, cx1 - cx0), std::max(2, cy1 - cy0));
                }
            }
        }
        fl_color(FL_BLACK);
        fl_rect(f.left - 1, f.top - 1, width + 2, height + 2);
        fl_draw(("face " + std::to_string(face + 1)).c_str(), f.left, f.top - mapTitleHeight,
                width, mapTitleHeight, FL_ALIGN_CENTER);
        const double acrossLow = std::min(across.from, across.to);
        const double acrossHigh = std::max(across.from, across.to);
        const double upLow = std::min(up.from, up.to), upHigh = std::max(up.from, up.to);
        fl_draw(numberLabel(acrossLow).c_str(), f.left, f.bottom + 2, 40, 12, FL_ALIGN_LEFT);
        fl_draw(numberLabel(acrossHigh).c_str(), f.right - 40, f.bottom + 2, 40, 12,
                FL_ALIGN_RIGHT);
        fl_draw((std::string(axisNames[across.axis]) + " (mm)").c_str(), f.left, f.bottom + 14,
                width, 12, FL_ALIGN_CENTER);
        fl_draw(numberLabel(upHigh).c_str(), f.left - mapLeftMargin, f.top, mapLeftMargin - 4, 12,
                FL_ALIGN_RIGHT);
        fl_draw(numberLabel(upLow).c_str(), f.left - mapLeftMargin, f.bottom - 12,
                mapLeftMargin - 4, 12, FL_ALIGN_RIGHT);
        fl_draw(axisNames[up.axis], f.left - mapLeftMargin, (f.top + f.bottom) / 2 - 6,
                mapLeftMargin - 4, 12, FL_ALIGN_RIGHT);
    }
    drawColourBar(top);
}

void BiasChart::drawColourBar(double top) const
{
    const int bx = x() + w() - colourBarWidth + 10, barWidth = 16;
    const int by0 = y() + mapTitleHeight, by1 = y() + h() - mapBottomMargin;
    for (int row = by0; row < by1; ++row) {
        fl_color(heatColour(static_cast<double>(by1 - 1 - row) / std::max(1, by1 - by0 - 1)));
        fl_xyline(bx, row, bx + barWidth - 1);
    }
    fl_color(FL_BLACK);
    fl_rect(bx - 1, by0 - 1, barWidth + 2, by1 - by0 + 2);
    const double step = top / 4.0;
    for (int i = 0; i <= 4; ++i) {
        const int ty = scaleTo(i * step, 0.0, top, by1, by0);
        fl_line(bx + barWidth, ty, bx + barWidth + 3, ty);
        fl_draw(percentLabel(i * step, 0.001).c_str(), bx + barWidth + 5, ty - 6, 50, 12,
                FL_ALIGN_LEFT);
    }
}
