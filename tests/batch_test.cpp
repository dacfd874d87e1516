// Runs the quorvel-batch program as a user would and reads what it prints.
#include <gtest/gtest.h>
#include <png.h>

#include "batch_support.h"
#include "json_support.h"
#include "mount_support.h"

#include "batch/plot.h"
#include "sim/chart.h"
#include "sim/fit.h"
#include "sim/sim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

Outcome runBatch(const std::string& arguments, const std::string& prefix = "")
{
    return runCommand(prefix + QUORVEL_BATCH + " " + arguments);
}

// quorvel-batch in the background.
struct BatchInBackground : Background {
    BatchInBackground(const std::string& arguments, const std::string& dir)
        : Background(std::string(QUORVEL_BATCH) + " " + arguments, dir)
    {
    }
};



TEST(BatchTest, JsonHasExactlyTheDocumentedKeysAndConsistentCounts)
{
    const Outcome o = runBatch("--rolls 60 --position 0,0,0 --seed 1 --format json");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::regex key("\"([a-z_0-9]+)\": ");
    std::vector<std::string> keys;
    for (std::sregex_iterator i(o.out.begin(), o.out.end(), key), end; i != end; ++i)
        keys.push_back((*i)[1]);
    const std::vector<std::string> expected = {
        "rolls", "seed", "position_mm", "counts", "1", "2", "3", "4", "5", "6", "frequencies",
        "1", "2", "3", "4", "5", "6", "chi_square", "p_value", "rolls_to_tell", "estimate",
        "low", "high", "unsettled", "mean_steps", "seconds", "rolls_per_second", "interrupted",
        "counts_by_face", "frequencies_by_face", "ci_low", "ci_high", "provenance", "program",
        "version", "engine", "seed", "threads", "command", "started", "seconds"};
    EXPECT_EQ(keys, expected);
    EXPECT_NE(o.out.find("\"rolls\": 60,"), std::string::npos);
    EXPECT_NE(o.out.find("\"seed\": 1,"), std::string::npos);
    EXPECT_NE(o.out.find("\"unsettled\": 0,"), std::string::npos);
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(o.out, counts, std::regex("\"counts\": \\{([^}]*)\\}")));
    int total = 0;
    const std::string countText = counts[1];
    const std::regex number(": (\\d+)");
    for (std::sregex_iterator i(countText.begin(), countText.end(), number), end; i != end; ++i)
        total += std::stoi((*i)[1]);
    EXPECT_EQ(total, 60);
}

std::vector<std::string> readLines(const std::string& path, std::string* raw)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    *raw = s.str();
    std::vector<std::string> lines;
    std::string line;
    std::istringstream split(*raw);
    while (std::getline(split, line))
        lines.push_back(line);
    return lines;
}

TEST(BatchTest, FacesFileHasOneFacePerLineAndRepeatsForTheSameSeed)
{
    const std::string dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string a = dir + "/quorvel_faces_a" + tag + ".txt";
    const std::string b = dir + "/quorvel_faces_b" + tag + ".txt";
    ASSERT_EQ(runBatch("--rolls 30 --position 4.5,-2,1 --seed 77 --faces " + a).status, 0);
    ASSERT_EQ(runBatch("--seed 77 --faces " + b + " --position 4.5,-2,1 --rolls 30").status, 0);
    std::string rawA, rawB;
    const std::vector<std::string> lines = readLines(a, &rawA);
    readLines(b, &rawB);
    ASSERT_EQ(lines.size(), 30u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.size() == 1 && line[0] >= '1' && line[0] <= '6') << line;
    EXPECT_EQ(rawA.back(), '\n');
    EXPECT_EQ(rawA, rawB);
}

TEST(BatchTest, ThreadCountDoesNotChangeTheFaces)
{
    const std::string dir = std::filesystem::temp_directory_path();
    std::string reference;
    for (int threads : {1, 2, 4}) {
        const std::string path = dir + "/quorvel_faces_" + std::to_string(::getpid()) + "_t" +
                                 std::to_string(threads) + ".txt";
        const Outcome o = runBatch("--rolls 40 --position -9,3,9 --seed 2026 --threads " +
                                   std::to_string(threads) + " --faces " + path);
        ASSERT_EQ(o.status, 0) << o.err;
        std::string raw;
        EXPECT_EQ(readLines(path, &raw).size(), 40u);
        if (threads == 1)
            reference = raw;
        EXPECT_EQ(raw, reference) << threads << " threads";
    }
}

TEST(BatchTest, TextReportNamesEveryFigure)
{
    const Outcome o = runBatch("--rolls 5 --position 9,0,0 --seed 3");
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* what : {"5 rolls, seed 3, position 9.000, 0.000, 0.000 mm", "chi-square",
                             "p-value", "die like this one", "unsettled rolls: 0",
                             "mean steps per roll", "rolls per second", "95% interval",
                             "('|' fair 1/6"})
        EXPECT_NE(o.out.find(what), std::string::npos) << what;
    // No progress line when stderr is not a terminal.
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST(BatchTest, CsvHasAHeaderAndOneRowAFace)
{
    const Outcome o = runBatch("--rolls 30 --position -4.5,0,9 --seed 8 --format csv");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream in(o.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed,"
                    "rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high,version,engine");
    int total = 0;
    std::string run;
    for (int face = 1; face <= 6; ++face) {
        ASSERT_TRUE(std::getline(in, line));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m,
                                     std::regex("(\\d),(\\d+),([0-9.]+),([0-9.]+),([0-9.]+),(.*)")))
            << line;
        EXPECT_EQ(std::stoi(m[1]), face);
        total += std::stoi(m[2]);
        EXPECT_LE(std::stod(m[4]), std::stod(m[3]));
        EXPECT_GE(std::stod(m[5]), std::stod(m[3]));
        // The run that made the file, the same on every row.
        if (face == 1)
            run = m[6];
        EXPECT_EQ(m[6], run);
    }
    ASSERT_TRUE(run.size() > madeByTail().size() &&
                run.substr(run.size() - madeByTail().size()) == madeByTail())
        << run;
    run.resize(run.size() - madeByTail().size());
    EXPECT_TRUE(std::regex_match(run, std::regex("-4\\.500000,0\\.000000,9\\.000000,30,"
                                                 "[0-9]+\\.[0-9]{6},[0-9]\\.[0-9]{5}(e-[0-9]+)?,8,"
                                                 "[0-9]*,[0-9]*,[0-9]*")))
        << run;
    EXPECT_EQ(total, 30);
    EXPECT_FALSE(std::getline(in, line));
}

// The rolls a person would need to tell a die like this one from a fair
// one are one figure in every format: the text's sentence, the JSON's
// numbers (null where there are none) and the CSV's last columns, for a run
// and for each point of a sweep.
TEST(BatchTest, TheRollsToTellAreOneFigureInEveryFormat)
{
    const auto countsOf = [](const JsonValue& object) {
        FaceCounts counts{};
        for (int face = 0; face < 6; ++face) {
            const JsonValue& count = object["counts"][std::to_string(face + 1)];
            counts[face] = static_cast<std::uint64_t>(count.number);
        }
        return counts;
    };
    const auto jsonRolls = [](const JsonValue& rolls) {
        return rolls.kind == JsonValue::Kind::null ? std::string() : rolls.text;
    };
    // The last fields before what made the file.
    const auto lastFields = [](std::string row, int count) {
        const std::string header = ",version,engine";
        const bool named = row.size() > header.size() &&
                           row.substr(row.size() - header.size()) == header;
        const std::string tail = named ? header : madeByTail();
        EXPECT_TRUE(row.size() > tail.size() && row.substr(row.size() - tail.size()) == tail)
            << row;
        row.resize(row.size() - std::min(row.size(), tail.size()));
        std::vector<std::string> fields;
        std::istringstream split(row);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        if (!row.empty() && row.back() == ',')
            fields.push_back("");
        return std::vector<std::string>(fields.end() - count, fields.end());
    };

    const std::string run = "--rolls 60 --position 9,0,0 --seed 3";
    const Outcome json = runBatch(run + " --format json");
    ASSERT_EQ(json.status, 0) << json.err;
    const std::optional<JsonValue> object = JsonReader::read(json.out);
    ASSERT_TRUE(object);
    const FaceCounts counts = countsOf(*object);
    const RollsNeeded needed = rollsToTell(counts);
    ASSERT_TRUE(needed.estimate && needed.low && needed.high) << json.out;
    const JsonValue& told = (*object)["rolls_to_tell"];
    EXPECT_EQ(told.keys, (std::vector<std::string>{"estimate", "low", "high"}));
    const std::vector<std::string> fields = {rollsField(needed.estimate), rollsField(needed.low),
                                             rollsField(needed.high)};
    EXPECT_EQ((std::vector<std::string>{jsonRolls(told["estimate"]), jsonRolls(told["low"]),
                                        jsonRolls(told["high"])}),
              fields);

    const Outcome csv = runBatch(run + " --format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream rows(csv.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row))
        EXPECT_EQ(lastFields(row, 3), fields) << row;

    // The text's line under the test's.
    const Outcome text = runBatch(run);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::size_t test = text.out.find("\nchi-square vs fair die: ");
    ASSERT_NE(test, std::string::npos) << text.out;
    const std::size_t line = text.out.find('\n', test + 1) + 1;
    EXPECT_EQ(text.out.substr(line, text.out.find('\n', line) - line),
              rollsToTellSentence(counts));

    // At x 0 these rolls cannot tell the die from a fair one: no estimate.
    const std::string sweep = "--rolls 10 --sweep x=-9:9:3 --seed 3";
    const Outcome points = runBatch(sweep + " --format json");
    ASSERT_EQ(points.status, 0) << points.err;
    const std::optional<JsonValue> list = JsonReader::read(points.out);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 3u);
    const Outcome sweepCsv = runBatch(sweep + " --format csv");
    ASSERT_EQ(sweepCsv.status, 0) << sweepCsv.err;
    std::istringstream sweepRows(sweepCsv.out);
    std::getline(sweepRows, row);
    EXPECT_EQ(lastFields(row, 4), (std::vector<std::string>{"rolls_to_tell", "points_rolled",
                                                            "rolls_to_tell_low",
                                                            "rolls_to_tell_high"}));
    int untold = 0;
    for (const JsonValue& point : list->items) {
        const RollsNeeded pointNeeded = rollsToTell(countsOf(point));
        const JsonValue& pointTold = point["rolls_to_tell"];
        EXPECT_EQ(jsonRolls(pointTold["estimate"]), rollsField(pointNeeded.estimate));
        EXPECT_EQ(jsonRolls(pointTold["low"]), rollsField(pointNeeded.low));
        EXPECT_EQ(jsonRolls(pointTold["high"]), rollsField(pointNeeded.high));
        untold += pointNeeded.estimate ? 0 : 1;
        ASSERT_TRUE(std::getline(sweepRows, row));
        EXPECT_EQ(lastFields(row, 4),
                  (std::vector<std::string>{rollsField(pointNeeded.estimate), "3",
                                            rollsField(pointNeeded.low),
                                            rollsField(pointNeeded.high)}))
            << row;
    }
    EXPECT_EQ(untold, 1) << points.out;
}

// One roll is exactly as far from fair as a fair die's own, whichever face
// it shows: X^2 is 5, and there is no estimate of the rolls to tell, in any
// format (once some 7e15 rolls, from a rounding).
TEST(BatchTest, ARollTellsNoRollsToTell)
{
    const std::string run = "--rolls 1 --position 0,0,0 --seed 3";
    const Outcome json = runBatch(run + " --format json");
    ASSERT_EQ(json.status, 0) << json.err;
    const std::optional<JsonValue> object = JsonReader::read(json.out);
    ASSERT_TRUE(object) << json.out;
    EXPECT_EQ((*object)["chi_square"].text, "5.000000");
    EXPECT_EQ((*object)["rolls_to_tell"]["estimate"].kind, JsonValue::Kind::null) << json.out;
    const Outcome csv = runBatch(run + " --format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",5.000000,0.415880,3,,2," + madeByTail() + "\n"), std::string::npos)
        << csv.out;
    const Outcome text = runBatch(run);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\nThese simulated rolls cannot tell a die like this one from a fair "
                            "one (95 %: 2 rolls or more)\n"),
              std::string::npos)
        << text.out;
}

// An offset, or a sweep's FROM or TO, past -9 to 9 mm is refused in one
// line with status 2, never moved to the end of the range and rolled there
// under the name of the position asked for; the ends themselves are rolled.
TEST(BatchTest, PositionsOutsideTheRangeAreRefused)
{
    struct Case {
        std::string arguments;
        std::string refusal;  // the whole of stderr; empty: rolled
        std::string rolledAt;  // for one that rolled, in its report's first line
    };
    const std::string outside = "' is outside -9 to 9 mm (see --help)\n";
    const std::string sweepOutside = "': FROM and TO must be within -9 to 9 mm (see --help)\n";
    const Case cases[] = {
        {"--position 9,-9,0.5", "", "position 9.000, -9.000, 0.500 mm"},
        {"--position -9.000,9e0,-9", "", "position -9.000, 9.000, -9.000 mm"},
        {"--sweep x=-9:9:3", "", "sweep x=-9:9:3 (3 points"},
        {"--sweep y=9:-9:2,z=-9:9:2", "", "sweep y=9:-9:2,z=-9:9:2 (4 points"},
        {"--position 12,0,0", "quorvel-batch: --position: '12" + outside, ""},
        {"--position 0,-9.001,0", "quorvel-batch: --position: '-9.001" + outside, ""},
        {"--position 0,0,1e3", "quorvel-batch: --position: '1e3" + outside, ""},
        {"--position inf,0,0", "quorvel-batch: --position: 'inf" + outside, ""},
        {"--sweep x=-20:20:3", "quorvel-batch: --sweep: 'x=-20:20:3" + sweepOutside, ""},
        {"--sweep x=0:9.5:2", "quorvel-batch: --sweep: 'x=0:9.5:2" + sweepOutside, ""},
        {"--sweep y=0:1:2,z=-10:0:2", "quorvel-batch: --sweep: 'z=-10:0:2" + sweepOutside, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runBatch("--rolls 1 --seed 3 --threads 1 " + c.arguments);
        if (c.refusal.empty()) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_NE(o.out.substr(0, o.out.find('\n')).find(c.rolledAt), std::string::npos)
                << o.out;
        } else {
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.err, c.refusal);
            EXPECT_EQ(o.out, "");
        }
    }
}

// The seed a report names: after "seed " in the text, the "seed" key of the
// JSON, the "seed" column of the CSV's first row. Empty when it names none.
std::string seedNamedIn(const std::string& report, const std::string& format)
{
    std::smatch found;
    if (format != "csv") {
        const std::regex seed(format == "json" ? "\"seed\": ([0-9]+)," : "seed ([0-9]+),");
        return std::regex_search(report, found, seed) ? found[1].str() : "";
    }
    std::istringstream lines(report);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    std::istringstream names(header), fields(row);
    for (std::string name, field; std::getline(names, name, ',') && std::getline(fields, field, ',');) {
        if (name == "seed")
            return field;
    }
    return "";
}

// Runs started at the same moment without --seed roll with seeds of their
// own, which each report names in every format: given again as --seed, it
// rolls the same run.
TEST(BatchTest, RunsStartedTogetherHaveSeedsOfTheirOwn)
{
    Scratch scratch;
    const std::string run = "--rolls 12 --position 2,0,-1 --threads 1";
    const std::string formats[] = {"text", "json", "csv"};
    std::string together;
    for (const std::string& format : formats)
        together += std::string(QUORVEL_BATCH) + " " + run + " --format " + format + " >" +
                    scratch.dir + "/" + format + " & ";
    ASSERT_EQ(std::system((together + "wait").c_str()), 0);
    std::set<std::string> seeds;
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        const std::string report = readFile(scratch.dir + "/" + format);
        const std::string seed = seedNamedIn(report, format);
        ASSERT_FALSE(seed.empty()) << report;
        seeds.insert(seed);
        const Outcome again = runBatch(run + " --format " + format + " --seed " + seed);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(withoutTimings(again.out), withoutTimings(report));
    }
    EXPECT_EQ(seeds.size(), std::size(formats));
}

// The first two processors this process may run on; fewer when it may
// run on fewer.
std::vector<int> twoUsableProcessors()
{
    cpu_set_t set;
    std::vector<int> found;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return found;
    for (int cpu = 0; cpu < CPU_SETSIZE && found.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            found.push_back(cpu);
    }
    return found;
}

// Without --threads a run rolls on one thread a processor it may run on
// (as taskset leaves them), not one a processor of the machine, and the
// report says how many rolled; --threads still wins.
TEST(BatchTest, ThreadsDefaultToTheProcessorsTheRunMayUse)
{
    const std::vector<int> cpus = twoUsableProcessors();
    if (cpus.size() < 2 || ::access("/usr/bin/taskset", X_OK) != 0)
        GTEST_SKIP() << "needs two processors and taskset";
    const std::string one = "taskset -c " + std::to_string(cpus[0]) + " ";
    const std::string two = "taskset -c " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) + " ";
    struct Case {
        std::string prefix;
        std::string threads;
        std::string rolledOn;
    };
    const Case cases[] = {
        {one, "", "1 thread(s)"},
        {two, "", "2 thread(s)"},
        {one, " --threads 3", "3 thread(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.threads);
        const Outcome o = runBatch("--rolls 4 --position 0,0,0 --seed 1" + c.threads, c.prefix);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')),
                  "4 rolls, seed 1, position 0.000, 0.000, 0.000 mm, " + c.rolledOn);
    }
    const std::string help = runBatch("--help").out;
    EXPECT_EQ(help.find("all hardware threads"), std::string::npos) << help;
    EXPECT_NE(help.find("(default: one for each CPU the\n"), std::string::npos) << help;
}

TEST(BatchTest, BadUsageExitsWithTwoAndOneLine)
{
    const char* cases[] = {
        "",
        "--rolls 10",
        "--position 0,0,0",
        "--rolls 0 --position 0,0,0",
        "--rolls 1000000001 --position 0,0,0",
        "--rolls -5 --position 0,0,0",
        "--rolls ten --position 0,0,0",
        "--rolls 10 --position 0,0",
        "--rolls 10 --position 0,0,0,0",
        "--rolls 10 --position a,0,0",
        "--rolls 10 --position 0,,0",
        "--rolls 10 --position 0,0,0 --seed x",
        "--rolls 10 --position 0,0,0 --seed -1",
        "--rolls 10 --position 0,0,0 --format xml",
        "--rolls 10 --position 0,0,0 --bogus",
        "--rolls 10 --position 0,0,0 --seed",
        "--rolls 10 --position 0,0,0 --threads 0",
        "--rolls 10 --position 0,0,0 --threads many",
        "--rolls 10 --position 0,0,0 --faces --bench",  // a missing value, not a file "--bench"
        "--rolls 10 --faces --position 0,0,0",
        "--rolls 10 --position 0,0,0 --checkpoint c --checkpoint-every 0.04",
        "--rolls 10 --position 0,0,0 --checkpoint c --checkpoint-every 86400.5",
        "--rolls 10 --position 0,0,0 --checkpoint c --checkpoint-every 1s",
        "--rolls 10 --position 0,0,0 --checkpoint c --checkpoint-every nan",
        "--rolls 10 --position 0,0,0 --checkpoint-every 0.5",
        "--rolls 10 --position 0,0,0 --plot-size 3.5x2.5",
        "--rolls 10 --position 0,0,0 --plot-dpi 300",
        "--rolls 10 --sweep x=-9:9:3 --plot-size 3.5x2.5",
        "--fit 1,1,1,1,1,1 --plot-dpi 300",
        "--bench --format json",
        "--bench --seed 3",
        "--bench --position 1,0,0",
        "--bench --faces out.txt",
    };
    for (const char* args : cases) {
        const Outcome o = runBatch(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_TRUE(o.out.empty()) << args;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << args << ": " << o.err;
    }
}

TEST(BatchTest, HelpDescribesEveryOption)
{
    const Outcome o = runBatch("--help");
    EXPECT_EQ(o.status, 0);
    for (const char* option :
         {"--rolls", "--position", "--seed", "--threads", "--faces", "--format", "--trace",
          "--bench"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    // The usage lines, above the first blank line, show a sweep's form too.
    const std::string usage = o.out.substr(0, o.out.find("\n\n"));
    EXPECT_NE(usage.find("\n       quorvel-batch --rolls N --sweep SPEC\n"
                         "                     [--plot FILE [--plot-size WxH] [--plot-dpi N]]\n"),
              std::string::npos)
        << usage;
}





// SIGINT or SIGTERM: no new roll, the report of the rolls made, their faces
// in place of the old file, and the status of the signal.
TEST(BatchTest, AnInterruptReportsAndKeepsTheRollsMadeSoFar)
{
    struct Case {
        int signal;
        int status;
    };
    for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        SCOPED_TRACE(c.signal);
        Scratch scratch;
        const std::string faces = scratch.dir + "/faces.txt";
        std::ofstream(faces) << "old faces\n";
        BatchInBackground batch("--rolls 1000000 --position 0,0,0 --seed 5 --format json --faces " + faces,
                         scratch.dir);
        ::sleep(2);
        ::kill(batch.pid, c.signal);
        EXPECT_EQ(batch.wait(), c.status);
        const std::string report = readFile(batch.out);
        EXPECT_NE(report.find("\"interrupted\": true"), std::string::npos) << report;
        const long long rolls = jsonNumber(report, "rolls");
        EXPECT_GT(rolls, 0);
        long long counted = 0;
        for (const char* face : {"1", "2", "3", "4", "5", "6"})
            counted += jsonNumber(report.substr(report.find("counts")), face);
        EXPECT_EQ(counted, rolls);
        // Exactly the faces of those rolls, in order, as a run of that length gives.
        ASSERT_EQ(runBatch("--rolls " + std::to_string(rolls) + " --position 0,0,0 --seed 5 " +
                           "--faces " + scratch.dir + "/same.txt")
                      .status,
                  0);
        EXPECT_EQ(readFile(faces), readFile(scratch.dir + "/same.txt"));
        std::filesystem::remove(scratch.dir + "/same.txt");
        EXPECT_NE(readFile(batch.err).find("interrupted after " + std::to_string(rolls) +
                                           " of 1000000 rolls"),
                  std::string::npos);
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"faces.txt", "report", "stderr"}));
    }
}

// A second signal ends it at once; the file it was replacing stays as it was.
TEST(BatchTest, ASecondInterruptEndsAtOnceAndLeavesTheOldFile)
{
    Scratch scratch;
    const std::string faces = scratch.dir + "/faces.txt";
    std::ofstream(faces) << "old faces\n";
    // Ending at once leaves the rolling threads unjoined, on purpose; under
    // ThreadSanitizer that must not count as a fault of its own.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    ::setenv("TSAN_OPTIONS", (std::string(tsan ? tsan : "") + " report_thread_leaks=0").c_str(), 1);
    BatchInBackground batch("--rolls 1000000 --position 0,0,0 --seed 5 --faces " + faces, scratch.dir);
    ::sleep(2);
    // Both signals pending before the runner may go on, so that no roll can
    // end the run between them on a busy machine.
    ::kill(batch.pid, SIGSTOP);
    ::kill(batch.pid, SIGTERM);
    ::kill(batch.pid, SIGINT);
    ::kill(batch.pid, SIGCONT);
    // Whichever of the two came second ends it.
    const int status = batch.wait();
    EXPECT_TRUE(status == 130 || status == 143) << status;
    EXPECT_EQ(readFile(faces), "old faces\n");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"faces.txt", "report", "stderr"}));
}

// A pipe or a device is written as a stream, in roll order; a write that
// fails stops the run with the file and the reason, and exit status 1.
// Before the first roll there is nothing to stop gracefully: one signal ends
// a run that waits for the reader of its faces pipe.
TEST(BatchTest, OneSignalEndsARunThatHasNotBegun)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs a signal's handler only once the blocking open returns";
#endif
    Scratch scratch;
    const std::string fifo = scratch.dir + "/faces.pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    BatchInBackground run("--rolls 100 --position 0,0,0 --faces " + fifo, scratch.dir);
    ::usleep(500000);
    ::kill(run.pid, SIGTERM);
    // A generous deadline, then the test ends it rather than wait for ever.
    int raw = 0;
    pid_t ended = 0;
    for (int tenths = 0; tenths < 300 && ended == 0; ++tenths) {
        ended = ::waitpid(run.pid, &raw, WNOHANG);
        if (ended == 0)
            ::usleep(100000);
    }
    if (ended == 0) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, &raw, 0);
        FAIL() << "one SIGTERM did not end the run within 30 s";
    }
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGTERM) << raw;
    EXPECT_EQ(readFile(run.out), "");
}

TEST(BatchTest, FacesGoToStreamsAsTheyComeAndWriteErrorsStopTheRun)
{
    Scratch scratch;
    const std::string file = scratch.dir + "/faces.txt";
    ASSERT_EQ(runBatch("--rolls 30 --position 2,0,0 --seed 9 --faces " + file).status, 0);
    const Outcome piped =
        runBatch("--rolls 30 --position 2,0,0 --seed 9 --format csv --faces /dev/stdout");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 60), readFile(file)) << "the faces come first, in order";
    // Standard output sent to a file, and the faces to /dev/stdout: the same
    // file holds both, the report after the faces.
    const std::string both = scratch.dir + "/both.txt";
    ASSERT_EQ(std::system((std::string(QUORVEL_BATCH) +
                           " --rolls 30 --position 2,0,0 --seed 9 --format csv --faces /dev/stdout >" +
                           both)
                              .c_str()),
              0);
    EXPECT_EQ(readFile(both), piped.out);
    const Outcome full = runBatch("--rolls 30 --position 0,0,0 --seed 9 --faces /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("'/dev/full' failed: No space left on device"), std::string::npos)
        << full.err;
    EXPECT_TRUE(full.out.empty());
}

// A faces file on a disk that fills up: the run stops, the old file stays
// and no temporary file is left.
TEST(BatchTest, AFullDiskStopsTheRunAndKeepsTheOldFacesFile)
{
    TmpfsMount disk("256k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string faces = disk.dir + "/faces.txt";
    std::ofstream(faces) << "old faces\n";
    // Room for the faces at the start, filled by another writer once the run
    // has begun: the run must stop at the first failed write, long before
    // its 100000 rolls (some minutes) are made.
    Scratch scratch;  // what it prints, off the full disk
    BatchInBackground run("--rolls 100000 --position 0,0,0 --seed 2 --threads 1 --faces " + faces,
                          scratch.dir);
    ::sleep(1);
    disk.fill();
    EXPECT_EQ(run.wait(), 1);
    const std::string err = readFile(run.err);
    EXPECT_NE(err.find(faces), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(readFile(faces), "old faces\n");
    // The faces and the filler: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.dir),
                            std::filesystem::directory_iterator()),
              2);
}

// Faces that plainly cannot fit are refused before the first roll, with the
// figures; a report that cannot be written is a failure that leaves nothing.
TEST(BatchTest, AShortDiskIsFoundBeforeRollingAndAReportFileThatCannotBeWrittenFails)
{
    TmpfsMount disk("64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    for (const std::string& keep : {std::string(), " --checkpoint " + disk.dir + "/c.ckpt"}) {
        const Outcome o =
            runBatch("--rolls 100000 --position 0,0,0 --faces " + disk.dir + "/f.txt" + keep);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("needs 200000 bytes for the faces (two a roll), and its file system "
                             "has "),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(std::filesystem::directory_iterator(disk.dir),
                  std::filesystem::directory_iterator());
    }
    disk.fill();
    const Outcome o = runBatch("--rolls 5 --position 0,0,0 --report " + disk.dir + "/r.txt");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quorvel-batch: cannot write the report '" + disk.dir +
                         "/r.txt': No space left on device\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(disk.dir + "/r.txt"));
}

// A new run whose first checkpoint cannot be written (no inode is left for
// it) ends before it rolls and takes away the part file and lock it made.
TEST(BatchTest, ARunWhoseCheckpointCannotBeWrittenLeavesNothing)
{
    // The folder itself, the lock and the part file: nothing more.
    TmpfsMount disk("1m,nr_inodes=3");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const Outcome o = runBatch("--rolls 30 --position 0,0,0 --faces " + disk.dir +
                               "/f.txt --checkpoint " + disk.dir + "/c.ckpt");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quorvel-batch: cannot write the checkpoint '" + disk.dir +
                         "/c.ckpt': No space left on device\n");
    EXPECT_EQ(std::filesystem::directory_iterator(disk.dir), std::filesystem::directory_iterator());
}

// Memory that runs out, in Bullet or anywhere else, is one line and status
// 1, with no faces file half made; never a crash.
TEST(BatchTest, RunningOutOfMemoryIsOneLine)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    int outOfMemory = 0;
    // A run that keeps a checkpoint keeps it (written before the first
    // roll), and takes its lock file away.
    for (const std::string& keep : {std::string(), std::string(" --checkpoint c.ckpt")}) {
        for (int megabytes = 16; megabytes <= 40; megabytes += 2) {
            Scratch scratch;
            const Outcome o = runBatch(
                "--rolls 100 --position 0,0,0 --threads 2 --faces " + scratch.dir + "/f.txt" + keep,
                "cd " + scratch.dir + " && ulimit -v " + std::to_string(megabytes * 1024) + "; ");
            SCOPED_TRACE(std::to_string(megabytes) + " MB" + keep);
            ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << " " << o.err;
            if (o.status == 0)
                continue;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            const bool outOfMemoryHere = o.err == "quorvel-batch: out of memory\n";
            if (keep.empty() || outOfMemoryHere) {
                for (const std::string& name : scratch.names())
                    EXPECT_TRUE(!keep.empty() && (name == "c.ckpt" || name == "f.txt.part"))
                        << name;
            }
            outOfMemory += outOfMemoryHere ? 1 : 0;
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit ran out of memory: the test tried nothing";
}

TEST(BatchTest, AReportThatCannotBeWrittenIsAFailure)
{
    const Outcome o = runBatch("--rolls 3 --position 0,0,0 --seed 1 >/dev/full");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("the report could not be written: No space left on device"),
              std::string::npos)
        << o.err;
}

// With the process limit reached, no thread can roll: one line, status 1.
// One thread that starts is enough, whatever --threads asked. Run as an
// unprivileged user, since the limit does not bind root.
TEST(BatchTest, TheProcessLimitIsReportedAndFewerThreadsStillRoll)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need threads of their own in every process";
#endif
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as nobody under a process limit";
    Scratch scratch;
    const std::string batch = scratch.dir + "/quorvel-batch";
    std::filesystem::copy_file(QUORVEL_BATCH, batch);
    ::chmod(scratch.dir.c_str(), 0755);
    struct Case {
        int limit;
        int status;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}}) {
        const std::string command =
            "setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c 'ulimit -u " +
            std::to_string(c.limit) + "; exec " + batch +
            " --rolls 5 --position 0,0,0 --seed 1 --threads 4' >" + scratch.dir + "/out 2>" +
            scratch.dir + "/err";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.limit;
        const std::string err = readFile(scratch.dir + "/err");
        if (c.status == 1) {
            EXPECT_EQ(err, "quorvel-batch: no thread could be started to roll on: Resource "
                           "temporarily unavailable\n");
        } else {
            // The report names the one thread that rolled, not the four asked for.
            const std::string out = readFile(scratch.dir + "/out");
            EXPECT_EQ(out.substr(0, out.find('\n')),
                      "5 rolls, seed 1, position 0.000, 0.000, 0.000 mm, 1 thread(s)");
        }
    }
}

// Faces of 40 rolls pinned from this build; the first row also agrees with
// an implementation of the same scene written apart from this program, with
// the same math functions. These are the faces on every platform and build.
// Another physics library, a changed constant of the scene or of the random
// sequence shows up here as other faces, whatever the number of threads.
TEST(BatchTest, PinnedSeedsAndPositionsGiveTheirKnownFaces)
{
    struct Case {
        const char* seed;
        const char* position;
        std::string faces;
    };
    const Case cases[] = {
        {"99", "0,0,0", "6632143442132444612155263136652261665523"},
        {"7", "9,0,0", "4434146432341464644352361444146344641541"},
        {"2024", "-4.5,7,-9", "3221231232113321122222216111211524312533"},
        {"4294967295", "9,9,9", "5144411111151454451541144115544411556455"},
    };
    Scratch scratch;
    const std::string path = scratch.dir + "/faces.txt";
    for (const Case& c : cases) {
        std::string expected;
        for (char face : c.faces)
            expected += std::string(1, face) + "\n";
        for (const std::string threads : {"", " --threads 1", " --threads 2"}) {
            const std::string args = std::string("--rolls 40 --position ") + c.position +
                                     " --seed " + c.seed + threads + " --faces " + path;
            SCOPED_TRACE(args);
            std::filesystem::remove(path);
            const Outcome o = runBatch(args);
            ASSERT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(readFile(path), expected);
        }
    }
}

TEST(BatchTest, UnwritableFacesFileIsAnError)
{
    const Outcome o = runBatch("--rolls 1 --position 0,0,0 --faces /nonexistent/dir/faces.txt");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("/nonexistent/dir/faces.txt"), std::string::npos);
}

}  // namespace

namespace {

// An uninterrupted run's faces and report, to compare a resumed one with.
struct Reference {
    std::string faces;
    std::string report;
};

Reference referenceRun(const std::string& dir, const std::string& arguments)
{
    const std::string faces = dir + "/reference-faces.txt";
    const Outcome o = runBatch(arguments + " --faces " + faces);
    EXPECT_EQ(o.status, 0) << o.err;
    Reference reference{readFile(faces), o.out};
    std::filesystem::remove(faces);
    return reference;
}

}  // namespace

// Killed outright after a checkpoint, the same command resumes, even
// without --seed (it takes the checkpoint's): the faces and report are those
// of a run that was never stopped.
TEST(BatchCheckpointTest, AKilledRunResumesToTheSameFacesAndReport)
{
    Scratch scratch;
    const auto [checkpoint, faces, command] = resumableRunIn(scratch.dir, " --format json");
    {
        BatchInBackground batch(command, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        ::kill(batch.pid, SIGKILL);
        batch.wait();
    }
    EXPECT_FALSE(std::filesystem::exists(faces));
    EXPECT_TRUE(std::filesystem::exists(faces + ".part"));
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), resumableRolls);
    const std::string seed = std::to_string(checkpointFigure(checkpoint, "seed"));

    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference =
        referenceRun(scratch.dir, resumableRun + " --format json --seed " + seed);
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(withoutTimings(resumed.out), withoutTimings(reference.report));
    // A complete run leaves its faces file and nothing else.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"faces.txt", "report", "stderr"}));
}

TEST(BatchCheckpointTest, AResumeRollsOnlyTheChunksNotDone)
{
    checkResumeSkipsTheChunksDone(QUORVEL_BATCH, QUORVEL_BATCH);
}

// SIGTERM, as a scheduler sends at a time limit: the rolls in flight end,
// the checkpoint is written, the report says how far the run got and how to
// go on, and the status is the signal's. Resumed, the run ends as if never
// stopped.
TEST(BatchCheckpointTest, SigtermWritesTheCheckpointAndTheSameCommandFinishes)
{
    Scratch scratch;
    const auto [checkpoint, faces, command] = resumableRunIn(scratch.dir, " --seed 5");
    BatchInBackground batch(command, scratch.dir);
    ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
    ::kill(batch.pid, SIGTERM);
    EXPECT_EQ(batch.wait(), 143);
    const std::string report = readFile(batch.out);
    EXPECT_EQ(report.rfind("interrupted after ", 0), 0u) << report;
    const std::string note = readFile(batch.err);
    EXPECT_NE(note.find("quorvel-batch: interrupted after "), std::string::npos) << note;
    EXPECT_NE(note.find("the checkpoint '" + checkpoint + "' holds "), std::string::npos) << note;
    EXPECT_NE(note.find("run the same command again to resume"), std::string::npos) << note;
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), resumableRolls);

    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference = referenceRun(scratch.dir, resumableRun + " --seed 5");
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(withoutTimings(resumed.out), withoutTimings(reference.report));
    EXPECT_FALSE(std::filesystem::exists(checkpoint));
}

// A checkpoint of another run is never resumed: the command is refused with
// status 2 and one line that says what differs, and the checkpoint is kept.
TEST(BatchCheckpointTest, ASecondRunOnTheCheckpointIsRefused)
{
    checkASecondRunOnTheCheckpointIsRefused(QUORVEL_BATCH, QUORVEL_BATCH);
}

// Two checkpoints that name one faces file: the second run is refused on
// the part file the first one holds, and leaves nothing of its own.
TEST(BatchCheckpointTest, APartFileInUseIsRefused)
{
    Scratch scratch;
    const std::string faces = " --faces " + scratch.dir + "/f.txt";
    BatchInBackground first("--rolls 2000 --position 0,0,0 --chunk 10 --threads 1" + faces +
                                " --checkpoint " + scratch.dir + "/a.ckpt",
                            scratch.dir);
    ASSERT_TRUE(waitForFile(scratch.dir + "/a.ckpt", 30));
    const Outcome second = runBatch("--rolls 2000 --position 0,0,0 --chunk 10" + faces +
                                    " --checkpoint " + scratch.dir + "/b.ckpt");
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "quorvel-batch: '" + scratch.dir +
                              "/f.txt.part' is being written by another run; wait for it to end "
                              "or stop it\n");
    ::kill(first.pid, SIGINT);
    EXPECT_EQ(first.wait(), 128 + SIGINT);
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{"a.ckpt", "f.txt.part", "report", "stderr"}));
}

// The run of the checkpoints made by hand below, which are refused before
// a roll is made.
const std::string savedRun = "--rolls 5000 --position 3,0,0 --chunk 10";

TEST(BatchCheckpointTest, ACheckpointOfAnotherRunIsRefused)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string saved =
        checkpointHead() + "seed 5\nposition 3 0 0\nrolls 5000\nchunk 10\n"
        "faces no\nsums 10 1 2 3 4 0 0 20000 0\ndone 0\n";
    const std::string base = " --checkpoint " + checkpoint;
    struct Case {
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {savedRun + " --seed 6", "its seed is 5, the command's 6"},
        {"--rolls 5000 --position 3,0,0.5 --chunk 10",
         "its position is 3,0,0, the command's 3,0,0.5"},
        {"--rolls 5001 --position 3,0,0 --chunk 10", "its roll count is 5000, the command's 5001"},
        {"--rolls 5000 --position 3,0,0", "its chunk size is 10, the command's 4"},
        {savedRun + " --faces " + scratch.dir + "/f.txt",
         "it writes no faces file, the command does"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::ofstream(checkpoint) << saved;
        const Outcome o = runBatch(c.arguments + base);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, "quorvel-batch: the checkpoint '" + checkpoint + "' is of another run: " +
                             c.line + "\n");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(readFile(checkpoint), saved);
    }
    std::ofstream(checkpoint) << checkpointHead() << "seed 5\n";
    const Outcome damaged = runBatch(savedRun + base);
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(damaged.err, "quorvel-batch: the checkpoint '" + checkpoint +
                               "' cannot be resumed: it is damaged\n");
}

// A checkpoint whose rolls were made differently, by quorvel-batch 1.3 with
// the C library's math functions or by another roll engine, would continue
// another sequence of faces: it is refused with status 2 and one line, and
// kept.
TEST(BatchCheckpointTest, ACheckpointOfOtherRollsIsRefused)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string body = "seed 5\nposition 3 0 0\nrolls 5000\nchunk 10\nfaces no\n"
                             "sums 10 1 2 3 4 0 0 20000 0\ndone 0\n";
    const std::string otherEngine = "bullet-3.24/musl-1.2.3-1/rolls-1";
    ASSERT_NE(otherEngine, rollEngine());
    struct Case {
        std::string saved;
        std::string why;
    };
    const Case cases[] = {
        {"quorvel-batch checkpoint 1\n" + body,
         "it was written by quorvel-batch 1.3 or earlier, which rolled differently: its faces "
         "would not continue the same sequence"},
        {"quorvel-batch checkpoint 2\nengine " + otherEngine + "\n" + body,
         "its rolls were made by " + otherEngine + ", this program's are made by " +
             rollEngine() + ": its faces would not continue the same sequence"},
        {"quorvel-batch checkpoint 3\n" + body,
         "it is not a quorvel-batch checkpoint this version can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        expectCheckpointRefused(std::string(QUORVEL_BATCH) + " " + savedRun + " --seed 5",
                                checkpoint, c.saved, "cannot be resumed: " + c.why);
    }
}

// Point p of a sweep takes rolls p x N to (p + 1) x N - 1 of the run's
// sequence: its faces are the last N of a run of (p + 1) x N rolls at the
// point's position, on any thread count and chunk size.
TEST(BatchSweepTest, EachPointRollsItsStretchOfTheSequence)
{
    Scratch scratch;
    const std::string faces = scratch.dir + "/sweep.txt";
    const std::string plain = scratch.dir + "/plain.txt";
    // x downwards, y upwards: six points of five rolls.
    const char* points[] = {"9,-2,1", "9,2,1", "0,-2,1", "0,2,1", "-9,-2,1", "-9,2,1"};
    for (const char* extra : {" --threads 1", " --threads 2 --chunk 2"}) {
        SCOPED_TRACE(extra);
        const Outcome sweep = runBatch(std::string("--rolls 5 --sweep x=9:-9:3,y=-2:2:2 ") +
                                       "--position 7,7,1 --seed 12 --format csv --faces " + faces +
                                       extra);
        ASSERT_EQ(sweep.status, 0) << sweep.err;
        const std::string swept = readFile(faces);
        ASSERT_EQ(swept.size(), 60u);
        for (int p = 0; p < 6; ++p) {
            ASSERT_EQ(runBatch("--rolls " + std::to_string(5 * (p + 1)) + " --position " +
                               points[p] + " --seed 12 --format csv --faces " + plain)
                          .status,
                      0);
            const std::string whole = readFile(plain);
            EXPECT_EQ(swept.substr(10 * p, 10), whole.substr(whole.size() - 10)) << points[p];
        }
        // One CSV row a point, at its position, with its own counts.
        std::istringstream rows(sweep.out);
        std::string row;
        std::getline(rows, row);
        EXPECT_EQ(row.rfind("x,y,z,rolls,count_1,", 0), 0u) << row;
        for (int p = 0; p < 6; ++p) {
            ASSERT_TRUE(std::getline(rows, row));
            EXPECT_NE(row.find(",5,"), std::string::npos) << row;
        }
        EXPECT_EQ(sweep.out.find("9.000000,-2.000000,1.000000,5,"), sweep.out.find('\n') + 1);
    }
}

// A sweep stopped by SIGTERM and run again ends with the CSV and faces of a
// sweep never stopped: each point's sums are kept in the checkpoint.
TEST(BatchSweepTest, AStoppedSweepResumesToTheSameReport)
{
    Scratch scratch;
    const std::string sweep = "--rolls 80 --sweep x=-9:9:5,z=4:4:1 --chunk 10 --seed 8 "
                              "--format csv";
    const std::string faces = scratch.dir + "/faces.txt";
    const std::string checkpoint = scratch.dir + "/run.checkpoint";
    const std::string command = sweep + " --faces " + faces + " --checkpoint " + checkpoint +
                                " --checkpoint-every 0.05";
    {
        BatchInBackground batch(command, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 20, 60));
        ::kill(batch.pid, SIGTERM);
        EXPECT_EQ(batch.wait(), 143);
    }
    EXPECT_LT(checkpointFigure(checkpoint, "sums"), 400);
    const Outcome resumed = runBatch(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const Reference reference = referenceRun(scratch.dir, sweep);
    EXPECT_TRUE(readFile(faces) == reference.faces);
    EXPECT_EQ(resumed.out, reference.report);
    EXPECT_EQ(std::count(resumed.out.begin(), resumed.out.end(), '\n'), 6);
}

// A sweep's text names the swept range and gives a row a point, each with
// its own test; the rolls of different positions are never pooled into one
// table, chart or verdict. An interrupt leaves the points not reached blank.
TEST(BatchSweepTest, TextReportIsATableOfThePointsWithoutAPooledVerdict)
{
    const Outcome text = runBatch("--rolls 20 --sweep x=-9:9:3 --position 5,1,2 --seed 4");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("60 rolls, seed 4, sweep x=-9:9:3 (3 points of 20 rolls), y 1.000, "
                             "z 2.000 mm, ", 0), 0u) << text.out;
    for (const char* pooled : {"chi-square vs fair die", "biased", "consistent with",
                               "face       count", "('|' fair 1/6", "die like this one"})
        EXPECT_EQ(text.out.find(pooled), std::string::npos) << pooled << "\n" << text.out;
    // Each row: the point, its rolls, six frequencies, the face most often
    // and the p-value of the point's own test, always four digits.
    const std::regex pointRow(" *(-?[0-9.]+) +1\\.000 +2\\.000 +20( 0\\.[0-9]{4}){6} +[1-6]  "
                              "([0-9]\\.[0-9]{3}e-[0-9]+|0\\.0*[1-9][0-9]{3}|1\\.000)");
    std::istringstream lines(text.out);
    std::vector<std::string> xs;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, pointRow))
            xs.push_back(m[1]);
    }
    EXPECT_EQ(xs, (std::vector<std::string>{"-9.000", "0.000", "9.000"})) << text.out;
    EXPECT_NE(text.out.find("\npoints rolled: 3 of 3\nunsettled rolls: "), std::string::npos)
        << text.out;

    Scratch scratch;
    BatchInBackground batch("--rolls 1000000 --sweep x=-9:9:3 --seed 5 --threads 1", scratch.dir);
    ::sleep(2);
    ::kill(batch.pid, SIGINT);
    EXPECT_EQ(batch.wait(), 130);
    const std::string report = readFile(batch.out);
    EXPECT_EQ(report.find("biased"), std::string::npos) << report;
    for (const char* x : {"   0.000", "   9.000"}) {
        const std::string blank = std::string(x) + "    0.000    0.000          0      -      -"
                                  "      -      -      -      -     -  -\n";
        EXPECT_NE(report.find(blank), std::string::npos) << report;
    }
    EXPECT_NE(report.find("\npoints rolled: 1 of 3\n"), std::string::npos) << report;
}

// A sweep stopped in its first point, as the text above: in CSV and JSON
// the points not reached have no figures (once 0 rolls and the p-value 1 of
// a perfectly fair die), and every row says how many points were rolled.
TEST(BatchSweepTest, AStoppedSweepGivesThePointsNotReachedNoFigures)
{
    for (const std::string format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        Scratch scratch;
        const ResumableRun run = stoppedSweepIn(scratch.dir, format);
        BatchInBackground batch(run.arguments, scratch.dir);
        ASSERT_TRUE(waitForCheckpointedRolls(run.checkpoint, 10, 60));
        ::kill(batch.pid, SIGINT);
        EXPECT_EQ(batch.wait(), 130);
        const std::string report = readFile(batch.out);
        const long long rolled = format == "csv"
                                     ? checkStoppedSweepCsv(report, stoppedSweepPoints, "5")
                                     : checkStoppedSweepJson(report, stoppedSweepPoints);
        EXPECT_GE(rolled, 1) << report;
        EXPECT_LT(rolled, stoppedSweepPoints) << report;
    }
}

TEST(BatchSweepTest, BadSweepsExitWithTwoAndOneLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--rolls 5 --sweep w=0:1:2",
         "--sweep: 'w=0:1:2' is not AXIS=FROM:TO:STEPS with AXIS x, y or z"},
        {"--rolls 5 --sweep x=0:1:0", "--sweep: 'x=0:1:0': STEPS must be a whole number from 1"},
        {"--rolls 5 --sweep x=0:1", "--sweep: 'x=0:1' is not AXIS=FROM:TO:STEPS"},
        {"--rolls 5 --sweep x=a:1:2", "--sweep: 'x=a:1:2': FROM and TO must be numbers"},
        {"--rolls 5 --sweep x=0:1:2,x=1:2:2", "--sweep: the axis x is swept twice"},
        {"--rolls 5 --sweep x=0:1:2,y=0:1:2,z=0:1:2",
         "--sweep: one or two axes may be swept, not three"},
        {"--rolls 500000000 --sweep x=0:1:3",
         "--sweep: 3 points of 500000000 rolls are more than 1000000000 rolls"},
        // Refused before anything is held for them.
        {"--rolls 1 --sweep x=0:1:1000000000",
         "--sweep: a sweep has at most 100000 points (the STEPS multiplied), not 1000000000"},
        {"--rolls 1 --sweep x=0:1:1000,y=0:1:1000",
         "--sweep: a sweep has at most 100000 points (the STEPS multiplied), not 1000000"},
        {"--rolls 1 --sweep x=0:1:99999999999999999999",
         "--sweep: 'x=0:1:99999999999999999999': STEPS must be a whole number from 1"},
    };
    for (const auto& [arguments, line] : cases) {
        const Outcome o = runBatch(arguments);
        EXPECT_EQ(o.status, 2) << arguments;
        EXPECT_EQ(o.err, std::string("quorvel-batch: ") + line + " (see --help)\n");
        EXPECT_EQ(o.out, "");
    }
}

// The plots are whole files of their formats: an SVG document, a PNG of the
// plot's size, a PDF; a name of no known format is a usage error.
TEST(BatchSweepTest, PlotsAreWholeFilesOfTheirFormat)
{
    Scratch scratch;
    const std::string svg = scratch.dir + "/line.svg", png = scratch.dir + "/maps.png",
                      pdf = scratch.dir + "/line.pdf";
    ASSERT_EQ(runBatch("--rolls 6 --sweep x=-9:9:3 --seed 2 --format csv --plot " + svg).status, 0);
    const std::string svgText = readFile(svg);
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    const Outcome parsed = runCommand("xmllint --noout " + svg);
    EXPECT_EQ(parsed.status, 0) << parsed.err;

    ASSERT_EQ(runBatch("--rolls 3 --sweep x=-9:9:2,z=0:9:2 --seed 2 --format csv --plot " + png)
                  .status,
              0);
    // The PNG decodes whole, at the plot's size, and has the heat maps' blues.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0)
        << image.message;
    EXPECT_EQ(image.width, 960u);
    EXPECT_EQ(image.height, 600u);
    long long blue = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        blue += pixels[i + 2] > pixels[i] + 40 && pixels[i + 2] > pixels[i + 1] ? 1 : 0;
    EXPECT_GT(blue, 1000);

    ASSERT_EQ(runBatch("--rolls 3 --sweep y=0:1:2 --seed 2 --format csv --plot " + pdf).status, 0);
    const std::string pdfText = readFile(pdf);
    EXPECT_EQ(pdfText.rfind("%PDF", 0), 0u);
    EXPECT_NE(pdfText.rfind("%%EOF"), std::string::npos);

    const Outcome bad = runBatch("--rolls 3 --sweep y=0:1:2 --plot " + scratch.dir + "/plot.gif");
    EXPECT_EQ(bad.status, 2);
}

// A PNG's pixels, RGB, row by row; empty when it does not decode.
static std::vector<unsigned char> pngPixels(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return {};
    return pixels;
}

// One position's plot, and a sweep of one point's: each face's interval as
// a bar and the fair 1/6 across the chart (a point alone once had neither:
// no band, and a fair line from the point to itself).
TEST(BatchSweepTest, APlotOfOnePositionHasItsIntervalsAndTheFairLine)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    const std::string png = scratch.dir + "/plot.png";
    for (const std::string& where :
         {std::string("--position 9,0,0"), std::string("--sweep z=3:9:1")}) {
        const Outcome run = runBatch("--rolls 60 --seed 4 " + where + " --plot " + png);
        ASSERT_EQ(run.status, 0) << where << ": " << run.err;
        const std::vector<unsigned char> pixels = pngPixels(png);
        ASSERT_EQ(pixels.size(), 960u * 600u * 3u) << where;
        long long red = 0;
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
            red += pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 0 ? 1 : 0;
        EXPECT_GT(red, 300) << where;  // the fair line across the chart
        // Each face's colour in the chart, left of the legend: its bar and
        // its marker.
        for (int face = 0; face < 6; ++face) {
            const Rgb rgb = faceColour(face);
            long long seen = 0;
            for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
                seen += (i / 3) % 960 < 750 && pixels[i] == rgb.red &&
                                pixels[i + 1] == rgb.green && pixels[i + 2] == rgb.blue
                            ? 1
                            : 0;
            EXPECT_GT(seen, 20) << where << ": face " << face + 1;
        }
        std::remove(png.c_str());
    }
}

// A plot's page is the size asked for in inches: a PNG of the dpi asked
// (the default, today's 960 x 600 pixels), which it records (its pHYs, in
// pixels a metre) so that a document places it at its inches, and a PDF's
// page in points.
TEST(BatchSweepTest, APlotsPageIsTheSizeAskedFor)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    RollSums sums;
    sums.counts = {10, 12, 30, 8, 9, 11};
    sums.rolls = 80;
    struct Case {
        double wide, high;
        int dpi;
        unsigned pixelsWide, pixelsHigh;
    };
    for (const Case& c : {Case{0.0, 0.0, 96, 960, 600}, Case{3.5, 2.5, 300, 1050, 750},
                          Case{3.5, 2.5, 96, 336, 240}, Case{10.0, 6.25, 50, 500, 313}}) {
        const std::string png = scratch.dir + "/page.png";
        std::string error;
        ASSERT_TRUE(plotRun(png, sums, PlotLook{"", c.wide, c.high, c.dpi}, &error)) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&image, png.c_str()), 0) << image.message;
        EXPECT_EQ(image.width, c.pixelsWide) << c.wide << " in at " << c.dpi << " dpi";
        EXPECT_EQ(image.height, c.pixelsHigh) << c.wide << " in at " << c.dpi << " dpi";
        png_image_free(&image);
        const std::string bytes = readFile(png);
        const std::size_t phys = bytes.find("pHYs");
        ASSERT_NE(phys, std::string::npos) << c.dpi << " dpi";
        const auto word = [&bytes](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t k = 0; k < 4; ++k)
                value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
            return value;
        };
        const auto perMetre = static_cast<std::uint32_t>(std::lround(c.dpi / 0.0254));
        EXPECT_EQ(word(phys + 4), perMetre) << c.dpi << " dpi";
        EXPECT_EQ(word(phys + 8), perMetre) << c.dpi << " dpi";
        EXPECT_EQ(bytes[phys + 12], 1) << "in metres";
    }
    const std::string pdf = scratch.dir + "/page.pdf";
    std::string error;
    ASSERT_TRUE(plotRun(pdf, sums, PlotLook{"", 3.5, 2.5, 300}, &error)) << error;
    std::smatch box;
    const std::string text = readFile(pdf);
    ASSERT_TRUE(std::regex_search(text, box,
                                  std::regex(R"(/MediaBox \[ *0 0 ([0-9.]+) ([0-9.]+) *\])")));
    EXPECT_EQ(std::stod(box[1]), 252.0);  // 3.5 in of 72 points
    EXPECT_EQ(std::stod(box[2]), 180.0);
}

// Sizes and dpis out of range or malformed are refused with one line.
TEST(BatchSweepTest, BadPlotSizesAreRefused)
{
    Scratch scratch;
    const std::string plot = " --plot " + scratch.dir + "/p.png ";
    for (const char* size : {"3.5", "3.5x", "x2.5", "1.9x2.5", "3.5x41", "axb",
                                    "3.5x2.5x1", "-3.5x2.5"}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-size " + std::string(size));
        EXPECT_EQ(bad.status, 2) << size;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-size takes WIDTHxHEIGHT in inches, each from 2 "
                           "to 40 (e.g. 3.5x2.5), got '" + std::string(size) + "' (see --help)\n");
    }
    for (const char* dpi : {"0", "49", "1201", "9.5"}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-dpi " + std::string(dpi));
        EXPECT_EQ(bad.status, 2) << dpi;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-dpi takes a whole number from 50 to 1200, got '" +
                               std::string(dpi) + "' (see --help)\n");
    }
    // A PNG beyond what cairo draws (32767 pixels a side) or of more than
    // 2^28 pixels is refused before rolling; a PDF of that page is drawn.
    struct Page {
        const char *size, *dpi, *pixels;
    };
    for (const Page& page : {Page{"30x30", "1200", "36000 x 36000"},
                             Page{"27x27", "1200", "32400 x 32400"},
                             Page{"40x2", "900", "36000 x 1800"}}) {
        const Outcome bad = runBatch("--rolls 3 --position 0,0,0" + plot + "--plot-size " +
                                     page.size + " --plot-dpi " + page.dpi);
        EXPECT_EQ(bad.status, 2) << page.size;
        EXPECT_EQ(bad.err, "quorvel-batch: --plot-size " + std::string(page.size) +
                               " at --plot-dpi " + page.dpi + " makes a PNG of " + page.pixels +
                               " pixels: at most 32767 a side and 268435456 in all (see --help)\n");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.dir + "/p.png"));
    const Outcome pdf = runBatch("--rolls 3 --position 0,0,0 --plot " + scratch.dir +
                                 "/p.pdf --plot-size 30x30 --plot-dpi 1200");
    EXPECT_EQ(pdf.status, 0) << pdf.err;
}

namespace {

// A fit's whole search, each point's counts leaning with its position.
FitSearch leaningSearch()
{
    FitSearch search({150, 170, 160, 180, 170, 170}, 100);
    do {
        for (std::size_t p = search.stageStart(); p < search.points().size(); ++p) {
            const std::array<int, 3>& at = search.points()[p].line;
            RollSums sums;
            sums.counts = {static_cast<std::uint64_t>(17 + at[0]),
                           static_cast<std::uint64_t>(17 - at[0]),
                           static_cast<std::uint64_t>(17 + at[1]),
                           static_cast<std::uint64_t>(17 - at[1]),
                           static_cast<std::uint64_t>(16 + at[2]),
                           static_cast<std::uint64_t>(16 - at[2])};
            sums.rolls = 100;
            search.add(static_cast<long long>(p), sums);
        }
    } while (search.nextStage());
    return search;
}

}  // namespace

// A fit's plane maps fill each searched position's square (its grid's
// spacing a side), a finer grid's over a coarser's: within a band of the
// squares' rows every pixel row is the same, where filling each spot from
// its nearest position drew slanted edges between grids of two spacings.
TEST(BatchFitPlotTest, TheFitsMapsAreSquaresOfTheSearchedPositions)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    const FitSearch search = leaningSearch();
    const std::string png = scratch.dir + "/fit.png";
    std::string error;
    ASSERT_TRUE(plotFit(png, search, PlotLook{}, &error)) << error;
    const std::vector<unsigned char> pixels = pngPixels(png);
    ASSERT_EQ(pixels.size(), 960u * 480u * 3u);
    // Clear of the outline's cyan (the scale's colours, navy through red to
    // yellow, are never greener than red) and of the black mark, by the
    // pixels anti-aliasing shares with them.
    const auto plain = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const unsigned char* rgb =
                    &pixels[(static_cast<std::size_t>(y + dy) * 960 + x + dx) * 3];
                if (rgb[1] > rgb[0] + 5 || (rgb[0] < 40 && rgb[1] < 40 && rgb[2] < 40))
                    return false;
            }
        }
        return true;
    };
    const auto white = [&](int x, int y) {
        const unsigned char* rgb = &pixels[(static_cast<std::size_t>(y) * 960 + x) * 3];
        return rgb[0] > 240 && rgb[1] > 240 && rgb[2] > 240;
    };
    // The same colour but for the faint seam anti-aliasing leaves where two
    // cells meet between pixels.
    const auto near = [&](int x, int upper, int lower) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(pixels[(static_cast<std::size_t>(upper) * 960 + x) * 3 + c] -
                         pixels[(static_cast<std::size_t>(lower) * 960 + x) * 3 + c]) > 6)
                return false;
        }
        return true;
    };
    // The maps are the three wide runs of colour across the page's middle,
    // each as tall as it is wide, 32 half lattice lines a side.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0, start = -1; x <= 960; ++x) {
        const bool coloured = x < 960 && !white(x, 240);
        if (coloured && start < 0)
            start = x;
        if (!coloured && start >= 0) {
            if (x - start > 100)
                runs.push_back({start, x});
            start = -1;
        }
    }
    ASSERT_EQ(runs.size(), 3u);
    long long differing = 0, compared = 0;
    for (const auto& [left, right] : runs) {
        const int middle = (left + right) / 2;
        int top = 240, bottom = 240;
        while (top > 0 && !white(middle, top - 1))
            --top;
        while (bottom < 479 && !white(middle, bottom + 1))
            ++bottom;
        EXPECT_NEAR(bottom - top, right - left, 3) << "a map at " << left << " is not square";
        const double band = (bottom - top) / 32.0;
        for (int k = 1; k < 31; ++k) {  // clear of the ticks
            const int upper = static_cast<int>(top + band * (k + 0.3));
            const int lower = static_cast<int>(top + band * (k + 0.7));
            for (int x = left + 8; x < right - 8; ++x) {
                if (!plain(x, upper) || !plain(x, lower))
                    continue;
                ++compared;
                differing += !near(x, upper, lower);
            }
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_LT(differing, compared / 200) << differing << " of " << compared;
}

// What a plot shows is what the window shows: every heat map cell in the
// colour of the shared scale for its frequency, and the fair 1/6 of the
// line chart in red.
TEST(BatchSweepTest, PlotsDrawTheWindowsColours)
{
    Scratch scratch;
    const std::string maps = scratch.dir + "/maps.png", line = scratch.dir + "/line.png";
    const Outcome csv = runBatch("--rolls 12 --sweep x=-9:9:3,y=9:-9:2 --seed 3 --format csv "
                                 "--plot " + maps);
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<RollSums> points;
    std::istringstream rows(csv.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::vector<std::string> fields;
        std::istringstream in(row);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 10u) << row;
        RollSums sums;
        sums.rolls = std::stoll(fields[3]);
        for (int face = 0; face < 6; ++face)
            sums.counts[face] = std::stoull(fields[4 + face]);
        points.push_back(sums);
    }
    ASSERT_EQ(points.size(), 6u);
    const std::vector<unsigned char> pixels = pngPixels(maps);
    ASSERT_FALSE(pixels.empty());
    std::set<std::array<unsigned char, 3>> colours;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        colours.insert({pixels[i], pixels[i + 1], pixels[i + 2]});
    const FrequencyScale scale = frequencyScale(points);
    int cells = 0;
    for (const RollSums& sums : points) {
        for (int face = 0; face < 6; ++face, ++cells) {
            const Rgb c = scale.colour(static_cast<double>(sums.counts[face]) / 12.0);
            EXPECT_EQ(colours.count({c.red, c.green, c.blue}), 1u)
                << "cell " << cells << ": " << int(c.red) << "," << int(c.green) << ","
                << int(c.blue);
        }
    }

    ASSERT_EQ(runBatch("--rolls 12 --sweep z=-9:9:4 --seed 3 --plot " + line).status, 0);
    const std::vector<unsigned char> linePixels = pngPixels(line);
    long long red = 0;
    for (std::size_t i = 0; i + 2 < linePixels.size(); i += 3)
        red += linePixels[i] == 255 && linePixels[i + 1] == 0 && linePixels[i + 2] == 0 ? 1 : 0;
    EXPECT_GT(red, 300);
}

// A line chart of a sweep that an interrupt stopped: the points not reached
// have no frequency to draw, and the lines and bands end at the last point
// rolled (once they ran on to 0 % with bands up to 100 %). Right of it the
// plot holds only the axes and the fair line: white, greys, black and reds.
TEST(BatchSweepTest, ALineChartEndsAtTheLastPointRolled)
{
    Scratch scratch;
    const std::string line = scratch.dir + "/line.png";
    Sweep sweep;
    sweep.axes = {SweepAxis{0, -9.0f, 9.0f, 7}};
    std::vector<RollSums> points(7);
    const FaceCounts rolled[3] = {
        {10, 12, 30, 8, 9, 11}, {14, 13, 16, 15, 12, 10}, {9, 11, 8, 28, 12, 12}};
    for (int p = 0; p < 3; ++p) {
        points[p].counts = rolled[p];
        points[p].rolls = static_cast<long long>(totalRolls(rolled[p]));
    }
    std::string error;
    ASSERT_TRUE(plotSweep(line, sweep, points, PlotLook{}, &error)) << error;
    const std::vector<unsigned char> pixels = pngPixels(line);
    ASSERT_EQ(pixels.size(), 960u * 600u * 3u);
    // The plot's box spans 10 % to 79 % of the width and 14 % to 88 % of the
    // height from the top; the third point is a third of the way across.
    const auto column = [](double share) { return static_cast<int>((0.10 + 0.69 * share) * 960); };
    long long coloured = 0;
    int rightmost = 0;
    for (int y = 50; y < 526; ++y) {
        for (int x = column(0.0) + 2; x < column(1.0) - 2; ++x) {
            const unsigned char* rgb = &pixels[(static_cast<std::size_t>(y) * 960 + x) * 3];
            if (rgb[1] == rgb[2] && rgb[0] >= rgb[1])
                continue;
            ++coloured;
            rightmost = std::max(rightmost, x);
        }
    }
    EXPECT_GT(coloured, 10000);
    // A point's mark reaches a few pixels past it.
    EXPECT_LT(rightmost, column(2.0 / 6.0) + 8);
}

namespace {

// The box of ink of each text an SVG plot draws, in the page's units (its
// pixels at the default size). The cairo SVG writer draws a text as one
// group of glyph uses, each glyph an outline whose points (curves' control
// points among them, so the box is never smaller than the ink) are relative
// to where the glyph is placed; a turned text has turned outlines. The
// marks on the lines are glyphs too, in their lines' colours: the texts are
// the black ones.
struct TextBox {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    int glyphs = 0;
};

std::ostream& operator<<(std::ostream& out, const TextBox& box)
{
    return out << box.glyphs << " glyphs at (" << box.left << ", " << box.top << ")-("
               << box.right << ", " << box.bottom << ")";
}

// The value of the attribute `name` of the element at `at` in `svg`.
std::string svgAttribute(const std::string& svg, std::size_t at, const std::string& name)
{
    const std::size_t close = svg.find('>', at);
    const std::size_t value = svg.find(" " + name + "=\"", at);
    if (value == std::string::npos || value > close)
        return "";
    const std::size_t first = value + name.size() + 3;
    return svg.substr(first, svg.find('"', first) - first);
}

void widen(std::optional<TextBox>& box, const TextBox& part)
{
    if (!box) {
        box = part;
        return;
    }
    box->left = std::min(box->left, part.left);
    box->top = std::min(box->top, part.top);
    box->right = std::max(box->right, part.right);
    box->bottom = std::max(box->bottom, part.bottom);
    box->glyphs += part.glyphs;
}

std::vector<TextBox> svgTextBoxes(const std::string& svg)
{
    const std::size_t defsEnd = std::min(svg.find("</defs>"), svg.size());
    std::map<std::string, std::optional<TextBox>> outlines;
    const std::string glyph = "id=\"glyph";
    for (std::size_t at = svg.find(glyph); at < defsEnd; at = svg.find(glyph, at + 1)) {
        const std::string id = svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
        const std::size_t path = svg.find("<path", at);
        const std::string d = path < defsEnd ? svgAttribute(svg, path, "d") : "";
        std::vector<double> values;
        for (const char* c = d.c_str(); *c;) {
            char* after = nullptr;
            const double value = std::strtod(c, &after);
            if (after == c)
                ++c;  // a command letter or a space
            else
                values.push_back(value), c = after;
        }
        std::optional<TextBox>& box = outlines[id];
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            widen(box, TextBox{values[i], values[i + 1], values[i], values[i + 1], 0});
    }
    std::vector<TextBox> boxes;
    const std::string black = "<g style=\"fill:rgb(0%,0%,0%);";
    for (std::size_t group = svg.find(black, defsEnd); group != std::string::npos;
         group = svg.find(black, group + 1)) {
        const std::size_t groupEnd = svg.find("</g>", group);
        std::optional<TextBox> text;
        for (std::size_t use = svg.find("<use", group); use < groupEnd;
             use = svg.find("<use", use + 1)) {
            const std::string href = svgAttribute(svg, use, "xlink:href");
            const std::optional<TextBox>& outline = outlines[href.empty() ? "" : href.substr(1)];
            if (!outline)
                continue;  // a space
            const double x = std::stod(svgAttribute(svg, use, "x"));
            const double y = std::stod(svgAttribute(svg, use, "y"));
            widen(text, TextBox{x + outline->left, y + outline->top, x + outline->right,
                                y + outline->bottom, 1});
        }
        if (text)
            boxes.push_back(*text);
    }
    return boxes;
}

// Every text of the SVG plot `path` lies inside its page, and any two are
// apart by a gap a reader sees.
void expectTextsApart(const std::string& path, const std::string& name)
{
    constexpr double gap = 3.0;
    const std::string svg = readFile(path);
    std::smatch box;
    ASSERT_TRUE(std::regex_search(svg, box, std::regex("viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")))
        << name;
    const double pageWidth = std::stod(box[1]), pageHeight = std::stod(box[2]);
    const std::vector<TextBox> texts = svgTextBoxes(svg);
    EXPECT_GT(texts.size(), 10u) << name;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextBox& a = texts[i];
        EXPECT_TRUE(a.left >= gap && a.top >= gap && a.right <= pageWidth - gap &&
                    a.bottom <= pageHeight - gap)
            << name << ": the text of " << a << " leaves the page";
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const TextBox& b = texts[j];
            const bool apart = a.right + gap <= b.left || b.right + gap <= a.left ||
                               a.bottom + gap <= b.top || b.bottom + gap <= a.top;
            EXPECT_TRUE(apart) << name << ": the text of " << a << " touches that of " << b;
        }
    }
}

// Counts of a thousand rolls: face 2 the most often, face 1 the least,
// the rest sharing what is left.
FaceCounts countsBetween(std::uint64_t most, std::uint64_t least)
{
    const std::uint64_t rest = (1000 - most - least) / 4;
    return {least, most, rest, rest, rest, 1000 - most - least - 3 * rest};
}

}  // namespace

// No text of a plot touches another or leaves the page, at the size the
// runner draws it and at a column's 3.5 x 2.5 in: the heat maps' titles,
// ticks, axis names and the colour bar's labels over scales of every reach
// (the fair 1/6 among the round per cents), the line chart's over low and
// high tops, and the fit's.
TEST(BatchSweepTest, NoTextOfAPlotTouchesAnother)
{
    if (!plotsAvailable())
        GTEST_SKIP() << "this build draws no plots";
    Scratch scratch;
    struct Case {
        std::string name;
        std::vector<SweepAxis> axes;
        FaceCounts first;  // the counts at the first point
        FaceCounts rest;   // and at every other
    };
    const std::vector<SweepAxis> square = {SweepAxis{0, -9.0f, 9.0f, 5},
                                           SweepAxis{1, -9.0f, 9.0f, 5}};
    const std::vector<SweepAxis> line = {SweepAxis{0, -9.0f, 9.0f, 7}};
    const FaceCounts even = countsBetween(170, 160);
    const float position[3] = {-4.5f, 0.0f, 3.0f};
    std::vector<Case> cases;
    for (const auto& [most, least] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {180, 150}, {250, 100}, {300, 120}, {350, 50}, {450, 0}, {500, 0}, {550, 0},
             {600, 0}, {650, 0}, {800, 0}, {1000, 0}})
        cases.push_back({"maps to " + std::to_string(most / 10) + "%", square,
                         countsBetween(most, least), even});
    cases.push_back({"maps of one column", {SweepAxis{2, 3.0f, 3.0f, 1}, square[1]},
                     countsBetween(400, 0), even});
    cases.push_back({"maps of fine steps",
                     {SweepAxis{0, -9.0f, 9.0f, 19}, SweepAxis{2, 0.5f, 8.5f, 9}},
                     countsBetween(300, 100), even});
    cases.push_back({"line to 30%", line, countsBetween(250, 100), even});
    cases.push_back({"line of one point", {SweepAxis{2, 3.0f, 9.0f, 1}}, countsBetween(250, 100),
                     even});
    cases.push_back({"line to 100%", line, countsBetween(990, 0), even});
    // At the default page, and at a column's width.
    const std::pair<double, double> sizes[] = {{0.0, 0.0}, {3.5, 2.5}};
    for (const auto& [wide, high] : sizes)
    for (const Case& c : cases) {
        const std::string at = c.name + " at " + std::to_string(wide) + " in";
        Sweep sweep;
        sweep.axes = c.axes;
        std::vector<RollSums> points(static_cast<std::size_t>(sweep.pointCount()));
        for (std::size_t p = 0; p < points.size(); ++p) {
            points[p].counts = p == 0 ? c.first : c.rest;
            points[p].rolls = static_cast<long long>(totalRolls(points[p].counts));
        }
        const std::string svg = scratch.dir + "/plot.svg";
        std::string error;
        ASSERT_TRUE(plotSweep(svg, sweep, points,
                              PlotLook{plotSubtitle(800, 42, sweep, position), wide, high}, &error))
            << at << ": " << error;
        expectTextsApart(svg, at);
    }
    for (const auto& [wide, high] : sizes)
    for (const FaceCounts& counts : {countsBetween(250, 100), countsBetween(990, 0)}) {
        RollSums sums;
        sums.counts = counts;
        sums.rolls = static_cast<long long>(totalRolls(counts));
        const std::string svg = scratch.dir + "/run.svg";
        std::string error;
        ASSERT_TRUE(plotRun(svg, sums, PlotLook{plotSubtitle(800, 42, Sweep{}, position), wide, high},
                            &error))
            << error;
        expectTextsApart(svg, "one position at " + std::to_string(wide) + " in");
    }

    const FitSearch search = leaningSearch();
    const std::string fit = scratch.dir + "/fit.svg";
    for (const auto& [wide, high] : sizes) {
        std::string error;
        const PlotLook look{
            "counts 150 170 160 180 170 170, 100 rolls a position at first, seed 42, Quorvel 1.4",
            wide, high};
        ASSERT_TRUE(plotFit(fit, search, look, &error)) << error;
        expectTextsApart(fit, "the fit at " + std::to_string(wide) + " in");
    }
}

// ---------------------------------------------------------------------------
// The files a run writes, and the faults around them: each case is a shell
// set-up in a folder of its own, a command, its exit status, its one line on
// stderr (or none), and what is left in the folder.

namespace {

struct FilesCase {
    std::string name;
    std::string setUp;      // shell commands run in the folder first
    std::string arguments;  // quorvel-batch's after run30, unless they give --rolls
    int status;
    std::string line;       // a part of the one line on stderr; "" for none
    std::vector<std::string> left;  // the folder's names afterwards
    std::string check = "";  // shell commands that must then succeed
};

const std::string run30 = "--rolls 30 --position 2,1,0 --seed 4 --chunk 10 ";

// A checkpoint of the run run30 with chunk 0 done, as this program writes
// it; FIGURES are those of its sums line.
std::string handCheckpoint(const std::string& seed, const std::string& figures)
{
    return "printf '" + checkpointHead() + "seed " + seed +
           "\nposition 2 1 0\nrolls 30\nchunk 10\nfaces yes\nsums " + figures +
           "\ndone 0\n' > c.ckpt";
}

TEST(BatchFilesTest, FaultsOfTheFilesARunWrites)
{
    const std::string tenOnes = "printf '1\\n%.0s' 1 2 3 4 5 6 7 8 9 10 > f.txt.part; "
                                "head -c 40 /dev/zero >> f.txt.part";
    const std::string zeros = "head -c 60 /dev/zero > f.txt.part";
    const std::string longName(250, 'n');
    const std::string longest(255, 'm');
    const std::vector<FilesCase> cases = {
        {"faces and checkpoint one file", "", "--faces x.txt --checkpoint x.txt", 2,
         "--faces 'x.txt' and --checkpoint 'x.txt' are the same file", {}},
        {"faces and plot one file", "", "--faces p.svg --sweep x=0:1:2 --plot p.svg", 2,
         "--faces 'p.svg' and --plot 'p.svg' are the same file", {}},
        {"report through a link to the faces", "ln -s f.txt g.txt", "--faces f.txt --report g.txt",
         2, "--faces 'f.txt' and --report 'g.txt' are the same file", {"g.txt"}},
        {"report a hard link of the faces", "echo old > a; ln a b", "--faces a --report b", 2,
         "are the same file", {"a", "b"}, "grep -qx old a"},
        {"checkpoint on the faces' part file", "", "--faces f.txt --checkpoint f.txt.part", 2,
         "the faces' part file '", {}},
        {"report to a file", "", "--report r.txt --format csv", 0, "", {"r.txt"},
         "head -1 r.txt | grep -qx "
         "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed,"
         "rolls_to_tell,rolls_to_tell_low,rolls_to_tell_high,version,engine"},
        {"report to a device", "", "--report /dev/full", 2,
         "--report '/dev/full' is not a regular file", {}},
        {"plot to a FIFO", "mkfifo fifo.svg", "--sweep x=0:1:2 --plot fifo.svg", 2,
         "--plot 'fifo.svg' is not a regular file", {"fifo.svg"}},
        {"one-point sweep", "", "--sweep x=-9:9:1 --format csv --report r.csv", 0, "", {"r.csv"},
         "test $(wc -l < r.csv) = 2 && tail -1 r.csv | grep -q '^-9.000000,1.000000,0.000000,30,'"},
        {"one-point sweep plotted", "", "--sweep z=3:9:1 --plot p.svg --report r.txt", 0, "",
         {"p.svg", "r.txt"}, "grep -q '<svg' p.svg && grep -q 'sweep z=3:9:1 (1 point of 30' r.txt"},
        {"one-point sweep resumed",
         "printf '" + checkpointHead() + "seed 4\nposition 2 1 0\nrolls 30\nchunk 10\n"
         "faces no\npoints 30 x=-9:9:1\nsums 0 0 0 0 0 0 0 0 0\npoint 0 0 0 0 0 0 0 0 0\n"
         "done \n' > c.ckpt",
         "--sweep x=-9:9:1 --checkpoint c.ckpt --report r.txt", 0, "", {"r.txt"},
         "grep -q '^30 rolls, seed 4, sweep x=-9:9:1 (1 point of 30 rolls)' r.txt"},
        {"a file-size limit", "ulimit -f 1", "--rolls 3000 --position 0,0,0 --faces f.txt", 1,
         "'f.txt' failed: File too large", {}},
        {"a 250-byte faces name", "", "--faces " + longName, 0, "", {longName}},
        {"255-byte names with a checkpoint", "",
         "--faces " + longest + " --checkpoint " + std::string(254, 'c') + "k", 0, "",
         {longest}},
        {"part file a link", "echo mine > victim; ln -s victim f.txt.part",
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt", "victim"}, "grep -qx mine victim"},
        {"faces a link, with a checkpoint", "ln -s real.txt f.txt",
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt", "real.txt"},
         "test -L f.txt && test $(wc -l < real.txt) = 30"},
        {"checkpoint a link", "ln -s real.ckpt c.ckpt", "--checkpoint c.ckpt", 0, "", {"c.ckpt"},
         "test -L c.ckpt && ! test -e real.ckpt"},
        {"part file a FIFO", "mkfifo f.txt.part", "--faces f.txt --checkpoint c.ckpt", 2,
         "cannot write 'f.txt.part': it is not a regular file", {"f.txt.part"}},
        {"a lock left by a killed run", "touch c.ckpt.lock", "--checkpoint c.ckpt", 0, "", {}},
        {"done chunks whose faces are zeros", handCheckpoint("4", "10 10 0 0 0 0 0 10 0") + "; " + zeros,
         "--faces f.txt --checkpoint c.ckpt", 2,
         "'f.txt.part', do not match its checkpoint: line 1 is not a face", {"c.ckpt", "f.txt.part"}},
        {"done chunks whose counts differ", handCheckpoint("4", "10 0 10 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 2,
         "its faces do not add up to the checkpoint's counts", {"c.ckpt", "f.txt.part"}},
        {"done chunks that hold their faces", handCheckpoint("4", "10 10 0 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 0, "", {"f.txt"}, "head -c 20 f.txt | grep -c 1 | grep -qx 10"},
        {"report in a folder that is not there", "", "--report no/r.txt", 1,
         "cannot write --report 'no/r.txt': No such file or directory", {}},
        {"plot in a folder that is not there", "", "--sweep x=0:1:2 --plot no/p.svg", 1,
         "cannot write --plot 'no/p.svg': No such file or directory", {}},
        {"checkpoint in a folder that is not there", "", "--checkpoint no/c.ckpt", 1,
         "cannot write --checkpoint 'no/c.ckpt': No such file or directory", {}},
        {"faces in a folder that is not there", "", "--faces no/f.txt", 1,
         "cannot write --faces 'no/f.txt': No such file or directory", {}},
        // The outputs' "-" is standard output (see the command-line tests);
        // a checkpoint is read back, and no stream stands for it.
        {"checkpoint named -", "", "--checkpoint -", 2,
         "--checkpoint - is not standard input or output here", {}},
        {"report over the faces a fit reads", "printf '1\\n2\\n' > d.txt",
         "--rolls 5 --fit-faces d.txt --report d.txt", 2,
         "--report 'd.txt' is the faces file the fit reads, --fit-faces 'd.txt'", {"d.txt"},
         "printf '1\\n2\\n' | cmp - d.txt"},
        {"plot through a link to the faces a fit reads", "printf '3\\n' > d.svg; ln -s d.svg l.svg",
         "--rolls 5 --fit-faces d.svg --plot l.svg", 2,
         "--plot 'l.svg' is the faces file the fit reads", {"d.svg", "l.svg"}, "grep -qx 3 d.svg"},
        {"checkpoint on the faces a fit reads", "printf '3\\n' > d.txt",
         "--rolls 5 --fit-faces d.txt --checkpoint d.txt", 2,
         "--checkpoint 'd.txt' is the faces file the fit reads", {"d.txt"}, "grep -qx 3 d.txt"},
        {"a seed out of range", handCheckpoint("-4294967285", "10 10 0 0 0 0 0 10 0") + "; " + tenOnes,
         "--faces f.txt --checkpoint c.ckpt", 2, "cannot be resumed: it is damaged",
         {"c.ckpt", "f.txt.part"}},
    };
    for (const FilesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string arguments =
            c.arguments.rfind("--rolls", 0) == 0 ? c.arguments : run30 + c.arguments;
        const Outcome o = runCommand("cd " + scratch.dir + " && " +
                                     (c.setUp.empty() ? "" : c.setUp + " && ") + "exec " +
                                     QUORVEL_BATCH + " " + arguments + " >/dev/null");
        EXPECT_EQ(o.status, c.status) << o.err;
        if (!c.line.empty()) {
            EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        } else {
            EXPECT_EQ(o.err, "");
        }
        std::vector<std::string> left = c.left;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(scratch.names(), left);
        if (!c.check.empty()) {
            EXPECT_EQ(runCommand("cd " + scratch.dir + " && " + c.check).status, 0) << c.check;
        }
    }
}

// ---------------------------------------------------------------------------
// Outputs that fail: refused before the first roll where that can be known,
// else the finished work kept for the same command to write them

// A plot PLplot cannot draw here (no drivers at all, or none for the
// format) is one line and status 2 before the run writes its checkpoint,
// which it does before its first roll.
TEST(BatchOutputsTest, APlotThatCannotBeDrawnIsRefusedBeforeRolling)
{
    Scratch scratch;
    const std::string none = scratch.dir + "/none", svgOnly = scratch.dir + "/svg-only";
    std::filesystem::create_directory(none);
    std::filesystem::create_directory(svgOnly);
    std::string drivers = runCommand("pkg-config --variable=drvdir plplot").out;
    drivers.erase(drivers.find_last_not_of("\n") + 1);
    const bool copied = !drivers.empty() &&
                        runCommand("cp " + drivers + "/svg.* " + svgOnly).status == 0;
    struct Case {
        std::string drivers;
        std::string plot;
        std::string says;
    };
    // A driver listed whose library is not there: a damaged installation.
    const std::string unloadable = scratch.dir + "/unloadable";
    std::filesystem::create_directory(unloadable);
    const bool listed = !drivers.empty() &&
                        runCommand("cp " + drivers + "/cairo.driver_info " + drivers + "/null.* " +
                                   unloadable).status == 0;
    std::vector<Case> cases = {{none, "p.png", "PLplot cannot draw here: No device drivers found"}};
    if (copied)
        cases.push_back({svgOnly, "p.pdf", "PLplot has no pdfcairo driver here"});
    if (listed)
        cases.push_back({unloadable, "p.svg", "PLplot cannot load its svgcairo driver"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drivers);
        for (const std::string& work :
             {std::string("--rolls 100000 --sweep x=-9:9:5"), std::string("--fit 9,8,7,6,5,4")}) {
            const Outcome o = runCommand("cd " + scratch.dir + " && PLPLOT_DRV_DIR=" + c.drivers +
                                         " " + QUORVEL_BATCH + " " + work +
                                         " --checkpoint c.ckpt --plot " + c.plot);
            EXPECT_EQ(o.status, 2) << o.err;
            EXPECT_NE(o.err.find("quorvel-batch: --plot '" + c.plot + "': " + c.says),
                      std::string::npos)
                << o.err;
            // PLplot says a line of its own when it cannot load a driver.
            const std::string last = o.err.substr(o.err.rfind('\n', o.err.size() - 2) + 1);
            EXPECT_EQ(last.find("quorvel-batch: "), 0u) << o.err;
            EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
            EXPECT_FALSE(std::filesystem::exists(scratch.dir + "/c.ckpt"));
        }
    }
}

// A plot or report that cannot be written whole, under a file size limit
// or on a full disk, is one line and status 1: an older plot of the name
// is kept, and so is the finished run's checkpoint, from which the same
// command, given room, writes its outputs without rolling again.
TEST(BatchOutputsTest, OutputsCutShortKeepTheOldPlotAndTheCheckpoint)
{
    struct Case {
        std::string name;
        std::string work;  // what is rolled: about a second at most
        std::string output;
        long long rolls;   // all of them, as the checkpoint holds them
        std::string says;
        // A file size limit (ulimit -f, 512-byte blocks) the checkpoint is
        // within and the output is not.
        int blocks = 8;
    };
    const std::string sweep = "--rolls 8 --sweep x=-9:9:5,y=-9:9:5 --seed 11";
    const std::string fit = "--fit 30,25,80,120,40,55 --rolls 3 --seed 11";
    const std::vector<Case> cases = {
        {"sweep's svg", sweep, "--plot out.svg", 200, "cannot draw 'out.svg': "},
        {"sweep's png", sweep, "--plot out.png", 200, "cannot draw 'out.png': "},
        {"sweep's pdf", sweep, "--plot out.pdf", 200, "cannot draw 'out.pdf': "},
        {"fit's svg", fit, "--plot out.svg", -1, "cannot draw 'out.svg': ", 24},
        {"fit's report", fit, "--format csv --report out.csv", -1,
         "cannot write the report 'out.csv': File too large", 24},
        {"sweep's report", sweep, "--format csv --report out.csv", 200,
         "cannot write the report 'out.csv': File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string out = scratch.dir + "/" + c.output.substr(c.output.rfind(' ') + 1);
        const std::string command = "cd " + scratch.dir + " && " + QUORVEL_BATCH + " " + c.work +
                                    " " + c.output;
        // What the command writes when nothing is in its way.
        ASSERT_EQ(runCommand(command + " >/dev/null").status, 0);
        // A report as a straight run writes it; a plot as long (a PDF
        // names the time it was made).
        const bool report = c.output.find("--report") == 0;
        auto written = [&] {
            const std::string text = readFile(out);
            return report ? withoutTimings(text) : std::to_string(text.size());
        };
        const std::string whole = written();
        std::ofstream(out) << "an older file";
        const Outcome cut = runCommand("ulimit -f " + std::to_string(c.blocks) + "; " + command +
                                       " --checkpoint c.ckpt");
        EXPECT_EQ(cut.status, 1) << cut.err;
        // The last line: a fit's stages come before it.
        const std::string line =
            cut.err.substr(cut.err.rfind("quorvel-batch: ", cut.err.size() - 2));
        EXPECT_EQ(line.find("quorvel-batch: " + c.says), 0u) << cut.err;
        EXPECT_NE(line.find("the checkpoint 'c.ckpt' keeps the finished run: run the same command "
                            "again to write its outputs without rolling again\n"),
                  std::string::npos)
            << cut.err;
        EXPECT_EQ(readFile(out), "an older file");
        const std::string checkpoint = scratch.dir + "/c.ckpt";
        if (c.rolls > 0) {
            EXPECT_EQ(checkpointFigure(checkpoint, "sums"), c.rolls);
        }
        const Outcome again = runCommand(command + " --checkpoint c.ckpt");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(written() == whole);
        EXPECT_FALSE(std::filesystem::exists(checkpoint));
        std::vector<std::string> left = {out.substr(out.rfind('/') + 1)};
        EXPECT_EQ(scratch.names(), left);
    }
    // A full disk, where a tmpfs can be mounted.
    TmpfsMount disk("96k");
    if (!disk.mounted)
        return;
    std::ofstream(disk.dir + "/p.svg") << "an older plot";
    disk.fill();
    const Outcome full = runBatch(sweep + " --plot " + disk.dir + "/p.svg");
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_EQ(readFile(disk.dir + "/p.svg"), "an older plot");
}

// Standard output that fails keeps the finished run's checkpoint too; one
// whose reader has gone (`| head`) ends the command quietly with the
// status of a process ended by SIGPIPE, as other tools end.
TEST(BatchOutputsTest, StandardOutputThatFailsOrCloses)
{
    Scratch scratch;
    const std::string run = std::string(QUORVEL_BATCH) + " --rolls 3 --position 0,0,0 --seed 1";
    const Outcome full = runCommand("cd " + scratch.dir + " && " + run +
                                    " --checkpoint c.ckpt >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "quorvel-batch: the report could not be written: No space left on device; "
                        "the checkpoint 'c.ckpt' keeps the finished run: run the same command "
                        "again to write its outputs without rolling again\n");
    EXPECT_EQ(checkpointFigure(scratch.dir + "/c.ckpt", "sums"), 3);
    std::filesystem::remove(scratch.dir + "/c.ckpt");

    struct Case {
        std::string name;
        std::string arguments;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"a trace", "--rolls 10 --position 0,0,0 --seed 5 --trace 3", {}},
        {"a trace as JSON", "--rolls 10 --position 0,0,0 --seed 5 --trace 3 --format json", {}},
        {"a long report", "--rolls 1 --sweep x=-9:9:3000 --format csv --seed 1", {}},
        {"faces to standard output",
         "--rolls 300 --position 1,0,0 --faces /dev/stdout --report r.txt", {}},
        {"a long report and its checkpoint",
         "--rolls 1 --sweep x=-9:9:3000 --format csv --seed 1 --checkpoint c.ckpt", {"c.ckpt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader goes before the command writes.
        const Outcome o = runCommand("cd " + scratch.dir + " && bash -c 'set -o pipefail; " +
                                     QUORVEL_BATCH + " " + c.arguments + " | true'");
        EXPECT_EQ(o.status, 141) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(scratch.names(), c.left);
        for (const std::string& name : c.left)
            std::filesystem::remove(scratch.dir + "/" + name);
    }
}

// ---------------------------------------------------------------------------
// --trace: one roll of a run, step by step

// The launch of roll `roll` (from 1) of the run seeded with `seed`, drawn as
// a run draws it.
LaunchValues launchOfRoll(std::uint32_t seed, long long roll)
{
    RandomSequence random = sequenceAtRoll(seed, roll - 1);
    return drawLaunch(random);
}

// The roll a trace shows is the roll its run numbered so: it was launched
// as that roll is, and comes to rest on the face the run listed for it, on
// any number of threads.
TEST(BatchTraceTest, TheLastStepIsTheFaceTheRunListed)
{
    Scratch scratch;
    const std::string run = "--rolls 30 --position 4.5,-2,1 --seed 77";
    struct Case {
        int threads;
        long long roll;
    };
    const Case cases[] = {{1, 1}, {1, 15}, {1, 30}, {2, 1}, {2, 15}, {2, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE("roll " + std::to_string(c.roll) + " on " + std::to_string(c.threads) +
                     " thread(s)");
        const std::string threads = " --threads " + std::to_string(c.threads);
        const std::string faces = scratch.dir + "/faces" + std::to_string(c.threads) + ".txt";
        if (!std::filesystem::exists(faces)) {
            ASSERT_EQ(runBatch(run + threads + " --faces " + faces).status, 0);
        }
        std::string raw;
        const std::vector<std::string> listed = readLines(faces, &raw);
        ASSERT_EQ(listed.size(), 30u);

        const Outcome o = runBatch(run + threads + " --trace " + std::to_string(c.roll));
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<TraceRow> rows = traceRows(o.out);
        ASSERT_GT(rows.size(), 1u);
        EXPECT_EQ(std::string(1, rows.back().top), listed[c.roll - 1]);
        const LaunchValues launch = launchOfRoll(77, c.roll);
        EXPECT_EQ(rows.front().vx, launch.x);
        EXPECT_EQ(rows.front().vy, launch.y);
        EXPECT_EQ(rows.front().vz, launch.z);
    }
}

// A row a step from the launch to rest, in the scene's frame: dropped from
// (0, 150, 0) with the launch's velocity and its spin (2 vx, 0, 2 vz), at
// rest with no velocity at all, its centre (the cube's, at 0,0,0) half the
// cube's 10 units above the ground at y = -2.
TEST(BatchTraceTest, ARowAStepFromTheLaunchToRest)
{
    const std::string roll = "--rolls 40 --position 0,0,0 --seed 2026 --trace 23";
    const Outcome o = runBatch(roll);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), traceHeader);
    const std::vector<TraceRow> rows = traceRows(o.out);
    ASSERT_GT(rows.size(), 100u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TraceRow& row = rows[i];
        ASSERT_EQ(row.step, static_cast<long>(i));
        // 1/60 s a step, as a float: off by a part in ten million at most.
        const double t = static_cast<double>(i) / 60.0;
        EXPECT_NEAR(row.t, t, 1e-6 + 1e-7 * t) << "step " << i;
        const double norm = std::sqrt(row.qw * row.qw + row.qx * row.qx + row.qy * row.qy +
                                      row.qz * row.qz);
        EXPECT_NEAR(norm, 1.0, 1e-5) << "step " << i;
    }
    const TraceRow& launch = rows.front();
    EXPECT_EQ(launch.t, 0.0);
    EXPECT_EQ(launch.fields[1], "0.000000");
    EXPECT_EQ((std::array<float, 3>{launch.x, launch.y, launch.z}),
              (std::array<float, 3>{0, 150, 0}));
    EXPECT_EQ((std::array<float, 4>{launch.qw, launch.qx, launch.qy, launch.qz}),
              (std::array<float, 4>{1, 0, 0, 0}));
    const LaunchValues drawn = launchOfRoll(2026, 23);
    EXPECT_EQ((std::array<float, 3>{launch.vx, launch.vy, launch.vz}),
              (std::array<float, 3>{drawn.x, drawn.y, drawn.z}));
    EXPECT_EQ((std::array<float, 3>{launch.wx, launch.wy, launch.wz}),
              (std::array<float, 3>{2 * launch.vx, 0, 2 * launch.vz}));
    // The first step is the launch's flight: the centre moves by the velocity
    // over 1/60 s and falls under gravity (10 units/s² down y), and the die
    // turns about the axis of its spin (the quaternion's vector part along it).
    const TraceRow& first = rows[1];
    constexpr double step = 1.0 / 60.0;
    EXPECT_NEAR(first.x, launch.vx * step, 1e-4);
    EXPECT_NEAR(first.y, 150 + (launch.vy - 10 * step) * step, 1e-4);
    EXPECT_NEAR(first.z, launch.vz * step, 1e-4);
    const double spin = std::hypot(launch.wx, launch.wz);
    const double turn = std::hypot(first.qx, first.qy, first.qz);
    ASSERT_GT(turn, 0.1);
    EXPECT_NEAR(first.qx / turn, launch.wx / spin, 1e-4);
    EXPECT_NEAR(first.qy / turn, 0.0, 1e-4);
    EXPECT_NEAR(first.qz / turn, launch.wz / spin, 1e-4);
    EXPECT_GT(first.qw, 0.0f);
    const TraceRow& rest = rows.back();
    EXPECT_EQ((std::array<float, 3>{rest.vx, rest.vy, rest.vz}), (std::array<float, 3>{0, 0, 0}));
    EXPECT_NEAR(rest.y, -2.0 + 5.0, 0.1);
    // The step before was still moving: the trace ends where the die came to rest.
    const TraceRow& before = rows[rows.size() - 2];
    EXPECT_NE((std::array<float, 3>{before.vx, before.vy, before.vz}),
              (std::array<float, 3>{0, 0, 0}));

    // The same CSV as --format csv, and in a report file in place of stdout.
    const Outcome csv = runBatch(roll + " --format csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, o.out);
    Scratch scratch;
    const std::string file = scratch.dir + "/trace.csv";
    const Outcome toFile = runBatch(roll + " --report " + file);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readFile(file), o.out);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"trace.csv"});
}

// The JSON trace: the roll's launch and result, then each step with the
// CSV's columns as keys and the very figures of the CSV.
TEST(BatchTraceTest, JsonHoldsTheLaunchTheResultAndTheCsvsSteps)
{
    const std::string run = "--rolls 30 --position 9,0,0 --seed 5";
    const Outcome csv = runBatch(run + " --trace 1");
    const Outcome json = runBatch(run + " --trace 1 --format json");
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<TraceRow> rows = traceRows(csv.out);
    ASSERT_GT(rows.size(), 1u);
    const std::optional<JsonValue> read = JsonReader::read(json.out);
    ASSERT_TRUE(read) << json.out.substr(0, 2000);
    const JsonValue& trace = *read;
    ASSERT_EQ(trace.kind, JsonValue::Kind::object);
    EXPECT_EQ(trace.keys, (std::vector<std::string>{
                              "seed", "roll", "rolls", "position_mm", "cube_offset",
                              "launch_velocity", "launch_spin", "face", "step_count", "settled",
                              "time_to_rest", "steps", "provenance"}));
    EXPECT_EQ(trace["seed"].text, "5");
    EXPECT_EQ(trace["roll"].text, "1");
    EXPECT_EQ(trace["rolls"].text, "30");
    ASSERT_EQ(trace["position_mm"].items.size(), 3u);
    EXPECT_EQ(trace["position_mm"][0].number, 9.0);
    // The cube sits towards +x of the centre of mass, in the die's own frame.
    const JsonValue& offset = trace["cube_offset"];
    ASSERT_EQ(offset.items.size(), 3u);
    EXPECT_GT(offset[0].number, 0.0);
    EXPECT_EQ(offset[1].number, 0.0);
    EXPECT_EQ(offset[2].number, 0.0);

    const TraceRow& launch = rows.front();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(trace["launch_velocity"][i].text, launch.fields[9 + i]) << i;
        EXPECT_EQ(trace["launch_spin"][i].text, launch.fields[12 + i]) << i;
    }
    EXPECT_EQ(trace["face"].text, std::string(1, rows.back().top));
    EXPECT_EQ(trace["step_count"].number, static_cast<double>(rows.size() - 1));
    EXPECT_EQ(trace["settled"].kind, JsonValue::Kind::boolean);
    EXPECT_TRUE(trace["settled"].boolean);
    EXPECT_EQ(trace["time_to_rest"].text, rows.back().fields[1]);
    // The steps the run counted for its first roll: a run of that roll alone.
    const Outcome alone = runBatch("--rolls 1 --position 9,0,0 --seed 5 --format json");
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(jsonNumber(alone.out, "mean_steps"), static_cast<long long>(rows.size() - 1));

    const JsonValue& steps = trace["steps"];
    ASSERT_EQ(steps.kind, JsonValue::Kind::list);
    ASSERT_EQ(steps.items.size(), rows.size());
    std::vector<std::string> columns;
    std::istringstream header(traceHeader);
    // The CSV's columns up to the face; what made it is the provenance's.
    for (std::string column; columns.empty() || columns.back() != "top";) {
        ASSERT_TRUE(std::getline(header, column, ','));
        columns.push_back(column);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(steps[i].keys, columns) << "step " << i;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ASSERT_EQ(steps[i][columns[c]].kind, JsonValue::Kind::number);
            ASSERT_EQ(steps[i][columns[c]].text, rows[i].fields[c])
                << "step " << i << ", " << columns[c];
        }
    }
}

// A trace is one roll of a run at one position, known by its seed, written
// in place of the report: whatever else a run would roll or write is a
// usage error, before anything is rolled or written.
TEST(BatchTraceTest, BadTracesExitWithTwoAndOneLine)
{
    Scratch scratch;
    const std::string run = "--rolls 30 --position 0,0,0 --seed 1 ";
    const std::string in = scratch.dir + "/";
    const std::string only = "--trace goes with --rolls, --position, --seed, --threads, --chunk, "
                             "--format, --report and --quiet only, not ";
    struct Case {
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {run + "--trace 0", "--trace takes a whole number from 1 to 1000000000, got '0'"},
        {run + "--trace -3", "--trace takes a whole number from 1 to 1000000000, got '-3'"},
        {run + "--trace 2.5", "--trace takes a whole number from 1 to 1000000000, got '2.5'"},
        {run + "--trace x", "--trace takes a whole number from 1 to 1000000000, got 'x'"},
        {run + "--trace ''", "--trace takes a whole number from 1 to 1000000000, got ''"},
        {run + "--trace", "--trace needs a value"},
        {run + "--trace 31", "--trace 31 is not a roll of the run, which has 30 (--rolls)"},
        {"--trace 3 --rolls 2 --position 0,0,0 --seed 1", "--trace 3 is not a roll of the run"},
        {"--rolls 30 --position 0,0,0 --trace 1", "--trace needs --seed"},
        {"--position 0,0,0 --seed 1 --trace 1", "--rolls is required"},
        {"--rolls 30 --sweep x=-9:9:3 --seed 1 --trace 1", only + "--sweep"},
        {"--rolls 30 --sweep x=-9:9:3 --seed 1 --trace 1 --plot " + in + "p.svg", only + "--sweep"},
        {run + "--trace 1 --faces " + in + "f.txt", only + "--faces"},
        {run + "--trace 1 --checkpoint " + in + "c.ckpt", only + "--checkpoint"},
        {run + "--checkpoint-every 1 --trace 1", only + "--checkpoint-every"},
        {"--bench --trace 1", "--bench takes only --rolls, --threads and --quiet, not --trace"},
        {run + "--trace 1 --report /dev/full", "--report '/dev/full' is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runBatch(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.rfind("quorvel-batch: " + c.line, 0), 0u) << o.err;
    }
    EXPECT_TRUE(scratch.names().empty());
}

// ---------------------------------------------------------------------------
// What made a report, and its forms agreeing

// Every JSON report names what made it, however it was asked for; a
// sweep's points each carry it, with the sweep's timings, which no point
// has of its own.
TEST(BatchReportTest, EveryJsonReportSaysWhatMadeIt)
{
    Scratch scratch;
    const std::string report = scratch.dir + "/r \"q\".json";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        bool toFile = false;
    };
    const std::vector<std::string> common = {"--seed", "21", "--threads", "2", "--format", "json"};
    auto with = [&common](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), common.begin(), common.end());
        return arguments;
    };
    const Case cases[] = {
        {"run", with({"--rolls", "6", "--position", "9,0,0", "--report", report}), true},
        {"sweep", with({"--rolls", "3", "--sweep", "x=-9:9:2"})},
        {"fit", with({"--fit", "3,1,0,2,0,4", "--rolls", "1"})},
        {"trace", with({"--rolls", "3", "--position", "9,0,0", "--trace", "2"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = QUORVEL_BATCH;
        for (const std::string& argument : c.arguments)
            line += " '" + argument + "'";
        const Outcome o = runCommand(line);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string text = c.toFile ? readFile(report) : o.out;
        const std::optional<JsonValue> read = JsonReader::read(text);
        ASSERT_TRUE(read) << text;
        // A trace replays its one roll on one thread, whatever --threads says.
        const Made made{"quorvel-batch", "21", c.name == "trace" ? 1 : 2, 0, c.arguments};
        if (c.name != "sweep") {
            checkProvenance(*read, made, QUORVEL_BATCH);
            continue;
        }
        ASSERT_EQ(read->items.size(), 2u);
        for (const JsonValue& point : read->items) {
            checkProvenance(point, made, QUORVEL_BATCH);
            EXPECT_EQ(point.members.count("seconds"), 0u);
            EXPECT_EQ(point.members.count("rolls_per_second"), 0u);
            EXPECT_GE(point["provenance"]["rolls_per_second"].number, 0.0);
        }
    }
}

// JSON is UTF-8 whatever the arguments are: a file name in another encoding
// ("caf\xe9" in Latin-1) is written with U+FFFD for its stray byte, and a
// UTF-8 one as it was; Python's strict reader takes the file.
TEST(BatchReportTest, JsonIsUtf8WhateverTheArguments)
{
    Scratch scratch;
    const Outcome o = runCommand("cd " + scratch.dir + " && " + QUORVEL_BATCH +
                                 " --rolls 3 --position 9,0,0 --seed 1 --format json --report "
                                 "'caf\xe9.json' --csv 'caf\xc3\xa9.csv' --quiet");
    ASSERT_EQ(o.status, 0) << o.err;
    const Outcome read = runCommand(
        "cd " + scratch.dir + " && /usr/bin/python3 -c 'import json, sys; print(json.dumps("
        "json.load(open(sys.argv[1], \"rb\"))[\"provenance\"][\"command\"][-5:]))' "
        "'caf\xe9.json'");
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "[\"--report\", \"caf\\ufffd.json\", \"--csv\", \"caf\\u00e9.csv\", "
                        "\"--quiet\"]\n");
}

// Text reports end with one line naming the version, the engine and the seed.
TEST(BatchReportTest, TextReportsEndWithWhatMadeThem)
{
    const std::string last = std::string("Quorvel ") + QUORVEL_VERSION + ", engine " +
                             rollEngine() + ", seed 21\n";
    for (const std::string arguments :
         {"--rolls 4 --position 9,0,0", "--rolls 3 --sweep x=-9:9:2", "--fit 3,1,0,2,0,4 --rolls 1"}) {
        const Outcome o = runBatch(arguments + " --seed 21");
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_GT(o.out.size(), last.size());
        EXPECT_EQ(o.out.substr(o.out.size() - last.size()), last) << arguments;
        EXPECT_EQ(o.out[o.out.size() - last.size() - 1], '\n') << arguments;
    }
}

// Every CSV keeps its columns where they were, the new ones after them and
// what made the file last, on every row.
TEST(BatchReportTest, EveryCsvKeepsItsColumnsAndEndsWithWhatMadeIt)
{
    std::string counts, faces;
    for (int f = 1; f <= 6; ++f) {
        const std::string n = std::to_string(f);
        counts += ",count_" + n;
        faces += ",freq_" + n + ",ci_low_" + n + ",ci_high_" + n;
    }
    struct Case {
        std::string arguments;
        std::string kept;   // the columns of the older files
        std::string added;
    };
    const Case cases[] = {
        {"--rolls 4 --position 9,0,0",
         "face,count,frequency,ci_low,ci_high,x,y,z,rolls,chi_square,p_value,seed,rolls_to_tell,"
         "rolls_to_tell_low,rolls_to_tell_high",
         "version,engine"},
        {"--rolls 3 --sweep x=-9:9:2",
         "x,y,z,rolls" + counts + faces +
             ",chi_square,p_value,most_frequent,unsettled,seed,rolls_to_tell,points_rolled",
         "rolls_to_tell_low,rolls_to_tell_high,version,engine"},
        {"--fit 3,1,0,2,0,4 --rolls 1",
         "x,y,z,stage,rolls" + counts + ",log_likelihood,g,p_value,in_region,seed",
         "cell_mm,version,engine"},
        {"--rolls 3 --position 9,0,0 --trace 2",
         "step,t,x,y,z,qw,qx,qy,qz,vx,vy,vz,wx,wy,wz,top", "version,engine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runBatch(c.arguments + " --seed 21 --format csv");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.kept + "," + c.added);
        const CsvTable table = csvTable(o.out);
        ASSERT_FALSE(table.rows.empty());
        for (const auto& row : table.rows) {
            EXPECT_EQ(row.at("version"), QUORVEL_VERSION);
            EXPECT_EQ(row.at("engine"), rollEngine());
        }
    }
}

// The same figures in each form: the faces as arrays and as objects, each
// face's interval and the rolls to tell as the CSV has them (an empty field
// where the JSON has null), and a fit's table of positions as its CSV's.
TEST(BatchReportTest, TheFormsAgree)
{
    const auto field = [](const JsonValue& value) {
        return value.kind == JsonValue::Kind::null ? std::string() : value.text;
    };
    const auto expectFaces = [](const JsonValue& object) {
        for (const char* key : {"counts", "frequencies"}) {
            const JsonValue& byFace = object[std::string(key) + "_by_face"];
            ASSERT_EQ(byFace.items.size(), 6u) << key;
            for (std::size_t f = 0; f < 6; ++f) {
                const JsonValue& face = object[key].kind == JsonValue::Kind::object
                                            ? object[key][std::to_string(f + 1)]
                                            : object[key][f];
                EXPECT_EQ(byFace[f].text, face.text) << key << " " << f + 1;
            }
        }
    };

    const std::string run = "--rolls 40 --position 9,0,0 --seed 21";
    const std::optional<JsonValue> one = JsonReader::read(runBatch(run + " --format json").out);
    ASSERT_TRUE(one);
    expectFaces(*one);
    const CsvTable faces = csvTable(runBatch(run + " --format csv").out);
    ASSERT_EQ(faces.rows.size(), 6u);
    for (std::size_t f = 0; f < 6; ++f) {
        EXPECT_EQ((*one)["ci_low"][f].text, faces.rows[f].at("ci_low"));
        EXPECT_EQ((*one)["ci_high"][f].text, faces.rows[f].at("ci_high"));
    }

    const std::string sweep = "--rolls 12 --sweep x=-9:9:3 --seed 21";
    const std::optional<JsonValue> points = JsonReader::read(runBatch(sweep + " --format json").out);
    ASSERT_TRUE(points);
    const CsvTable rows = csvTable(runBatch(sweep + " --format csv").out);
    ASSERT_EQ(rows.rows.size(), 3u);
    ASSERT_EQ(points->items.size(), 3u);
    int noHigh = 0;
    for (std::size_t p = 0; p < 3; ++p) {
        const JsonValue& point = (*points)[p];
        const auto& row = rows.rows[p];
        expectFaces(point);
        for (std::size_t f = 0; f < 6; ++f) {
            EXPECT_EQ(point["ci_low"][f].text, row.at("ci_low_" + std::to_string(f + 1)));
            EXPECT_EQ(point["ci_high"][f].text, row.at("ci_high_" + std::to_string(f + 1)));
        }
        EXPECT_EQ(field(point["rolls_to_tell"]["low"]), row.at("rolls_to_tell_low"));
        EXPECT_EQ(field(point["rolls_to_tell"]["high"]), row.at("rolls_to_tell_high"));
        noHigh += row.at("rolls_to_tell_high").empty() ? 1 : 0;
    }
    // Both forms of "none" are read here, not only numbers.
    EXPECT_GE(noHigh, 1);

    const std::string fit = "--fit 3,1,0,2,0,4 --rolls 1 --seed 21";
    const std::optional<JsonValue> answer = JsonReader::read(runBatch(fit + " --format json").out);
    ASSERT_TRUE(answer);
    expectFaces(*answer);
    expectFaces((*answer)["best"]);
    const CsvTable searched = csvTable(runBatch(fit + " --format csv").out);
    const JsonValue& positions = (*answer)["positions"];
    ASSERT_EQ(positions.items.size(), searched.rows.size());
    ASSERT_EQ(positions.items.size(),
              static_cast<std::size_t>((*answer)["positions_searched"].number));
    std::vector<std::string> columns = searched.columns;
    columns.resize(columns.size() - 2);  // what made it is the provenance's
    columns.push_back("counts_by_face");
    columns.push_back("frequencies_by_face");
    for (std::size_t r = 0; r < searched.rows.size(); ++r) {
        const JsonValue& position = positions[r];
        EXPECT_EQ(position.keys, columns) << r;
        for (std::size_t c = 0; c + 2 < columns.size(); ++c) {
            const std::string& column = columns[c];
            // The CSV's 0 and 1 are a boolean in the JSON.
            const std::string json = position[column].kind == JsonValue::Kind::boolean
                                         ? (position[column].boolean ? "1" : "0")
                                         : field(position[column]);
            EXPECT_EQ(json, searched.rows[r].at(column)) << r << " " << column;
        }
        EXPECT_EQ(position["in_region"].kind, JsonValue::Kind::boolean) << r;
        for (std::size_t f = 0; f < 6; ++f) {
            ASSERT_EQ(position["counts_by_face"].items.size(), 6u) << r;
            EXPECT_EQ(position["counts_by_face"][f].text,
                      searched.rows[r].at("count_" + std::to_string(f + 1)));
            const double frequency = std::stod(position["counts_by_face"][f].text) /
                                     std::stod(position["rolls"].text);
            EXPECT_NEAR(position["frequencies_by_face"][f].number, frequency, 1e-6) << r;
        }
    }
}

}  // namespace
