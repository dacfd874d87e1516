// quorvel-batch --trace: one roll of a run, step by step.
#include "batch_run_support.h"

namespace {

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


}  // namespace
