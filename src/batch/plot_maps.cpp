#include "batch/plot_maps.h"

#ifdef QUORVEL_PLOTS

#include "batch/plot_page.h"
#include "sim/chart.h"
#include "sim/heavy_side.h"

#include <plstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const axisNames[] = {"X", "Y", "Z"};

// The texts' sizes on the plot's own page, in points.
constexpr double mapTitlePoints = 12.4, mapPoints = 12.4, mapSubtitlePoints = 9.9;

// The widest of `values`' labels.
double widestLabel(const std::vector<double>& values, double points)
{
    double widest = 0.0;
    for (double v : values)
        widest = std::max(widest, PlotPage::textWidth(numberText(v), points));
    return widest;
}

// The shared colour bar from `top` to `bottom` millimetres below the page's
// top edge, centred `centre` from its left: the scale's colours from its
// low end to its high one, labelled at round per cents, with fair 1/6
// marked; "frequency" above it, and under it that its colours change faster
// below fair than above (the scale's two slopes), with ticks on both sides.
void colourBar(const PlotPage& page, const FrequencyScale& scale, double centre, double width,
               double top, double bottom, double wordsAbove, double wordsBelow)
{
    plstream& pls = page.pls();
    const double points = page.points(mapPoints), cap = PlotPage::cap(points);
    constexpr int strips = 200;
    page.window(centre - width / 2.0, top, centre + width / 2.0, bottom);
    pls.wind(0.0, 1.0, scale.low, scale.high);
    const double strip = (scale.high - scale.low) / strips;
    for (int k = 0; k < strips; ++k) {
        setCellColour(pls, scale.colour(scale.low + (k + 0.5) * strip));
        const double y0 = scale.low + k * strip, y1 = y0 + strip;
        const PLFLT x[4] = {0.0, 1.0, 1.0, 0.0}, y[4] = {y0, y0, y1, y1};
        pls.fill(4, x, y);
    }
    pls.col0(black);
    page.pen(0.75);
    pls.box("bc", 0.0, 0, "bc", 0.0, 0);
    const double length = bottom - top, span = scale.high - scale.low;
    const double step = chartAxisStep(span, tenths(length), tenths(PlotPage::line(points)));
    const double fair = 1.0 / 6.0;
    auto at = [&](double value) { return bottom - (value - scale.low) / span * length; };
    const double labelsAt = centre + width / 2.0 + 0.6 * cap;
    for (double v = std::ceil(scale.low / step - 1e-9) * step; v <= scale.high + 1e-9; v += step) {
        page.window(centre - width / 2.0, top, centre + width / 2.0, bottom);
        pls.wind(0.0, 1.0, scale.low, scale.high);
        pls.col0(black);
        pls.join(0.0, v, 0.25, v);
        pls.join(0.75, v, 1.0, v);
        // A label as near the fair one as a line would run into it.
        if (std::abs(at(v) - at(fair)) >= PlotPage::line(points))
            page.write(percentLabel(v, step), points, labelsAt, at(v), 0.0);
    }
    page.window(centre - width / 2.0, top, centre + width / 2.0, bottom);
    pls.wind(0.0, 1.0, scale.low, scale.high);
    page.pen(1.5);
    pls.join(0.0, fair, 1.0, fair);
    page.pen(0.75);
    page.write("fair 1/6", points, labelsAt, at(fair), 0.0);
    page.write("frequency", points, centre, wordsAbove, 0.5);
    page.write("split at fair", points, centre, wordsBelow, 0.5);
}

// Ticks inward from a map's four edges.
void mapTicks(plstream& pls, const MapAxis& across, const MapAxis& up,
              const std::vector<double>& acrossTicks, const std::vector<double>& upTicks)
{
    const double tickAcross = (up.high - up.low) * 0.04, tickUp = (across.high - across.low) * 0.04;
    pls.col0(black);
    for (double v : acrossTicks) {
        pls.join(v, up.low, v, up.low + tickAcross);
        pls.join(v, up.high, v, up.high - tickAcross);
    }
    for (double v : upTicks) {
        pls.join(across.low, v, across.low + tickUp, v);
        pls.join(across.high, v, across.high - tickUp, v);
    }
}

}  // namespace

// Three maps a row, two rows, the colour bar to their right; the maps share
// their axes, so only the outer ones carry tick labels and names.
void heatMaps(const PlotPage& page, const Sweep& sweep, const std::vector<RollSums>& points,
              const std::string& subtitle)
{
    plstream& pls = page.pls();
    const double gap = PlotPage::gap, edge = page.margin();
    const MapAxis across = mapAxis(sweep.axes[0]);
    const MapAxis up = mapAxis(sweep.axes[1]);
    const FrequencyScale scale = frequencyScale(points);
    const long long nx = across.axis.steps, ny = up.axis.steps;
    const double text = page.points(mapPoints), cap = PlotPage::cap(text);
    const double tall = (textAbove + textBelow) * cap;
    // Tick labels under an edge: clear of the lowest label up its side.
    const double labelRow = tall + gap;

    // Across: the side's name and labels, three maps, the colour bar's
    // column with its labels, "frequency" and "split at fair" centred on it.
    const double barWidth = 1.9 * cap;
    const double splitHalf = PlotPage::textWidth("split at fair", text) / 2.0;
    const double barLabels = PlotPage::textWidth("fair 1/6", text);
    const double barCentre = page.width() - edge -
                             std::max(barWidth / 2.0 + 0.6 * cap + barLabels + 1.0, splitHalf);
    const double mapsRight = barCentre - std::max(barWidth / 2.0, splitHalf) - 2.0 * cap;

    // Down: the titles, each row's "face N" over its map, the lower row's
    // tick labels and the axis's name.
    const double titlesEnd = page.titles({{"Frequency of each face: white fair 1/6, red below it, "
                                           "blue above it",
                                           page.points(mapTitlePoints)},
                                          {subtitle, page.points(mapSubtitlePoints)}},
                                         page.width() / 2.0, edge);
    const double firstTop = titlesEnd + edge + tall + 0.5 * gap;
    const double lastBottom = page.height() - edge - tall - gap - (labelRow + textBelow * cap);
    const double mapHeight = (lastBottom - firstTop - gap - tall - 0.5 * gap) / 2.0;
    const std::vector<double> upTicks = up.ticks(tenths(mapHeight), tenths(2.0 * tall));
    const double mapsLeft = edge + tall + gap + widestLabel(upTicks, text) + 0.6 * cap;
    const double acrossLabel =
        std::max(widestLabel({across.low, across.high}, text), PlotPage::textWidth("-4.5", text));
    // Apart by more than a label at a map's end.
    const double between = std::max(0.8 * cap + gap, acrossLabel + 2.0 * gap);
    const double mapWidth = (mapsRight - mapsLeft - 2.0 * between) / 3.0;
    const std::vector<double> acrossTicks =
        across.ticks(tenths(mapWidth), tenths(acrossLabel + 2.0 * gap));

    for (int face = 0; face < 6; ++face) {
        const int column = face % 3, row = face / 3;
        const double left = mapsLeft + column * (mapWidth + between), right = left + mapWidth;
        const double top = row == 0 ? firstTop : lastBottom - mapHeight;
        const double bottom = top + mapHeight;
        page.window(left, top, right, bottom);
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
        page.pen(0.75);
        pls.box("bc", 0.0, 0, "bc", 0.0, 0);
        mapTicks(pls, across, up, acrossTicks, upTicks);
        page.write("face " + std::to_string(face + 1), text, (left + right) / 2.0,
                   top - 0.5 * gap - textBelow * cap, 0.5);
        if (row == 1) {
            for (double v : acrossTicks)
                page.write(numberText(v), text,
                           left + (v - across.low) / (across.high - across.low) * mapWidth,
                           bottom + labelRow, 0.5);
        }
        if (column == 0) {
            for (double v : upTicks)
                page.write(numberText(v), text, left - 0.6 * cap,
                           bottom - (v - up.low) / (up.high - up.low) * mapHeight, 1.0);
            page.write(std::string(axisNames[up.axis.axis]) + " (mm)", text,
                       edge + textAbove * cap, (top + bottom) / 2.0, 0.5, true);
        }
    }
    page.write(std::string(axisNames[across.axis.axis]) + " (mm)", text,
               (mapsLeft + mapsRight) / 2.0, page.height() - edge - textBelow * cap, 0.5);
    // The bar within the maps' height, room above and below it for the
    // labels half over its ends, and its words just beyond them.
    const double barTop = firstTop + gap + textAbove * cap;
    const double barBottom = lastBottom - gap - textBelow * cap;
    colourBar(page, scale, barCentre, barWidth, barTop, barBottom,
              firstTop - 0.5 * gap - textBelow * cap,
              barBottom + (textBelow + textAbove) * cap + gap);
}

namespace {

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
    const double range = positionLimit;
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

// One plane's map in the current window, `cells` a side: each cell's
// likelihood, the region consistent with the counts outlined, and the most
// likely position marked.
void planeMap(const PlotPage& page, const std::vector<PlaneCell>& map, int cells,
              const PLFLT* best)
{
    plstream& pls = page.pls();
    const double range = positionLimit;
    const double cell = 2.0 * range / cells;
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
    page.pen(1.5);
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
    page.pen(0.75);
    pls.col0(black);
    if (best) {
        page.marker(1.9);
        pls.poin(1, &best[0], &best[1], 5);
        page.marker(1.0);
    }
}

// The smallest of `steps`, none finer than `finest`, that keeps labels
// `labelWidth` wide apart on an axis `length` millimetres long over `span`.
double labelStep(std::initializer_list<double> steps, double finest, double length,
                 double span, double labelWidth)
{
    for (double step : steps) {
        if (step >= finest && length * step / span >= labelWidth + 2.0 * PlotPage::gap)
            return step;
    }
    return *(steps.end() - 1);
}

}  // namespace

// The three planes through the most likely position side by side, a square
// each, with the scale beneath and the words of the answer.
void fitMaps(const PlotPage& page, const FitSearch& search, const std::string& subtitle)
{
    plstream& pls = page.pls();
    const double gap = PlotPage::gap, edge = page.margin();
    // Half a lattice line a cell: every searched square's edges are cells'.
    constexpr int cells = 4 * fitLatticeHalf;
    const double range = positionLimit;
    const FitResult result = fitResult(search);
    const RollPosition best = result.bestPosition;
    const double bestAt[3] = {best.x, best.y, best.z};
    const double text = page.points(mapPoints), cap = PlotPage::cap(text);
    const double tall = (textAbove + textBelow) * cap;
    // Tick labels under an edge: clear of the lowest label up its side.
    const double labelRow = tall + gap;
    const double small = page.points(mapSubtitlePoints);
    const FitPlane planes[3] = {FitPlane::xy, FitPlane::xz, FitPlane::yz};

    // Across: each map's name and tick labels left of it, the maps apart.
    const double side = gap + tall + gap + PlotPage::textWidth("-9", text) + 0.6 * cap;
    const double between = 2.0 * cap;
    const double fullWidth = page.width() - 2.0 * edge;
    // The last map's last tick label reaches beyond it by half its width.
    const double overhang = PlotPage::textWidth("9", text) / 2.0;
    double square = (fullWidth - 3.0 * side - 2.0 * between - overhang) / 3.0;
    constexpr double minSquare = 5.0;  // however crowded the page

    // Down: the titles; each plane's title; the squares; their tick labels
    // and names; the scale and its labels; its caption and the subtitle.
    std::vector<std::pair<std::string, double>> heading = {
        {"The likelihood of the counts at each cube's offset", page.points(mapTitlePoints)}};
    if (result.any)
        heading.push_back({"Most likely " + heavySideText(best), page.points(mapTitlePoints)});
    const std::string caption =
        "log-likelihood below the most likely cube's offset (x); outlined: consistent at 95%";
    const std::vector<std::string> captionLines = PlotPage::wrap(caption, small, fullWidth);
    const std::vector<std::string> subtitleLines = PlotPage::wrap(subtitle, small, fullWidth);
    const double scaleHeight = 1.2 * cap;
    const double underMaps = (labelRow + textBelow * cap) + gap + tall + 2.0 * gap + scaleHeight +
                             (labelRow + textBelow * cap) + gap +
                             captionLines.size() * PlotPage::line(small) +
                             subtitleLines.size() * PlotPage::line(small);
    // Each plane's title, or where it lies alone when the whole is wider
    // than the map (its axes' names say which plane it is).
    std::string titles[3];
    auto planeTitle = [&](int k, double width) {
        const int across = planes[k] == FitPlane::yz ? 1 : 0;
        const int up = planes[k] == FitPlane::xy ? 1 : 2;
        char at[48], title[96];
        std::snprintf(at, sizeof at, "%s = %.2f mm", axisNames[3 - across - up],
                      bestAt[3 - across - up]);
        std::snprintf(title, sizeof title, "%s-%s plane at %s", axisNames[across], axisNames[up],
                      at);
        return PlotPage::textWidth(title, text) <= width ? std::string(title) : std::string(at);
    };
    // The heading's height does not hang on the squares; the planes' titles
    // wrap to them, so the squares are sized twice.
    const double headingEnd = [&] {
        double height = 0.0;
        for (const auto& [words, points] : heading)
            height += PlotPage::wrap(words, points, fullWidth).size() * PlotPage::line(points);
        return edge + height;
    }();
    for (int pass = 0; pass < 2; ++pass) {
        const double room = page.height() - edge - headingEnd - PlotPage::line(text) -
                            0.5 * gap - underMaps;
        square = std::max(minSquare, std::min(square, room));
    }
    for (int k = 0; k < 3; ++k)
        titles[k] = planeTitle(k, square + side);
    page.titles(heading, page.width() / 2.0, edge);

    const double groupLeft =
        (page.width() - 3.0 * (side + square) - 2.0 * between - overhang) / 2.0;
    const double top = headingEnd + PlotPage::line(text) + 0.5 * gap;
    const double bottom = top + square;
    const double step = labelStep({3.0, 6.0, 9.0}, 3.0, square, 2.0 * range,
                                  PlotPage::textWidth("-9", text));
    for (int k = 0; k < 3; ++k) {
        const FitPlane plane = planes[k];
        const int across = plane == FitPlane::yz ? 1 : 0;
        const int up = plane == FitPlane::xy ? 1 : 2;
        const double left = groupLeft + side + k * (side + square + between);
        page.window(left, top, left + square, bottom);
        const PLFLT bestPoint[2] = {bestAt[across], bestAt[up]};
        planeMap(page, searchedSquares(search, across, up, bestAt[3 - across - up], cells), cells,
                 result.any ? bestPoint : nullptr);
        pls.wind(-range, range, -range, range);
        pls.box("bcst", step, 3, "bcst", step, 3);
        for (double v = -std::floor(range / step) * step; v <= range + 1e-9; v += step) {
            page.write(numberText(v), text, left + (v + range) / (2.0 * range) * square,
                       bottom + labelRow, 0.5);
            page.write(numberText(v), text, left - 0.6 * cap,
                       bottom - (v + range) / (2.0 * range) * square, 1.0);
        }
        page.write(titles[k], text, left + square / 2.0, headingEnd + textAbove * cap, 0.5);
        page.write(std::string(axisNames[across]) + " (mm)", text, left + square / 2.0,
                   bottom + (labelRow + textBelow * cap) + gap + textAbove * cap, 0.5);
        page.write(std::string(axisNames[up]) + " (mm)", text,
                   left - side + gap + textAbove * cap, (top + bottom) / 2.0, 0.5, true);
    }

    // The scale: log-likelihood below the most likely position's.
    constexpr int strips = 120;
    const double scaleTop = bottom + (labelRow + textBelow * cap) + gap + tall + 2.0 * gap;
    const double scaleWidth = std::min(0.5 * page.width(), 3.0 * square + 2.0 * (side + between));
    const double scaleLeft = (page.width() - scaleWidth) / 2.0;
    page.window(scaleLeft, scaleTop, scaleLeft + scaleWidth, scaleTop + scaleHeight);
    pls.wind(likelihoodFloor, 0.0, 0.0, 1.0);
    for (int k = 0; k < strips; ++k) {
        const double v0 = likelihoodFloor * (1.0 - static_cast<double>(k) / strips);
        const double v1 = likelihoodFloor * (1.0 - static_cast<double>(k + 1) / strips);
        setCellColour(pls, likelihoodColour((v0 + v1) / 2.0));
        const PLFLT x[4] = {v0, v1, v1, v0}, y[4] = {0.0, 0.0, 1.0, 1.0};
        pls.fill(4, x, y);
    }
    const double scaleStep = labelStep({5.0, 10.0, 15.0, 30.0}, 5.0, scaleWidth, -likelihoodFloor,
                                       PlotPage::textWidth("-30", text));
    pls.col0(black);
    pls.box("bcst", scaleStep, 5, "bc", 0.0, 0);
    for (double v = likelihoodFloor; v <= 1e-9; v += scaleStep)
        page.write(numberText(v), text,
                   scaleLeft + (v - likelihoodFloor) / -likelihoodFloor * scaleWidth,
                   scaleTop + scaleHeight + labelRow, 0.5);
    const double captionTop = scaleTop + scaleHeight + (labelRow + textBelow * cap) + gap;
    const double subtitleTop = page.writeLines(captionLines, small, page.width() / 2.0, captionTop);
    page.writeLines(subtitleLines, small, page.width() / 2.0, subtitleTop + gap);
}

#endif
