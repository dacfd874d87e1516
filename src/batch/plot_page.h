// The page a plot is laid out on: lengths in millimetres from its top-left
// corner, texts in points. PLplot counts its own millimetres (a PNG's are
// its pixels taken for points) and sizes its texts by its page; this turns
// both into true ones, so that a plot's margins grow with its texts and a
// figure drawn at a column's width keeps its texts readable and apart.
#pragma once

#include "sim/chart.h"

#include <string>
#include <utility>
#include <vector>

class plstream;

// Colour map 0's entries every plot draws with: 1 to 6 the faces, then the
// fair line, one that each heat map cell sets to its own colour, and black.
constexpr int fairColour = 7;
constexpr int cellColour = 8;
constexpr int black = 15;

// The smallest text any plot writes, in points: what a print still reads.
constexpr double minTextPoints = 6.5;

class PlotPage {
public:
    // The page PLplot has begun (after its adv(0)), the plot's look chosen
    // for a page of `ownInches`: on a smaller one its texts, pens, ticks and
    // markers shrink with the square root of the page (never below
    // minTextPoints for a text), on a larger one they keep their sizes.
    PlotPage(plstream& pls, std::pair<double, double> ownInches);

    plstream& pls() const { return pls_; }
    double width() const { return width_; }    // millimetres
    double height() const { return height_; }
    // The gap kept between any two texts and from the page's edges.
    static constexpr double gap = 1.2;
    // The margin kept inside the page's edges: the gap, or more on a
    // larger page.
    double margin() const;

    // The points a text of `ownPoints` on the plot's own page has here.
    double points(double ownPoints) const;
    // Sets the text size to `points` (as points() gives them).
    void text(double points) const;
    // The height of the capital letters of a text of `points`: the unit in
    // which PLplot places texts from a window's edge, about the text's
    // middle.
    static double cap(double points);
    // The distance between the middles of two lines of a text of `points`
    // that keeps them apart.
    static double line(double points);
    // About how wide `text` is in `points` (DejaVu Sans's widths, a little
    // generous), in millimetres.
    static double textWidth(const std::string& text, double points);
    // `text` broken into lines no wider than `width` millimetres: after a
    // comma, a colon or a semicolon first, then at spaces.
    static std::vector<std::string> wrap(const std::string& text, double points, double width);

    // A pen `points` wide on the plot's own page.
    void pen(double points) const;
    // Lines dashed (the fair line's dashes, as long whatever the page's
    // pixels) or whole.
    void dashes(bool on) const;
    // Markers `times` their usual size.
    void marker(double times) const;
    // The window PLplot draws into next: `left` and `right` millimetres from
    // the page's left edge, `top` and `bottom` from its top edge.
    void window(double left, double top, double right, double bottom) const;
    // Writes `lines` in `points`, centred at `centre` millimetres from the
    // page's left edge, the first line's top `top` millimetres below the
    // page's top edge. Returns how far below the top edge the last line ends.
    double writeLines(const std::vector<std::string>& lines, double points, double centre,
                      double top) const;
    // Writes `text` in `points`, its middle `middle` millimetres from the
    // page's top edge and `across` from its left edge, `justify` 0 left, 0.5
    // centred, 1 right; `upright` turns it to read upwards.
    void write(const std::string& text, double points, double across, double middle,
               double justify, bool upright = false) const;
    // Writes each of `texts` (a text and its points) under the one before,
    // the first's top `top` millimetres below the page's top edge, all
    // centred at `centre` when every one fits the page there, else at the
    // page's middle, and each broken into lines as the page's width needs.
    // Returns how far below the top edge the last ends.
    double titles(const std::vector<std::pair<std::string, double>>& texts, double centre,
                  double top) const;

private:
    plstream& pls_;
    double width_ = 0.0, height_ = 0.0;
    double plplotMm_ = 1.0;  // PLplot's millimetres in a true one
    double scale_ = 1.0;     // the sizes here against the plot's own page
    double penUnits_ = 1.0;  // PLplot's pen width units in a point
    double sizes_ = 1.0;     // PLplot's own marker and tick sizes to these
};

// The colour map's entries for the faces, the fair line and black.
void setPlotColours(plstream& pls);
// Sets the heat map cells' entry to `rgb` and draws with it.
void setCellColour(plstream& pls, const Rgb& rgb);
// A length in tenths of a millimetre, as the axes' steps count them.
int tenths(double mm);
// A tick's value as "%g" writes it.
std::string numberText(double value);

// The lowest line of a text whose middle is at `middle` reaches this far
// below it, and its capitals and brackets this far above it, in caps.
constexpr double textBelow = 0.82, textAbove = 0.56;
