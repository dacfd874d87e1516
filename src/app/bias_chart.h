// The bias map's picture: for one axis, the six faces' frequencies against
// the position, each with its 95 % interval as a band and the fair 1/6
// dashed; for a plane, one small heat map a face on a shared colour scale
// that parts above fair from below it.
#pragma once

#include "sim/chart.h"
#include "sim/sweep.h"

#include <FL/Fl_Widget.H>

#include <functional>
#include <vector>

// What the chart shows: a sweep's points and what each has rolled so far.
struct BiasChartData {
    Sweep sweep;
    std::vector<RollPosition> positions;
    std::vector<RollSums> points;
    long long rollsAPoint = 0;  // what each point was to roll
    bool running = false;       // a point short of its rolls is still being rolled
};

// How a point is drawn: not rolled yet; rolled; or, once the sweep is over
// (stopped), rolled in part: marked, its figures resting on fewer rolls
// than the others'.
enum class PointMark { notRolled, rolled, partlyRolled };
PointMark pointMark(const BiasChartData& data, long long point);

class BiasChart : public Fl_Widget {
public:
    BiasChart(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    // Redraws when the data differ from what is shown.
    void show(const BiasChartData& data);
    const BiasChartData& data() const { return shown; }

    // The point drawn at window coordinates (mx, my), or -1 for none.
    long long pointAt(int mx, int my) const;
    // Where point `point` is drawn (the centre of its cell on the first map
    // for a plane), in window coordinates; false when the chart has no such point.
    bool pointCentre(long long point, int& px, int& py) const;

    // Told of the point under the pointer (-1 when it leaves the points) and
    // of a click on a point.
    std::function<void(long long point)> hovered;
    std::function<void(long long point)> clicked;

    int handle(int event) override;
    void draw() override;

private:
    struct Frame {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    Frame lineFrame() const;
    Frame mapFrame(int face) const;
    void drawLines() const;
    void drawMaps() const;
    void drawColourBar(const FrequencyScale& scale) const;
    bool anyPartlyRolled() const;

    BiasChartData shown;
    long long highlighted = -1;
};
