// The bias map window: a sweep of the position along an axis or across a
// plane, rolled on the simulation worker, drawn as its points come in, with
// the point under the pointer and the rolls that would tell a die like it
// from a fair one, a click to move X, Y and Z there, and saving the points
// as CSV.
#include "app/bias_map.h"

#include "app/bias_chart.h"
#include "app/commands.h"
#include "app/inputs.h"
#include "app/results.h"
#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/files.h"
#include "common/input_text.h"
#include "common/progress_text.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr int maxSweepSteps = 101;
constexpr const char* idleHint = "The other axes stay at the main window's X, Y and Z.";
constexpr const char* pointHint =
    "Point at a point to see its figures; click it to set X, Y and Z to it.";

// The choice's entries, in order: three axes, then three planes.
const int sweptAxes[6][2] = {{0, -1}, {1, -1}, {2, -1}, {0, 1}, {0, 2}, {1, 2}};

std::string positionText(const RollPosition& p)
{
    const int digits = app.sigDigits;
    return "X " + formatPosition(digits, p.x) + ", Y " + formatPosition(digits, p.y) + ", Z " +
           formatPosition(digits, p.z) + " mm";
}

// The sentence on the rolls that tell a die like the point's from a fair
// one, kept with the counts it is for: it takes milliseconds to work out
// once the rolls run to millions, and the line is made again at every
// refresh and move of the pointer. GUI thread only.
const std::string& toldSentence(const FaceCounts& counts)
{
    static FaceCounts told{};
    static std::string sentence = rollsToTellSentence(told);
    if (counts != told) {
        told = counts;
        sentence = rollsToTellSentence(counts);
    }
    return sentence;
}

std::string pointText(const SweepProgress& s, long long point)
{
    QUORVEL_ASSERT(s.points.size() == s.positions.size(), "one sum a position");
    if (point < 0 || point >= static_cast<long long>(s.positions.size()))
        return pointHint;
    const RollSums& sums = s.points[static_cast<std::size_t>(point)];
    std::string text = "Point " + std::to_string(point + 1) + ": " +
                       positionText(s.positions[static_cast<std::size_t>(point)]);
    if (sums.rolls == 0)
        return text + ", not rolled yet";
    // A point short of its rolls says so: stopped, or still being rolled.
    text += ", " + std::to_string(sums.rolls) +
            (sums.rolls < s.rollsAPoint ? " of " + std::to_string(s.rollsAPoint) : "") +
            " rolls\n";
    char part[48];
    for (int face = 0; face < 6; ++face) {
        std::snprintf(part, sizeof part, "%d: %.1f%%   ", face + 1,
                      100.0 * static_cast<double>(sums.counts[face]) / static_cast<double>(sums.rolls));
        text += part;
    }
    text += "most often " + mostFrequentFace(sums) + ", p-value " +
            formatPValue(chiSquareFair(sums.counts).pValue);
    return text + "\n" + toldSentence(sums.counts);
}

// The fields as numbers, shown back as the program reads them.
struct SweepRequest {
    Sweep sweep;
    long long rollsAPoint = 0;
};

SweepRequest readFields()
{
    BiasMapWindow& b = biasMapWindow();
    QUORVEL_ASSERT(b.window, "the bias map window is made");
    const float from = parsePositionText(b.fromInput->value());
    const float to = parsePositionText(b.toInput->value());
    const int steps = std::clamp(leadingInt(b.stepsInput->value()), 1, maxSweepSteps);
    const int rolls = parseRollsText(b.rollsInput->value());
    b.fromInput->value(formatPosition(app.sigDigits, from).c_str());
    b.toInput->value(formatPosition(app.sigDigits, to).c_str());
    b.stepsInput->value(std::to_string(steps).c_str());
    b.rollsInput->value(std::to_string(rolls).c_str());
    SweepRequest request;
    for (int axis : sweptAxes[std::clamp(b.sweepChoice->value(), 0, 5)]) {
        if (axis >= 0)
            request.sweep.axes.push_back({axis, from, to, steps});
    }
    request.rollsAPoint = rolls;
    return request;
}

void fieldCallback(Fl_Widget*, void*)
{
    readFields();
}

void showSweep()
{
    BiasMapWindow& b = biasMapWindow();
    const SweepProgress s = sweepProgress();
    if (b.sweepShownRunning && !s.running)
        showRunCommands();  // Start Sim may be used again
    b.sweepShownRunning = s.running;
    if (!b.window)
        return;
    b.chart->show({s.sweep, s.positions, s.points, s.rollsAPoint, s.running});
    b.status->copy_label(sweepStatusText(s).c_str());
    b.pointInfo->copy_label(pointText(s, b.hoveredPoint).c_str());
    if (s.running) {
        b.startButton->label(app.sweepStopping ? "Stopping" : "Stop");
        if (app.sweepStopping)
            b.startButton->deactivate();
        else
            b.startButton->activate();
    } else {
        b.startButton->label("Start");
        if (app.simRunning)
            b.startButton->deactivate();  // a run goes on
        else
            b.startButton->activate();
    }
    if (!s.running && s.rolled > 0)
        b.saveButton->activate();
    else
        b.saveButton->deactivate();
}

void startOrStop(Fl_Widget*, void*)
{
    if (app.sweepRunning) {
        stopJob(Job::sweep);
        showSweep();
        return;
    }
    if (app.simRunning) {
        app.dialogs->tellUser("Bias Map", "A run is going on: the bias map can start when it ends.");
        return;
    }
    // X, Y and Z as typed count, as for Start Sim.
    commitTypedInputs();
    const SweepRequest request = readFields();
    const long long points = request.sweep.pointCount();
    if (points * request.rollsAPoint > maxRolls) {
        app.dialogs->tellUser("Bias Map Too Large",
                              std::to_string(points) + " points of " +
                                  std::to_string(request.rollsAPoint) + " rolls make " +
                                  std::to_string(points * request.rollsAPoint) +
                                  " rolls; a bias map rolls at most " + std::to_string(maxRolls) +
                                  ".");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(background().sweepMutex);
        SweepProgress& s = background().sweep;
        s = SweepProgress();
        s.sweep = request.sweep;
        s.positions = request.sweep.positions({app.xPos, app.yPos, app.zPos});
        s.points.assign(s.positions.size(), RollSums());
        s.rollsAPoint = request.rollsAPoint;
        s.running = true;
        s.anySweep = true;
        s.started = s.latest = std::chrono::steady_clock::now();
    }
    biasMapWindow().hoveredPoint = -1;  // the chart forgets it with the old sweep
    app.sweepStopping = false;
    app.sweepRunning = true;  // before the commands are shown: Start Sim waits for it
    showRunCommands();
    startJob(Job::sweep);
    showSweep();
    Fl::remove_timeout(biasMapTick);
    Fl::add_timeout(biasMapInterval, biasMapTick);
}

bool writeBiasMap(const std::string& path, std::string* error)
{
    const SweepProgress s = sweepProgress();
    QUORVEL_ASSERT(s.points.size() == s.positions.size(), "one sum a position");
    // Only the points rolled: a stopped sweep leaves the rest empty.
    std::vector<RollPosition> positions;
    std::vector<RollSums> points;
    for (std::size_t p = 0; p < s.points.size(); ++p) {
        if (s.points[p].rolls > 0) {
            positions.push_back(s.positions[p]);
            points.push_back(s.points[p]);
        }
    }
    return writeFileAtomically(path, sweepCsv(positions, points, s.seed), error);
}

void saveBiasMap(Fl_Widget*, void*)
{
    saveThroughChooser("Save Bias Map As", "quorvel_bias_map.csv", writeBiasMap);
}

void pointHovered(long long point)
{
    QUORVEL_ASSERT(biasMapWindow().pointInfo, "the bias map window is made");
    biasMapWindow().hoveredPoint = point;
    biasMapWindow().pointInfo->copy_label(pointText(sweepProgress(), point).c_str());
}

void pointClicked(long long point)
{
    const SweepProgress s = sweepProgress();
    if (point >= 0 && point < static_cast<long long>(s.positions.size()))
        moveToPosition(s.positions[static_cast<std::size_t>(point)]);
}

// Lays out the row of fields left to right, each as wide as its longest
// value and its label in the room before it.
class FieldRow {
public:
    explicit FieldRow(int x) : x(x) {}

    Fl_Input* field(const char* label, const std::string& longest, const char* value)
    {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);  // the label's, as the toolkit draws it
        x += fieldGap + static_cast<int>(std::ceil(fl_width(label)));
        Fl_Input* input = new Fl_Input(x, 10, 0, 25, label);
        fl_font(input->textfont(), input->textsize());
        int textW = 0, textH = 0;
        fl_measure(longest.c_str(), textW, textH, 0);
        // The box's edges, the text's inset from them, and the cursor.
        const int w = textW + Fl::box_dw(input->box()) + 8;
        input->size(w, 25);
        input->value(value);
        input->callback(fieldCallback);
        x += w;
        return input;
    }

    void unit(const char* label)
    {
        new Fl_Box(x, 10, unitWidth, 25, label);
        x += unitWidth;
    }

    int end() const { return x; }

private:
    static constexpr int fieldGap = 14;
    static constexpr int unitWidth = 35;
    int x;
};

void buildWindow()
{
    BiasMapWindow& b = biasMapWindow();
    b.window = new Fl_Double_Window(760, 610, "Quorvel Bias Map");
    b.sweepChoice = new Fl_Choice(62, 10, 110, 25, "Sweep:");
    b.sweepChoice->add("X axis|Y axis|Z axis|X-Y plane|X-Z plane|Y-Z plane");
    b.sweepChoice->value(0);
    // Every field wide enough for its longest value, at the most digits.
    const std::string longestPosition = formatPosition(maxDigits, -positionLimit);
    FieldRow row(b.sweepChoice->x() + b.sweepChoice->w());
    b.fromInput = row.field("From:", longestPosition,
                            formatPosition(app.sigDigits, -positionLimit).c_str());
    b.toInput = row.field("To:", longestPosition,
                          formatPosition(app.sigDigits, positionLimit).c_str());
    row.unit("mm");
    b.stepsInput = row.field("Steps:", std::to_string(maxSweepSteps), "7");
    b.rollsInput = row.field("Rolls a point:", std::to_string(maxRolls), "100");
    QUORVEL_ASSERT(row.end() <= b.window->w() - 10, "the fields fit the window");
    b.startButton = new Fl_Button(10, 45, 90, 25, "Start");
    b.startButton->callback(startOrStop);
    b.saveButton = new Fl_Button(110, 45, 100, 25, "Save CSV...");
    b.saveButton->callback(saveBiasMap);
    b.saveButton->deactivate();
    b.status = new Fl_Box(220, 45, 530, 25);
    b.status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    b.chart = new BiasChart(10, 80, 740, 457);
    b.chart->hovered = pointHovered;
    b.chart->clicked = pointClicked;
    // Three lines: the point, its frequencies and test, and the rolls that
    // would tell a die like it from a fair one.
    b.pointInfo = new Fl_Box(10, 544, 740, 58);
    b.pointInfo->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    // On a screen too small for the whole window the chart gives up the room.
    b.window->resizable(b.chart);
    b.window->end();
}

}  // namespace

std::string sweepStatusText(const SweepProgress& s)
{
    if (!s.anySweep)
        return idleHint;
    if (!s.failure.empty())
        return "Not started: no thread could be started to roll on (" + s.failure + ").";
    const long long total = s.totalRolls();
    QUORVEL_ASSERT(s.rolled >= 0 && s.rolled <= total, "never more rolls than the sweep asks for");
    const double elapsed = std::chrono::duration<double>(s.latest - s.started).count();
    const long long pointCount = static_cast<long long>(s.positions.size());
    if (s.running) {
        const long long point = std::min(pointCount, s.rolled / std::max(1LL, s.rollsAPoint) + 1);
        return "Rolling point " + std::to_string(point) + " of " + std::to_string(pointCount) +
               ": " + rollsProgressText(s.rolled, total, elapsed);
    }
    if (s.rolled < total)
        return "Stopped after " + std::to_string(s.rolled) + " of " + std::to_string(total) +
               " rolls, seed " + std::to_string(s.seed);
    return "Done: " + std::to_string(total) + " rolls at " + std::to_string(pointCount) +
           " points in " + clockText(elapsed) + ", seed " + std::to_string(s.seed);
}

BiasMapWindow& biasMapWindow()
{
    static BiasMapWindow window;
    return window;
}

void BiasMapWindow::show()
{
    if (!window)
        buildWindow();
    showSweep();
    showBesideMainWindow(window);
    Fl::remove_timeout(biasMapTick);
    Fl::add_timeout(biasMapInterval, biasMapTick);
}

void BiasMapWindow::refresh()
{
    // A sweep is not a run: the window follows its sweep on its own timer.
}

void showBiasMap(Fl_Widget*, void*)
{
    biasMapWindow().show();
}

void biasMapTick(void*)
{
    showSweep();
    const bool shown = biasMapWindow().window && biasMapWindow().window->shown();
    if (shown || biasMapWindow().sweepShownRunning)
        Fl::repeat_timeout(biasMapInterval, biasMapTick);
}

void BiasMapWindow::close()
{
    Fl::remove_timeout(biasMapTick);
    delete window;  // with its widgets
    *this = BiasMapWindow();  // no point under the pointer
}
