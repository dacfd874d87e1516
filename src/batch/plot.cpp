#include "batch/plot.h"

#include "batch/process.h"
#include "common/files.h"
#include "sim/sim.h"

#ifdef QUORVEL_PLOTS
#include <plstream.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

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

#ifdef QUORVEL_PLOTS

namespace {

constexpr int width = 960;
constexpr int height = 600;
const char* const axisNames[] = {"X", "Y", "Z"};

// One colour a face, told apart in print and by most colour-blind readers.
const int faceColours[6][3] = {{0, 114, 178},  {230, 159, 0},  {0, 158, 115},
                               {204, 121, 167}, {213, 94, 0},  {86, 180, 233}};

double frequency(const RollSums& sums, int face)
{
    return sums.rolls > 0 ? static_cast<double>(sums.counts[static_cast<std::size_t>(face)]) /
                                static_cast<double>(sums.rolls)
                          : 0.0;
}

void lineChart(plstream& pls, const Sweep& sweep, const std::vector<RollSums>& points)
{
    const SweepAxis& axis = sweep.axes[0];
    std::vector<PLFLT> x;
    for (long long step = 0; step < axis.steps; ++step)
        x.push_back(axis.value(step));
    const PLFLT xLow = std::min(axis.from, axis.to), xHigh = std::max(axis.from, axis.to);
    double top = 1.0 / 6.0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6; ++face)
            top = std::max(top, wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                               static_cast<std::uint64_t>(sums.rolls)).high);
    }
    pls.adv(0);
    pls.vpor(0.09, 0.84, 0.11, 0.92);
    pls.wind(xLow == xHigh ? xLow - 1 : xLow, xLow == xHigh ? xHigh + 1 : xHigh, 0.0,
             std::min(1.0, top * 1.1));
    pls.col0(15);
    pls.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);
    pls.lab((std::string(axisNames[axis.axis]) + " position (mm)").c_str(), "frequency",
            "Frequency of each face, with 95% intervals");
    const std::size_t n = x.size();
    for (int face = 0; face < 6; ++face) {
        const int* rgb = faceColours[face];
        // The interval as a band: along the upper ends, back along the lower.
        std::vector<PLFLT> bandX(x), bandY;
        bandX.insert(bandX.end(), x.rbegin(), x.rend());
        for (const RollSums& sums : points)
            bandY.push_back(wilsonInterval(sums.counts[static_cast<std::size_t>(face)],
                                           static_cast<std::uint64_t>(sums.rolls)).high);
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            bandY.push_back(wilsonInterval(it->counts[static_cast<std::size_t>(face)],
                                           static_cast<std::uint64_t>(it->rolls)).low);
        pls.scol0a(1 + face, rgb[0], rgb[1], rgb[2], 0.18);
        pls.col0(1 + face);
        if (n > 1)
            pls.fill(static_cast<PLINT>(bandX.size()), bandX.data(), bandY.data());
        pls.scol0a(1 + face, rgb[0], rgb[1], rgb[2], 1.0);
        pls.col0(1 + face);
        pls.width(2.0);
        std::vector<PLFLT> y;
        for (const RollSums& sums : points)
            y.push_back(frequency(sums, face));
        pls.line(static_cast<PLINT>(n), x.data(), y.data());
        pls.poin(static_cast<PLINT>(n), x.data(), y.data(), 17);
        pls.mtex("rv", 1.5, 0.92 - 0.07 * face, 0.0, ("face " + std::to_string(face + 1)).c_str());
    }
    // The fair 1/6, dashed.
    pls.col0(15);
    pls.width(1.0);
    pls.lsty(2);
    const PLFLT fairX[2] = {xLow, xHigh}, fairY[2] = {1.0 / 6.0, 1.0 / 6.0};
    pls.line(2, fairX, fairY);
    pls.lsty(1);
    pls.mtex("rv", 1.5, 0.92 - 0.07 * 6.5, 0.0, "- - fair 1/6");
}

void heatMaps(plstream& pls, const Sweep& sweep, const std::vector<RollSums>& points)
{
    const SweepAxis& outer = sweep.axes[0];
    const SweepAxis& inner = sweep.axes[1];
    double top = 1.0 / 6.0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6; ++face)
            top = std::max(top, frequency(sums, face));
    }
    pls.ssub(3, 2);
    // A sequential scale, white for never to dark blue for the most often.
    const PLFLT positions[2] = {0.0, 1.0}, reds[2] = {1.0, 0.03}, greens[2] = {1.0, 0.19},
                blues[2] = {1.0, 0.42};
    pls.scmap1n(256);
    pls.scmap1l(true, 2, positions, reds, greens, blues, nullptr);
    const long long nx = outer.steps, ny = inner.steps;
    // Cells centred on the points: the outer axis across, the inner up.
    const PLFLT halfX = nx > 1 ? std::abs(outer.to - outer.from) / (2.0 * static_cast<double>(nx - 1)) : 0.5;
    const PLFLT halfY = ny > 1 ? std::abs(inner.to - inner.from) / (2.0 * static_cast<double>(ny - 1)) : 0.5;
    const PLFLT x0 = std::min(outer.from, outer.to) - halfX, x1 = std::max(outer.from, outer.to) + halfX;
    const PLFLT y0 = std::min(inner.from, inner.to) - halfY, y1 = std::max(inner.from, inner.to) + halfY;
    for (int face = 0; face < 6; ++face) {
        pls.adv(face + 1);
        pls.vpor(0.2, 0.92, 0.2, 0.86);
        pls.wind(x0, x1, y0, y1);
        for (long long i = 0; i < nx; ++i) {
            for (long long j = 0; j < ny; ++j) {
                const PLFLT x = outer.value(i), y = inner.value(j);
                const PLFLT cellX[4] = {x - halfX, x + halfX, x + halfX, x - halfX};
                const PLFLT cellY[4] = {y - halfY, y - halfY, y + halfY, y + halfY};
                pls.col1(frequency(points[static_cast<std::size_t>(i * ny + j)], face) / top);
                pls.fill(4, cellX, cellY);
            }
        }
        pls.col0(15);
        pls.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);
        char title[96];
        std::snprintf(title, sizeof title, "face %d (white 0, darkest %.3f)", face + 1, top);
        pls.lab((std::string(axisNames[outer.axis]) + " (mm)").c_str(),
                (std::string(axisNames[inner.axis]) + " (mm)").c_str(), title);
    }
}

}  // namespace

bool plotsAvailable()
{
    return true;
}

bool plotSweep(const std::string& path, const Sweep& sweep, const std::vector<RollSums>& points,
               std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (sweep.empty() || static_cast<long long>(points.size()) != sweep.pointCount())
        return fail("the sweep's points are not all there");
    // Drawn beside the file and put in its place when whole: a plot only
    // ever replaces a regular file, and PLplot, which ends the process on a
    // file it cannot open, opens the file made here.
    AtomicFile file;
    std::string why;
    if (!beginTemporary(file, path, &why))
        return fail(why);
    const std::string device = plotFormat(path) + "cairo";
    {
        plstream pls;
        pls.sdev(device.c_str());
        pls.sfnam(file.temporaryPath().c_str());
        pls.spage(0.0, 0.0, width, height, 0, 0);
        pls.scolbg(255, 255, 255);
        pls.scol0(15, 0, 0, 0);
        pls.init();
        if (sweep.axes.size() == 1)
            lineChart(pls, sweep, points);
        else
            heatMaps(pls, sweep, points);
    }
    struct stat info;
    bool drawn = ::stat(file.temporaryPath().c_str(), &info) == 0 && info.st_size > 0;
    if (!drawn)
        why = "PLplot wrote nothing and gave no reason (a full disk, or a file too large?)";
    drawn = drawn && file.commit(&why);
    file.abandon();
    forgetTemporary();
    return drawn || fail(why);
}

#else

bool plotsAvailable()
{
    return false;
}

bool plotSweep(const std::string&, const Sweep&, const std::vector<RollSums>&, std::string* error)
{
    if (error)
        *error = "this build draws no plots";
    return false;
}

#endif
