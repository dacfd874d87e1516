/*
 * Turns a run's progress into text and back, and tells whether a saved run is the one a command
 * asks for. Finished chunks are added to the done set and the sums, and the text writes that state
 * as keyed lines in a fixed order. The reader takes the lines in the same order, so the two must
 * change together. It checks the form first, then that the figures agree with each other, and
 * gives back a checkpoint only when both hold. Comparing two runs words the first difference
 * found.
 */
#include "batch/checkpoint.h"

#include "base/assert.h"
#include "batch/option_values.h"
#include "common/input_text.h"
#include "physics/physics.h"
#include "sim/fit.h"
#include "sim/sweep.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// The format's number follows the header. Format 1 (quorvel-batch 1.3 and
// before) named no roll engine; its rolls were made with the C library's
// math functions, so they are not this program's rolls.
constexpr const char* headerStart = "quorvel-batch checkpoint ";
// The reader takes this number alone. Under it stand two layouts of a fit, with a line of its own
// and in the sweep's place, and both must stay readable.
constexpr int format = 2;
constexpr const char* otherRolls = ": its faces would not continue the same sequence";

// Nine significant digits give back the same float.
std::string floatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string positionText(const float position[3])
{
    return floatText(position[0]) + "," + floatText(position[1]) + "," + floatText(position[2]);
}

// As --fit takes them: "12,30,18,20,25,15".
std::string countsText(const FaceCounts& counts)
{
    // No blanks between the counts: the reader takes them as one word, up to the first space.
    std::string text;
    for (std::size_t face = 0; face < counts.size(); ++face)
        text += (face ? "," : "") + std::to_string(counts[face]);
    return text;
}

// Checkpoints written before a fit's counts had a line of their own gave
// them in the sweep's place, after this.
constexpr const char* oldFitPrefix = "fit:";

}  // namespace

void Checkpoint::complete(long long chunk, const RollSums& chunkSums)
{
    QUORVEL_ASSERT(chunk >= 0 && chunk < run.plan.chunkCount(), "a complete chunk is the run's");
    // A chunk added twice would put its rolls into the sums twice, and they would no longer match
    // the done chunks when read back.
    QUORVEL_ASSERT(!done.contains(chunk), "each chunk is counted once");
    QUORVEL_ASSERT(chunkSums.rolls == run.plan.rollsIn(chunk), "a complete chunk has all its rolls");
    done.add(chunk);
    sums.add(chunkSums);
    if (run.plan.pointRolls > 0) {
        // Only the first chunk makes the points, with empty sums; later calls find the size right
        // and change nothing.
        points.resize(static_cast<std::size_t>(run.plan.pointCount()));
        points[static_cast<std::size_t>(run.plan.pointOf(chunk))].add(chunkSums);
    }
}

// One line: the key, the rolls, the six face counts, the steps, the unsettled rolls. "sums 12 2 2
// 2 2 2 2 3000 0" is 12 rolls, two of each face, 3000 steps, none unsettled.
static void writeSums(std::ostream& out, const char* key, const RollSums& sums)
{
    out << key << " " << sums.rolls;
    for (std::uint64_t count : sums.counts)
        out << " " << count;
    out << " " << sums.steps << " " << sums.unsettled << "\n";
}

std::string checkpointText(const Checkpoint& c)
{
    std::ostringstream out;
    out << headerStart << format << "\n";
    out << "engine " << rollEngine() << "\n";
    out << "seed " << c.run.seed << "\n";
    out << "position " << floatText(c.run.position[0]) << " " << floatText(c.run.position[1])
        << " " << floatText(c.run.position[2]) << "\n";
    out << "rolls " << c.run.plan.rolls << "\n";
    out << "chunk " << c.run.plan.chunkRolls << "\n";
    out << "faces " << (c.run.faces ? "yes" : "no") << "\n";
    // The fit goes before the points; the reader looks for the two optional lines in this order,
    // by their first letter.
    if (c.run.fit)
        out << "fit " << countsText(*c.run.fit) << "\n";
    const bool points = c.run.plan.pointRolls > 0;
    if (points)
        out << "points " << c.run.plan.pointRolls << (c.run.sweep.empty() ? "" : " ") << c.run.sweep
            << "\n";
    writeSums(out, "sums", c.sums);
    if (points) {
        for (long long point = 0; point < c.run.plan.pointCount(); ++point) {
            const std::size_t at = static_cast<std::size_t>(point);
            // Until the first chunk is complete there are no points, yet the reader expects a line
            // for each of the plan's, so empty sums are written.
            writeSums(out, "point", at < c.points.size() ? c.points[at] : RollSums());
        }
    }
    out << "done " << c.done.text() << "\n";
    return out.str();
}

namespace {

// damaged: the line has not the form it should. wrong: it was read, but its figures cannot be
// true; the reader goes on after that, so damage further down is what gets reported.
enum class Read { ok, damaged, wrong };

// A line of sums under `key`. Read signed, so that a negative figure is
// refused rather than wrapped; the counts must add up to the rolls.
Read readSums(std::istream& in, const char* key, RollSums& sums)
{
    std::string word;
    long long counts[6] = {}, steps = 0, unsettled = 0;
    bool ok = (in >> word) && word == key && (in >> sums.rolls);
    for (long long& count : counts)
        ok = ok && (in >> count);
    if (!ok || !(in >> steps >> unsettled))
        return Read::damaged;
    long long counted = 0;
    bool wrong = sums.rolls < 0 || steps < 0 || unsettled < 0 || unsettled > sums.rolls;
    for (std::size_t face = 0; face < 6; ++face) {
        wrong = wrong || counts[face] < 0 || counts[face] > sums.rolls;
        counted += wrong ? 0 : counts[face];
        sums.counts[face] = static_cast<std::uint64_t>(counts[face]);
    }
    sums.steps = static_cast<std::uint64_t>(steps);
    sums.unsettled = static_cast<std::uint64_t>(unsettled);
    // 12 rolls with counts 2 2 2 2 2 1 make 11, which is wrong. The sums are filled in even then,
    // so the caller must look at the result before using them.
    return wrong || counted != sums.rolls ? Read::wrong : Read::ok;
}

// The rolls of the done chunks in each point of the plan.
std::vector<long long> doneRollsByPoint(const ChunkSet& done, const ChunkPlan& plan)
{
    std::vector<long long> rolls(static_cast<std::size_t>(plan.pointCount()), 0);
    // A range may run over several points. With 4 chunks a point, chunks 2 to 9 give point 0
    // chunks 2 and 3, point 1 chunks 4 to 7, and point 2 chunks 8 and 9.
    done.forEachRange([&](long long first, long long last) {
        // The part of the range in each point it spans.
        for (long long point = plan.pointOf(first); point <= plan.pointOf(last); ++point) {
            const long long from = std::max(first, point * plan.chunksAPoint());
            const long long to = std::min(last, (point + 1) * plan.chunksAPoint() - 1);
            // From the first roll of the first chunk to the end of the last, so the chunks need
            // not be of one size: starts at 200 and 300, the last with 50 rolls, make 300 + 50 -
            // 200 = 150.
            rolls[static_cast<std::size_t>(point)] +=
                plan.firstRoll(to) + plan.rollsIn(to) - plan.firstRoll(from);
        }
    });
    return rolls;
}

}  // namespace

std::optional<Checkpoint> parseCheckpoint(const std::string& text, std::string* error)
{
    // The reason is dropped when the caller passes no place for it; the empty result lets each
    // refusal be a single return.
    auto fail = [error](const std::string& why) -> std::optional<Checkpoint> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line.rfind(headerStart, 0) != 0)
        return fail("it is not a quorvel-batch checkpoint");
    // The whole rest of the line, so that anything after the number makes it unreadable too.
    const std::string number = line.substr(std::char_traits<char>::length(headerStart));
    if (number == "1")
        return fail("it was written by quorvel-batch 1.3 or earlier, which rolled differently" +
                    std::string(otherRolls));
    if (number != std::to_string(format))
        return fail("it is not a quorvel-batch checkpoint this version can read");
    std::string engine;
    // The engine's name runs to the end of its line and may hold spaces. It is compared before the
    // run is read, as rolls of another engine cannot be continued whatever else the text says.
    if (!(in >> line) || line != "engine" || !std::getline(in >> std::ws, engine))
        return fail("it is damaged");
    if (engine != rollEngine())
        return fail("its rolls were made by " + engine + ", this program's are made by " +
                    rollEngine() + otherRolls);
    Checkpoint c;
    ChunkPlan& plan = c.run.plan;
    std::string key, faces, done;
    long long seed = -1;  // read signed and checked, never wrapped into range
    // From here on ok carries the outcome: the first line that fails stops the reading of those
    // after it, and one check below refuses them all.
    bool ok = static_cast<bool>(in >> key) && key == "seed" && (in >> seed) && seed >= 0 &&
              seed <= 0xFFFFFFFFLL;
    c.run.seed = static_cast<std::uint32_t>(seed);
    ok = ok && (in >> key) && key == "position" &&
         (in >> c.run.position[0] >> c.run.position[1] >> c.run.position[2]);
    ok = ok && (in >> key) && key == "rolls" && (in >> plan.rolls);
    ok = ok && (in >> key) && key == "chunk" && (in >> plan.chunkRolls);
    ok = ok && (in >> key) && key == "faces" && (in >> faces) && (faces == "yes" || faces == "no");
    std::string fitError;
    // The fit line is optional. The next key is fit, points or sums, and its first letter tells
    // them apart without taking it from the stream.
    if (ok && (in >> std::ws).peek() == 'f') {
        std::string counts;
        ok = (in >> key) && key == "fit" && (in >> counts) &&
             (c.run.fit = parseFitCounts(counts, &fitError));
    }
    if (ok && (in >> std::ws).peek() == 'p') {
        // A fit's points line ends at its count, a sweep's names the sweep.
        std::string rest, extra;
        // The rest of the line is cut out first, so that a missing sweep does not take the next
        // line's key for its name.
        ok = (in >> key) && key == "points" && (in >> plan.pointRolls) && std::getline(in, rest);
        std::istringstream words(rest);
        words >> c.run.sweep;
        ok = ok && !(words >> extra);
        // The older form, "points 500 fit:12,30,18,20,25,15", becomes a fit with no sweep, just as
        // the newer lines give it.
        if (ok && !c.run.fit && c.run.sweep.rfind(oldFitPrefix, 0) == 0) {
            c.run.fit = parseFitCounts(c.run.sweep.substr(std::strlen(oldFitPrefix)), &fitError);
            ok = c.run.fit.has_value();
            c.run.sweep.clear();
        }
        // Points are a sweep's or a fit's, never both.
        ok = ok && c.run.sweep.empty() == c.run.fit.has_value();
    }
    ok = ok && (!c.run.fit || plan.pointRolls > 0);
    // These limits come before any use of the plan below, where the points' sums are allocated by
    // its count. The order within matters too: pointRolls is known to be above zero before it
    // divides. 1000 rolls in points of 300 would leave 100 over, and are refused.
    if (!ok || plan.rolls < minRolls || plan.rolls > maxRolls || plan.chunkRolls < 1 ||
        plan.chunkRolls > maxChunkRolls || plan.pointRolls < 0 ||
        (plan.pointRolls > 0 && (plan.pointRolls > plan.rolls || plan.rolls % plan.pointRolls != 0 ||
                                 plan.pointCount() > maxSweepPoints)))
        return fail("it is damaged");
    c.run.faces = faces == "yes";

    bool wrong = false;
    Read read = readSums(in, "sums", c.sums);
    if (plan.pointRolls > 0) {
        c.points.resize(static_cast<std::size_t>(plan.pointCount()));
        RollSums added;
        for (RollSums& point : c.points) {
            // Each round looks at the line read before it, beginning with the total; the last
            // point's result is looked at after the loop.
            if (read == Read::damaged)
                break;
            wrong = wrong || read == Read::wrong;
            read = readSums(in, "point", point);
            added.add(point);
        }
        wrong = wrong || !(added == c.sums);
    }
    if (read == Read::damaged || !(in >> key) || key != "done")
        return fail("it is damaged");
    wrong = wrong || read == Read::wrong;
    in >> std::ws;
    // When nothing follows the key, done stays empty and ChunkSet::parse decides on that.
    std::getline(in, done);
    std::string rest;
    if (!ChunkSet::parse(done, c.done) || (in >> rest))
        return fail("it is damaged");

    // The sums must be those of exactly the done chunks.
    wrong = wrong || c.done.last() >= plan.chunkCount() || c.done.rollsIn(plan) != c.sums.rolls;
    // Only once the done chunks are known to lie within the plan, as their points serve as
    // indexes. This finds what the total cannot: 100 rolls done in point 0 but written under point
    // 1.
    if (!wrong && plan.pointRolls > 0) {
        const std::vector<long long> rolls = doneRollsByPoint(c.done, plan);
        for (std::size_t point = 0; point < rolls.size(); ++point)
            wrong = wrong || rolls[point] != c.points[point].rolls;
    }
    if (wrong)
        return fail("its figures do not add up");
    return c;
}

// What kind of command made the run, in words: "a fit", "a sweep".
static std::string runKind(const RunIdentity& run)
{
    // Asked first, since a fit has an empty sweep too and would pass for a run at one position.
    if (run.fit)
        return "a fit";
    return run.sweep.empty() ? "a run at one position" : "a sweep";
}

// The engine is not compared here: parseCheckpoint has already refused any other.
std::string runDifference(const RunIdentity& saved, const RunIdentity& command)
{
    auto differs = [](const std::string& what, const std::string& savedValue,
                      const std::string& commandValue) {
        return "its " + what + " is " + savedValue + ", the command's " + commandValue;
    };
    // Said before anything else that differs, which would only follow from
    // it (a fit has no position and no sweep of its own).
    if (saved.fit.has_value() != command.fit.has_value())
        return "it is the checkpoint of " + runKind(saved) + ", and the command is " +
               runKind(command);
    if (saved.seed != command.seed)
        return differs("seed", std::to_string(saved.seed), std::to_string(command.seed));
    for (int axis = 0; axis < 3; ++axis) {
        // Exact comparison works because the text gives back the same float.
        if (saved.position[axis] != command.position[axis])
            return differs("position", positionText(saved.position),
                           positionText(command.position));
    }
    const bool fits = saved.fit && command.fit;
    if (fits && *saved.fit != *command.fit)
        return "it fits the counts " + countsText(*saved.fit) + ", the command " +
               countsText(*command.fit);
    if (saved.sweep != command.sweep)
        return differs("sweep", saved.sweep.empty() ? "none" : saved.sweep,
                       command.sweep.empty() ? "none" : command.sweep);
    // A fit's rolls grow with its stages: its rolls a position are its own.
    if (fits && saved.plan.pointRolls != command.plan.pointRolls)
        return differs("rolls a position", std::to_string(saved.plan.pointRolls),
                       std::to_string(command.plan.pointRolls));
    if (!fits && saved.plan.rolls != command.plan.rolls)
        return differs("roll count", std::to_string(saved.plan.rolls),
                       std::to_string(command.plan.rolls));
    // Done chunks are kept by number, and with another size the same number stands for other
    // rolls.
    if (saved.plan.chunkRolls != command.plan.chunkRolls)
        return differs("chunk size", std::to_string(saved.plan.chunkRolls),
                       std::to_string(command.plan.chunkRolls));
    if (saved.faces != command.faces)
        return saved.faces ? "it writes a faces file, the command does not"
                           : "it writes no faces file, the command does";
    // Empty means the same run: the command may continue the checkpoint.
    return "";
}
