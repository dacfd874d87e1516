// The Find the Weight window: a real die's counts, typed or loaded from a
// faces file; a fit rolled on a thread of its own, stage by stage, with its
// progress, its maps and its answer in words as it grows; and a button that
// moves the main window's weight to the answer. Its words are in
// find_weight_words.
#include "app/find_weight.h"

#include "app/dialogs.h"
#include "app/find_weight_words.h"
#include "app/fit_maps.h"
#include "app/inputs.h"
#include "app/state.h"
#include "app/window_placement.h"
#include "base/assert.h"
#include "common/faces_file.h"
#include "common/input_text.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

// The largest faces file Load Faces File reads, on the window's own thread:
// 32 million faces, counted in well under a second.
constexpr std::uint64_t maxLoadedFacesBytes = 64000000;
constexpr const char* idleHint =
    "Type how often each face of the real die came up, or load a faces file, then Start.";

constexpr int windowWidth = findWeightWidth;
constexpr int windowHeight = findWeightHeight;
constexpr int margin = 10;
constexpr int rowHeight = 25;
// Fourteen lines of the answer's type: its longest words, wrapped at the
// window's smallest width, with the Repeat line last.
constexpr int answerHeight = 210;
constexpr int answerFontSize = 12;

FindWeightWindow& window()
{
    return findWeightWindow();
}


// A label's text as it is shown: '@' and '&' (a file's name may hold
// them) are the toolkit's symbols and shortcuts unless doubled.
std::string shownAsTyped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@' || c == '&')
            out += c;
    }
    return out;
}

// Needs the window to be built. The label is copied, since the escaped text is gone when this
// statement ends.
void say(const std::string& text)
{
    window().message->copy_label(shownAsTyped(text).c_str());
}


void showFit(const FitProgress& p)
{
    FindWeightWindow& f = window();
    const FitProgressText progress = fitProgressText(p);
    f.progress->value(static_cast<float>(progress.done));
    f.progress->copy_label(progress.text.c_str());
    if (!p.search)
        return;
    long long rolls = 0;
    for (const FitPoint& point : p.search->points())
        rolls += point.sums.rolls;
    if (p.number == f.shownFit && rolls == f.shownRolls && app.sigDigits == f.shownDigits)
        return;
    f.shownFit = p.number;
    f.shownRolls = rolls;
    f.shownDigits = app.sigDigits;
    const FitResult result = fitResult(*p.search);
    FitMapsData maps = fitMapsData(*p.search, result);
    maps.provisional = provisionalText(p);
    f.maps->show(maps);
    f.answer->copy_label(fitAnswerText(p, result, app.sigDigits).c_str());
    f.best.reset();
    if (result.any)
        f.best = result.bestPosition;
}

void showProgress()
{
    const FitProgress p = fitProgress();
    FindWeightWindow& f = window();
    if (!f.window)
        return;
    showFit(p);
    if (p.running) {
        f.startButton->label(app.fitStopping ? "Stopping" : "Stop");
        if (app.fitStopping)
            f.startButton->deactivate();
        else
            f.startButton->activate();
    } else {
        f.startButton->label("Start");
        f.startButton->activate();
    }
    if (f.best)
        f.moveButton->activate();
    else
        f.moveButton->deactivate();
}

// The fields as the fit takes them, shown back in that form; nothing, with
// the window saying why and the keyboard in the field at fault, when one is
// refused.
struct FitRequest {
    FaceCounts counts{};
    long long rollsAPoint = 0;
};

std::optional<FitRequest> readFields()
{
    FindWeightWindow& f = window();
    std::array<std::string, 6> texts;
    for (int face = 0; face < 6; ++face)
        texts[static_cast<std::size_t>(face)] = f.countInputs[face]->value();
    const CountsRead read = readCounts(texts);
    if (!read.counts) {
        say(read.error);
        f.countInputs[read.face]->take_focus();
        return std::nullopt;
    }
    const FaceCounts& counts = *read.counts;
    const std::optional<long long> rolls = readRollsAPoint(f.rollsInput->value());
    if (!rolls) {
        say("Rolls a position: type a whole number from 1 to " + std::to_string(maxFitRolls) +
            ".");
        f.rollsInput->take_focus();
        return std::nullopt;
    }
    for (int face = 0; face < 6; ++face)
        f.countInputs[face]->value(std::to_string(counts[static_cast<std::size_t>(face)]).c_str());
    f.rollsInput->value(std::to_string(*rolls).c_str());
    return FitRequest{counts, *rolls};
}

void startFit(const FitRequest& request)
{
    joinJob(Job::fit);  // the last fit's, which has ended
    {
        std::lock_guard<std::mutex> lock(background().fitMutex);
        FitProgress& fit = background().fit;
        const long long number = fit.number + 1;
        fit = FitProgress();
        fit.number = number;
        fit.search.emplace(request.counts, request.rollsAPoint);
        fit.running = true;
    }
    startJob(Job::fit);
}

void startOrStop(Fl_Widget*, void*)
{
    if (fitProgress().running) {
        stopJob(Job::fit);
        showProgress();
        return;
    }
    const std::optional<FitRequest> request = readFields();
    if (!request)
        return;
    say("Each position is rolled " + std::to_string(request->rollsAPoint) +
        " times; the maps and the answer grow as the rolls come in.");
    startFit(*request);
    showProgress();
    Fl::remove_timeout(findWeightTick);
    Fl::add_timeout(findWeightInterval, findWeightTick);
}

void loadFacesFile(Fl_Widget*, void*)
{
    const std::optional<std::string> path = app.dialogs->chooseFileToOpen("Load Faces File");
    if (!path)
        return;
    const std::string name = std::filesystem::path(*path).filename().string();
    const FacesFileRead read = readFacesFile(*path, {maxRolls, maxLoadedFacesBytes});
    using Problem = FacesFileRead::Problem;
    switch (read.problem) {
    case Problem::none: break;
    case Problem::cannotOpen: say("Could not open " + name + ": " + read.error + "."); return;
    case Problem::cannotRead: say("Could not read " + name + ": " + read.error + "."); return;
    case Problem::tooLarge:
        say(name + " was not loaded: " + read.error +
            "; quorvel-batch --fit-faces counts larger files.");
        return;
    case Problem::notFile:
    case Problem::notFaces: say(name + " was not loaded: " + read.error + "."); return;
    }
    for (int face = 0; face < 6; ++face)
        window().countInputs[face]->value(
            std::to_string(read.counts[static_cast<std::size_t>(face)]).c_str());
    say("Loaded " + std::to_string(totalRolls(read.counts)) + " faces from " + name + ".");
}

void moveCubeThere(Fl_Widget*, void*)
{
    if (window().best)
        moveToPosition(*window().best);
}

void closeCallback(Fl_Widget*, void*)
{
    stopFindingWeight();
    showProgress();
    window().window->hide();
}

Fl_Button* button(int x, int y, int w, const char* label, Fl_Callback* callback)
{
    Fl_Button* b = new Fl_Button(x, y, w, rowHeight, label);
    b->callback(callback);
    return b;
}

// A row whose spare width goes to an empty box at its end, so that its
// widgets keep their size as the window grows.
void endRow(Fl_Group* row, int usedTo)
{
    // Made while the row is still the current group, which is what puts the box inside it; end()
    // has to come after.
    Fl_Box* spare = new Fl_Box(usedTo, row->y(), row->x() + row->w() - usedTo, row->h());
    row->resizable(spare);
    row->end();
}

void buildWindow()
{
    FindWeightWindow& f = window();
    f.window = new Fl_Double_Window(windowWidth, windowHeight, "Find the Weight");
    f.window->callback(closeCallback);
    const int inner = windowWidth - 2 * margin;

    int y = margin + 18;  // the fields' labels above them
    Fl_Group* countsRow = new Fl_Group(margin, margin, inner, y + rowHeight - margin);
    static const char* const faceNames[6] = {"Face 1", "Face 2", "Face 3",
                                             "Face 4", "Face 5", "Face 6"};
    for (int face = 0; face < 6; ++face) {
        Fl_Input* input = new Fl_Input(margin + face * 78, y, 66, rowHeight, faceNames[face]);
        input->align(FL_ALIGN_TOP_LEFT);
        input->tooltip("How often this face came up on the real die");
        f.countInputs[face] = input;
    }
    f.loadButton = button(margin + 6 * 78, y, 150, "Load Faces File...", loadFacesFile);
    f.loadButton->tooltip("Count the faces of a file of one face, 1 to 6, a line");
    endRow(countsRow, margin + 6 * 78 + 160);

    y += rowHeight + margin;
    Fl_Group* controlsRow = new Fl_Group(margin, y, inner, rowHeight);
    f.rollsInput = new Fl_Input(margin + 115, y, 80, rowHeight, "Rolls a position:");
    f.rollsInput->value(std::to_string(defaultFitRolls).c_str());
    f.rollsInput->tooltip("Rolls at each position searched, 1 to 1000000: more tell positions "
                          "apart better and take longer");
    f.startButton = button(margin + 205, y, 90, "Start", startOrStop);
    f.moveButton = button(margin + 305, y, 190, "Move the Cube There", moveCubeThere);
    f.moveButton->tooltip("Set the main window's X, Y and Z to the most likely cube's offset");
    f.moveButton->deactivate();
    endRow(controlsRow, margin + 505);

    y += rowHeight + margin;
    f.progress = new Fl_Progress(margin, y, inner, rowHeight);
    f.progress->minimum(0.0f);
    f.progress->maximum(1.0f);
    f.progress->selection_color(fl_rgb_color(150, 200, 150));  // the label stays readable on it
    f.progress->labelcolor(FL_BLACK);
    y += rowHeight + 3;
    f.message = new Fl_Box(margin, y, inner, 22, idleHint);
    f.message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);

    y += 22 + 4;
    const int answerTop = windowHeight - margin - answerHeight;
    f.maps = new FitMaps(margin, y, inner, answerTop - y - 4);
    f.answer = new Fl_Box(margin, answerTop, inner, answerHeight);
    f.answer->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP |
                    FL_ALIGN_CLIP);
    f.answer->labelsize(answerFontSize);

    f.window->resizable(f.maps);
    // Every control and the whole answer in sight.
    f.window->size_range(findWeightMinWidth, findWeightMinHeight);
    f.window->end();
}

}  // namespace

FindWeightWindow& findWeightWindow()
{
    static FindWeightWindow findWeight;
    return findWeight;
}

void FindWeightWindow::show()
{
    if (!window)
        buildWindow();
    showProgress();
    showBesideMainWindow(window);
    Fl::remove_timeout(findWeightTick);
    Fl::add_timeout(findWeightInterval, findWeightTick);
}

void FindWeightWindow::refresh()
{
    // A fit is not a run: the window follows its fit on its own timer.
}

void showFindWeight(Fl_Widget*, void*)
{
    findWeightWindow().show();
}

void findWeightTick(void*)
{
    if (!fitProgress().running)
        joinJob(Job::fit);  // ended: this only tidies it away, and lets the timer stop
    showProgress();
    const bool shown = window().window && window().window->shown();
    if (shown || background().fitThreadHandle.joinable())
        Fl::repeat_timeout(findWeightInterval, findWeightTick);
}

void stopFindingWeight()
{
    stopJob(Job::fit);
    joinJob(Job::fit);
}

void FindWeightWindow::close()
{
    stopFindingWeight();
    Fl::remove_timeout(findWeightTick);
    delete window;  // with its widgets
    *this = FindWeightWindow();
}
