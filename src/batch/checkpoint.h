// A run's checkpoint: which chunks are complete and what their rolls add up
// to, with the run they belong to, in a small text file.
#pragma once

#include "sim/chunks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What makes two runs the same run: a checkpoint is resumed only by a
// command that agrees on all of it.
struct RunIdentity {
    std::uint32_t seed = 0;
    float position[3] = {0, 0, 0};
    ChunkPlan plan;
    bool faces = false;  // a faces file is being written
    std::string sweep;   // the sweep's text; empty for one position and for a fit
    std::optional<FaceCounts> fit;  // the counts a fit fits; none for any other run
};

struct Checkpoint {
    RunIdentity run;
    ChunkSet done;
    RollSums sums;                  // of the done chunks' rolls
    std::vector<RollSums> points;   // the same a point, when there are several

    // Adds a complete chunk of the run.
    void complete(long long chunk, const RollSums& chunkSums);
};

std::string checkpointText(const Checkpoint& checkpoint);
// Nothing, with the reason in *error, for text that is not a whole,
// consistent checkpoint.
std::optional<Checkpoint> parseCheckpoint(const std::string& text, std::string* error);

// How the checkpoint's run differs from the command's, in words ("its seed
// is 5, the command's 7"), for the first thing that differs; empty when
// they are the same run.
std::string runDifference(const RunIdentity& saved, const RunIdentity& command);
