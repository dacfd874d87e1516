// Runs quorvel-scale-model on roll costs given in a file, where what a run
// should achieve can be worked out by hand.
#include <gtest/gtest.h>

#include "batch_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

Outcome runModel(const std::string& arguments)
{
    return runCommand(std::string(QUORVEL_SCALE_MODEL) + " " + arguments);
}

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> found;
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|');  // before the first bar
    while (std::getline(in, cell, '|')) {
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        found.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return found;
}

// The efficiency, as a fraction, of `chunk` on `cores` from the table of
// efficiencies by chunk size; -1 when there is none.
double efficiencyOf(const std::string& out, const std::string& cores, const std::string& chunk)
{
    std::stringstream in(out.substr(std::min(out.size(), out.find("Efficiency by chunk size"))));
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
        if (line.rfind("|", 0) != 0)
            continue;
        const std::vector<std::string> row = cells(line);
        if (header.empty()) {
            header = row;
        } else if (!row.empty() && row[0] == cores) {
            for (std::size_t i = 1; i < row.size() && i < header.size(); ++i)
                if (header[i] == chunk)
                    return std::stod(row[i]) / 100.0;
            return -1.0;
        }
    }
    return -1.0;
}

struct Case {
    const char* what;
    const char* rollSeconds;
    const char* arguments;
    const char* cores;
    const char* chunk;
    double low, high;
};

TEST(ScaleModelTest, EfficiencyMatchesWhatTheRunCanAchieve)
{
    const Case cases[] = {
        // Each core rolls for minutes; only the start and the last chunks idle.
        {"plenty of work for few cores", "0.001", "--rolls 1000000 --cores 4 --chunks 100", "4",
         "100", 0.999, 1.0},
        // One chunk: one core rolls it, fifteen wait.
        {"a single chunk on sixteen cores", "0.001", "--rolls 1000 --cores 16 --chunks 1000",
         "16", "1000", 1.0 / 16 - 0.002, 1.0 / 16 + 0.0001},
        // Process 0 takes a chunk and the next at once; process 1 starts its
        // first when the answer has come back (10 ms), and the run ends when
        // its last word has reached process 0 (5 ms more): 4 s of rolls in
        // 2 x 2.015 s.
        {"four chunks on two cores", "0.001", "--rolls 4000 --cores 2 --chunks 1000", "2", "1000",
         2.0 / 2.015 - 0.0001, 2.0 / 2.015 + 0.0001},
        // A 1.6 ms chunk, the next asked for as it starts and there 10 ms
        // later: each process but 0 rolls 16 % of the time.
        {"one chunk of prefetch against the latency", "0.0001",
         "--rolls 1000000 --cores 100 --chunks 16 --service 0 --latency 0.01", "100", "16",
         (99 * 0.16 + 1.0) / 100 - 0.003, (99 * 0.16 + 1.0) / 100 + 0.003},
        // Process 0 answers at most 1000 requests of 16 rolls a second, and
        // the reports take some of that: at most 16000 of 64000 rolls a
        // second.
        {"process 0 as the bottleneck", "0.001",
         "--rolls 1000000 --cores 64 --chunks 16 --service 0.001", "64", "16", 0.22, 0.25},
        // The same at a tenth of the time a message takes.
        {"process 0 keeping up", "0.001",
         "--rolls 1000000 --cores 64 --chunks 16 --service 0.0001", "64", "16", 0.99, 1.0},
    };
    Scratch scratch;
    const std::string costs = scratch.dir + "/costs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(costs) << c.rollSeconds << "\n";  // every roll costs the same
        const Outcome o = runModel("--costs " + costs + " " + c.arguments);
        ASSERT_EQ(o.status, 0) << o.err;
        const double efficiency = efficiencyOf(o.out, c.cores, c.chunk);
        EXPECT_GE(efficiency, c.low) << o.out;
        EXPECT_LE(efficiency, c.high) << o.out;
    }
}

TEST(ScaleModelTest, BadCommandLinesAreRefusedInOneLine)
{
    for (const char* arguments : {"--cores 0", "--chunks 100,x", "--rolls", "--latency -1",
                                  "--frobnicate", "--costs a.txt --measure 10"}) {
        SCOPED_TRACE(arguments);
        const Outcome o = runModel(arguments);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

}  // namespace
