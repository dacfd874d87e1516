// The batch runners' report of a run: text with a chart, JSON or CSV.
#pragma once

#include "sim/chunks.h"
#include "batch/options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Report {
    RollSums sums;              // every roll of the run, resumed ones included
    long long rolledHere = 0;   // rolled by this command, for the rate
    double seconds = 0.0;       // this command's wall time
    int interruptedBy = 0;      // the signal that stopped the run, or 0
    std::string workers;        // who rolled, for the text: "4 thread(s)"
    std::vector<RollSums> points;  // a sweep's, one a point; empty for one position
};

// printf's formatting, appended to `out`.
[[gnu::format(printf, 2, 3)]] void put(std::string& out, const char* format, ...);

// The rolls to tell a die like the simulated one from a fair one, as a JSON
// object: {"estimate": 120, "low": 95, "high": 160}, null for an end there
// is none of.
std::string rollsToTellJson(const FaceCounts& simulated);

// `text` as a JSON string, quotes and escapes included.
std::string jsonString(const std::string& text);
// Six numbers in face order, "[3, 1, 0, 2, 0, 4]", and the frequencies
// they make (each count over their sum).
std::string faceCountsJson(const FaceCounts& counts);
std::string faceFrequenciesJson(const FaceCounts& counts);
// The "provenance" member that ends every JSON report, its key and a ", "
// before it: the runner, its version, the roll engine, the seed, who
// rolled, the arguments, when it started and its wall time `seconds`; the
// rolls per second too when `rate` is given (a sweep, whose points have no
// timings of their own).
std::string provenanceJson(const Options& options, double seconds,
                           std::optional<double> rate = std::nullopt);
// The line that ends every text report, the same from either runner:
// "Quorvel 1.4, engine bullet-3.25/portable/rolls-2, seed 42".
std::string madeByLine(const Options& options);

// The report in the format the options ask for.
std::string reportText(const Options& options, const Report& report);
// How a text in the report's place went: written; not written because
// standard output is a pipe whose reader has gone (`| head`), which ends
// the command quietly with readerGoneStatus; or failed, with a line.
enum class Delivery { written, readerGone, failed };
// A process ended by SIGPIPE ends with this status: a runner whose reader
// has gone ends as the other tools of the pipeline do, with nothing said.
constexpr int readerGoneStatus = 128 + 13;

// The report to the options' report file, replaced whole, or to standard
// output. Delivery::failed, with a line that names the file and the
// reason, when it cannot be written (standard output included).
Delivery deliverReport(const Options& options, const Report& report, std::string* error);
// The report in every form the options ask for: its --format to standard
// output or --report (unless only --json, --csv or --text are given), then
// each of those to its file; `textIn` makes the report in the form of the
// options it is given. All or none: when one cannot be written, no file
// replaces its old one (or is made).
Delivery deliverForms(const Options& options,
                      const std::function<std::string(const Options&)>& textIn,
                      std::string* error);
// The same for any text in the report's place; `what` names it in the
// line ("the report").
Delivery deliverText(const Options& options, const std::string& text, const std::string& what,
                     std::string* error);
