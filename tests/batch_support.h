// Running the batch runners as a user would, and reading what they leave.
#pragma once

#include "build_paths.h"
#include "json_support.h"
#include "physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line and reads what it prints.
inline Outcome runCommand(const std::string& commandLine)
{
    // Tests run side by side in processes of their own: each needs its own file.
    static int calls = 0;
    const std::string errPath = std::filesystem::temp_directory_path() /
                                ("quorvel_batch_err_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(++calls) + ".txt");
    const std::string command = commandLine + " 2>" + errPath;
    Outcome o;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return o;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        o.out.append(buffer.data(), n);
    const int raw = ::pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    o.err = text.str();
    std::filesystem::remove(errPath);
    return o;
}

// The first lines of a checkpoint that this program wrote, for checkpoints
// made by hand.
inline std::string checkpointHead()
{
    return "quorvel-batch checkpoint 2\nengine " + rollEngine() + "\n";
}

// The fields every row of every CSV ends with: the version this build
// names (the one --version prints) and the engine a checkpoint names.
inline std::string madeByTail()
{
    return std::string(",") + QUORVEL_VERSION + "," + rollEngine();
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own for a test's files, removed afterwards.
struct Scratch {
    Scratch()
    {
        char pattern[] = "/tmp/quorvel-batch-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    // Nothing but the files the test made: no temporary file left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string dir;
};

// A command in the background, its output in files; for signals.
struct Background {
    Background(const std::string& commandLine, const std::string& dir)
        : out(dir + "/report"), err(dir + "/stderr")
    {
        const std::string command =
            "exec " + commandLine + " >" + out + " 2>" + err;
        pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    int wait()
    {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    pid_t pid = -1;
    std::string out, err;
};

inline long long jsonNumber(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + key.size() + 4);
}

// A report with what may differ between two runs of the same rolls taken
// out: the timings, who rolled them (threads, processes), and what made
// the report (the runner, its arguments, when it started).
inline std::string withoutTimings(const std::string& report)
{
    std::string text = report;
    const std::pair<std::string, std::string> cuts[] = {
        {"\"seconds\": ", "\"interrupted\""},  // JSON: seconds and rolls per second
        {"wall time: ", "\n"},
        {" mm, ", "\n"},
        {"\"provenance\": {", "}"},
    };
    for (const auto& [from, to] : cuts) {
        // Every one: a sweep's JSON has them in each point's object.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + from.size())) {
            const std::size_t end = text.find(to, at + from.size());
            if (end != std::string::npos)
                text.erase(at + from.size(), end - at - from.size());
        }
    }
    return text;
}

// Waits up to `seconds` for a file to appear.
inline bool waitForFile(const std::string& path, int seconds)
{
    for (int hundredths = 0; hundredths < 100 * seconds; ++hundredths) {
        if (std::filesystem::exists(path))
            return true;
        ::usleep(10000);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Traces

constexpr const char* traceHeader =
    "step,t,x,y,z,qw,qx,qy,qz,vx,vy,vz,wx,wy,wz,top,version,engine";

// A row of a --trace CSV: the fields as written, and read back.
struct TraceRow {
    std::vector<std::string> fields;
    long step = -1;
    double t = 0;
    float x = 0, y = 0, z = 0;
    float qw = 0, qx = 0, qy = 0, qz = 0;
    float vx = 0, vy = 0, vz = 0;
    float wx = 0, wy = 0, wz = 0;
    char top = '0';
};

// A trace's rows under its header; a failure, and the rows up to the first
// that is not a step's, when the CSV is not of that form.
inline std::vector<TraceRow> traceRows(const std::string& csv)
{
    std::istringstream in(csv);
    std::string line;
    std::vector<TraceRow> rows;
    if (!std::getline(in, line) || line != traceHeader) {
        ADD_FAILURE() << "not a trace's header: " << line;
        return rows;
    }
    while (std::getline(in, line)) {
        TraceRow row;
        std::istringstream split(line + ",");
        for (std::string field; std::getline(split, field, ',');)
            row.fields.push_back(field);
        // Every figure read whole, as the float it was written from.
        bool whole = row.fields.size() == 18 && row.fields[15].size() == 1 &&
                     row.fields[15][0] >= '1' && row.fields[15][0] <= '6' &&
                     "," + row.fields[16] + "," + row.fields[17] == madeByTail();
        auto read = [&whole](const std::string& field, auto convert) {
            char* end = nullptr;
            const auto value = convert(field.c_str(), &end);
            whole = whole && !field.empty() && *end == '\0';
            return value;
        };
        if (whole) {
            row.step = read(row.fields[0], [](const char* s, char** e) { return std::strtol(s, e, 10); });
            row.t = read(row.fields[1], [](const char* s, char** e) { return std::strtod(s, e); });
            float* figures[] = {&row.x,  &row.y,  &row.z,  &row.qw, &row.qx, &row.qy, &row.qz,
                                &row.vx, &row.vy, &row.vz, &row.wx, &row.wy, &row.wz};
            for (std::size_t i = 0; i < 13; ++i)
                *figures[i] = read(row.fields[i + 2], [](const char* s, char** e) { return std::strtof(s, e); });
            row.top = row.fields[15][0];
        }
        if (!whole) {
            ADD_FAILURE() << "not a step's row: " << line;
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Checkpoints

// The run the resume tests stop, in chunks of ten rolls: about a second of
// rolling here, and a checkpoint every twentieth of a second (see
// resumableRunIn), so that checkpoints come well before the end.
constexpr long long resumableRolls = 400;
inline std::string resumableRunOf(long long rolls)
{
    return "--rolls " + std::to_string(rolls) + " --position 3,0,0 --chunk 10";
}
inline const std::string resumableRun = resumableRunOf(resumableRolls);

// A resumable run in a test's folder: where it keeps its checkpoint and its
// faces, and its options (resumableRun, or as many rolls as given,
// `extra`, those files, a checkpoint every 0.05 s).
struct ResumableRun {
    std::string checkpoint;
    std::string faces;
    std::string arguments;
};

inline ResumableRun resumableRunIn(const std::string& dir, const std::string& extra,
                                   long long rolls = resumableRolls)
{
    ResumableRun run{dir + "/run.checkpoint", dir + "/faces.txt", ""};
    run.arguments = resumableRunOf(rolls) + extra + " --faces " + run.faces + " --checkpoint " +
                    run.checkpoint + " --checkpoint-every 0.05";
    return run;
}

// A figure of a checkpoint file ("seed", "rolls", or "sums" for the rolls
// it holds); -1 when the file or the figure is not there.
inline long long checkpointFigure(const std::string& path, const std::string& key)
{
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " ", 0) == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
}

// quorvel-batch's `command` (up to its --checkpoint) refuses the
// checkpoint `saved`, written to `checkpoint`, with status 2 and the one
// line "the checkpoint '...' `why`", and leaves it as it was.
inline void expectCheckpointRefused(const std::string& command, const std::string& checkpoint,
                                    const std::string& saved, const std::string& why)
{
    std::ofstream(checkpoint) << saved;
    const Outcome o = runCommand(command + " --checkpoint " + checkpoint);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "quorvel-batch: the checkpoint '" + checkpoint + "' " + why + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readFile(checkpoint), saved);
}

// Waits up to `seconds` until the checkpoint holds at least `rolls` rolls.
inline bool waitForCheckpointedRolls(const std::string& path, long long rolls, int seconds)
{
    for (int hundredths = 0; hundredths < 100 * seconds; ++hundredths) {
        if (checkpointFigure(path, "sums") >= rolls)
            return true;
        ::usleep(10000);
    }
    return false;
}

// Resumes a run from a checkpoint made by hand, which claims the first three
// of six chunks with sums no roll of that run gives (every roll a 1, one
// step each), beside a part file whose lines for them are those 1s: the
// resumed run keeps both, so those chunks were not rolled again, and rolls
// the rest as a run in one go does. `runner` is the command that runs a batch runner,
// up to its options.
inline void checkResumeSkipsTheChunksDone(const std::string& runner, const std::string& plain)
{
    Scratch scratch;
    const std::string run = "--rolls 60 --position 3,0,0 --seed 5 --chunk 10 --format csv";
    const std::string faces = scratch.dir + "/faces.txt";
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    std::ofstream(checkpoint) << checkpointHead() << "seed 5\nposition 3 0 0\n"
                                 "rolls 60\nchunk 10\nfaces yes\n"
                                 "sums 30 30 0 0 0 0 0 30 0\ndone 0-2\n";
    std::string planted;
    for (int roll = 0; roll < 30; ++roll)
        planted += "1\n";
    std::ofstream(faces + ".part", std::ios::binary) << planted << std::string(60, '\0');

    const Outcome resumed =
        runCommand(runner + " " + run + " --faces " + faces + " --checkpoint " + checkpoint);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string whole = scratch.dir + "/whole.txt";
    ASSERT_EQ(runCommand(plain + " " + run + " --faces " + whole).status, 0);
    const std::string wholeFaces = readFile(whole);
    EXPECT_EQ(readFile(faces), planted + wholeFaces.substr(60));
    // The counts: thirty 1s from the checkpoint, and the last thirty rolls'.
    long long counts[6] = {30, 0, 0, 0, 0, 0};
    for (std::size_t at = 60; at < wholeFaces.size(); at += 2)
        ++counts[wholeFaces[at] - '1'];
    for (int face = 0; face < 6; ++face) {
        const std::string row = std::to_string(face + 1) + "," + std::to_string(counts[face]) + ",";
        EXPECT_NE(resumed.out.find("\n" + row), std::string::npos) << row << "\n" << resumed.out;
    }
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
}

// Starts a run that keeps a checkpoint and, while it rolls, the same command
// again: the second is refused at once with status 2 and one line, and the
// first finishes with the faces of the run made alone. `runner` and `plain`
// are the commands of the runner tried and of quorvel-batch.
inline void checkASecondRunOnTheCheckpointIsRefused(const std::string& runner,
                                                    const std::string& plain)
{
    Scratch scratch;
    const std::string faces = scratch.dir + "/f.txt", checkpoint = scratch.dir + "/run.ckpt";
    // Some seconds of rolling on one thread a process.
    const std::string run = "--rolls 1200 --position 2,1,0 --seed 8 --chunk 10 --format csv";
    const std::string command =
        runner + " " + run + " --threads 1 --faces " + faces + " --checkpoint " + checkpoint;
    Background first(command, scratch.dir);
    // A new run writes its checkpoint before its first roll.
    ASSERT_TRUE(waitForFile(checkpoint, 30));
    const Outcome second = runCommand(command);
    EXPECT_EQ(second.status, 2) << second.err;
    std::istringstream lines(second.err);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("quorvel-batch", 0) == 0)
            said.push_back(line);
    }
    ASSERT_EQ(said.size(), 1u) << second.err;
    EXPECT_NE(said[0].find("the checkpoint '" + checkpoint + "' is in use by another run"),
              std::string::npos)
        << said[0];
    EXPECT_EQ(first.wait(), 0) << readFile(first.err);
    // On every thread, which rolls the same faces sooner.
    const std::string alone = scratch.dir + "/alone.txt";
    ASSERT_EQ(runCommand(plain + " " + run + " --faces " + alone).status, 0);
    EXPECT_EQ(readFile(faces), readFile(alone));
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
    EXPECT_FALSE(std::filesystem::exists(checkpoint + ".lock"));
}

// ---------------------------------------------------------------------------
// Stopped sweeps

// A sweep of seven points, some seconds of rolling a point on one thread,
// that a checkpoint in `dir` shows rolling within a few tenths of a second:
// stopped then, it has rolled some of its first point and not the others.
constexpr long long stoppedSweepPoints = 7;
inline ResumableRun stoppedSweepIn(const std::string& dir, const std::string& format)
{
    return resumableRunIn(dir, " --sweep x=-9:9:7 --seed 5 --threads 1 --format " + format,
                          100000);
}

// The figures a sweep's report gives a point, past its position.
inline const std::vector<std::string> pointFigureKeys = {
    "rolls", "counts", "frequencies", "chi_square", "p_value", "rolls_to_tell", "unsettled",
    "mean_steps", "counts_by_face", "frequencies_by_face", "ci_low", "ci_high"};

// A stopped sweep's CSV: every row has its point's position, a point rolled
// its figures, and one not reached none at all (nothing a plot or a mean over
// the file could take for a fair die's); the seed and, last, the points
// rolled are the run's, on every row. Returns the points rolled.
inline long long checkStoppedSweepCsv(const std::string& csv, long long points,
                                      const std::string& seed)
{
    std::istringstream rows(csv);
    std::string row;
    std::getline(rows, row);
    const std::string tail =
        ",seed,rolls_to_tell,points_rolled,rolls_to_tell_low,rolls_to_tell_high,version,engine";
    EXPECT_TRUE(row.size() > tail.size() && row.substr(row.size() - tail.size()) == tail) << row;
    std::vector<std::vector<std::string>> table;
    long long rolled = 0;
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream split(row + ",");
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 39u) << row;
        if (fields.size() != 39u)
            return -1;
        rolled += fields[3].empty() ? 0 : 1;
        // x, y, z; rolls to unsettled; seed; rolls to tell; points rolled.
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_FALSE(fields[f].empty()) << row;
        for (std::size_t f = 3; f < 32; ++f)
            EXPECT_EQ(fields[f].empty(), fields[3].empty()) << "field " << f << ": " << row;
        EXPECT_EQ(fields[32], seed) << row;
        if (fields[3].empty()) {
            EXPECT_EQ(fields[33], "") << row;
            EXPECT_EQ(fields[35], "") << row;
            EXPECT_EQ(fields[36], "") << row;
        }
        EXPECT_EQ("," + fields[37] + "," + fields[38], madeByTail()) << row;
        table.push_back(fields);
    }
    EXPECT_EQ(static_cast<long long>(table.size()), points) << csv;
    for (const std::vector<std::string>& fields : table)
        EXPECT_EQ(fields[34], std::to_string(rolled));
    return rolled;
}

// The same for its JSON: a point not reached has `null` for every figure.
inline long long checkStoppedSweepJson(const std::string& json, long long points)
{
    const std::optional<JsonValue> list = JsonReader::read(json);
    EXPECT_TRUE(list && static_cast<long long>(list->items.size()) == points) << json;
    if (!list)
        return -1;
    long long rolled = 0;
    for (const JsonValue& point : list->items) {
        const bool reached = point["rolls"].kind != JsonValue::Kind::null;
        rolled += reached ? 1 : 0;
        for (const std::string& key : pointFigureKeys)
            EXPECT_EQ(point[key].kind == JsonValue::Kind::null, !reached) << key << ": " << json;
        EXPECT_EQ(point["position_mm"].items.size(), 3u);
        EXPECT_TRUE(point["interrupted"].boolean);
    }
    for (const JsonValue& point : list->items)
        EXPECT_EQ(point["points_rolled"].text, std::to_string(rolled));
    return rolled;
}

// A report's provenance says what made it: the runner, the version
// --version prints, the engine a checkpoint names, the seed, who rolled
// (processes only for an MPI job), the arguments as given, a start in UTC
// to the second, and a wall time.
struct Made {
    std::string program;
    std::string seed;
    int threads = 0;
    int processes = 0;  // 0: no member
    std::vector<std::string> command;
};
inline void checkProvenance(const JsonValue& report, const Made& made, const std::string& runner)
{
    ASSERT_EQ(report.members.count("provenance"), 1u);
    const JsonValue& p = report["provenance"];
    std::vector<std::string> keys = {"program", "version", "engine", "seed"};
    if (made.processes > 0)
        keys.push_back("processes");
    for (const char* key : {"threads", "command", "started", "seconds"})
        keys.push_back(key);
    const std::vector<std::string> written(
        p.keys.begin(), p.keys.begin() + static_cast<long>(std::min(p.keys.size(), keys.size())));
    EXPECT_EQ(written, keys);
    if (written != keys)
        return;
    EXPECT_EQ(p["program"].text, made.program);
    const std::string version = runCommand(runner + " --version").out;
    EXPECT_EQ(made.program + " " + p["version"].text + "\n", version);
    const std::string head = checkpointHead();
    EXPECT_EQ("engine " + p["engine"].text + "\n", head.substr(head.find('\n') + 1));
    EXPECT_EQ(p["seed"].text, made.seed);
    EXPECT_EQ(p["threads"].number, made.threads);
    if (made.processes > 0) {
        EXPECT_EQ(p["processes"].number, made.processes);
    }
    std::vector<std::string> command;
    for (const JsonValue& argument : p["command"].items) {
        EXPECT_EQ(argument.kind, JsonValue::Kind::text);
        command.push_back(argument.text);
    }
    EXPECT_EQ(command, made.command);
    // ISO 8601 in UTC, and a moment of the last hour.
    std::tm started{};
    const char* end = ::strptime(p["started"].text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &started);
    EXPECT_TRUE(end && *end == '\0' && p["started"].text.size() == 20) << p["started"].text;
    const double ago = std::difftime(std::time(nullptr), ::timegm(&started));
    EXPECT_TRUE(ago >= -1 && ago < 3600) << p["started"].text;
    EXPECT_EQ(p["seconds"].kind, JsonValue::Kind::number);
    EXPECT_GE(p["seconds"].number, 0.0);
}

// A CSV read by its column names: the header, and a row a map.
struct CsvTable {
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows;
};
inline CsvTable csvTable(const std::string& csv)
{
    CsvTable table;
    std::istringstream in(csv);
    std::string line;
    auto split = [](const std::string& row) {
        std::vector<std::string> fields;
        std::istringstream fieldsIn(row + ",");
        for (std::string field; std::getline(fieldsIn, field, ',');)
            fields.push_back(field);
        return fields;
    };
    if (!std::getline(in, line))
        return table;
    table.columns = split(line);
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = split(line);
        EXPECT_EQ(fields.size(), table.columns.size()) << line;
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < fields.size() && c < table.columns.size(); ++c)
            row[table.columns[c]] = fields[c];
        table.rows.push_back(row);
    }
    return table;
}
