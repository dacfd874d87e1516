/*
 * Turns a fit's search into three cuts through the cube and paints them side by side, with a
 * colour scale at their right. fitMapsData takes the squares of the planes through the most likely
 * position; show keeps a copy and asks for a redraw, and draw paints from that copy without going
 * back to the search. The geometry comes from frame, with cellEdge placing squares and pointOn
 * placing millimetres, so squares, outline, ring and ticks stay aligned at any size. Screen y
 * grows downwards but the up axis upwards, so heights are subtracted from a square's bottom edge.
 */
#include "app/fit_maps.h"

#include "base/assert.h"
#include "sim/chart.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr int labelFontSize = 11;
constexpr int titleHeight = 18;
constexpr int leftMargin = 30;     // the up axis's labels
constexpr int bottomMargin = 32;   // the across axis's labels and name
constexpr int legendHeight = 16;  // a line; the caption has two
constexpr int mapGap = 10;
constexpr int colourBarWidth = 92;
constexpr int barWidth = 16;
constexpr int minTickSpacing = 34;  // pixels between labels of an axis
constexpr int markerRadius = 6;
// Half a plane's side: both its axes run from -rangeMm to +rangeMm.
constexpr float rangeMm = positionLimit;
const char* const axisNames[] = {"X", "Y", "Z"};
constexpr const char* mapsCaption =
    "Colour: log-likelihood against the most likely cube's offset (ringed); outlined: the 95 % "
    "region";

// The axes of a plane: across, up, and the one it is cut at.
struct PlaneAxes {
    // Indices into axisNames, and for coordinate(): 0, 1 and 2 for X, Y and Z.
    int across, up, through;
};

PlaneAxes axesOf(FitPlane plane)
{
    switch (plane) {
    case FitPlane::xy: return {0, 1, 2};
    case FitPlane::xz: return {0, 2, 1};
    case FitPlane::yz: return {1, 2, 0};
    }
    return {0, 1, 2};
}

float coordinate(const RollPosition& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

Fl_Color toolkitColour(const Rgb& rgb)
{
    return fl_rgb_color(rgb.red, rgb.green, rgb.blue);
}

std::string numberLabel(double value)
{
    // Anything within 1e-9 of zero is written as 0, or a rounding residue or a negative zero would
    // show as "1e-17" or "-0" on an axis.
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

}  // namespace

FitMapsData fitMapsData(const FitSearch& search, const FitResult& result)
{
    FitMapsData data;
    data.any = result.any;
    // The planes stay empty here, which drawPlane takes as nothing to draw but grey.
    if (!result.any)
        return data;
    data.best = result.bestPosition;
    for (std::size_t p = 0; p < fitMapPlanes.size(); ++p)
        data.planes[p] = planeCells(search, fitMapPlanes[p], data.best, fitMapCells);
    return data;
}

void FitMaps::show(const FitMapsData& data)
{
    shown = data;
    redraw();
}

FitMaps::Frame FitMaps::frame(int plane) const
{
    QUORVEL_ASSERT(plane >= 0 && plane < 3, "one of the three planes");
    // Three squares as large as the widget allows, and the colour bar, the
    // whole centred across it.
    const int byWidth = (w() - colourBarWidth) / 3 - leftMargin - mapGap;
    // Room is kept for both lines of the caption even when only one is shown, so the squares do
    // not change size when the fit ends.
    const int byHeight = h() - titleHeight - bottomMargin - 2 * legendHeight;
    // At 680 wide the width allows (680 - 92) / 3 - 30 - 10 = 156 pixels a side, and the whole is
    // then exactly 680. The floor of 10 keeps the size positive in a tiny widget, where the
    // picture is larger than the widget and draw's clip cuts it off.
    const int size = std::max(10, std::min(byWidth, byHeight));
    const int all = 3 * (leftMargin + size + mapGap) + colourBarWidth;
    const int start = x() + std::max(0, (w() - all) / 2);
    return {start + plane * (leftMargin + size + mapGap) + leftMargin, y() + titleHeight, size};
}

int FitMaps::cellEdge(const Frame& f, int cell) const
{
    // Edges are rounded, not widths, so neighbours share an edge without gaps and edge 64 falls
    // exactly on the size. At 156 pixels the edges are 0, 2, 5, 7, 10 and so on: squares 2 or 3
    // pixels wide.
    return static_cast<int>(std::lround(static_cast<double>(cell) * f.size / fitMapCells));
}

bool FitMaps::cellCentre(int plane, int column, int row, int& px, int& py) const
{
    if (plane < 0 || plane >= 3 || column < 0 || column >= fitMapCells || row < 0 ||
        row >= fitMapCells)
        return false;
    const Frame f = frame(plane);
    px = f.left + (cellEdge(f, column) + cellEdge(f, column + 1)) / 2;
    // The last 1 is there because a square's pixels lie above its lower edge: without it, a bottom
    // square one pixel high would give a point below the picture.
    py = f.top + f.size - (cellEdge(f, row) + cellEdge(f, row + 1)) / 2 - 1;
    return true;
}

void FitMaps::pointOn(int plane, double across, double up, int& px, int& py) const
{
    const Frame f = frame(plane);
    // At 156 pixels, -rangeMm falls on 0, the middle of the range on 78 and +rangeMm on 156.
    // Values beyond the range are not clamped and land outside the square.
    px = f.left + static_cast<int>(std::lround((across + rangeMm) / (2 * rangeMm) * f.size));
    py = f.top + f.size - static_cast<int>(std::lround((up + rangeMm) / (2 * rangeMm) * f.size));
}

void FitMaps::draw()
{
    fl_push_clip(x(), y(), w(), h());
    fl_rectf(x(), y(), w(), h(), FL_WHITE);
    // Set before the planes are drawn, since drawPlane measures its titles with fl_width in the
    // current font.
    fl_font(FL_HELVETICA, labelFontSize);
    for (int plane = 0; plane < 3; ++plane)
        drawPlane(plane);
    drawColourBar();
    const Frame f = frame(0);
    fl_color(FL_BLACK);
    // What is provisional above the caption, which keeps its place without.
    const int captionTop = f.top + f.size + bottomMargin;
    fl_draw(shown.provisional.c_str(), x(), captionTop, w(), legendHeight, FL_ALIGN_CENTER);
    fl_draw(mapsCaption, x(), captionTop + (shown.provisional.empty() ? 0 : legendHeight), w(),
            legendHeight, FL_ALIGN_CENTER);
    fl_pop_clip();
}

void FitMaps::drawPlane(int plane) const
{
    const Frame f = frame(plane);
    const PlaneAxes axes = axesOf(fitMapPlanes[static_cast<std::size_t>(plane)]);
    const std::vector<PlaneCell>& cells = shown.planes[static_cast<std::size_t>(plane)];
    // The size is checked before any square is read: the loops below and drawRegionOutline index
    // the cells without a check of their own.
    const bool drawn =
        shown.any && cells.size() == static_cast<std::size_t>(fitMapCells * fitMapCells);
    if (drawn) {
        for (int row = 0; row < fitMapCells; ++row) {
            const int bottom = f.top + f.size - cellEdge(f, row);
            const int top = f.top + f.size - cellEdge(f, row + 1);
            for (int column = 0; column < fitMapCells; ++column) {
                const PlaneCell& cell = cells[static_cast<std::size_t>(row * fitMapCells + column)];
                fl_color(cell.known ? toolkitColour(likelihoodColour(cell.logLikelihood))
                                    : toolkitColour(notRolledColour));
                // The width is the next edge less this one, so columns of unequal width still
                // meet.
                const int left = f.left + cellEdge(f, column);
                fl_rectf(left, top, f.left + cellEdge(f, column + 1) - left, bottom - top);
            }
        }
        drawRegionOutline(plane);
        int px = 0, py = 0;
        // The ring is centred on the position itself, not on the middle of the square that holds
        // it.
        pointOn(plane, coordinate(shown.best, axes.across), coordinate(shown.best, axes.up), px,
                py);
        // Black with a white core: seen on the brightest square and the darkest.
        fl_color(FL_BLACK);
        fl_line_style(FL_SOLID, 4);
        fl_arc(px - markerRadius, py - markerRadius, 2 * markerRadius, 2 * markerRadius, 0, 360);
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID, 1);
        fl_arc(px - markerRadius, py - markerRadius, 2 * markerRadius, 2 * markerRadius, 0, 360);
        // The line style outlasts the call in FLTK, so it is put back before the frame and the
        // ticks are drawn.
        fl_line_style(0);
    } else {
        fl_rectf(f.left, f.top, f.size, f.size, toolkitColour(notRolledColour));
    }

    fl_color(FL_BLACK);
    fl_rect(f.left - 1, f.top - 1, f.size + 2, f.size + 2);
    // Over the axis, left of the title.
    const std::string upName = std::string(axisNames[axes.up]) + " (mm)";
    fl_draw(upName.c_str(), f.left - leftMargin, f.top - titleHeight, leftMargin + 10,
            titleHeight - 2, FL_ALIGN_LEFT);
    // The title, centred over the square and clear of the axis's name: in
    // full where there is room, else only where the plane cuts.
    const std::string cut = drawn ? std::string(axisNames[axes.through]) + " = " +
                                        numberLabel(coordinate(shown.best, axes.through)) + " mm"
                                  : std::string();
    const std::string name = std::string(axisNames[axes.across]) + "-" + axisNames[axes.up] +
                             " plane";
    // The axis's name starts leftMargin left of the square and reaches into it by the rest of its
    // width; 6 pixels keep the title clear of it. Taken off twice, as the title is centred: a name
    // 40 wide over 156 pixels leaves 156 - 2 * 16 = 124.
    const int room = f.size - 2 * (static_cast<int>(fl_width(upName.c_str())) - leftMargin + 6);
    for (const std::string& title : {drawn ? name + " at " + cut : name, cut}) {
        if (fl_width(title.c_str()) <= room) {
            fl_draw(title.c_str(), f.left, f.top - titleHeight, f.size, titleHeight - 2,
                    FL_ALIGN_CENTER);
            break;
        }
    }
    // Every 4.5 mm where there is room for it, else every 9.
    const double step = f.size / 4 >= minTickSpacing ? 4.5 : 9.0;
    // The small allowance keeps the last tick, at +rangeMm, from being lost to rounding. One
    // pointOn call serves both axes, as their ranges are the same.
    for (double v = -rangeMm; v <= rangeMm + 1e-6; v += step) {
        int px = 0, py = 0;
        pointOn(plane, v, v, px, py);
        fl_line(px, f.top + f.size, px, f.top + f.size + 3);
        fl_draw(numberLabel(v).c_str(), px - 20, f.top + f.size + 3, 40, 12, FL_ALIGN_CENTER);
        fl_line(f.left - 4, py, f.left - 1, py);
        fl_draw(numberLabel(v).c_str(), f.left - leftMargin, py - 6, leftMargin - 6, 12,
                FL_ALIGN_RIGHT);
    }
    fl_draw((std::string(axisNames[axes.across]) + " (mm)").c_str(), f.left, f.top + f.size + 16,
            f.size, 12, FL_ALIGN_CENTER);
    // Only the middle plane says so, so that the message appears once.
    if (!shown.any && plane == 1) {
        fl_color(FL_DARK3);
        fl_draw("No position rolled yet", f.left, f.top, f.size, f.size, FL_ALIGN_CENTER);
    }
}

// The edges between squares in the region and squares outside it (or the
// picture's edge).
void FitMaps::drawRegionOutline(int plane) const
{
    const Frame f = frame(plane);
    const std::vector<PlaneCell>& cells = shown.planes[static_cast<std::size_t>(plane)];
    auto inside = [&](int column, int row) {
        // Beyond the grid counts as outside, so a region that reaches the picture's edge is closed
        // there.
        if (column < 0 || column >= fitMapCells || row < 0 || row >= fitMapCells)
            return false;
        const PlaneCell& cell = cells[static_cast<std::size_t>(row * fitMapCells + column)];
        return cell.known && cell.consistent;
    };
    auto px = [&](int column) { return f.left + cellEdge(f, column); };
    auto py = [&](int row) { return f.top + f.size - cellEdge(f, row); };
    // Black with a white core, as the ring: seen on bright squares and dark.
    const std::pair<Fl_Color, int> strokes[] = {{FL_BLACK, 3}, {FL_WHITE, 1}};
    // The whole outline is drawn in black before any of it in white; edge by edge, the black of a
    // later one would cut into the white core of its neighbours where they meet.
    for (const auto& [colour, width] : strokes) {
        fl_color(colour);
        // Square caps carry each line a little past its ends, which fills the corners.
        fl_line_style(FL_SOLID | FL_CAP_SQUARE, width);
        for (int row = 0; row < fitMapCells; ++row) {
            // There is one more edge than there are columns: edge c lies between columns c - 1 and
            // c, and the first and last border on the outside.
            for (int column = 0; column <= fitMapCells; ++column) {
                if (inside(column - 1, row) != inside(column, row))
                    fl_line(px(column), py(row), px(column), py(row + 1));
            }
        }
        for (int column = 0; column < fitMapCells; ++column) {
            for (int row = 0; row <= fitMapCells; ++row) {
                if (inside(column, row - 1) != inside(column, row))
                    fl_line(px(column), py(row), px(column + 1), py(row));
            }
        }
    }
    fl_line_style(0);
}

void FitMaps::drawColourBar() const
{
    const Frame last = frame(2);
    const int bx = last.left + last.size + mapGap + 4;
    const int top = last.top, bottom = last.top + last.size;
    // The floor is negative, so the quotient runs from 0 at the top, for the most likely, to 1 at
    // the bottom, for the floor.
    auto yFor = [&](double v) {
        return top + static_cast<int>(std::lround(v / likelihoodFloor * (bottom - top)));
    };
    for (int row = top; row < bottom; ++row) {
        // The colour is taken at the middle of each pixel row, through the same function as the
        // squares: on a bar of 100 rows, the first shows 0.005 of the floor and the last 0.995.
        const double v = likelihoodFloor * (row - top + 0.5) / (bottom - top);
        fl_color(toolkitColour(likelihoodColour(v)));
        fl_xyline(bx, row, bx + barWidth - 1);
    }
    fl_color(FL_BLACK);
    fl_rect(bx - 1, top - 1, barWidth + 2, bottom - top + 2);
    fl_draw("log-likelihood", bx - 6, top - titleHeight, colourBarWidth, titleHeight - 2,
            FL_ALIGN_LEFT);
    // In whole numbers 2 * 34 / 3 is 22, so a bar of 66 pixels or more is labelled every 10, a
    // shorter one every 30.
    const double step = (bottom - top) / 3 >= 2 * minTickSpacing / 3 ? 10.0 : 30.0;
    for (double v = 0.0; v >= likelihoodFloor - 1e-9; v -= step) {
        fl_line(bx + barWidth, yFor(v), bx + barWidth + 3, yFor(v));
        // Compared with an allowance, so that a tick that reaches the floor is marked "or less"
        // even if rounding leaves it slightly off.
        const std::string label = v <= likelihoodFloor + 1e-9 ? numberLabel(v) + " or less"
                                                              : numberLabel(v);
        fl_draw(label.c_str(), bx + barWidth + 5, yFor(v) - 6, colourBarWidth, 12, FL_ALIGN_LEFT);
    }
}
