// Runs quorvel-batch --fit as a user would: the counts of a real die, the
// positions searched for its weight, the same answer however it is rolled
// or resumed, and refusals in one line.
#include "batch_support.h"
#include "json_support.h"

#include "sim/heavy_side.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// The string reaches the shell as it stands, so an argument holding a space or a shell character
// must bring its own quotes.
Outcome batch(const std::string& arguments)
{
    return runCommand(std::string(QUORVEL_BATCH) + " " + arguments);
}

// These add up to 660, the figure the JSON's "rolls" must show. The array that writes the faces
// file further down repeats them, so the two must change together.
const std::string counts = "120,95,88,180,101,76";

// Bad text records a failure and yields a default value, so the caller carries on. An ASSERT
// cannot stand here, since it returns without a value.
JsonValue parseJson(const std::string& text)
{
    const std::optional<JsonValue> value = JsonReader::read(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JsonValue());
}

// Each refusal exits with its status and one line that says why.
TEST(BatchFitTest, RefusalsSayWhyInOneLine)
{
    Scratch scratch;
    const std::string faces = scratch.dir + "/faces.txt";
    std::ofstream(faces) << "1\n2\n9\n";
    const std::string empty = scratch.dir + "/empty.txt";
    std::ofstream(empty) << "";
    const std::string painted = scratch.dir + "/painted.txt";
    std::ofstream(painted) << "1\n\x1b[31m2\r\n";
    const std::string fifo = scratch.dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--fit 1,2,3,4,5", 2, "six counts C1,...,C6 are needed"},
        {"--fit 1,2,3,4,5,6,7", 2, "six counts C1,...,C6 are needed"},
        {"--fit 1,2,-3,4,5,6", 2, "the count of face 3 must be a whole number"},
        {"--fit 1,2,x,4,5,6", 2, "the count of face 3 must be a whole number"},
        {"--fit 1,2,,4,5,6", 2, "the count of face 3 must be a whole number"},
        {"--fit 0,0,0,0,0,0", 2, "the counts are all 0"},
        {"--fit " + counts + " --sweep x=-9:9:3", 2, "--fit goes with --rolls, --seed"},
        {"--fit " + counts + " --position 1,2,3", 2, "and --quiet only, not --position"},
        {"--fit " + counts + " --faces " + scratch.dir + "/f", 2, "not --faces"},
        {"--fit " + counts + " --trace 3 --seed 1", 2, "not --trace"},
        {"--fit " + counts + " --fit-faces " + faces, 2, "give one of them"},
        {"--fit " + counts + " --rolls 1000001", 2, "each position's rolls, 1 to 1000000"},
        // Every --rolls a fit refuses is measured against a fit's range,
        // given before --fit or after, never against a run's.
        {"--rolls -1 --fit " + counts, 2,
         "with --fit, --rolls is each position's rolls, 1 to 1000000, got '-1'"},
        {"--fit " + counts + " --rolls 0", 2,
         "with --fit, --rolls is each position's rolls, 1 to 1000000, got '0'"},
        {"--fit-faces " + faces + " --rolls 1e3", 2,
         "with --fit, --rolls is each position's rolls, 1 to 1000000, got '1e3'"},
        {"--fit " + counts + " --rolls 1000000000", 2,
         "with --fit, --rolls is each position's rolls, 1 to 1000000, got '1000000000'"},
        {"--fit " + counts + " --checkpoint-every 5", 2, "goes with --checkpoint"},
        {"--fit-faces " + faces, 2, "line 3 is not a face 1 to 6: '9'"},
        {"--fit-faces " + empty, 2, "it holds no faces"},
        {"--fit-faces " + scratch.dir + "/none.txt", 1, "cannot read"},
        {"--fit-faces " + painted, 2, "line 2 is not a face 1 to 6: '\\x1b[31m2'"},
        {"--fit-faces /dev/zero", 2,
         "'/dev/zero' is not a faces file to fit: it is a device, not a regular file"},
        {"--fit-faces " + fifo, 2, "it is a FIFO, not a regular file"},
        {"--fit-faces " + scratch.dir, 2, "it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = batch(c.arguments);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(std::count_if(o.err.begin(), o.err.end(),
                                [](unsigned char c) { return c < 0x20 && c != '\n'; }),
                  0)
            << "no control bytes sent to the terminal: " << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// A fit's checkpoint given to a run, or a run's to a fit, is refused in
// words of what each is, before whatever else differs (here the seed), and
// kept.
TEST(BatchFitTest, AFitsCheckpointAndARunsAreNotTakenForEachOther)
{
    Scratch scratch;
    const std::string checkpoint = scratch.dir + "/saved.checkpoint";
    const std::string head = checkpointHead() + "seed 5\nposition 0 0 0\nrolls 10\nchunk 5\n"
                                                "faces no\n";
    const std::string sums = "sums 5 5 0 0 0 0 0 50 0\n";
    const std::string points = "point 5 5 0 0 0 0 0 50 0\npoint 0 0 0 0 0 0 0 0 0\ndone 0\n";
    const std::string ofAFit = head + "points 5 fit:" + counts + "\n" + sums + points;
    const std::string ofASweep = head + "points 5 x=-9:9:2\n" + sums + points;
    const std::string ofOnePosition = head + sums + "done 0\n";
    struct Case {
        std::string saved;
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {ofAFit, "--rolls 10 --position 0,0,0 --chunk 5",
         "it is the checkpoint of a fit, and the command is a run at one position"},
        {ofAFit, "--rolls 5 --sweep x=-9:9:2 --chunk 5 --seed 6",
         "it is the checkpoint of a fit, and the command is a sweep"},
        {ofOnePosition, "--fit " + counts,
         "it is the checkpoint of a run at one position, and the command is a fit"},
        {ofASweep, "--fit " + counts + " --seed 6",
         "it is the checkpoint of a sweep, and the command is a fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        expectCheckpointRefused(std::string(QUORVEL_BATCH) + " " + c.arguments, checkpoint, c.saved,
                                "is of another run: " + c.line);
    }
}

// A faces file saved by Notepad, with a byte-order mark and Windows line
// ends, is counted; one endless line is refused at its start, never read
// whole into a memory too small to hold it.
TEST(BatchFitTest, FacesFilesFromEditorsAreCountedAndEndlessLinesRefused)
{
    Scratch scratch;
    const std::string notepad = scratch.dir + "/notepad.txt";
    std::ofstream(notepad, std::ios::binary) << "\xEF\xBB\xBF" "1\r\n3\r\n6\r\n1\r\n";
    const Outcome counted = batch("--fit-faces " + notepad + " --rolls 1 --seed 3 --format json");
    ASSERT_EQ(counted.status, 0) << counted.err;
    const JsonValue report = parseJson(counted.out);
    const double expected[6] = {2, 0, 1, 0, 0, 1};
    ASSERT_EQ(report["counts"].items.size(), 6u);
    for (std::size_t face = 0; face < 6; ++face)
        EXPECT_EQ(report["counts"][face].number, expected[face]) << "face " << face + 1;

    const std::string zeros = scratch.dir + "/zeros.txt";
    std::ofstream(zeros).close();
    std::filesystem::resize_file(zeros, 4ull << 30);  // a hole: nothing written to the disk
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const std::string memory = "";  // the sanitizers reserve more address space than any limit
#else
    const std::string memory = "ulimit -v 1000000; ";
#endif
    const Outcome refused =
        runCommand(memory + std::string(QUORVEL_BATCH) + " --fit-faces " + zeros);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("line 1 is not a face 1 to 6: '\\0\\0\\0"), std::string::npos)
        << refused.err;
}

// Every row of a fit's CSV after the header, split at the commas.
std::vector<std::vector<std::string>> csvRows(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "x,y,z,stage,rolls,count_1,count_2,count_3,count_4,count_5,count_6,"
                    "log_likelihood,g,p_value,in_region,seed,cell_mm,version,engine");
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The same counts, rolls and seed give the same fit on one thread or two,
// from a faces file, and resumed after an interrupt; the JSON's answer is
// the CSV's most likely row and the region its rows in the region.
TEST(BatchFitTest, TheSameFitOnEveryPathAndResumed)
{
    Scratch scratch;
    const std::string fit = "--fit " + counts + " --rolls 5 --seed 9";
    const Outcome one = batch(fit + " --threads 1 --format csv");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("stage 1 of 3: 125 positions"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("stage 3 of 3"), std::string::npos) << one.err;
    EXPECT_EQ(batch(fit + " --threads 2 --format csv").out, one.out);

    const std::string faces = scratch.dir + "/faces.txt";
    {
        std::ofstream out(faces);
        const int each[6] = {120, 95, 88, 180, 101, 76};
        for (int face = 0; face < 6; ++face)
            for (int k = 0; k < each[face]; ++k)
                out << face + 1 << "\n";
    }
    EXPECT_EQ(batch("--fit-faces " + faces + " --rolls 5 --seed 9 --format csv").out, one.out);

    const std::string checkpoint = scratch.dir + "/fit.checkpoint";
    Background stopped(std::string(QUORVEL_BATCH) + " " + fit + " --format csv --checkpoint " +
                           checkpoint + " --checkpoint-every 0.05",
                       scratch.dir);
    ASSERT_TRUE(waitForCheckpointedRolls(checkpoint, 700, 60));
    ::kill(stopped.pid, SIGINT);
    const int status = stopped.wait();
    if (status == 130) {
        const std::string note = readFile(stopped.err);
        EXPECT_NE(note.find("run the same command again to resume"), std::string::npos);
        // The note counts the rolls the report counts, chunks cut short
        // by the interrupt included.
        long long reported = 0;
        for (const std::vector<std::string>& row : csvRows(readFile(stopped.out)))
            reported += std::stoll(row[4]);
        EXPECT_NE(note.find("interrupted after " + std::to_string(reported) + " of "),
                  std::string::npos)
            << note;
        const Outcome resumed =
            batch(fit + " --format csv --checkpoint " + checkpoint);
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.out, one.out);
        EXPECT_FALSE(std::filesystem::exists(checkpoint));
    } else {
        ADD_FAILURE() << "the fit ended before the interrupt: " << status;
    }

    const std::vector<std::vector<std::string>> rows = csvRows(one.out);
    ASSERT_GT(rows.size(), 125u);
    std::size_t best = 0;
    long long inRegion = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 19u);
        EXPECT_EQ(rows[r][4], "5");
        EXPECT_EQ(rows[r][15], "9");
        inRegion += rows[r][14] == "1";
        if (std::stod(rows[r][11]) > std::stod(rows[best][11]))
            best = r;
    }
    const Outcome json = batch(fit + " --format json");
    ASSERT_EQ(json.status, 0) << json.err;
    const JsonValue answer = parseJson(json.out);
    const JsonValue& at = answer["best"]["position_mm"];
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(at[axis].number, std::stod(rows[best][axis]));
    EXPECT_EQ(answer["region"]["positions"].number, static_cast<double>(inRegion));
    EXPECT_EQ(answer["positions_searched"].number, static_cast<double>(rows.size()));
    EXPECT_EQ(answer["rolls"].number, 660.0);
    EXPECT_TRUE(answer["complete"].boolean);

    const Outcome text = batch(fit);
    char line[96];
    std::snprintf(line, sizeof line, "Most likely cube's offset: %.2f, %.2f, %.2f mm",
                  at[std::size_t{0}].number, at[std::size_t{1}].number, at[std::size_t{2}].number);
    EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("biased, p < 0.001"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("position:"), std::string::npos) << "no offset as the weight's";
    // The answer opens with its verdict; the heavy side is named by the
    // face on it, from the most likely offset, in the text and the JSON.
    const std::size_t opening = text.out.find("\n\n") + 2;
    EXPECT_EQ(text.out.compare(opening, 28, "Verdict: biased (chi-square "), 0) << text.out;
    const RollPosition offset{static_cast<float>(at[std::size_t{0}].number),
                            static_cast<float>(at[std::size_t{1}].number),
                            static_cast<float>(at[std::size_t{2}].number)};
    ASSERT_EQ(answer["heavy_side"].kind, JsonValue::Kind::text) << json.out;
    EXPECT_EQ(answer["heavy_side"].text, heavySideSentence(offset));
    std::string flat;  // the report's lines joined where it broke them
    for (char c : text.out.substr(0, text.out.find("Counts of the die")))
        flat += c == '\n' ? ' ' : c;
    for (std::size_t at2 = flat.find("   "); at2 != std::string::npos; at2 = flat.find("   "))
        flat.erase(at2, 2);
    EXPECT_NE(flat.find(heavySideSentence(offset) + " (cube's offset "), std::string::npos)
        << flat;
}

// A checkpoint that cannot be written in a later stage stops the fit with
// one line that says so, not two.
TEST(BatchFitTest, ACheckpointThatCannotBeWrittenIsSaidOnce)
{
    Scratch scratch;
    // 4 KB: the checkpoint of the first stage's positions, and not of the
    // second's as well.
    const Outcome o = runCommand("ulimit -f 8; cd " + scratch.dir + " && " + QUORVEL_BATCH +
                                 " --fit " + counts + " --rolls 3 --seed 9 --checkpoint c.ckpt");
    EXPECT_EQ(o.status, 1);
    const std::string line = "cannot write the checkpoint 'c.ckpt': File too large";
    const std::size_t first = o.err.find(line);
    ASSERT_NE(first, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(line, first + 1), std::string::npos) << o.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.dir + "/c.ckpt"));
}

// Counts of real rolls at a strongly weighted position: the region holds
// it and leaves out the centre, and the most likely position is near it,
// even with few rolls a position (a few seconds of rolling).
TEST(BatchFitTest, RealRollsOfAStrongWeightAreFittedBack)
{
    Scratch scratch;
    const Outcome rolled = batch("--rolls 1000 --position 7,-3,2 --seed 1 --format json");
    ASSERT_EQ(rolled.status, 0) << rolled.err;
    const JsonValue run = parseJson(rolled.out);
    std::string observed;
    for (int face = 1; face <= 6; ++face)
        observed += (face > 1 ? "," : "") +
                    std::to_string(static_cast<long long>(run["counts"][std::to_string(face)].number));
    const std::string plot = scratch.dir + "/fit.png";
    const Outcome fit =
        batch("--fit " + observed + " --rolls 40 --seed 2 --format json --plot " + plot);
    ASSERT_EQ(fit.status, 0) << fit.err;
    const JsonValue answer = parseJson(fit.out);
    const JsonValue& low = answer["region"]["low_mm"];
    const JsonValue& high = answer["region"]["high_mm"];
    const double truth[3] = {7, -3, 2};
    double distance = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        EXPECT_LE(low[axis].number, truth[axis]);
        EXPECT_GE(high[axis].number, truth[axis]);
        const double d = answer["best"]["position_mm"][axis].number - truth[axis];
        distance += d * d;
    }
    EXPECT_LT(std::sqrt(distance), 6.0);
    EXPECT_FALSE(answer["region"]["contains_centre"].boolean);
    // The cube moved towards +X leaves the weight on the die's -X side,
    // face 3's, and the real rolls bring face 4 up most.
    ASSERT_EQ(answer["heavy_side"].kind, JsonValue::Kind::text) << fit.out;
    EXPECT_EQ(answer["heavy_side"].text.rfind("heavy towards face 3 (the face opposite 4)", 0), 0u)
        << answer["heavy_side"].text;
    const JsonValue& counts = run["counts"];
    for (int face = 1; face <= 6; ++face)
        EXPECT_LE(counts[std::to_string(face)].number, counts["4"].number) << face;
    // A fair die's counts name no side: the most likely offset is noise.
    const Outcome fair = batch("--fit 100,100,100,100,100,100 --rolls 5 --seed 3 --format json");
    ASSERT_EQ(fair.status, 0) << fair.err;
    const JsonValue fairAnswer = parseJson(fair.out);
    EXPECT_TRUE(fairAnswer["region"]["contains_centre"].boolean);
    EXPECT_EQ(fairAnswer["heavy_side"].kind, JsonValue::Kind::null) << fair.out;
    // The plot: a PNG of the runner's page size.
    const std::string png = readFile(plot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto bigEndian = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(bigEndian(16), 960);
    EXPECT_EQ(bigEndian(20), 480);
}

}  // namespace
