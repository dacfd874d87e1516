// What the tests of quorvel-batch share: the program run as a user runs it,
// in the foreground or the background.
#pragma once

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


inline Outcome runBatch(const std::string& arguments, const std::string& prefix = "")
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

// The lines of the file `path`, its whole text in `raw`.
inline std::vector<std::string> readLines(const std::string& path, std::string* raw)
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

// An uninterrupted run's faces and report, to compare a resumed one with.
struct Reference {
    std::string faces;
    std::string report;
};

inline Reference referenceRun(const std::string& dir, const std::string& arguments)
{
    const std::string faces = dir + "/reference-faces.txt";
    const Outcome o = runBatch(arguments + " --faces " + faces);
    EXPECT_EQ(o.status, 0) << o.err;
    Reference reference{readFile(faces), o.out};
    std::filesystem::remove(faces);
    return reference;
}

