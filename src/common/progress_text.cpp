// The progress of rolls in words.
#include "common/progress_text.h"

#include "base/assert.h"

#include <cstdio>

// Rounds to the nearest whole second before splitting it into fields, so that a carry reaches
// minutes and hours: 59.6 shows as "1:00" and 3599.5 as "1:00:00".
std::string clockText(double seconds)
{
    QUORVEL_ASSERT(seconds >= 0.0, "a time to show is never negative");
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

namespace {

// ", 612 rolls/s, 0:14 left": `rolled` rolls in `elapsedSeconds`, and the
// time the `toGo` left take at that rate; nothing before a roll is made.
std::string rateAndTimeLeft(long long rolled, long long toGo, double elapsedSeconds)
{
    // Past this check the rate is positive, so neither division below can be by zero.
    if (rolled <= 0 || elapsedSeconds <= 0)
        return "";
    const double rate = static_cast<double>(rolled) / elapsedSeconds;
    char part[48];
    std::snprintf(part, sizeof part, ", %.0f rolls/s", rate);
    std::string text = part;
    // At or beyond the target there is no time left to show, and a negative one would break
    // clockText's precondition. For 8800 rolls to go at 612 rolls/s, 14.4 seconds shows as "0:14".
    if (toGo > 0)
        text += ", " + clockText(static_cast<double>(toGo) / rate) + " left";
    return text;
}

}  // namespace

std::string rollsProgressText(long long done, long long target, double elapsedSeconds)
{
    QUORVEL_ASSERT(done >= 0 && target >= 0, "counts of rolls are never negative");
    return std::to_string(done) + " / " + std::to_string(target) + " rolls" +
           rateAndTimeLeft(done, target - done, elapsedSeconds);
}

std::string rollsProgressLine(long long done, long long target, long long rolledHere,
                              double elapsedSeconds)
{
    QUORVEL_ASSERT(done >= 0 && target > 0 && rolledHere >= 0,
                   "counts of rolls are never negative, and a run has some");
    // Rounded to a whole percent, so 9709 of 20000 (48.5) shows as 49 %, and 19950 of 20000
    // already shows as 100 %.
    char percent[32];
    std::snprintf(percent, sizeof percent, " (%.0f %%)",
                  100.0 * static_cast<double>(done) / static_cast<double>(target));
    return std::to_string(done) + " / " + std::to_string(target) + " rolls" + percent +
           rateAndTimeLeft(rolledHere, target - done, elapsedSeconds);
}
