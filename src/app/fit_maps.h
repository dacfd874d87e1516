// The Find the Weight window's picture: how likely each position is, on the
// three planes through the most likely one (x-y, x-z, y-z), side by side
// with a colour bar, the most likely position ringed and the 95 % region
// outlined.
#pragma once

#include "sim/fit.h"

#include <FL/Fl_Widget.H>

#include <array>
#include <string>
#include <vector>

// The planes in the order they are drawn, left to right.
constexpr std::array<FitPlane, 3> fitMapPlanes = {FitPlane::xy, FitPlane::xz, FitPlane::yz};
// Squares a side of each plane: 64 over 18 mm puts four on each step of
// the finest grid, so that every point's square has straight edges.
constexpr int fitMapCells = 64;

// What the maps show; nothing but grey before any position has rolls.
struct FitMapsData {
    bool any = false;
    RollPosition best;  // the planes are those through it
    std::array<std::vector<PlaneCell>, 3> planes;  // planeCells' squares, in fitMapPlanes' order
    std::string provisional;  // before the caption until the fit has ended
};

// The maps of a search from its rolls so far.
FitMapsData fitMapsData(const FitSearch& search, const FitResult& result);

class FitMaps : public Fl_Widget {
public:
    FitMaps(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void show(const FitMapsData& data);
    const FitMapsData& data() const { return shown; }

    // The middle of a plane's square (column across, row up from the
    // lowest) in window coordinates; false for none.
    bool cellCentre(int plane, int column, int row, int& px, int& py) const;
    // Where millimetres (across, up) on a plane are drawn.
    void pointOn(int plane, double across, double up, int& px, int& py) const;

    void draw() override;

private:
    // A plane's square on the screen.
    struct Frame {
        int left = 0, top = 0, size = 0;
    };
    Frame frame(int plane) const;
    int cellEdge(const Frame& f, int cell) const;  // pixels from the left or the top
    void drawPlane(int plane) const;
    void drawRegionOutline(int plane) const;
    void drawColourBar() const;

    FitMapsData shown;
};
