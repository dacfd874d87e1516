// What a roll costs: measured on this machine or read from a file, and
// summed up.
#pragma once

#include <string>
#include <vector>

// "1.23 ms", "456 us".
std::string secondsText(double s);
// Times `count` rolls on this thread, spread over a few positions.
std::vector<double> measureCosts(long long count);
// Costs saved by saveCosts, one a line in seconds.
std::vector<double> readCosts(const std::string& path);
void saveCosts(const std::string& path, const std::vector<double>& costs);

struct CostSummary {
    double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0;
};
CostSummary summarize(const std::vector<double>& costs);
void printSummary(const std::vector<double>& costs, const CostSummary& s);
