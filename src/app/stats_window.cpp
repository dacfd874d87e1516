// The statistics window: counts, frequencies with their 95 % intervals, the
// chi-square test against a fair die and the rolls that would tell a die
// like this one from a fair one, a bar chart, progress, and saving the
// figures as CSV.
#include "app/stats_window.h"

#include "app/results.h"
#include "app/background.h"
#include "app/commands.h"
#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/files.h"
#include "common/input_text.h"
#include "sim/chart.h"
#include "sim/heavy_side.h"
#include "sim/sim.h"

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
#include <cstdlib>
#include <string>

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
    static constexpr int axisLabelLeft = 2;      // from the chart's left edge
    static constexpr int axisGap = 8;            // between the percentages and the plot
    static constexpr int fairGap = 6;            // between the plot and "fair 1/6"
    static constexpr int labelGap = 4;           // between a label and what it labels
    static constexpr int margin = 10;            // above and below the plot
    static constexpr int capHalfWidth = 6;       // of an error bar's ends
    static constexpr double minScale = 0.25;     // the least frequency the axis reaches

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
        p.left = x() + axisLabelWidth + axisGap;
        p.barsRight = x() + w() - fairLabelWidth - fairGap;
        p.top = y() + margin;
        p.bottom = y() + h() - faceLabelHeight - margin;
        // The axis reaches past the highest interval, up to a labelled line;
        // a longer axis may need a wider step, so settle the two together.
        const std::uint64_t n = totalRolls(shown);
        p.scale = minScale;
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
            fl_draw(label, x() + axisLabelLeft, ty - 6, axisLabelWidth, 12, FL_ALIGN_RIGHT);
        }
    }

    void drawBar(const Plot& p, int face) const
    {
        QUORVEL_ASSERT(face >= 0 && face < 6, "a face index is 0 to 5");
        // Each face has a sixth of the width; its bar takes the middle three
        // fifths of it.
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
            for (double end : {ci.low, ci.high})
                fl_line(cx - capHalfWidth, p.yFor(end), cx + capHalfWidth, p.yFor(end));
            fl_line_style(0);
        }
        fl_color(FL_BLACK);
        fl_draw(std::to_string(face + 1).c_str(), bx, p.bottom + labelGap, bw, faceLabelHeight,
                FL_ALIGN_CENTER);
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
        fl_draw("fair 1/6", p.barsRight + labelGap, fy - 7, fairLabelWidth, 14, FL_ALIGN_LEFT);
    }
};

namespace {

bool showingAllRolls()
{
    QUORVEL_ASSERT(statisticsWindow().allChoice, "the statistics window is made");
    return statisticsWindow().allChoice->value() != 0;
}

// The sentence on the rolls that tell a die like the counts' from a fair
// one, each table's kept with the counts it is for: it takes milliseconds
// to work out once the rolls run to millions, and the window refreshes four
// times a second with counts that mostly have not changed. GUI thread only.
enum Table { runTable, allTable };
const std::string& toldSentence(const FaceCounts& counts, Table table)
{
    static FaceCounts told[2] = {};
    // The interval on a line of its own: the sentence with it is wider than
    // the table.
    constexpr const char* beforeInterval = "\n  ";
    static std::string sentence[2] = {rollsToTellSentence(told[0], beforeInterval),
                                      rollsToTellSentence(told[1], beforeInterval)};
    if (counts != told[table]) {
        told[table] = counts;
        sentence[table] = rollsToTellSentence(counts, beforeInterval);
    }
    return sentence[table];
}

std::string faceTable(const char* title, const FaceCounts& counts, long long unsettled,
                      Table table)
{
    QUORVEL_ASSERT(title, "a title for the table");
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
    text += toldSentence(counts, table) + "\n";
    text += "rolls that did not settle: " + std::to_string(unsettled) + "\n";
    return text;
}

std::string summaryText(const RunProgress& p)
{
    if (!p.anyRun)
        return "No run yet. Start Sim to roll.";
    const int digits = app.sigDigits;
    std::string text = std::string(p.positionMoved ? "Run began at the cube's offset"
                                                   : "Run at the cube's offset") +
                       " X " + formatPosition(digits, p.position.x) + ", Y " +
                       formatPosition(digits, p.position.y) + ", Z " +
                       formatPosition(digits, p.position.z) + " mm" +
                       (p.positionMoved ? ", then moved; seed " : ", seed ") +
                       std::to_string(p.seed);
    text += std::string(p.positionMoved ? "\nAt its start the die was " : "\nThe die is ") +
            heavySideSentence(p.position);
    text += p.running ? "\nRunning: " + progressText(p, app.numRolls)
                      : "\nFinished: " + std::to_string(totalRolls(p.run)) + " rolls";
    if (!p.running && app.runSpent)
        text += std::string(". ") + startAfterResetText + ".";
    return text;
}

void showFigures()
{
    const RunProgress p = runProgress();
    statisticsWindow().summary->copy_label(summaryText(p).c_str());
    statisticsWindow().chart->show(showingAllRolls() ? p.all : p.run);
    const std::string table =
        faceTable("This run", p.run, p.runUnsettled, runTable) + "\n" +
        faceTable("All rolls since start-up", p.all, p.allUnsettled, allTable);
    char* current = statisticsWindow().tableText->text();
    if (table != current)
        statisticsWindow().tableText->text(table.c_str());
    free(current);
}

void choiceChanged(Fl_Widget*, void*)
{
    showFigures();
}

bool writeStatistics(const std::string& path, std::string* error)
{
    const RunProgress p = runProgress();
    // All rolls since start-up are one run's only while no earlier run
    // rolled: every face counts at least as often in them as in this run.
    RunOrigin origin;
    if (p.anyRun && (!showingAllRolls() || p.all == p.run)) {
        origin.seed = p.seed;
        if (!p.positionMoved)
            origin.position = p.position;
    }
    return writeFileAtomically(path, statisticsCsv(showingAllRolls() ? p.all : p.run, origin),
                               error);
}

void saveStatistics(Fl_Widget*, void*)
{
    saveThroughChooser("Save Statistics As", "quorvel_statistics.csv", writeStatistics);
}

// Room for six lines of the summary's type: a moved run's offset and seed,
// a heavy side leaning to three faces and the progress each may wrap.
constexpr int summaryHeight = 104;
constexpr int chartTop = 6 + summaryHeight + 4;
constexpr int chartHeight = 200;
constexpr int choicesTop = chartTop + chartHeight + 4;
constexpr int tableTop = choicesTop + 28;

void buildWindow()
{
    statisticsWindow().window =
        new Fl_Double_Window(statisticsWidth, statisticsHeight, "Quorvel Statistics");
    statisticsWindow().summary = new Fl_Box(10, 6, 540, summaryHeight);
    statisticsWindow().summary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    statisticsWindow().summary->labelsize(13);
    statisticsWindow().chart = new FrequencyChart(10, chartTop, 540, chartHeight);
    statisticsWindow().runChoice = new Fl_Radio_Round_Button(10, choicesTop, 110, 22, "This run");
    statisticsWindow().allChoice =
        new Fl_Radio_Round_Button(125, choicesTop, 220, 22, "All rolls since start-up");
    statisticsWindow().runChoice->value(1);
    statisticsWindow().runChoice->callback(choiceChanged);
    statisticsWindow().allChoice->callback(choiceChanged);
    Fl_Button* save = new Fl_Button(400, choicesTop - 1, 150, 24, "Save Statistics...");
    save->callback(saveStatistics);
    statisticsWindow().table = new Fl_Text_Display(10, tableTop, 540, statisticsHeight - 10 - tableTop);
    statisticsWindow().tableText = new Fl_Text_Buffer();
    statisticsWindow().table->buffer(statisticsWindow().tableText);
    statisticsWindow().table->textfont(FL_COURIER);
    statisticsWindow().table->textsize(12);
    // Lines wrap at the edge instead of a horizontal scrollbar that is always
    // shown with the vertical one.
    statisticsWindow().table->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    // On a screen too small for the whole window the table gives up the
    // room, since it scrolls; the rest keeps its size, so that the summary
    // keeps the width its words are wrapped in.
    statisticsWindow().window->resizable(statisticsWindow().table);
    statisticsWindow().window->size_range(statisticsMinWidth, statisticsMinHeight);
    statisticsWindow().window->end();
}

}  // namespace

StatisticsWindow& statisticsWindow()
{
    static StatisticsWindow window;
    return window;
}

void StatisticsWindow::show()
{
    if (!window)
        buildWindow();
    showFigures();
    showBesideMainWindow(window);
    Fl::remove_timeout(statisticsTick);
    Fl::add_timeout(statisticsInterval, statisticsTick);
}

void StatisticsWindow::refresh()
{
    if (window && window->shown())
        showFigures();
}

void showStatistics(Fl_Widget*, void*)
{
    statisticsWindow().show();
}

void statisticsTick(void*)
{
    // Far less often than rolls are listed, so the window costs a run
    // nothing to speak of.
    if (!statisticsWindow().window || !statisticsWindow().window->shown())
        return;
    showFigures();
    Fl::repeat_timeout(statisticsInterval, statisticsTick);
}

void StatisticsWindow::close()
{
    Fl::remove_timeout(statisticsTick);
    // The window deletes its widgets; the display lets go of its buffer.
    delete window;
    delete tableText;
    *this = StatisticsWindow();
}
