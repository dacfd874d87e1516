/*
 * Replays one roll of a run and writes the die's state at each recorded step, as CSV or JSON. Data
 * goes one way: writeTrace has the outputs checked, gets the states from replayRoll, builds the
 * whole text in memory and hands it to deliverText. Both forms walk the same column table, so a
 * figure has the same name, order and digits in either.
 */
#include "batch/trace.h"

#include "batch/outputs.h"
#include "batch/report.h"
#include "sim/replay.h"

#include <chrono>
#include <limits>

namespace {

// Enough digits that every figure reads back as the number the physics had.
constexpr int exactDigits = std::numeric_limits<btScalar>::max_digits10;

// A figure of the die's state, in the scene's units and frame.
struct Column {
    // Goes unescaped into the CSV header and the JSON keys, so it must hold no comma, quote or
    // backslash.
    const char* name;
    btScalar (*value)(const DieState&);
};

// Between the step and its time, and the face on top: the CSV's columns
// and the keys of a step's JSON object alike.
const Column columns[] = {
    {"x", [](const DieState& s) { return s.position.x(); }},
    {"y", [](const DieState& s) { return s.position.y(); }},
    {"z", [](const DieState& s) { return s.position.z(); }},
    {"qw", [](const DieState& s) { return s.orientation.w(); }},
    {"qx", [](const DieState& s) { return s.orientation.x(); }},
    {"qy", [](const DieState& s) { return s.orientation.y(); }},
    {"qz", [](const DieState& s) { return s.orientation.z(); }},
    {"vx", [](const DieState& s) { return s.linearVelocity.x(); }},
    {"vy", [](const DieState& s) { return s.linearVelocity.y(); }},
    {"vz", [](const DieState& s) { return s.linearVelocity.z(); }},
    {"wx", [](const DieState& s) { return s.angularVelocity.x(); }},
    {"wy", [](const DieState& s) { return s.angularVelocity.y(); }},
    {"wz", [](const DieState& s) { return s.angularVelocity.z(); }},
};

// Seconds after the launch at step `step`; a step is 1/60 s, and
// microseconds tell every step's time apart.
void putTime(std::string& out, long step)
{
    put(out, "%.6f", stepTime(step));
}

std::string traceCsv(const RollReplay& replay)
{
    std::string out = "step,t";
    for (const Column& column : columns)
        out += std::string(",") + column.name;
    out += ",top," + std::string(madeByColumns) + "\n";
    // The same for every row, so it is made once before the loop.
    const std::string madeBy = madeByFields();
    for (const DieState& state : replay.states) {
        put(out, "%ld,", state.step);
        putTime(out, state.step);
        // The precision is passed as an int before the value, and the cast gives %g its double
        // whether btScalar is float (9 digits) or double (17).
        for (const Column& column : columns)
            put(out, ",%.*g", exactDigits, static_cast<double>(column.value(state)));
        // No comma stands between the two in this format, so madeBy has to bring its own.
        put(out, ",%c%s\n", state.top, madeBy.c_str());
    }
    return out;
}

void putJsonVector(std::string& out, const char* key, const btVector3& v)
{
    put(out, "\"%s\": [%.*g, %.*g, %.*g]", key, exactDigits, static_cast<double>(v.x()),
        exactDigits, static_cast<double>(v.y()), exactDigits, static_cast<double>(v.z()));
}

void putJsonStep(std::string& out, const DieState& state)
{
    put(out, "{\"step\": %ld, \"t\": ", state.step);
    putTime(out, state.step);
    for (const Column& column : columns)
        put(out, ", \"%s\": %.*g", column.name, exactDigits,
            static_cast<double>(column.value(state)));
    // The face is printed without quotes, so it must be a digit character for the JSON to parse.
    put(out, ", \"top\": %c}", state.top);
}

// The roll's launch and result, then its steps, one a line.
std::string traceJson(const Options& options, const RollReplay& replay, double seconds)
{
    // Needs at least one state: front() of an empty vector is undefined. The launch figures come
    // from this first state.
    const DieState& launch = replay.states.front();
    const RollResult& result = replay.result;
    std::string out;
    put(out, "{\"seed\": %u, \"roll\": %lld, \"rolls\": %lld, ", replay.seed, replay.roll,
        options.rolls);
    put(out, "\"position_mm\": [%.6f, %.6f, %.6f], ", static_cast<double>(replay.position.x),
        static_cast<double>(replay.position.y), static_cast<double>(replay.position.z));
    putJsonVector(out, "cube_offset", replay.cubeOffset);
    out += ", ";
    putJsonVector(out, "launch_velocity", launch.linearVelocity);
    out += ", ";
    putJsonVector(out, "launch_spin", launch.angularVelocity);
    put(out, ", \"face\": %c, \"step_count\": %ld, \"settled\": %s, \"time_to_rest\": ",
        result.face, result.steps, result.settled ? "true" : "false");
    putTime(out, result.steps);
    out += ",\n \"steps\": [";
    for (const DieState& state : replay.states) {
        // The separator hangs on the step number, not the place in the list: step 0 must come
        // first and once, or the array gets a stray or missing comma.
        out += state.step == 0 ? "\n  " : ",\n  ";
        putJsonStep(out, state);
    }
    // One roll is replayed on one thread, whatever --threads says.
    Options replayedBy = options;
    replayedBy.threads = 1;
    // provenanceJson begins with its own ", ", so the array closes without one.
    out += "\n]" + provenanceJson(replayedBy, seconds) + "}\n";
    return out;
}

}  // namespace

int writeTrace(const Options& options, std::string* error)
{
    int status = 0;
    *error = outputsRefused(options, &status);
    // A refusal ends here, before the roll is replayed, with the status outputsRefused set.
    if (!error->empty())
        return status;
    const auto start = std::chrono::steady_clock::now();
    const RollReplay replay =
        replayRoll(options.seed, options.traceRoll, pointPositions(options).front());
    // Covers the replay alone, not the formatting or writing; only the JSON form reports it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Any format other than "json" gives CSV.
    const std::string text =
        options.format == "json" ? traceJson(options, replay, seconds) : traceCsv(replay);
    switch (deliverText(options, text, "the trace", error)) {
    case Delivery::written:
        return 0;
    case Delivery::readerGone:
        // 128 + 13 = 141, with no line of its own added here.
        return readerGoneStatus;
    case Delivery::failed:
        break;
    }
    return 1;
}
