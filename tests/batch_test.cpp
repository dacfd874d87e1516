// Runs the quorvel-batch program as a user would and reads what it prints:
// its reports, faces, threads, signals, usage and the files it cannot write.
#include "batch_run_support.h"

namespace {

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
