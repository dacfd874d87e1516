// quorvel-batch --plot: whole files of their format, the page asked for,
// the window's colours, and no text touching another.
#include "batch_run_support.h"

namespace {

// The plots are whole files of their formats: an SVG document, a PNG of the
// plot's size, a PDF; a name of no known format is a usage error.
TEST(BatchSweepTest, PlotsAreWholeFilesOfTheirFormat)
{
    Scratch scratch;
    const std::string svg = scratch.dir + "/line.svg", png = scratch.dir + "/maps.png",
                      pdf = scratch.dir + "/line.pdf";
    ASSERT_EQ(runBatch("--rolls 6 --sweep x=-9:9:3 --seed 2 --format csv --plot " + svg).status, 0);
    const std::string svgText = readFile(svg);
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    const Outcome parsed = runCommand("xmllint --noout " + svg);
    EXPECT_EQ(parsed.status, 0) << parsed.err;

    ASSERT_EQ(runBatch("--rolls 3 --sweep x=-9:9:2,z=0:9:2 --seed 2 --format csv --plot " + png)
                  .status,
              0);
    // The PNG decodes whole, at the plot's size, and has the heat maps' blues.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0)
        << image.message;
    EXPECT_EQ(image.width, 960u);
    EXPECT_EQ(image.height, 600u);
    long long blue = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        blue += pixels[i + 2] > pixels[i] + 40 && pixels[i + 2] > pixels[i + 1] ? 1 : 0;
    EXPECT_GT(blue, 1000);

    ASSERT_EQ(runBatch("--rolls 3 --sweep y=0:1:2 --seed 2 --format csv --plot " + pdf).status, 0);
    const std::string pdfText = readFile(pdf);
    EXPECT_EQ(pdfText.rfind("%PDF", 0), 0u);
    EXPECT_NE(pdfText.rfind("%%EOF"), std::string::npos);

    const Outcome bad = runBatch("--rolls 3 --sweep y=0:1:2 --plot " + scratch.dir + "/plot.gif");
    EXPECT_EQ(bad.status, 2);
}

// A PNG's pixels, RGB, row by row; empty when it does not decode.
static std::vector<unsigned char> pngPixels(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return {};
    return pixels;
}

// One position's plot, and a sweep of one point's: each face's interval as
// a bar and the fair 1/6 across the chart (a point alone once had neither:
// no band, and a fair line from the point to itself).
TEST(BatchSweepTest, APlotOfOnePositionHasItsIntervalsAndTheFairLine)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    const std::string png = scratch.dir + "/plot.png";
    for (const std::string& where :
         {std::string("--position 9,0,0"), std::string("--sweep z=3:9:1")}) {
        const Outcome run = runBatch("--rolls 60 --seed 4 " + where + " --plot " + png);
        ASSERT_EQ(run.status, 0) << where << ": " << run.err;
        const std::vector<unsigned char> pixels = pngPixels(png);
        ASSERT_EQ(pixels.size(), 960u * 600u * 3u) << where;
        long long red = 0;
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
            red += pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 0 ? 1 : 0;
        EXPECT_GT(red, 300) << where;  // the fair line across the chart
        // Each face's colour in the chart, left of the legend: its bar and
        // its marker.
        for (int face = 0; face < 6; ++face) {
            const Rgb rgb = faceColour(face);
            long long seen = 0;
            for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
                seen += (i / 3) % 960 < 750 && pixels[i] == rgb.red &&
                                pixels[i + 1] == rgb.green && pixels[i + 2] == rgb.blue
                            ? 1
                            : 0;
            EXPECT_GT(seen, 20) << where << ": face " << face + 1;
        }
        std::remove(png.c_str());
    }
}

// A plot's page is the size asked for in inches: a PNG of the dpi asked
// (the default, today's 960 x 600 pixels), which it records (its pHYs, in
// pixels a metre) so that a document places it at its inches, and a PDF's
// page in points.
TEST(BatchSweepTest, APlotsPageIsTheSizeAskedFor)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    RollSums sums;
    sums.counts = {10, 12, 30, 8, 9, 11};
    sums.rolls = 80;
    struct Case {
        double wide, high;
        int dpi;
        unsigned pixelsWide, pixelsHigh;
    };
    for (const Case& c : {Case{0.0, 0.0, 96, 960, 600}, Case{3.5, 2.5, 300, 1050, 750},
                          Case{3.5, 2.5, 96, 336, 240}, Case{10.0, 6.25, 50, 500, 313}}) {
        const std::string png = scratch.dir + "/page.png";
        std::string error;
        ASSERT_TRUE(plotRun(png, sums, PlotLook{"", c.wide, c.high, c.dpi}, &error)) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
        EXPECT_EQ(image.width, c.pixelsWide) << c.wide << " in at " << c.dpi << " dpi";
        EXPECT_EQ(image.height, c.pixelsHigh) << c.wide << " in at " << c.dpi << " dpi";
        png_image_free(&image);
        const std::string bytes = readFile(png);
        const std::size_t phys = bytes.find("pHYs");
        ASSERT_NE(phys, std::string::npos) << c.dpi << " dpi";
        const auto word = [&bytes](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t k = 0; k < 4; ++k)
                value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
            return value;
        };
        const auto perMetre = static_cast<std::uint32_t>(std::lround(c.dpi / 0.0254));
        EXPECT_EQ(word(phys + 4), perMetre) << c.dpi << " dpi";
        EXPECT_EQ(word(phys + 8), perMetre) << c.dpi << " dpi";
        EXPECT_EQ(bytes[phys + 12], 1) << "in metres";
    }
    const std::string pdf = scratch.dir + "/page.pdf";
    std::string error;
    ASSERT_TRUE(plotRun(pdf, sums, PlotLook{"", 3.5, 2.5, 300}, &error)) << error;
    std::smatch box;
    const std::string text = readFile(pdf);
    ASSERT_TRUE(std::regex_search(text, box,
                                  std::regex(R"(/MediaBox \[ *0 0 ([0-9.]+) ([0-9.]+) *\])")));
    EXPECT_EQ(std::stod(box[1]), 252.0);  // 3.5 in of 72 points
    EXPECT_EQ(std::stod(box[2]), 180.0);
}

// Sizes and dpis out of range or malformed are refused with one line.
TEST(BatchSweepTest, BadPlotSizesAreRefused)
{
    Scratch scratch;
    const std::string plot = " --plot " + scratch.dir + "/p.png ";
    for (const char* size : {"3.5", "3.5x", "x2.5", "1.9x2.5", "3.5x41", "axb",
                                    "3.5x2.5x1", "-3.5x2.5"}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-size " + std::string(size));
        EXPECT_EQ(bad.status, 2) << size;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-size takes WIDTHxHEIGHT in inches, each from 2 "
                           "to 40 (e.g. 3.5x2.5), got '" + std::string(size) + "' (see --help)\n");
    }
    for (const char* dpi : {"0", "49", "1201", "9.5"}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-dpi " + std::string(dpi));
        EXPECT_EQ(bad.status, 2) << dpi;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-dpi takes a whole number from 50 to 1200, got '" +
                               std::string(dpi) + "' (see --help)\n");
    }
    // A PNG beyond what cairo draws (32767 pixels a side) or of more than
    // 2^28 pixels is refused before rolling; a PDF of that page is drawn.
    struct Page {
        const char *size, *dpi, *pixels;
    };
    for (const Page& page : {Page{"30x30", "1200", "36000 x 36000"},
                             Page{"27x27", "1200", "32400 x 32400"},
                             Page{"40x2", "900", "36000 x 1800"}}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-size " +
                                     page.size + " --plot-dpi " + page.dpi);
        EXPECT_EQ(bad.status, 2) << page.size;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-size " + std::string(page.size) +
                               " at --plot-dpi " + page.dpi + " makes a PNG of " + page.pixels +
                               " pixels: at most 32767 a side and 268435456 in all (see --help)\n");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.dir + "/p.png"));
    const Outcome pdf = runBatch("--rolls 3 --position 0,0,0 --plot " + scratch.dir +
                                 "/p.pdf --plot-size 30x30 --plot-dpi 1200");
    EXPECT_EQ(pdf.status, 0) << pdf.err;
}

namespace {

// A fit's whole search, each point's counts leaning with its position.
FitSearch leaningSearch()
{
    FitSearch search({150, 170, 160, 180, 170, 170}, 100);
    do {
        for (std::size_t p = search.stageStart(); p < search.points().size(); ++p) {
            const std::array<int, 3>& at = search.points()[p].line;
            RollSums sums;
            sums.counts = {static_cast<std::uint64_t>(17 + at[0]),
                           static_cast<std::uint64_t>(17 - at[0]),
                           static_cast<std::uint64_t>(17 + at[1]),
                           static_cast<std::uint64_t>(17 - at[1]),
                           static_cast<std::uint64_t>(16 + at[2]),
                           static_cast<std::uint64_t>(16 - at[2])};
            sums.rolls = 100;
            search.add(static_cast<long long>(p), sums);
        }
    } while (search.nextStage());
    return search;
}

}  // namespace

// A fit's plane maps fill each searched position's square (its grid's
// spacing a side), a finer grid's over a coarser's: within a band of the
// squares' rows every pixel row is the same, where filling each spot from
// its nearest position drew slanted edges between grids of two spacings.
TEST(BatchFitPlotTest, TheFitsMapsAreSquaresOfTheSearchedPositions)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    const FitSearch search = leaningSearch();
    const std::string png = scratch.dir + "/fit.png";
    std::string error;
    ASSERT_TRUE(plotFit(png, search, PlotLook{}, &error)) << error;
    const std::vector<unsigned char> pixels = pngPixels(png);
    ASSERT_EQ(pixels.size(), 960u * 480u * 3u);
    // Clear of the outline's cyan (the scale's colours, navy through red to
    // yellow, are never greener than red) and of the black mark, by the
    // pixels anti-aliasing shares with them.
    const auto plain = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const unsigned char* rgb =
                    &pixels[(static_cast<std::size_t>(y + dy) * 960 + x + dx) * 3];
                if (rgb[1] > rgb[0] + 5 || (rgb[0] < 40 && rgb[1] < 40 && rgb[2] < 40))
                    return false;
            }
        }
        return true;
    };
    const auto white = [&](int x, int y) {
        const unsigned char* rgb = &pixels[(static_cast<std::size_t>(y) * 960 + x) * 3];
        return rgb[0] > 240 && rgb[1] > 240 && rgb[2] > 240;
    };
    // The same colour but for the faint seam anti-aliasing leaves where two
    // cells meet between pixels.
    const auto near = [&](int x, int upper, int lower) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(pixels[(static_cast<std::size_t>(upper) * 960 + x) * 3 + c] -
                         pixels[(static_cast<std::size_t>(lower) * 960 + x) * 3 + c]) > 6)
                return false;
        }
        return true;
    };
    // The maps are the three wide runs of colour across the page's middle,
    // each as tall as it is wide, 32 half lattice lines a side.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0, start = -1; x <= 960; ++x) {
        const bool coloured = x < 960 && !white(x, 240);
        if (coloured && start < 0)
            start = x;
        if (!coloured && start >= 0) {
            if (x - start > 100)
                runs.push_back({start, x});
            start = -1;
        }
    }
    ASSERT_EQ(runs.size(), 3u);
    long long differing = 0, compared = 0;
    for (const auto& [left, right] : runs) {
        const int middle = (left + right) / 2;
        int top = 240, bottom = 240;
        while (top > 0 && !white(middle, top - 1))
            --top;
        while (bottom < 479 && !white(middle, bottom + 1))
            ++bottom;
        EXPECT_NEAR(bottom - top, right - left, 3) << "a map at " << left << " is not square";
        const double band = (bottom - top) / 32.0;
        for (int k = 1; k < 31; ++k) {  // clear of the ticks
            const int upper = static_cast<int>(top + band * (k + 0.3));
            const int lower = static_cast<int>(top + band * (k + 0.7));
            for (int x = left + 8; x < right - 8; ++x) {
                if (!plain(x, upper) || !plain(x, lower))
                    continue;
                ++compared;
                differing += !near(x, upper, lower);
            }
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_LT(differing, compared / 200) << differing << " of " << compared;
}

// What a plot shows is what the window shows: every heat map cell in the
// colour of the shared scale for its frequency, and the fair 1/6 of the
// line chart in red.
TEST(BatchSweepTest, PlotsDrawTheWindowsColours)
{
    Scratch scratch;
    const std::string maps = scratch.dir + "/maps.png", line = scratch.dir + "/line.png";
    const Outcome csv = runBatch("--rolls 12 --sweep x=-9:9:3,y=9:-9:2 --seed 3 --format csv "
                                 "--plot " + maps);
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<RollSums> points;
    std::istringstream rows(csv.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream in(row);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 10u) << row;
        RollSums sums;
        sums.rolls = std::stoll(fields[3]);
        for (int face = 0; face < 6; ++face)
            sums.counts[face] = std::stoull(fields[4 + face]);
        points.push_back(sums);
    }
    ASSERT_EQ(points.size(), 6u);
    const std::vector<unsigned char> pixels = pngPixels(maps);
    ASSERT_FALSE(pixels.empty());
    std::set<std::array<unsigned char, 3>> colours;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        colours.insert({pixels[i], pixels[i + 1], pixels[i + 2]});
    const FrequencyScale scale = frequencyScale(points);
    int cells = 0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6; ++face, ++cells) {
            const Rgb c = scale.colour(static_cast<double>(sums.counts[face]) / 12.0);
            EXPECT_EQ(colours.count({c.red, c.green, c.blue}), 1u)
                << "cell " << cells << ": " << int(c.red) << "," << int(c.green) << ","
                << int(c.blue);
        }
    }

    ASSERT_EQ(runBatch("--rolls 12 --sweep z=-9:9:4 --seed 3 --plot " + line).status, 0);
    const std::vector<unsigned char> linePixels = pngPixels(line);
    long long red = 0;
    for (std::size_t i = 0; i + 2 < linePixels.size(); i += 3)
        red += linePixels[i] == 255 && linePixels[i + 1] == 0 && linePixels[i + 2] == 0 ? 1 : 0;
    EXPECT_GT(red, 300);
}

// A line chart of a sweep that an interrupt stopped: the points not reached
// have no frequency to draw, and the lines and bands end at the last point
// rolled (once they ran on to 0 % with bands up to 100 %). Right of it the
// plot holds only the axes and the fair line: white, greys, black and reds.
TEST(BatchSweepTest, ALineChartEndsAtTheLastPointRolled)
{
    Scratch scratch;
    const std::string line = scratch.dir + "/line.png";
    Sweep sweep;
    sweep.axes = {SweepAxis{0, -9.0f, 9.0f, 7}};
    std::vector<RollSums> points(7);
    const FaceCounts rolled[3] = {
        {10, 12, 30, 8, 9, 11}, {14, 13, 16, 15, 12, 10}, {9, 11, 8, 28, 12, 12}};
    for (int p = 0; p < 3; ++p) {
        points[p].counts = rolled[p];
        points[p].rolls = static_cast<long long>(totalRolls(rolled[p]));
    }
    std::string error;
    ASSERT_TRUE(plotSweep(line, sweep, points, PlotLook{}, &error)) << error;
    const std::vector<unsigned char> pixels = pngPixels(line);
    ASSERT_EQ(pixels.size(), 960u * 600u * 3u);
    // The plot's box spans 10 % to 79 % of the width and 14 % to 88 % of the
    // height from the top; the third point is a third of the way across.
    const auto column = [](double share) { return static_cast<int>((0.10 + 0.69 * share) * 960); };
    long long coloured = 0;
    int rightmost = 0;
    for (int y = 50; y < 526; ++y) {
        for (int x = column(0.0) + 2; x < column(1.0) - 2; ++x) {
            const unsigned char* rgb = &pixels[(static_cast<std::size_t>(y) * 960 + x) * 3];
            if (rgb[1] == rgb[2] && rgb[0] >= rgb[1])
                continue;
            ++coloured;
            rightmost = std::max(rightmost, x);
        }
    }
    EXPECT_GT(coloured, 10000);
    // A point's mark reaches a few pixels past it.
    EXPECT_LT(rightmost, column(2.0 / 6.0) + 8);
}

namespace {

// The box of ink of each text an SVG plot draws, in the page's units (its
// pixels at the default size). The cairo SVG writer draws a text as one
// group of glyph uses, each glyph an outline whose points (curves' control
// points among them, so the box is never smaller than the ink) are relative
// to where the glyph is placed; a turned text has turned outlines. The
// marks on the lines are glyphs too, in their lines' colours: the texts are
// the black ones.
struct TextBox {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    int glyphs = 0;
};

std::ostream& operator<<(std::ostream& out, const TextBox& box)
{
    return out << box.glyphs << " glyphs at (" << box.left << ", " << box.top << ")-("
               << box.right << ", " << box.bottom << ")";
}

// The value of the attribute `name` of the element at `at` in `svg`.
std::string svgAttribute(const std::string& svg, std::size_t at, const std::string& name)
{
    const std::size_t close = svg.find('>', at);
    const std::size_t value = svg.find(" " + name + "=\"", at);
    if (value == std::string::npos || value > close)
        return "";
    const std::size_t first = value + name.size() + 3;
    return svg.substr(first, svg.find('"', first) - first);
}

void widen(std::optional<TextBox>& box, const TextBox& part)
{
    if (!box) {
        box = part;
        return;
    }
    box->left = std::min(box->left, part.left);
    box->top = std::min(box->top, part.top);
    box->right = std::max(box->right, part.right);
    box->bottom = std::max(box->bottom, part.bottom);
    box->glyphs += part.glyphs;
}

std::vector<TextBox> svgTextBoxes(const std::string& svg)
{
    const std::size_t defsEnd = std::min(svg.find("</defs>"), svg.size());
    std::map<std::string, std::optional<TextBox>> outlines;
    const std::string glyph = "id=\"glyph";
    for (std::size_t at = svg.find(glyph); at < defsEnd; at = svg.find(glyph, at + 1)) {
        const std::string id = svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
        const std::size_t path = svg.find("<path", at);
        const std::string d = path < defsEnd ? svgAttribute(svg, path, "d") : "";
        std::vector<double> values;
        for (const char* c = d.c_str(); *c;) {
            char* after = nullptr;
            const double value = std::strtod(c, &after);
            if (after == c)
                ++c;  // a command letter or a space
            else
                values.push_back(value), c = after;
        }
        std::optional<TextBox>& box = outlines[id];
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            widen(box, TextBox{values[i], values[i + 1], values[i], values[i + 1], 0});
    }
    std::vector<TextBox> boxes;
    const std::string black = "<g style=\"fill:rgb(0%,0%,0%);";
    for (std::size_t group = svg.find(black, defsEnd); group != std::string::npos;
         group = svg.find(black, group + 1)) {
        const std::size_t groupEnd = svg.find("</g>", group);
        std::optional<TextBox> text;
        for (std::size_t use = svg.find("<use", group); use < groupEnd;
             use = svg.find("<use", use + 1)) {
            const std::string href = svgAttribute(svg, use, "xlink:href");
            const std::optional<TextBox>& outline = outlines[href.empty() ? "" : href.substr(1)];
            if (!outline)
                continue;  // a space
            const double x = std::stod(svgAttribute(svg, use, "x"));
            const double y = std::stod(svgAttribute(svg, use, "y"));
            widen(text, TextBox{x + outline->left, y + outline->top, x + outline->right,
                                y + outline->bottom, 1});
        }
        if (text)
            boxes.push_back(*text);
    }
    return boxes;
}

// Every text of the SVG plot `path` lies inside its page, and any two are
// apart by a gap a reader sees.
void expectTextsApart(const std::string& path, const std::string& name)
{
    constexpr double gap = 3.0;
    const std::string svg = readFile(path);
    std::smatch box;
    ASSERT_TRUE(std::regex_search(svg, box, std::regex("viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")))
        << name;
    const double pageWidth = std::stod(box[1]), pageHeight = std::stod(box[2]);
    const std::vector<TextBox> texts = svgTextBoxes(svg);
    EXPECT_GT(texts.size(), 10u) << name;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextBox& a = texts[i];
        EXPECT_TRUE(a.left >= gap && a.top >= gap && a.right <= pageWidth - gap &&
                    a.bottom <= pageHeight - gap)
            << name << ": the text of " << a << " leaves the page";
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const TextBox& b = texts[j];
            const bool apart = a.right + gap <= b.left || b.right + gap <= a.left ||
                               a.bottom + gap <= b.top || b.bottom + gap <= a.top;
            EXPECT_TRUE(apart) << name << ": the text of " << a << " touches that of " << b;
        }
    }
}

// Counts of a thousand rolls: face 2 the most often, face 1 the least,
// the rest sharing what is left.
FaceCounts countsBetween(std::uint64_t most, std::uint64_t least)
{
    const std::uint64_t rest = (1000 - most - least) / 4;
    return {least, most, rest, rest, rest, 1000 - most - least - 3 * rest};
}

}  // namespace

// No text of a plot touches another or leaves the page, at the size the
// runner draws it and at a column's 3.5 x 2.5 in: the heat maps' titles,
// ticks, axis names and the colour bar's labels over scales of every reach
// (the fair 1/6 among the round per cents), the line chart's over low and
// high tops, and the fit's.
TEST(BatchSweepTest, NoTextOfAPlotTouchesAnother)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    struct Case {
        std::string name;
        std::vector<SweepAxis> axes;
        FaceCounts first;  // the counts at the first point
        FaceCounts rest;   // and at every other
    };
    const std::vector<SweepAxis> square = {SweepAxis{0, -9.0f, 9.0f, 5},
                                           SweepAxis{1, -9.0f, 9.0f, 5}};
    const std::vector<SweepAxis> line = {SweepAxis{0, -9.0f, 9.0f, 7}};
    const FaceCounts even = countsBetween(170, 160);
    const float position[3] = {-4.5f, 0.0f, 3.0f};
    std::vector<Case> cases;
    for (const auto& [most, least] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {180, 150}, {250, 100}, {300, 120}, {350, 50}, {450, 0}, {500, 0}, {550, 0},
             {600, 0}, {650, 0}, {800, 0}, {1000, 0}})
        cases.push_back({"maps to " + std::to_string(most / 10) + "%", square,
                         countsBetween(most, least), even});
    cases.push_back({"maps of one column", {SweepAxis{2, 3.0f, 3.0f, 1}, square[1]},
                     countsBetween(400, 0), even});
    cases.push_back({"maps of fine steps",
                     {SweepAxis{0, -9.0f, 9.0f, 19}, SweepAxis{2, 0.5f, 8.5f, 9}},
                     countsBetween(300, 100), even});
    cases.push_back({"line to 30%", line, countsBetween(250, 100), even});
    cases.push_back({"line of one point", {SweepAxis{2, 3.0f, 9.0f, 1}}, countsBetween(250, 100),
                     even});
    cases.push_back({"line to 100%", line, countsBetween(990, 0), even});
    // At the default page, and at a column's width.
    const std::pair<double, double> sizes[] = {{0.0, 0.0}, {3.5, 2.5}};
    for (const auto& [wide, high] : sizes)
    for (const Case& c : cases) {
        const std::string at = c.name + " at " + std::to_string(wide) + " in";
        Sweep sweep;
        sweep.axes = c.axes;
        std::vector<RollSums> points(static_cast<std::size_t>(sweep.pointCount()));
        for (std::size_t p = 0; p < points.size(); ++p) {
            points[p].counts = p == 0 ? c.first : c.rest;
            points[p].rolls = static_cast<long long>(totalRolls(points[p].counts));
        }
        const std::string svg = scratch.dir + "/plot.svg";
        std::string error;
        ASSERT_TRUE(plotSweep(svg, sweep, points,
                              PlotLook{plotSubtitle(800, 42, sweep, position), wide, high}, &error))
            << at << ": " << error;
        expectTextsApart(svg, at);
    }
    for (const auto& [wide, high] : sizes)
    for (const FaceCounts& counts : {countsBetween(250, 100), countsBetween(990, 0)}) {
        RollSums sums;
        sums.counts = counts;
        sums.rolls = static_cast<long long>(totalRolls(counts));
        const std::string svg = scratch.dir + "/run.svg";
        std::string error;
        ASSERT_TRUE(plotRun(svg, sums, PlotLook{plotSubtitle(800, 42, Sweep{}, position), wide, high},
                            &error))
            << error;
        expectTextsApart(svg, "one position at " + std::to_string(wide) + " in");
    }

    const FitSearch search = leaningSearch();
    const std::string fit = scratch.dir + "/fit.svg";
    for (const auto& [wide, high] : sizes) {
        std::string error;
        const PlotLook look{
            "counts 150 170 160 180 170 170, 100 rolls a position at first, seed 42, Quorvel 1.4",
            wide, high};
        ASSERT_TRUE(plotFit(fit, search, look, &error)) << error;
        expectTextsApart(fit, "the fit at " + std::to_string(wide) + " in");
    }
}


}  // namespace
