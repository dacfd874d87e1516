// The results pane's text, under its cap.
#include "app/results_pane.h"

#include "app/state.h"
#include "base/assert.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <algorithm>
#include <filesystem>

// Appends text to the results pane and trims it to a cap, using the text buffer and the two
// counters in app.pane. publishToPane counts the line ends it adds and hands the excess to
// dropOldestLines, which cuts from the top and moves that number from shownLines to hiddenLines.
// The note at the top is counted in neither, and it stands there exactly when hiddenLines is above
// zero.
static void dropOldestLines(long long count)
{
    QUORVEL_ASSERT(count > 0 && count <= app.pane.shownLines, "lines the pane shows");
    Fl_Text_Buffer* buffer = app.resultsBuffer;
    PaneState& pane = app.pane;
    // Must be read before hiddenLines grows below: the old count tells whether a note already
    // stands at the top to be stepped over and replaced.
    const int noteEnd = pane.hiddenLines > 0 ? buffer->line_end(0) + 1 : 0;
    // With 100005 lines shown and a cap of 100000, count is 5, and the first five lines after the
    // note go.
    buffer->remove(noteEnd, buffer->skip_lines(noteEnd, static_cast<int>(count)));
    pane.hiddenLines += count;
    pane.shownLines -= count;
    const std::string note = hiddenLinesNote(pane.hiddenLines);
    if (noteEnd > 0)
        buffer->replace(0, noteEnd, note.c_str());
    else
        buffer->insert(0, note.c_str());
}

void publishToPane(const std::string& lines)
{
    QUORVEL_ASSERT(!lines.empty() && lines.back() == '\n', "whole lines, each with its line end");
    // Always at the end, wherever a click in the pane left its cursor.
    app.resultsDisplay->insert_position(app.resultsBuffer->length());
    app.resultsDisplay->insert(lines.c_str());
    app.pane.shownLines += std::count(lines.begin(), lines.end(), '\n');
    // A cap of zero or less still leaves one line.
    const long long cap = std::max(1, app.resultsPaneCap);
    if (app.pane.shownLines > cap)
        dropOldestLines(app.pane.shownLines - cap);
    // Trimming changed the text's length, so the end is looked up again before scrolling to it.
    app.resultsDisplay->insert_position(app.resultsBuffer->length());
    app.resultsDisplay->show_insert_position();
}

void clearResultsPane()
{
    app.resultsBuffer->remove(0, app.resultsBuffer->length());
    // The counters go with the text; a leftover hiddenLines would make the next trim overwrite a
    // result line as if it were the note.
    app.pane = PaneState();
}

std::string hiddenLinesNote(long long hidden)
{
    QUORVEL_ASSERT(hidden > 0, "a note only for lines dropped");
    return "[" + std::to_string(hidden) + " earlier lines not shown]\n";
}

std::string savedResultsNote(long long faces, long long runs, const std::string& path)
{
    QUORVEL_ASSERT(faces >= 0 && runs >= 0, "counts of what was saved");
    // Two lines: the pane is narrow.
    return "Saved " + std::to_string(faces) + (faces == 1 ? " face" : " faces") + " from " +
           std::to_string(runs) + (runs == 1 ? " run" : " runs") + "\nto " +
           std::filesystem::path(path).filename().string() + "\n";
}

std::string unsettledNote(long long unsettled, long steps)
{
    QUORVEL_ASSERT(unsettled > 0 && steps > 0, "a note only for rolls that did not settle");
    // In lines short enough for the pane, which has no horizontal scrollbar.
    return "Note: " + std::to_string(unsettled) + " roll(s) did not settle\nwithin " +
           std::to_string(steps) + " steps; their faces\nare as the die lay.\n";
}
