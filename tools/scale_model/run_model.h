// quorvel-batch-mpi's sharing of work played as a discrete-event model:
// every core is a process with one rolling thread, which gives process 0
// the most processes to serve.
#pragma once

#include "costs.h"

#include <vector>

struct ModelSettings {
    long long rolls = 0;
    long long processes = 1;
    long long chunkRolls = 1;
    double latency = 0.0;
    double service = 0.0;
};

struct ModelOutcome {
    double wallSeconds = 0.0;
    double rollSeconds = 0.0;    // all the rolls' costs together
    double efficiency = 0.0;     // rollSeconds / (processes x wallSeconds)
    double serverBusy = 0.0;     // share of the wall time process 0 spent on messages
    double longestWait = 0.0;    // the longest a message waited for process 0
};

// The model of one run: the same settings and sample give the same outcome.
ModelOutcome modelRun(const ModelSettings& settings, const std::vector<double>& sample,
                      const CostSummary& summary);
