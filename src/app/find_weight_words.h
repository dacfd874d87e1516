// Find the Weight's words: the fields read, the fit's progress and its
// answer, as the window shows them.
#pragma once

#include "app/background.h"
#include "sim/fit.h"

#include <array>
#include <optional>
#include <string>

// The counts as the fields hold them, faces 1 to 6: each a whole number of
// rolls, at least one roll in all. Otherwise no counts, what is wrong in
// words, and the field at fault (0 to 5).
struct CountsRead {
    std::optional<FaceCounts> counts;
    std::string error;
    int face = -1;
};
CountsRead readCounts(const std::array<std::string, 6>& texts);
// The rolls a position as typed: a whole number from 1 to maxFitRolls, with
// spaces around it; nothing for anything else.
std::optional<long long> readRollsAPoint(const std::string& text);
// "Stage 2 of 3: 4300 / 86400 rolls, 612 rolls/s, 2:15 left", "Done: ...",
// "Stopped ..." and the share of the current stage rolled, 0 to 1.
struct FitProgressText {
    std::string text;
    double done = 0.0;
};
FitProgressText fitProgressText(const FitProgress& progress);
// Until the fit's last stage ends, what its answer is so far: "So far,
// after stage 1 of 3 (provisional):", "From a fit that was stopped in
// stage 2 of 3 (provisional):"; "" once it has ended.
std::string provisionalText(const FitProgress& progress);
// The answer in words, opening with what is provisional in it, then the
// verdict, what the centre leaves open, the heavy side and the 95 %
// region, in the words of the batch runner's report, and the command of
// quorvel-batch that repeats the fit, with its seed.
std::string fitAnswerText(const FitProgress& progress, const FitResult& result, int digits);
