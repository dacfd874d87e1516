// How the progress of rolls is put in words, the same for a run (in the
// title and the statistics window), for a bias map's sweep and for the
// batch runners' progress line.
#pragma once

#include <string>

// "0:42", or "1:02:03" from an hour; `seconds` at least 0.
std::string clockText(double seconds);
// "1200 / 10000 rolls, 612 rolls/s, 0:14 left": `done` of `target` rolls
// made in `elapsedSeconds`. The rate once a roll is made in some time, and
// the time left at that rate while fewer than `target` are made.
std::string rollsProgressText(long long done, long long target, double elapsedSeconds);
// "9709 / 20000 rolls (49 %), 4450 rolls/s, 0:02 left": the batch runners'
// progress line, `done` of `target` rolls, `rolledHere` of them by this
// command in `elapsedSeconds` (a resumed run's earlier rolls have no rate).
std::string rollsProgressLine(long long done, long long target, long long rolledHere,
                              double elapsedSeconds);
