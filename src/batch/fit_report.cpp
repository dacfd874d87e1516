// A fit's report in its three forms: text for people, one JSON object, and
// CSV with a row for every position searched.
#include "batch/fit_report.h"

#include "batch/report.h"
#include "sim/heavy_side.h"

#include <algorithm>
#include <cstdio>

namespace {

// Changes the type and not the unit: the value is in millimetres already.
double mm(float value)
{
    return static_cast<double>(value);
}

void putPosition(std::string& out, const RollPosition& at)
{
    put(out, "[%.6f, %.6f, %.6f]", mm(at.x), mm(at.y), mm(at.z));
}

// One column of the table of positions searched: its name, and its field
// in a row (empty for none).
struct Field {
    // The name serves as the CSV's column heading and as the JSON member's key, so a change here
    // changes both forms.
    std::string name;
    std::string value;
    std::string json = {};  // its JSON when not the field's text: a boolean's
};

// A position's row of the table: the CSV's columns, and the members of each
// position's object in the JSON.
std::vector<Field> positionRow(const Options& o, const FitSearch& search, const FitPoint& point)
{
    const RollPosition at = point.position();
    // Formats one number as a field's text; it is also written bare into the JSON, so it must read
    // as a JSON number.
    auto number = [](const char* format, double value) {
        std::string text;
        put(text, format, value);
        return text;
    };
    std::vector<Field> row = {{"x", number("%.6f", mm(at.x))},
                              {"y", number("%.6f", mm(at.y))},
                              {"z", number("%.6f", mm(at.z))},
                              {"stage", std::to_string(point.stage + 1)},
                              {"rolls", std::to_string(point.sums.rolls)}};
    for (std::size_t f = 0; f < point.sums.counts.size(); ++f)
        row.push_back({"count_" + std::to_string(f + 1), std::to_string(point.sums.counts[f])});
    // A position without rolls has nothing to score. Its score fields stay empty, which the CSV
    // shows as blanks and the JSON as null, and scoreFit() is not called on zero counts.
    const bool rolled = point.sums.rolls > 0;
    const FitScore score = rolled ? scoreFit(search.observed(), point.sums.counts) : FitScore();
    row.push_back({"log_likelihood", rolled ? number("%.6f", score.logLikelihood) : ""});
    row.push_back({"g", rolled ? number("%.6f", score.g) : ""});
    row.push_back({"p_value", rolled ? pValueField(score.pValue) : ""});
    // The one field whose two forms differ: 1 or 0 in the CSV, true or false in the JSON.
    row.push_back({"in_region", rolled ? (score.consistent ? "1" : "0") : "",
                   rolled ? (score.consistent ? "true" : "false") : ""});
    row.push_back({"seed", std::to_string(o.seed)});
    row.push_back({"cell_mm", number("%.6f", mm(point.cellMm()))});
    return row;
}

std::string csvReport(const Options& o, const FitSearch& search)
{
    // The heading comes from the row of a default point, of which the names alone are used, so
    // headings and values cannot fall out of step.
    std::string out;
    for (const Field& field : positionRow(o, search, FitPoint()))
        out += field.name + ",";
    out += madeByColumns + std::string("\n");
    for (const FitPoint& point : search.points()) {
        const std::vector<Field> row = positionRow(o, search, point);
        for (const Field& field : row)
            out += (&field == &row.front() ? "" : ",") + field.value;
        // The heading line puts a comma before madeByColumns, but none is added here, so
        // madeByFields() has to begin with its own.
        out += madeByFields() + "\n";
    }
    return out;
}

// The same table in JSON: an object a position, null for none, then its
// faces as arrays, as every JSON with counts has them.
std::string positionsJson(const Options& o, const FitSearch& search)
{
    std::string out = "[";
    for (const FitPoint& point : search.points()) {
        // The first point is told by its address, which works because the loop goes over
        // references into the same list; a copy would put a comma before the first object.
        out += &point == &search.points().front() ? "{" : ", {";
        const std::vector<Field> row = positionRow(o, search, point);
        for (const Field& field : row)
            out += (&field == &row.front() ? "\"" : ", \"") + field.name + "\": " +
                   (field.value.empty() ? "null" : field.json.empty() ? field.value : field.json);
        const bool rolled = point.sums.rolls > 0;
        out += ", \"counts_by_face\": " + (rolled ? faceCountsJson(point.sums.counts) : "null") +
               ", \"frequencies_by_face\": " +
               (rolled ? faceFrequenciesJson(point.sums.counts) : "null") + "}";
    }
    return out + "]";
}

// Builds the object piece by piece, each piece leaving the comma that the next one needs. There
// are three ways out: nothing rolled yet, an empty region, and the full answer. Each has the same
// keys, with null where there is no value, and each ends with `added`, which holds the closing
// brace and must be appended exactly once.
std::string jsonReport(const Options& o, const FitSearch& search, const FitResult& r,
                       const Rolled& rolled)
{
    std::string out;
    put(out, "{\"counts\": %s", faceCountsJson(r.observed).c_str());
    put(out, ", \"rolls\": %llu, \"frequencies\": %s",
        static_cast<unsigned long long>(totalRolls(r.observed)),
        faceFrequenciesJson(r.observed).c_str());
    put(out, ", \"chi_square\": %.6f, \"p_value\": %s, \"verdict\": \"%s\", ", r.fair.statistic,
        pValueField(r.fair.pValue).c_str(), fairnessVerdict(r.observed).c_str());
    put(out, "\"seed\": %u, \"rolls_a_position\": %lld, \"stage\": %d, \"stages\": %d, ", o.seed,
        o.rolls, search.stage() + 1, FitSearch::stages);
    put(out, "\"positions_searched\": %lld, \"rolls_simulated\": %lld, \"complete\": %s, ",
        r.pointsSearched, r.rollsSimulated, search.finished() ? "true" : "false");
    put(out, "\"interrupted\": %s, \"seconds\": %.3f, ", rolled.signal != 0 ? "true" : "false",
        rolled.seconds);
    // Members added since the first fit reports, after theirs.
    const std::string added = ", \"counts_by_face\": " + faceCountsJson(r.observed) +
                              ", \"frequencies_by_face\": " + faceFrequenciesJson(r.observed) +
                              ", \"positions\": " + positionsJson(o, search) +
                              provenanceJson(o, rolled.seconds) + "}\n";
    // Without a rolled position the best and its score mean nothing, so this leaves before they
    // are read.
    if (!r.any) {
        put(out, "\"best\": null, \"region\": null, \"heavy_side\": null");
        return out + added;
    }
    put(out, "\"best\": {\"position_mm\": ");
    putPosition(out, r.bestPosition);
    put(out, ", \"rolls\": %lld, \"counts\": %s", r.bestSums.rolls,
        faceCountsJson(r.bestSums.counts).c_str());
    put(out, ", \"frequencies\": %s", faceFrequenciesJson(r.bestSums.counts).c_str());
    put(out, ", \"log_likelihood\": %.6f, \"g\": %.6f, \"p_value\": %s, \"rolls_to_tell\": %s",
        r.bestScore.logLikelihood, r.bestScore.g, pValueField(r.bestScore.pValue).c_str(),
        rollsToTellJson(r.bestSums.counts).c_str());
    put(out, ", \"counts_by_face\": %s, \"frequencies_by_face\": %s}, ",
        faceCountsJson(r.bestSums.counts).c_str(),
        faceFrequenciesJson(r.bestSums.counts).c_str());
    // No side at all while a fair die explains the counts: the most likely
    // offset is then the simulation's noise.
    const std::string heavy =
        (fitHeavySide(r) == FitHeavySide::none
             ? std::string(", \"heavy_side\": null")
             : ", \"heavy_side\": \"" + heavySideSentence(r.bestPosition) + "\"") +
        added;
    // The bounds of an empty region are not printed, as they enclose no position.
    if (r.region.points == 0) {
        put(out, "\"region\": {\"positions\": 0, \"low_mm\": null, \"high_mm\": null, "
                 "\"size_mm\": null, \"contains_centre\": false}");
        return out + heavy;
    }
    put(out, "\"region\": {\"positions\": %lld, \"low_mm\": ", r.region.points);
    putPosition(out, r.region.low);
    put(out, ", \"high_mm\": ");
    putPosition(out, r.region.high);
    put(out, ", \"size_mm\": ");
    // The region's extent along each axis, high less low: from -0.2 to 0.3 gives 0.5. A region of
    // a single position has the size 0.
    putPosition(out, {r.region.high.x - r.region.low.x, r.region.high.y - r.region.low.y,
                      r.region.high.z - r.region.low.z});
    put(out, ", \"contains_centre\": %s}", r.region.centre ? "true" : "false");
    return out + heavy;
}

// A sentence broken into lines of at most `columns` characters at spaces,
// each after the first indented by two.
std::string wrapped(const std::string& sentence, std::size_t columns)
{
    // Words gather in `line`, which moves to `out` when the next word and its space would pass the
    // limit. With 10 columns, "one two three four" gives "one two", then "  three", as "  three
    // four" would take 12, then "  four".
    std::string out, line;
    std::size_t at = 0;
    while (at < sentence.size()) {
        std::size_t end = sentence.find(' ', at);
        if (end == std::string::npos)
            end = sentence.size();
        const std::string word = sentence.substr(at, end - at);
        // The indent counts towards the limit. A word longer than the limit is never cut: it
        // stands on a line of its own and runs over.
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            out += line + "\n";
            line = "  ";
        } else if (!line.empty() && line != "  ") {
            // No space goes after a bare indent, which would otherwise grow to three.
            line += ' ';
        }
        line += word;
        // Steps over the space; after the last word this passes the end and stops the loop.
        at = end + 1;
    }
    // An empty sentence gives no text at all, not an empty line, so a caller can append the result
    // without asking whether there was anything to say.
    return line.empty() ? out : out + line + "\n";
}

}  // namespace

std::string fitText(const FitResult& r)
{
    constexpr std::size_t columns = 79;
    // How the shared sentences are worded here: lengths with two decimals, and the option's name
    // as the command line has it.
    const FitWording wording{[](float v) {
                                 char text[32];
                                 std::snprintf(text, sizeof text, "%.2f", mm(v));
                                 return std::string(text);
                             },
                             "--rolls"};
    std::string out = wrapped(fitVerdictText(r), columns);
    out += wrapped(fitCentreText(r, wording), columns);
    out += wrapped(fitHeavySideText(r, wording), columns);
    const std::uint64_t seen = totalRolls(r.observed);
    put(out, "Counts of the die: %llu rolls\n", static_cast<unsigned long long>(seen));
    put(out, "Against a fair die: %s: %s\n", fitTestText(r).c_str(),
        fairnessVerdict(r.observed).c_str());
    // The die's own counts and their test need no simulation and are already in the text; what
    // follows needs a best position.
    if (!r.any)
        return out + "No position has been rolled yet.\n";
    put(out, "Positions searched: %lld, %lld simulated rolls\n", r.pointsSearched,
        r.rollsSimulated);
    put(out, "Most likely cube's offset: %s\n", fitOffsetText(r.bestPosition, wording).c_str());
    put(out, "  face  observed  simulated there\n");
    // At least 1, so that a die without rolls shows 0.000 and not a division by zero. Otherwise
    // 180 of 1000 rolls shows as 0.180.
    const double n = static_cast<double>(std::max<std::uint64_t>(1, seen));
    const double rolled = static_cast<double>(std::max(1LL, r.bestSums.rolls));
    for (std::size_t f = 0; f < 6; ++f)
        put(out, "  %zu     %.3f     %.3f\n", f + 1, static_cast<double>(r.observed[f]) / n,
            static_cast<double>(r.bestSums.counts[f]) / rolled);
    out += "  " + rollsToTellSentence(r.bestSums.counts) + "\n";
    return out + wrapped(fitRegionText(r, wording), columns);
}

std::string fitReportText(const Options& options, const FitSearch& search, const Rolled& rolled)
{
    const FitResult result = fitResult(search);
    // Anything other than json or csv is written as text.
    if (options.format == "json")
        return jsonReport(options, search, result, rolled);
    if (options.format == "csv")
        return csvReport(options, search);
    std::string out;
    // The text alone opens with this warning; the JSON says the same in its "complete" member, and
    // the CSV has no such column.
    if (!search.finished())
        put(out, "Provisional: from a fit interrupted in stage %d of %d, the answer of the "
                 "positions rolled so far\n",
            search.stage() + 1, FitSearch::stages);
    put(out, "fit of seed %u, %lld rolls a position, %s\n\n", options.seed, options.rolls,
        rolled.workers.c_str());
    out += fitText(result);
    put(out, "wall time: %.3f s\n", rolled.seconds);
    return out + madeByLine(options);
}
