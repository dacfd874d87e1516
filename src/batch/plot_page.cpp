/*
 * Turns a page described in true millimetres and points into calls on a PLplot stream, and
 * measures text so that it can be broken into lines before it is drawn. The constructor reads the
 * page's size once and derives the ratios that the other methods multiply by, so the stream must
 * already have begun its page. Text flows from titles() through wrap(), which estimates widths
 * from a table of letter widths, to writeLines() and write(). The methods are const, yet they
 * change the stream's window, pen, text size and colour, which persist until the next call that
 * sets them.
 */
#include "batch/plot_page.h"

#ifdef QUORVEL_PLOTS

#include <plstream.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

constexpr double mmAnInch = 25.4;
constexpr double pointsAnInch = 72.0;
// PLplot's character height is that of the capitals, about 3/4 of the
// font's size in points.
constexpr double capsAPoint = 0.75 * mmAnInch / pointsAnInch;

// DejaVu Sans's advance widths in ems, the lower case letters a to z.
constexpr double lowerWidths[26] = {0.613, 0.635, 0.550, 0.635, 0.615, 0.352, 0.635,
                                    0.634, 0.278, 0.278, 0.579, 0.278, 0.974, 0.634,
                                    0.612, 0.635, 0.635, 0.411, 0.521, 0.392, 0.634,
                                    0.592, 0.818, 0.592, 0.592, 0.525};

double emWidth(char c)
{
    // The character tests take an int that must fit an unsigned char, so a negative char is
    // converted first.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::islower(u))
        return lowerWidths[c - 'a'];
    if (std::isupper(u))
        return 0.72;
    if (std::isdigit(u))
        return 0.636;
    switch (c) {
    case ' ': case '.': case ',': case ':': case ';': return 0.318;
    case '(': case ')': return 0.390;
    case '%': return 0.950;
    case '-': return 0.361;
    case '=': return 0.838;
    case '/': return 0.337;
    case '\'': return 0.275;
    // Bytes are counted, not characters: a two-byte UTF-8 letter counts as 1.40 ems.
    default: return 0.70;
    }
}

// `text` cut after each ", ", ": " or "; " (the mark kept, the space not).
std::vector<std::string> phrases(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Comparing i + 1 keeps text[i + 1] in range and also holds for an empty text, which yields
    // one empty piece.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == ',' || text[i] == ':' || text[i] == ';') && text[i + 1] == ' ') {
            out.push_back(text.substr(start, i + 1 - start));
            start = i + 2;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

// `pieces` joined by `glue` into lines no wider than `width` where each
// fits alone; a piece wider than that is a line of its own.
std::vector<std::string> pack(const std::vector<std::string>& pieces, const std::string& glue,
                              double points, double width)
{
    std::vector<std::string> lines;
    for (const std::string& piece : pieces) {
        // A piece too wide for the line never joins another, so wrap() can break it again by
        // itself.
        if (!lines.empty() &&
            PlotPage::textWidth(lines.back() + glue + piece, points) <= width)
            lines.back() += glue + piece;
        else
            lines.push_back(piece);
    }
    return lines;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t space = text.find(' '); space != std::string::npos;
         space = text.find(' ', start)) {
        out.push_back(text.substr(start, space - start));
        // Two spaces in a row give an empty word, and a trailing space an empty last one.
        start = space + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace

PlotPage::PlotPage(plstream& pls, std::pair<double, double> ownInches) : pls_(pls)
{
    PLFLT xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
    pls.gspa(xLow, xHigh, yLow, yHigh);
    PLFLT xp = 0.0, yp = 0.0;
    PLINT xLength = 0, yLength = 0, xOffset = 0, yOffset = 0;
    pls.gpage(xp, yp, xLength, yLength, xOffset, yOffset);
    const double inchesWide = xLength / xp, inchesHigh = yLength / yp;
    width_ = inchesWide * mmAnInch;
    height_ = inchesHigh * mmAnInch;
    // One ratio, taken from the width, serves both directions.
    plplotMm_ = (xHigh - xLow) / width_;
    penUnits_ = xp / pointsAnInch;
    // The tighter side decides: a 4 by 3 inch page for a plot made for 8 by 6 has the ratio 0.5,
    // so a scale of about 0.71.
    scale_ = std::min(1.0, std::sqrt(std::min(inchesWide / ownInches.first,
                                              inchesHigh / ownInches.second)));
    // PLplot sizes its markers and ticks by the page's size: here they keep
    // the millimetres they have on the plot's own page, shrunk by the scale.
    sizes_ = scale_ * (ownInches.first + ownInches.second) / (inchesWide + inchesHigh);
    // Needs sizes_, which itself needs scale_, so it comes after both.
    marker(1.0);
    pls.smaj(0.0, sizes_);
    pls.smin(0.0, sizes_);
}

double PlotPage::points(double ownPoints) const
{
    return std::max(minTextPoints, ownPoints * scale_);
}

void PlotPage::text(double points) const
{
    pls_.schr(cap(points) * plplotMm_, 1.0);
}

double PlotPage::margin() const
{
    return std::max(gap, 0.02 * std::min(width_, height_));
}

double PlotPage::cap(double points)
{
    return points * capsAPoint;
}

double PlotPage::line(double points)
{
    // At 10 points a capital is about 2.65 mm high, so the lines' middles lie 1.38 * 2.65 + 1.2,
    // about 4.85 mm, apart.
    return (textAbove + textBelow) * cap(points) + gap;
}

double PlotPage::textWidth(const std::string& text, double points)
{
    double ems = 0.0;
    for (char c : text)
        ems += emWidth(c);
    return 1.05 * ems * points * mmAnInch / pointsAnInch;
}

std::vector<std::string> PlotPage::wrap(const std::string& text, double points, double width)
{
    std::vector<std::string> lines;
    for (const std::string& line : pack(phrases(text), " ", points, width)) {
        // Only a line that is still too wide, a single long phrase, is broken at its spaces; a
        // word wider than the width stays whole and overruns it.
        if (textWidth(line, points) <= width)
            lines.push_back(line);
        else
            for (const std::string& part : pack(words(line), " ", points, width))
                lines.push_back(part);
    }
    return lines;
}

void PlotPage::pen(double points) const
{
    // The floor of 0.4 points keeps thin lines visible on a small page.
    pls_.width(std::max(0.4, points * scale_) * penUnits_);
}

void PlotPage::dashes(bool on) const
{
    if (!on) {
        pls_.lsty(1);
        return;
    }
    // PLplot counts a dash in thousandths of its millimetres.
    const PLINT mark = static_cast<PLINT>(std::lround(1800.0 * scale_ * plplotMm_));
    const PLINT space = static_cast<PLINT>(std::lround(1200.0 * scale_ * plplotMm_));
    pls_.styl(1, &mark, &space);
}

void PlotPage::marker(double times) const
{
    pls_.ssym(0.0, 0.85 * times * sizes_);  // the open markers as wide as PLplot's dot
}

void PlotPage::window(double left, double top, double right, double bottom) const
{
    // PLplot measures up from the bottom edge: on a page 100 high, top 10 and bottom 80 become 90
    // and 20.
    pls_.svpa(left * plplotMm_, right * plplotMm_, (height_ - bottom) * plplotMm_,
              (height_ - top) * plplotMm_);
}

void PlotPage::write(const std::string& text, double points, double across, double middle,
                     double justify, bool upright) const
{
    // In a window of the whole page whose world is its millimetres.
    pls_.svpa(0.0, width_ * plplotMm_, 0.0, height_ * plplotMm_);
    // This replaces the caller's window and world, so both must be set again before more of the
    // plot is drawn.
    pls_.wind(0.0, width_, 0.0, height_);
    this->text(points);
    pls_.col0(black);
    pls_.ptex(across, height_ - middle, upright ? 0.0 : 1.0, upright ? 1.0 : 0.0, justify,
              text.c_str());
}

double PlotPage::writeLines(const std::vector<std::string>& lines, double points, double centre,
                            double top) const
{
    double middle = top + textAbove * cap(points);
    for (const std::string& text : lines) {
        write(text, points, centre, middle, 0.5);
        middle += line(points);
    }
    // The loop leaves `middle` one line too far, so that step is taken back before the last line's
    // descent is added.
    return lines.empty() ? top : middle - line(points) + textBelow * cap(points);
}

double PlotPage::titles(const std::vector<std::pair<std::string, double>>& texts, double centre,
                        double top) const
{
    double widest = 0.0;
    for (const auto& [text, points] : texts)
        widest = std::max(widest, textWidth(text, points));
    // Twice the distance to the nearer margin: on a page 160 wide with margins of 2, a centre at
    // 60 leaves 116.
    const double room = 2.0 * std::min(centre - margin(), width_ - margin() - centre);
    if (widest > room)
        centre = width_ / 2.0;
    const double width = width_ - 2.0 * margin();
    for (const auto& [text, points] : texts)
        top = writeLines(wrap(text, points, width), points, centre, top) + gap;
    // Takes off the gap that the loop added after the last text.
    return top - gap;
}

void setPlotColours(plstream& pls)
{
    for (int face = 0; face < 6; ++face) {
        const Rgb rgb = faceColour(face);
        pls.scol0(1 + face, rgb.red, rgb.green, rgb.blue);
    }
    pls.scol0(black, 0, 0, 0);
    pls.scol0(fairColour, 255, 0, 0);
}

void setCellColour(plstream& pls, const Rgb& rgb)
{
    pls.scol0(cellColour, rgb.red, rgb.green, rgb.blue);
    pls.col0(cellColour);
}

int tenths(double mm)
{
    return static_cast<int>(std::lround(10.0 * mm));
}

std::string numberText(double value)
{
    char text[32];
    // Six significant digits at most: 0.25 stays "0.25", 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

#endif
