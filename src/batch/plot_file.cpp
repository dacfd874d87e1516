#include "batch/plot_file.h"

#include "batch/plot.h"
#include "batch/process.h"
#include "common/files.h"

#ifdef QUORVEL_PLOTS
#include <plstream.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#ifdef QUORVEL_PLOTS

namespace {

constexpr double pointsAnInch = 72.0;

// PLplot ends the process on an error it cannot go on from, after calling
// its exit handler: this one throws instead, back to the plot's caller, so
// that a run whose plot fails still ends as it chooses. Errors PLplot goes
// on from are kept for the plot's failure rather than printed.
struct PlotAbandoned {
    std::string why;
};

std::string plotError;

int abandonPlot(const char* message)
{
    throw PlotAbandoned{message ? message : "PLplot gave up"};
}

void keepPlotError(const char* message)
{
    if (plotError.empty() && message)
        plotError = message;
}

void takeOverPlotErrors()
{
    plsexit(abandonPlot);
    plsabort(keepPlotError);
    plotError.clear();
}

// Streams PLplot gave up on part-way, never ended: ending one then would
// call PLplot again. Kept here for the process's life (a process gives up
// on two at most: the trial page and the plot), by pointers that nothing
// destroys, so that a leak check at exit sees them held.
plstream* abandonedStreams[4] = {};
std::size_t abandonedCount = 0;

// One page drawn with `draw` by `device` into `file`: empty, or what PLplot
// said went wrong.
std::string drawPage(const std::string& device, const std::string& file, int width, int height,
                     double dotsAnInch, const std::function<void(plstream&)>& draw)
{
    takeOverPlotErrors();
    auto* pls = new plstream;
    try {
        pls->sdev(device.c_str());
        pls->sfnam(file.c_str());
        pls->spage(dotsAnInch, dotsAnInch, width, height, 0, 0);
        pls->scolbg(255, 255, 255);
        pls->init();
        draw(*pls);
        delete pls;  // ends the page and closes the file
    } catch (const PlotAbandoned& abandoned) {
        if (abandonedCount < std::size(abandonedStreams))
            abandonedStreams[abandonedCount++] = pls;
        return abandoned.why;
    }
    return plotError;
}

// Whether `bytes`, the end of a file of `format`, is the end of a whole
// one: PLplot reports no write that failed, so a file cut short by a full
// disk or a size limit is found here.
bool endsWhole(const std::string& format, const std::string& bytes)
{
    if (format == "png") {
        static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        return bytes.size() >= end.size() &&
               bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
    }
    const std::string mark = format == "svg" ? "</svg>" : "%%EOF";
    return bytes.find(mark) != std::string::npos;
}

// The last `count` bytes of the file `path`; empty when it cannot be read.
std::string lastBytes(const std::string& path, std::size_t count)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    std::string bytes(count, '\0');
    if (std::fseek(file, -static_cast<long>(count), SEEK_END) != 0)
        std::rewind(file);
    bytes.resize(std::fread(&bytes[0], 1, count, file));
    std::fclose(file);
    return bytes;
}

// The CRC of a PNG chunk's type and data, as PNG reckons it.
std::uint32_t pngCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Writes `dpi` into the PNG `path` as its pHYs chunk, after the header
// chunk, so that a figure placed in a document takes the inches it was
// drawn for (cairo records no resolution). False, with the reason, when
// the file cannot be read or written again.
bool recordDpi(const std::string& path, int dpi, std::string* why)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (in) {
        char buffer[1 << 16];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, got);
        std::fclose(in);
    }
    constexpr std::size_t headerEnd = 8 + 4 + 4 + 13 + 4;  // signature, then IHDR
    if (bytes.size() < headerEnd || bytes.compare(12, 4, "IHDR") != 0) {
        *why = "the plot is not a PNG cairo wrote";
        return false;
    }
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    const std::string body = "pHYs" + bigEndian(perMetre) + bigEndian(perMetre) + '\1';
    bytes.insert(headerEnd, bigEndian(9) + body + bigEndian(pngCrc(body)));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if ((out && std::fclose(out) != 0) || !written) {
        *why = "the plot's resolution could not be written";
        return false;
    }
    return true;
}

}  // namespace

bool plotsAvailable()
{
    return true;
}

std::string plotUnavailable(const std::string& path)
{
    const std::string device = plotFormat(path) + "cairo";
    takeOverPlotErrors();
    constexpr int most = 128;
    const char* menus[most];
    const char* names[most];
    const char** menu = menus;
    const char** name = names;
    int count = most;
    try {
        plgDevs(&menu, &name, &count);
    } catch (const PlotAbandoned& abandoned) {
        return "PLplot cannot draw here: " + abandoned.why;
    }
    bool listed = false;
    for (int i = 0; i < count; ++i)
        listed = listed || device == name[i];
    if (!listed)
        return "PLplot has no " + device + " driver here to draw ." + plotFormat(path) +
               " files (Debian's package plplot-driver-cairo has it)";
    // Listed is not yet loaded: a driver whose library is missing fails
    // only when a page begins, so one is drawn to nowhere.
    const std::string why = drawPage(device, "/dev/null", 16, 16, 72.0, [](plstream&) {});
    return why.empty() ? "" : "PLplot cannot load its " + device + " driver: " + why;
}

bool drawPlotFile(const std::string& path, double widthInches, double heightInches, int dpi,
                  std::string* error, const std::function<void(plstream&)>& draw)
{
    AtomicFile file;
    std::string why;
    if (beginTemporary(file, path, &why)) {
        const std::string format = plotFormat(path);
        // PNG counts pixels, SVG and PDF points: a page of the inches asked
        // either way, on which PLplot's millimetres are true ones.
        const double dots = format == "png" ? dpi : pointsAnInch;
        why = drawPage(format + "cairo", file.temporaryPath(),
                       static_cast<int>(std::lround(widthInches * dots)),
                       static_cast<int>(std::lround(heightInches * dots)), dots, draw);
        if (!why.empty())
            why = "PLplot: " + why;
        constexpr std::size_t tail = 64;
        if (why.empty() && !endsWhole(format, lastBytes(file.temporaryPath(), tail)))
            why = "the plot was cut short (a full disk, or a file size limit?)";
        if (why.empty() && format == "png")
            recordDpi(file.temporaryPath(), dpi, &why);
        if (why.empty())
            file.commit(&why);
        file.abandon();
        forgetTemporary();
    }
    if (!why.empty() && error)
        *error = why;
    return why.empty();
}

#else

bool plotsAvailable()
{
    return false;
}

std::string plotUnavailable(const std::string&)
{
    return "this build draws no plots";
}

#endif
