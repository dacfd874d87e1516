// Runs the quorvel-batch program as a user would and reads what it prints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome runBatch(const std::string& arguments)
{
    // Tests run side by side in processes of their own: each needs its own file.
    static int calls = 0;
    const std::string errPath = std::filesystem::temp_directory_path() /
                                ("quorvel_batch_err_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(++calls) + ".txt");
    const std::string command = std::string(QUORVEL_BATCH) + " " + arguments + " 2>" + errPath;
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
        "1", "2", "3", "4", "5", "6", "chi_square", "p_value", "unsettled", "mean_steps",
        "seconds", "rolls_per_second"};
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
                             "p-value", "unsettled rolls: 0", "mean steps per roll",
                             "rolls per second", "95% interval", "('|' fair 1/6"})
        EXPECT_NE(o.out.find(what), std::string::npos) << what;
    // No progress line when stderr is not a terminal.
    EXPECT_TRUE(o.err.empty()) << o.err;
}

TEST(BatchTest, CsvHasAHeaderAndOneRowAFace)
{
    const Outcome o = runBatch("--rolls 30 --position 0,0,0 --seed 8 --format csv");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream in(o.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "face,count,frequency,ci_low,ci_high");
    int total = 0;
    for (int face = 1; face <= 6; ++face) {
        ASSERT_TRUE(std::getline(in, line));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m,
                                     std::regex("(\\d),(\\d+),([0-9.]+),([0-9.]+),([0-9.]+)")))
            << line;
        EXPECT_EQ(std::stoi(m[1]), face);
        total += std::stoi(m[2]);
        EXPECT_LE(std::stod(m[4]), std::stod(m[3]));
        EXPECT_GE(std::stod(m[5]), std::stod(m[3]));
    }
    EXPECT_EQ(total, 30);
    EXPECT_FALSE(std::getline(in, line));
}

TEST(BatchTest, PositionsAreLimitedLikeTheInputs)
{
    const Outcome o = runBatch("--rolls 1 --position 12,-1e6,0.5 --seed 3 --format json");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\"position_mm\": [9.000000, -9.000000, 0.500000]"), std::string::npos)
        << o.out;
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
         {"--rolls", "--position", "--seed", "--threads", "--faces", "--format", "--bench"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST(BatchTest, UnwritableFacesFileIsAnError)
{
    const Outcome o = runBatch("--rolls 1 --position 0,0,0 --faces /nonexistent/dir/faces.txt");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("/nonexistent/dir/faces.txt"), std::string::npos);
}

}  // namespace
