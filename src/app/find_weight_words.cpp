// Find the Weight's words: the counts and the rolls a position as typed,
// read or refused with the reason; the fit's progress; and its answer, with
// what is provisional in it and the command that repeats it.
#include "app/find_weight_words.h"

#include "common/progress_text.h"
#include "common/input_text.h"

#include <algorithm>
#include <cctype>

namespace {

// A count as typed into a field: a fit's count, with spaces around it.
std::optional<long long> typedCount(const std::string& text, long long limit)
{
    // The parameter is unsigned char because std::isspace is undefined for a negative char, which
    // a typed non-ASCII byte can be.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    // base() turns the reverse iterator into the place just past the last non-space: " 12 " gives
    // positions 1 and 3, so "12". In a text of spaces alone, first is at the end and end at the
    // beginning, hence the first < end test before a string is made of them.
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return readFitCount(first < end ? std::string(first, end) : std::string(), limit);
}

// True for an empty text as well as one of spaces, since all_of holds over no characters.
bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string countsText(const FaceCounts& counts)
{
    std::string text;
    for (std::size_t face = 0; face < counts.size(); ++face)
        text += (face > 0 ? "," : "") + std::to_string(counts[face]);
    return text;
}

}  // namespace

// Goes through the faces in order and returns at the first one refused, so one message and one
// field are reported at a time. The counts are put into the result only after the last check:
// whoever gets an error gets no counts.
CountsRead readCounts(const std::array<std::string, 6>& texts)
{
    CountsRead read;
    FaceCounts counts{};
    for (int face = 0; face < 6; ++face) {
        const std::string& text = texts[static_cast<std::size_t>(face)];
        const std::string name = "Face " + std::to_string(face + 1);
        const std::optional<long long> count = typedCount(text, maxRolls);
        if (!count)
            read.error = blank(text) ? name + " is empty: type how often it came up, 0 for never."
                                     : name + ": \"" + text + "\" is not a whole number of rolls.";
        else if (*count > maxRolls)
            read.error = name + ": a fit takes at most " + std::to_string(maxRolls) +
                         " rolls of a face.";
        if (!read.error.empty()) {
            read.face = face;
            return read;
        }
        counts[static_cast<std::size_t>(face)] = static_cast<std::uint64_t>(*count);
    }
    // Six zeros pass the checks above one by one, so the sum needs a test of its own. No single
    // field is at fault then; the first is named.
    if (totalRolls(counts) == 0) {
        read.error = "The counts add up to no rolls: at least one face needs a count above 0.";
        read.face = 0;
        return read;
    }
    read.counts = counts;
    return read;
}

// Unlike a face's count, 0 is refused here: a position has to be rolled at least once.
std::optional<long long> readRollsAPoint(const std::string& text)
{
    const std::optional<long long> rolls = typedCount(text, maxFitRolls);
    if (!rolls || *rolls < 1 || *rolls > maxFitRolls)
        return std::nullopt;
    return rolls;
}

// The order of the cases matters: a failure to start is told first, then a running fit, then a
// finished one, and what remains was stopped.
FitProgressText fitProgressText(const FitProgress& p)
{
    if (!p.search)
        return {};
    const FitSearch& search = *p.search;
    const std::vector<FitPoint>& points = search.points();
    // Only the current stage's positions count, from stageStart on. With 3 of them at 100 rolls
    // each the target is 300, and 150 rolls done give a share of 0.5.
    long long done = 0;
    for (std::size_t i = search.stageStart(); i < points.size(); ++i)
        done += points[i].sums.rolls;
    const long long target =
        search.rollsAPoint() * static_cast<long long>(points.size() - search.stageStart());
    const std::string stage =
        std::to_string(search.stage() + 1) + " of " + std::to_string(FitSearch::stages);
    FitProgressText out;
    out.done = target > 0 ? static_cast<double>(done) / static_cast<double>(target) : 0.0;
    if (!p.failure.empty()) {
        out.text = "Not started: no thread could be started to roll on (" + p.failure + ")";
    } else if (p.running) {
        // Measured up to p.latest, not to the present, so the same progress gives the same text
        // whenever it is asked for.
        const double elapsed = std::chrono::duration<double>(p.latest - p.stageStarted).count();
        out.text = "Stage " + stage + ": " + rollsProgressText(done, target, elapsed);
    } else if (search.finished()) {
        // The closing line sums up the whole fit: rolls of the positions of all stages, and time
        // since the fit began rather than since its last stage did.
        long long rolls = 0;
        for (const FitPoint& point : points)
            rolls += point.sums.rolls;
        const double elapsed = std::chrono::duration<double>(p.latest - p.started).count();
        out.text = "Done: " + std::to_string(FitSearch::stages) + " stages, " +
                   std::to_string(points.size()) + " positions, " + std::to_string(rolls) +
                   " rolls in " + clockText(elapsed);
        out.done = 1.0;
    } else {
        out.text = "Stopped in stage " + stage + " after " + std::to_string(done) + " / " +
                   std::to_string(target) + " rolls";
    }
    return out;
}

std::string provisionalText(const FitProgress& p)
{
    if (!p.search || p.search->finished())
        return "";
    const std::string of = " of " + std::to_string(FitSearch::stages) + " (provisional):";
    const int stage = p.search->stage() + 1;
    if (!p.failure.empty())
        return "From a fit that could not start (provisional):";
    if (!p.running)
        return "From a fit that was stopped in stage " + std::to_string(stage) + of;
    // stage() counts from 0, so it is also the number of stages before this one. With stage() at 1
    // the answer rests on stage 1, or on stage 2 once that is complete.
    const int done = p.search->stage() + (p.search->stageComplete() ? 1 : 0);
    if (done == 0)
        return "So far, during stage 1" + of;
    return "So far, after stage " + std::to_string(done) + of;
}

std::string fitAnswerText(const FitProgress& p, const FitResult& r, int digits)
{
    if (!p.search)
        return "";
    const FitWording wording{[digits](float v) { return formatPosition(digits, v); },
                             "Rolls a position:"};
    // Parts with nothing to say are left out whole, so that they leave no empty lines.
    std::string out;
    for (const std::string& part :
         {provisionalText(p), fitVerdictText(r), fitCentreText(r, wording),
          fitHeavySideText(r, wording), fitRegionText(r, wording)}) {
        if (!part.empty())
            out += part + "\n";
    }
    if (!r.any)
        out += "No position has been rolled yet.\n";
    // The counts and rolls come from the search and the seed from its progress, not from the input
    // fields, so the command fits the answer shown even if the fields have been edited since.
    out += "Repeat with: quorvel-batch --fit " + countsText(p.search->observed()) + " --rolls " +
           std::to_string(p.search->rollsAPoint()) + " --seed " + std::to_string(p.seed);
    return out;
}
