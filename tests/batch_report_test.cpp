// What quorvel-batch's reports say of what made them, and how their forms
// agree.
#include "batch_run_support.h"

namespace {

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
