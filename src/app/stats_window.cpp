// The statistics window: counts, frequencies with their 95 % intervals, the
// chi-square test against a fair die, a bar chart, progress, and saving the
// figures as CSV.
#include "app/app.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Seconds between refreshes while the window is open: far less often than
// rolls are listed, so the window costs a run nothing to speak of.
constexpr double refreshInterval = 0.25;

// Bars of the six frequencies, the fair 1/6 as a dashed line and each 95 %
// interval as an error bar.
class FrequencyChart : public Fl_Widget {
public:
    FrequencyChart(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void show(const FaceCounts& counts)
    {
        if (counts != shown) {
            shown = counts;
            redraw();
        }
    }

    void draw() override
    {
        fl_push_clip(x(), y(), w(), h());
        fl_rectf(x(), y(), w(), h(), FL_WHITE);
        fl_font(FL_HELVETICA, labelFontSize);
        const Plot plot = layOut();
        drawAxis(plot);
        for (int face = 0; face < 6; ++face)
            drawBar(plot, face);
        drawFairLine(plot);
        fl_color(FL_BLACK);
        fl_line(plot.left, plot.top, plot.left, plot.bottom);
        fl_line(plot.left, plot.bottom, plot.barsRight, plot.bottom);
        fl_pop_clip();
    }

    FaceCounts shown{};

private:
    static constexpr int labelFontSize = 11;
    static constexpr int axisLabelWidth = 40;    // the percentages left of the plot
    static constexpr int fairLabelWidth = 58;    // "fair 1/6", right of the bars
    static constexpr int minLabelSpacing = 16;   // pixels between axis labels
    static constexpr int faceLabelHeight = 14;

    struct Plot {
        int left, barsRight, top, bottom;
        double scale;  // the frequency at the top of the plot
        double step;   // between labelled lines
        int yFor(double value) const
        {
            return bottom - static_cast<int>(std::lround(value / scale * (bottom - top)));
        }
    };

    Plot layOut() const
    {
        Plot p;
        p.left = x() + axisLabelWidth + 8;
        p.barsRight = x() + w() - fairLabelWidth - 6;
        p.top = y() + 10;
        p.bottom = y() + h() - faceLabelHeight - 10;
        // The axis reaches past the highest interval, up to a labelled line;
        // a longer axis may need a wider step, so settle the two together.
        const std::uint64_t n = totalRolls(shown);
        p.scale = 0.25;
        for (int face = 0; face < 6; ++face)
            p.scale = std::max(p.scale, wilsonInterval(shown[face], n).high);
        for (int round = 0; round < 4; ++round) {
            p.step = chartAxisStep(p.scale, p.bottom - p.top, minLabelSpacing);
            const double top = std::min(1.0, std::ceil(p.scale / p.step - 1e-9) * p.step);
            if (top == p.scale)
                break;
            p.scale = top;
        }
        p.step = chartAxisStep(p.scale, p.bottom - p.top, minLabelSpacing);
        return p;
    }

    void drawAxis(const Plot& p) const
    {
        const double step = p.step;
        // As many decimals as the step needs: 10 %, 2 %, 0.5 %.
        const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step * 100.0) + 1e-9)));
        for (int i = 0; i * step <= p.scale + 1e-9; ++i) {
            const int ty = p.yFor(i * step);
            fl_color(FL_LIGHT2);
            fl_line(p.left, ty, p.barsRight, ty);
            fl_color(FL_BLACK);
            char label[16];
            std::snprintf(label, sizeof label, "%.*f%%", decimals, i * step * 100.0);
            fl_draw(label, x() + 2, ty - 6, axisLabelWidth, 12, FL_ALIGN_RIGHT);
        }
    }

    void drawBar(const Plot& p, int face) const
    {
        const int slot = (p.barsRight - p.left) / 6;
        const int bx = p.left + face * slot + slot / 5;
        const int bw = slot * 3 / 5;
        const std::uint64_t n = totalRolls(shown);
        if (n > 0) {
            const double frequency = static_cast<double>(shown[face]) / n;
            fl_color(fl_rgb_color(70, 130, 180));
            fl_rectf(bx, p.yFor(frequency), bw, p.bottom - p.yFor(frequency));
            const Interval ci = wilsonInterval(shown[face], n);
            const int cx = bx + bw / 2;
            fl_color(FL_BLACK);
            fl_line_style(FL_SOLID, 2);
            fl_line(cx, p.yFor(ci.low), cx, p.yFor(ci.high));
            fl_line(cx - 6, p.yFor(ci.low), cx + 6, p.yFor(ci.low));
            fl_line(cx - 6, p.yFor(ci.high), cx + 6, p.yFor(ci.high));
            fl_line_style(0);
        }
        fl_color(FL_BLACK);
        char label[4];
        std::snprintf(label, sizeof label, "%d", face + 1);
        fl_draw(label, bx, p.bottom + 4, bw, faceLabelHeight, FL_ALIGN_CENTER);
    }

    // The line across the bars, its label beyond the last one, where no bar
    // or error bar can be.
    void drawFairLine(const Plot& p) const
    {
        const int fy = p.yFor(1.0 / 6.0);
        fl_color(FL_RED);
        fl_line_style(FL_DASH, 2);
        fl_line(p.left, fy, p.barsRight, fy);
        fl_line_style(0);
        fl_draw("fair 1/6", p.barsRight + 4, fy - 7, fairLabelWidth, 14, FL_ALIGN_LEFT);
    }
};

struct StatisticsWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Box* summary = nullptr;
    FrequencyChart* chart = nullptr;
    Fl_Radio_Round_Button* runChoice = nullptr;
    Fl_Radio_Round_Button* allChoice = nullptr;
    Fl_Text_Display* table = nullptr;
    Fl_Text_Buffer* tableText = nullptr;
};

StatisticsWindow stats;

bool showingAllRolls()
{
    return stats.allChoice->value() != 0;
}

std::string faceTable(const char* title, const FaceCounts& counts, long long unsettled)
{
    const std::uint64_t n = totalRolls(counts);
    std::string text = std::string(title) + ": " + std::to_string(n) + " rolls\n";
    text += "face     count  frequency   95% interval\n";
    for (int face = 0; face < 6; ++face) {
        const Interval ci = wilsonInterval(counts[face], n);
        char row[128];
        std::snprintf(row, sizeof row, "%4d %9llu  %8.4f%%   %.4f%% - %.4f%%\n", face + 1,
                      static_cast<unsigned long long>(counts[face]),
                      n ? 100.0 * counts[face] / n : 0.0, 100.0 * ci.low, 100.0 * ci.high);
        text += row;
    }
    const ChiSquareResult chi = chiSquareFair(counts);
    char line[160];
    std::snprintf(line, sizeof line, "chi-square %.3f (5 d.f.), p-value %s: %s\n",
                  chi.statistic, formatPValue(chi.pValue).c_str(), fairnessVerdict(counts).c_str());
    text += line;
    text += "rolls that did not settle: " + std::to_string(unsettled) + "\n";
    return text;
}

std::string summaryText(const RunProgress& p)
{
    if (!p.anyRun)
        return "No run yet. Start Sim to roll.";
    const int digits = app.sigDigits;
    std::string text = "Run position X " + formatPosition(digits, p.position.x) + ", Y " +
                       formatPosition(digits, p.position.y) + ", Z " +
                       formatPosition(digits, p.position.z) + " mm, seed " +
                       std::to_string(p.seed);
    text += p.running ? "\nRunning: " + progressText(p, app.numRolls)
                      : "\nFinished: " + std::to_string(totalRolls(p.run)) + " rolls";
    return text;
}

void refresh()
{
    const RunProgress p = runProgress();
    stats.summary->copy_label(summaryText(p).c_str());
    stats.chart->show(showingAllRolls() ? p.all : p.run);
    const std::string table = faceTable("This run", p.run, p.runUnsettled) + "\n" +
                              faceTable("All rolls since start-up", p.all, p.allUnsettled);
    char* current = stats.tableText->text();
    if (table != current)
        stats.tableText->text(table.c_str());
    free(current);
}

void refreshTick(void*)
{
    if (!stats.window || !stats.window->shown())
        return;
    refresh();
    Fl::repeat_timeout(refreshInterval, refreshTick);
}

void choiceChanged(Fl_Widget*, void*)
{
    refresh();
}

bool writeStatistics(const std::string& path, std::string* error)
{
    const RunProgress p = runProgress();
    return writeFileAtomically(path, statisticsCsv(showingAllRolls() ? p.all : p.run), error);
}

void saveStatistics(Fl_Widget*, void*)
{
    saveThroughChooser("Save Statistics As", "quorvel_statistics.csv", writeStatistics);
}

void buildWindow()
{
    stats.window = new Fl_Double_Window(560, 600, "Quorvel Statistics");
    stats.summary = new Fl_Box(10, 8, 540, 40);
    stats.summary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    stats.chart = new FrequencyChart(10, 54, 540, 220);
    stats.runChoice = new Fl_Radio_Round_Button(10, 280, 110, 22, "This run");
    stats.allChoice = new Fl_Radio_Round_Button(125, 280, 220, 22, "All rolls since start-up");
    stats.runChoice->value(1);
    stats.runChoice->callback(choiceChanged);
    stats.allChoice->callback(choiceChanged);
    Fl_Button* save = new Fl_Button(400, 279, 150, 24, "Save Statistics...");
    save->callback(saveStatistics);
    stats.table = new Fl_Text_Display(10, 310, 540, 280);
    stats.tableText = new Fl_Text_Buffer();
    stats.table->buffer(stats.tableText);
    stats.table->textfont(FL_COURIER);
    stats.table->textsize(12);
    // Lines wrap at the edge instead of a horizontal scrollbar that is always
    // shown with the vertical one.
    stats.table->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    stats.window->end();
}

}  // namespace

void showStatistics(Fl_Widget*, void*)
{
    if (!stats.window)
        buildWindow();
    refresh();
    stats.window->show();
    Fl::remove_timeout(refreshTick);
    Fl::add_timeout(refreshInterval, refreshTick);
}

double chartAxisStep(double scale, int length, int minSpacing)
{
    if (!(scale > 0.0) || length <= 0)
        return 1.0;
    const double least = scale * std::max(1, minSpacing) / length;
    double magnitude = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * magnitude >= least * (1.0 - 1e-9))
                return m * magnitude;
        }
        magnitude *= 10.0;
    }
}
