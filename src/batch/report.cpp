#include "batch/report.h"

#include "sim/sim.h"
#include "sim/sweep.h"

#include "batch/process.h"
#include "physics/physics.h"
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

// Appends printf-style text of any length by formatting twice, first to measure and then into the
// string. The arguments must not point into `out` itself, since growing it may move its
// characters.
void put(std::string& out, const char* format, ...)
{
    va_list arguments, again;
    va_start(arguments, format);
    // The measuring pass uses up the first list, so the writing pass needs a copy of its own.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // Empty text or a formatting error, which gives a negative length, leaves `out` as it was.
    if (length > 0) {
        const std::size_t at = out.size();
        // One character more than the text, for the null that vsnprintf writes; it is cut off
        // again below. Adding "abc" to 5 characters grows the string to 9, then trims it to 8.
        out.resize(at + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&out[at], static_cast<std::size_t>(length) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(length));
    }
    va_end(again);
}

// Rolls per second of this command's own rolling.
static double rate(const Report& t)
{
    // 150 rolls in 2.5 s give 60; with no time measured it gives 0 rather than dividing by zero.
    return t.seconds > 0 ? static_cast<double>(t.rolledHere) / t.seconds : 0.0;
}

static std::string jsonRolls(const std::optional<double>& rolls)
{
    // A missing number becomes a bare null, which keeps the JSON valid.
    return rolls ? rollsField(rolls) : "null";
}

// Each of the three numbers can be missing without the others, so each is turned into a field
// separately.
std::string rollsToTellJson(const FaceCounts& simulated)
{
    const RollsNeeded needed = rollsToTell(simulated);
    return "{\"estimate\": " + jsonRolls(needed.estimate) + ", \"low\": " + jsonRolls(needed.low) +
           ", \"high\": " + jsonRolls(needed.high) + "}";
}

// The bytes of the well-formed UTF-8 character at `at` in `text`, or 0
// when none begins there (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point past U+10FFFF).
static std::size_t utf8CharacterLength(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    // The lead byte's length, and the range its second byte must be in.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    }
    if (length == 0 || at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        // An argument or a file name need not be UTF-8, but JSON must be:
        // each byte that is no part of a character stands as U+FFFD.
        if (byte >= 0x80) {
            const std::size_t length = utf8CharacterLength(text, at);
            if (length == 0) {
                out += "\\ufffd";
                continue;
            }
            out.append(text, at, length);
            at += length - 1;
        } else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20)
            put(out, "\\u%04x", byte);
        else
            out += c;
    }
    return out + "\"";
}

std::string faceCountsJson(const FaceCounts& counts)
{
    std::string out = "[";
    for (std::size_t f = 0; f < counts.size(); ++f)
        put(out, "%s%llu", f ? ", " : "", static_cast<unsigned long long>(counts[f]));
    return out + "]";
}

std::string faceFrequenciesJson(const FaceCounts& counts)
{
    const double n = static_cast<double>(std::max<std::uint64_t>(1, totalRolls(counts)));
    std::string out = "[";
    for (std::size_t f = 0; f < counts.size(); ++f)
        put(out, "%s%.6f", f ? ", " : "", static_cast<double>(counts[f]) / n);
    return out + "]";
}

std::string provenanceJson(const Options& o, double seconds, std::optional<double> rate)
{
    std::string out = ", \"provenance\": {\"program\": " + jsonString(o.program) +
                      ", \"version\": " + jsonString(QUORVEL_VERSION) +
                      ", \"engine\": " + jsonString(rollEngine());
    put(out, ", \"seed\": %u, ", o.seed);
    if (o.processes > 0)
        put(out, "\"processes\": %d, ", o.processes);
    put(out, "\"threads\": %d, \"command\": [", o.threads);
    for (std::size_t a = 0; a < o.command.size(); ++a)
        out += (a ? ", " : "") + jsonString(o.command[a]);
    put(out, "], \"started\": %s, \"seconds\": %.3f", jsonString(o.started).c_str(), seconds);
    if (rate)
        put(out, ", \"rolls_per_second\": %.3f", *rate);
    return out + "}";
}

std::string madeByLine(const Options& o)
{
    return std::string("Quorvel ") + QUORVEL_VERSION + ", engine " + rollEngine() + ", seed " +
           std::to_string(o.seed) + "\n";
}

// Each face's 95 % interval: its low ends, or its high ends, in face order.
static std::string intervalEndsJson(const RollSums& sums, bool high)
{
    std::string out = "[";
    for (std::size_t f = 0; f < sums.counts.size(); ++f) {
        const Interval ci = wilsonInterval(sums.counts[f], static_cast<std::uint64_t>(sums.rolls));
        put(out, "%s%.6f", f ? ", " : "", high ? ci.high : ci.low);
    }
    return out + "]";
}

// The figures of `sums`, each member followed by ", ".
static void putJsonFigures(std::string& out, const RollSums& sums)
{
    const ChiSquareResult chi = chiSquareFair(sums.counts);
    const double n = static_cast<double>(sums.rolls);
    put(out, "\"counts\": {");
    for (int f = 0; f < 6; ++f)
        put(out, "%s\"%d\": %llu", f ? ", " : "", f + 1,
                    static_cast<unsigned long long>(sums.counts[f]));
    put(out, "}, \"frequencies\": {");
    for (int f = 0; f < 6; ++f)
        put(out, "%s\"%d\": %.6f", f ? ", " : "", f + 1, static_cast<double>(sums.counts[f]) / n);
    put(out, "}, \"chi_square\": %.6f, \"p_value\": %s, ", chi.statistic,
        pValueField(chi.pValue).c_str());
    put(out, "\"rolls_to_tell\": %s, ", rollsToTellJson(sums.counts).c_str());
    put(out, "\"unsettled\": %llu, ", static_cast<unsigned long long>(sums.unsettled));
    put(out, "\"mean_steps\": %.3f, ", static_cast<double>(sums.steps) / n);
}

// One object: the run's, or one point's of a sweep (`sums` at `at`), with
// `last`, members of its sweep's, at its end. Without rolls every figure is
// null: 0 rolls would count as a point, and a p-value of 1 as a perfectly
// fair die. A point has no timings of its own: its chunks are rolled side
// by side with other points', and resumed ones were timed by no one.
static void putJsonObject(std::string& out, const Options& o, const Report& t,
                          const RollSums& sums, const RollPosition& at, const std::string& last)
{
    const bool rolled = sums.rolls > 0;
    const bool point = !o.sweep.empty();
    put(out, "{\"rolls\": %s, \"seed\": %u, \"position_mm\": [%.6f, %.6f, %.6f], ",
        rolled ? std::to_string(sums.rolls).c_str() : "null", o.seed, static_cast<double>(at.x),
        static_cast<double>(at.y), static_cast<double>(at.z));
    if (rolled)
        putJsonFigures(out, sums);
    else
        put(out, "\"counts\": null, \"frequencies\": null, \"chi_square\": null, "
                 "\"p_value\": null, \"rolls_to_tell\": null, \"unsettled\": null, "
                 "\"mean_steps\": null, ");
    if (!point)
        put(out, "\"seconds\": %.3f, \"rolls_per_second\": %.3f, ", t.seconds, rate(t));
    put(out, "\"interrupted\": %s%s", t.interruptedBy != 0 ? "true" : "false", last.c_str());
    if (rolled)
        put(out, ", \"counts_by_face\": %s, \"frequencies_by_face\": %s, \"ci_low\": %s, "
                 "\"ci_high\": %s",
            faceCountsJson(sums.counts).c_str(), faceFrequenciesJson(sums.counts).c_str(),
            intervalEndsJson(sums, false).c_str(), intervalEndsJson(sums, true).c_str());
    else
        put(out, ", \"counts_by_face\": null, \"frequencies_by_face\": null, "
                 "\"ci_low\": null, \"ci_high\": null");
    out += point ? provenanceJson(o, t.seconds, rate(t)) : provenanceJson(o, t.seconds);
    out += "}";
}

// "position 9.000, 0.000, 0.000", or for a sweep its points and the axes
// it leaves at the position: "sweep x=-9:9:5 (5 points of 100 rolls), y
// 0.000, z 0.000".
static std::string whereText(const Options& o)
{
    std::string text;
    if (o.sweep.empty()) {
        put(text, "position %.3f, %.3f, %.3f", static_cast<double>(o.position[0]),
            static_cast<double>(o.position[1]), static_cast<double>(o.position[2]));
        return text;
    }
    // The rolls given here are for each point, not for the whole sweep.
    put(text, "sweep %s (%lld point%s of %lld rolls)", o.sweep.text().c_str(),
        o.sweep.pointCount(), o.sweep.pointCount() == 1 ? "" : "s", o.rolls);
    // A swept axis has no single position, so only the others are listed; with x swept, y and z
    // follow.
    for (int axis = 0; axis < 3; ++axis) {
        const bool swept = std::any_of(o.sweep.axes.begin(), o.sweep.axes.end(),
                                       [axis](const SweepAxis& a) { return a.axis == axis; });
        if (!swept)
            put(text, ", %c %.3f", "xyz"[axis], static_cast<double>(o.position[axis]));
    }
    return text;
}

// One position's figures: each face with its interval, a chart, the test
// against a fair die, and the rolls that would tell a die like this one.
static void putFaces(std::string& out, const RollSums& sums)
{
    const ChiSquareResult chi = chiSquareFair(sums.counts);
    const double n = static_cast<double>(std::max(1LL, sums.rolls));
    put(out, "face       count  frequency   95%% interval\n");
    for (int f = 0; f < 6; ++f) {
        const Interval ci = wilsonInterval(sums.counts[f], static_cast<std::uint64_t>(sums.rolls));
        // No rolls, no frequency: never 0 with the interval [0, 1].
        if (sums.rolls == 0)
            put(out, "%4d  %10d  %9s   -\n", f + 1, 0, "-");
        else
            put(out, "%4d  %10llu  %9.5f   %.5f - %.5f\n", f + 1,
                static_cast<unsigned long long>(sums.counts[f]),
                static_cast<double>(sums.counts[f]) / n, ci.low, ci.high);
    }
    put(out, "\n%s", textChart(sums.counts).c_str());
    if (sums.rolls == 0)
        put(out, "\nchi-square vs fair die: -, p-value -: %s\n", fairnessVerdict(sums.counts).c_str());
    else
        put(out, "\nchi-square vs fair die: %.3f (5 degrees of freedom), p-value %s: %s\n",
            chi.statistic, formatPValue(chi.pValue).c_str(), fairnessVerdict(sums.counts).c_str());
    put(out, "%s\n", rollsToTellSentence(sums.counts).c_str());
}

// A sweep's figures, a row a point. The rolls of different positions are
// never pooled: their sum is no die's, and a test of it would mean nothing.
static void putPoints(std::string& out, const Options& o, const Report& t)
{
    put(out, "frequency of each face at each point, and the p-value of its test against\n"
             "a fair die (chi-square, 5 degrees of freedom):\n\n");
    put(out, "       x        y        z      rolls      1      2      3      4      5      6"
             "  most  p-value\n");
    const std::vector<RollPosition> positions = pointPositions(o);
    for (std::size_t p = 0; p < t.points.size(); ++p) {
        const RollSums& sums = t.points[p];
        put(out, "%8.3f %8.3f %8.3f %10lld", static_cast<double>(positions[p].x),
            static_cast<double>(positions[p].y), static_cast<double>(positions[p].z), sums.rolls);
        // An interrupt may leave points with no rolls, and nothing to tell.
        const bool rolled = sums.rolls > 0;
        for (std::uint64_t count : sums.counts) {
            if (rolled)
                put(out, " %6.4f", static_cast<double>(count) / static_cast<double>(sums.rolls));
            else
                put(out, " %6s", "-");
        }
        put(out, "  %4s  %s\n", rolled ? mostFrequentFace(sums).c_str() : "-",
            rolled ? formatPValue(chiSquareFair(sums.counts).pValue).c_str() : "-");
    }
    put(out, "\npoints rolled: %lld of %zu\n", pointsRolled(t.points), t.points.size());
}

static void putText(std::string& out, const Options& o, const Report& t)
{
    const double n = static_cast<double>(std::max(1LL, t.sums.rolls));
    if (t.interruptedBy != 0)
        put(out, "interrupted after %lld of %lld rolls\n", t.sums.rolls, o.totalRolls());
    put(out, "%lld rolls, seed %u, %s mm, %s\n\n", t.sums.rolls, o.seed, whereText(o).c_str(),
        t.workers.c_str());
    if (o.sweep.empty())
        putFaces(out, t.sums);
    else
        putPoints(out, o, t);
    put(out, "unsettled rolls: %llu\n", static_cast<unsigned long long>(t.sums.unsettled));
    put(out, "mean steps per roll: %.1f\n", static_cast<double>(t.sums.steps) / n);
    put(out, "wall time: %.3f s, %.1f rolls per second\n", t.seconds,
                rate(t));
    out += madeByLine(o);
}

// A sweep's points as a list of the objects of a run's report.
static void putSweepJson(std::string& out, const Options& o, const Report& t)
{
    const std::vector<RollPosition> positions = pointPositions(o);
    // The sweep's own figure on every point, as its seed is.
    const std::string rolled = ", \"points_rolled\": " + std::to_string(pointsRolled(t.points));
    put(out, "[");
    for (std::size_t p = 0; p < t.points.size(); ++p) {
        put(out, p == 0 ? "\n  " : ",\n  ");
        putJsonObject(out, o, t, t.points[p], positions[p], rolled);
    }
    put(out, "\n]\n");
}


std::string reportText(const Options& options, const Report& report)
{
    const bool sweep = !options.sweep.empty();
    std::string out;
    if (options.format == "json") {
        if (sweep) {
            putSweepJson(out, options, report);
        } else {
            const RollPosition at{options.position[0], options.position[1], options.position[2]};
            putJsonObject(out, options, report, report.sums, at, "");
            out += "\n";
        }
    } else if (options.format == "csv") {
        const RollPosition at{options.position[0], options.position[1], options.position[2]};
        out = sweep ? sweepCsv(pointPositions(options), report.points, options.seed)
                    : statisticsCsv(report.sums.counts, {options.seed, at});
    } else {
        putText(out, options, report);
    }
    return out;
}

Delivery deliverReport(const Options& options, const Report& report, std::string* error)
{
    return deliverForms(
        options, [&report](const Options& inForm) { return reportText(inForm, report); }, error);
}

namespace {

// A text in the report's place, and where it goes (empty: standard output).
struct Form {
    std::string what;  // "the report", "the report as json"
    std::string path;
    std::string text;
};

Delivery toStandardOutput(const Form& form, std::string* error)
{
    errno = 0;
    std::fputs(form.text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return Delivery::written;
    if (errno == EPIPE)
        return Delivery::readerGone;
    if (error)
        *error = form.what + " could not be written: " + std::strerror(errno != 0 ? errno : EIO);
    return Delivery::failed;
}

// Every form or none: each file is written whole beside its target, and
// none replaces its target until all are (and standard output's is out).
Delivery deliverTogether(const std::vector<Form>& forms, std::string* error)
{
    std::vector<AtomicFile> files(forms.size());
    auto giveUp = [&files](Delivery delivery) {
        for (AtomicFile& file : files)
            file.abandon();
        forgetTemporary();
        return delivery;
    };
    const Form* streamed = nullptr;
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const Form& form = forms[f];
        if (form.path.empty()) {
            streamed = &form;
            continue;
        }
        std::string why;
        bool written = beginTemporary(files[f], form.path, &why);
        if (written && !files[f].write(form.text.data(), form.text.size())) {
            why = files[f].reason();
            written = false;
        }
        if (!written || !files[f].finish(&why)) {
            if (error)
                *error = "cannot write " + form.what + " '" + form.path + "': " + why;
            return giveUp(Delivery::failed);
        }
    }
    if (streamed) {
        const Delivery delivery = toStandardOutput(*streamed, error);
        if (delivery != Delivery::written)
            return giveUp(delivery);
    }
    for (std::size_t f = 0; f < forms.size(); ++f) {
        std::string why;
        if (!forms[f].path.empty() && !files[f].commit(&why)) {
            if (error)
                *error = "cannot write " + forms[f].what + " '" + forms[f].path + "': " + why;
            return giveUp(Delivery::failed);
        }
    }
    forgetTemporary();
    return Delivery::written;
}

}  // namespace

Delivery deliverForms(const Options& options,
                      const std::function<std::string(const Options&)>& textIn,
                      std::string* error)
{
    std::vector<Form> forms;
    if (options.reportWritten())
        forms.push_back({"the report", options.reportPath, textIn(options)});
    for (const auto& [form, path] : options.formFiles()) {
        Options inForm = options;
        inForm.format = form;
        inForm.reportPath = path == standardStreamName ? "" : path;
        forms.push_back({"the report as " + form, inForm.reportPath, textIn(inForm)});
    }
    return deliverTogether(forms, error);
}

Delivery deliverText(const Options& options, const std::string& text, const std::string& what,
                     std::string* error)
{
    return deliverTogether({{what, options.reportPath, text}}, error);
}
