#include "batch/fit.h"

#include "batch/plot.h"
#include "batch/process.h"
#include "batch/report.h"
#include "common/faces_file.h"
#include "common/files.h"
#include "sim/heavy_side.h"

#include <cstdio>
#include <unistd.h>

bool readFitFaces(Options& options, int& status, std::string& message)
{
    if (options.fitFacesPath.empty())
        return true;
    const bool fromInput = options.fitFacesPath == standardStreamName;
    const FacesFileRead read = fromInput ? readFacesStream(STDIN_FILENO)
                                         : readFacesFile(options.fitFacesPath);
    const std::string name = fromInput ? "standard input" : "'" + options.fitFacesPath + "'";
    using Problem = FacesFileRead::Problem;
    if (read.problem == Problem::cannotOpen || read.problem == Problem::cannotRead) {
        status = 1;
        message = "cannot read " + name + ": " + read.error;
        return false;
    }
    if (!read.ok()) {
        status = usageStatus;
        message = name + " is not a faces file to fit: " + read.error;
        return false;
    }
    options.fitCounts = read.counts;
    return true;
}

std::optional<FitSearch> openFitSearch(const Options& options, const Ledger& ledger)
{
    if (!ledger.resumed())
        return FitSearch(*options.fitCounts, options.rolls);
    return FitSearch::restore(*options.fitCounts, options.rolls, ledger.record().points);
}

void takeRolls(FitSearch& search, const Ledger& ledger, const Rolled& rolled)
{
    std::vector<RollSums> sums = ledger.record().points;
    for (const auto& [point, cut] : rolled.cutShort)
        sums[static_cast<std::size_t>(point)].add(cut);
    search.take(sums);
}

void announceStage(const char* runner, const FitSearch& search, const Ledger& ledger)
{
    const long long points =
        static_cast<long long>(search.points().size() - search.stageStart());
    const long long left = ledger.record().run.plan.rolls - ledger.record().sums.rolls;
    std::fprintf(stderr, "%s: stage %d of %d: %lld positions %s, %lld rolls to go\n", runner,
                 search.stage() + 1, FitSearch::stages, points,
                 search.stage() == 0 ? "over the whole range" : "around the most likely so far",
                 left);
}

bool nextFitStage(FitSearch& search, Ledger& ledger, std::string* error)
{
    if (!search.stageComplete() || !search.nextStage())
        return false;
    ledger.grow(static_cast<long long>(search.points().size()));
    if (!ledger.save(nullptr, error))
        return false;
    return true;
}

namespace {

// Every roll of the fit so far, those of the chunks cut short by an
// interrupt included, as its report counts them.
long long rolledSoFar(const Ledger& ledger, const Rolled& rolled)
{
    long long rolls = ledger.record().sums.rolls;
    for (const auto& cut : rolled.cutShort)
        rolls += cut.second.rolls;
    return rolls;
}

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
    std::string name;
    std::string value;
    std::string json = {};  // its JSON when not the field's text: a boolean's
};

// A position's row of the table: the CSV's columns, and the members of each
// position's object in the JSON.
std::vector<Field> positionRow(const Options& o, const FitSearch& search, const FitPoint& point)
{
    const RollPosition at = point.position();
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
    const bool rolled = point.sums.rolls > 0;
    const FitScore score = rolled ? scoreFit(search.observed(), point.sums.counts) : FitScore();
    row.push_back({"log_likelihood", rolled ? number("%.6f", score.logLikelihood) : ""});
    row.push_back({"g", rolled ? number("%.6f", score.g) : ""});
    row.push_back({"p_value", rolled ? pValueField(score.pValue) : ""});
    row.push_back({"in_region", rolled ? (score.consistent ? "1" : "0") : "",
                   rolled ? (score.consistent ? "true" : "false") : ""});
    row.push_back({"seed", std::to_string(o.seed)});
    row.push_back({"cell_mm", number("%.6f", mm(point.cellMm()))});
    return row;
}

std::string csvReport(const Options& o, const FitSearch& search)
{
    std::string out;
    for (const Field& field : positionRow(o, search, FitPoint()))
        out += field.name + ",";
    out += madeByColumns + std::string("\n");
    for (const FitPoint& point : search.points()) {
        const std::vector<Field> row = positionRow(o, search, point);
        for (const Field& field : row)
            out += (&field == &row.front() ? "" : ",") + field.value;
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
    putPosition(out, {r.region.high.x - r.region.low.x, r.region.high.y - r.region.low.y,
                      r.region.high.z - r.region.low.z});
    put(out, ", \"contains_centre\": %s}", r.region.centre ? "true" : "false");
    return out + heavy;
}

}  // namespace

std::string fitReportText(const Options& options, const FitSearch& search, const Rolled& rolled)
{
    const FitResult result = fitResult(search);
    if (options.format == "json")
        return jsonReport(options, search, result, rolled);
    if (options.format == "csv")
        return csvReport(options, search);
    std::string out;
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

int endFit(const char* runner, const Options& options, Ledger& ledger, const FitSearch& search,
           const Rolled& rolled)
{
    if (rolled.failed)
        return endFailed(runner, "fit", options, ledger, nullptr, rolled);
    // Kept, complete, until the report and the plot are written: should
    // one fail, the same command writes them without rolling again.
    const bool complete = search.finished();
    std::string message;
    if (!options.checkpointPath.empty() && !ledger.save(nullptr, &message)) {
        std::fprintf(stderr, "%s: %s\n", runner, message.c_str());
        return 1;
    }
    const std::optional<int> ended = endOutputs(
        runner, "fit", options, ledger, complete, rolled, rolledSoFar(ledger, rolled),
        [&](std::string* error) {
            return deliverForms(
                options, [&](const Options& inForm) { return fitReportText(inForm, search, rolled); },
                error);
        },
        [&](std::string* error) {
            std::string subtitle = "counts";
            for (std::uint64_t count : search.observed())
                subtitle += " " + std::to_string(count);
            subtitle += ", " + std::to_string(search.rollsAPoint()) +
                        " rolls a position at first, seed " + std::to_string(options.seed) +
                        ", Quorvel " QUORVEL_VERSION;
            const PlotLook look{subtitle, options.plotInches[0], options.plotInches[1],
                                options.plotDpi};
            return plotFit(options.plotPath, search, look, error);
        });
    if (ended)
        return *ended;
    ledger.discard();
    return 0;
}
