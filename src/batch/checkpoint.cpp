#include "batch/checkpoint.h"

#include "common/input_text.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr const char* header = "quorvel-batch checkpoint 1";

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

}  // namespace

std::string checkpointText(const Checkpoint& c)
{
    std::ostringstream out;
    out << header << "\n";
    out << "seed " << c.run.seed << "\n";
    out << "position " << floatText(c.run.position[0]) << " " << floatText(c.run.position[1])
        << " " << floatText(c.run.position[2]) << "\n";
    out << "rolls " << c.run.plan.rolls << "\n";
    out << "chunk " << c.run.plan.chunkRolls << "\n";
    out << "faces " << (c.run.faces ? "yes" : "no") << "\n";
    out << "sums " << c.sums.rolls;
    for (std::uint64_t count : c.sums.counts)
        out << " " << count;
    out << " " << c.sums.steps << " " << c.sums.unsettled << "\n";
    out << "done " << c.done.text() << "\n";
    return out.str();
}

std::optional<Checkpoint> parseCheckpoint(const std::string& text, std::string* error)
{
    auto fail = [error](const std::string& why) -> std::optional<Checkpoint> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != header)
        return fail("it is not a quorvel-batch checkpoint");
    Checkpoint c;
    std::string key, faces, done;
    bool ok = static_cast<bool>(in >> key) && key == "seed" && (in >> c.run.seed);
    ok = ok && (in >> key) && key == "position" &&
         (in >> c.run.position[0] >> c.run.position[1] >> c.run.position[2]);
    ok = ok && (in >> key) && key == "rolls" && (in >> c.run.plan.rolls);
    ok = ok && (in >> key) && key == "chunk" && (in >> c.run.plan.chunkRolls);
    ok = ok && (in >> key) && key == "faces" && (in >> faces) && (faces == "yes" || faces == "no");
    // Read signed, so that a negative figure is refused rather than wrapped.
    long long counts[6] = {}, steps = 0, unsettled = 0;
    ok = ok && (in >> key) && key == "sums" && (in >> c.sums.rolls);
    for (long long& count : counts)
        ok = ok && (in >> count);
    ok = ok && (in >> steps >> unsettled);
    ok = ok && (in >> key) && key == "done";
    if (!ok)
        return fail("it is damaged");
    in >> std::ws;
    std::getline(in, done);
    std::string rest;
    if (!ChunkSet::parse(done, c.done) || (in >> rest))
        return fail("it is damaged");
    c.run.faces = faces == "yes";
    const ChunkPlan& plan = c.run.plan;
    if (plan.rolls < minRolls || plan.rolls > maxRolls || plan.chunkRolls < 1 ||
        plan.chunkRolls > maxChunkRolls)
        return fail("it is damaged");

    // The sums must be those of exactly the done chunks.
    long long counted = 0;
    bool negative = steps < 0 || unsettled < 0;
    for (std::size_t face = 0; face < 6; ++face) {
        negative = negative || counts[face] < 0 || counts[face] > c.sums.rolls;
        counted += counts[face];
        c.sums.counts[face] = static_cast<std::uint64_t>(counts[face]);
    }
    c.sums.steps = static_cast<std::uint64_t>(steps);
    c.sums.unsettled = static_cast<std::uint64_t>(unsettled);
    if (negative || c.done.last() >= plan.chunkCount() ||
        c.done.rollsIn(plan) != c.sums.rolls || counted != c.sums.rolls ||
        unsettled > c.sums.rolls)
        return fail("its figures do not add up");
    return c;
}

std::string runDifference(const RunIdentity& saved, const RunIdentity& command)
{
    auto differs = [](const std::string& what, const std::string& savedValue,
                      const std::string& commandValue) {
        return "its " + what + " is " + savedValue + ", the command's " + commandValue;
    };
    if (saved.seed != command.seed)
        return differs("seed", std::to_string(saved.seed), std::to_string(command.seed));
    for (int axis = 0; axis < 3; ++axis) {
        if (saved.position[axis] != command.position[axis])
            return differs("position", positionText(saved.position),
                           positionText(command.position));
    }
    if (saved.plan.rolls != command.plan.rolls)
        return differs("roll count", std::to_string(saved.plan.rolls),
                       std::to_string(command.plan.rolls));
    if (saved.plan.chunkRolls != command.plan.chunkRolls)
        return differs("chunk size", std::to_string(saved.plan.chunkRolls),
                       std::to_string(command.plan.chunkRolls));
    if (saved.faces != command.faces)
        return saved.faces ? "it writes a faces file, the command does not"
                           : "it writes no faces file, the command does";
    return "";
}
