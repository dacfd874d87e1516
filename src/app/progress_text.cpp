// The progress of rolls in words.
#include "app/progress_text.h"

#include "base/assert.h"

#include <cstdio>

std::string clockText(double seconds)
{
    QUORVEL_ASSERT(seconds >= 0.0, "a time to show is never negative");
    // Rounding to the nearest second comes before the split into fields, so a carry reaches the
    // minutes and hours: 59.6 gives 1:00 and 3599.5 gives 1:00:00.
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string rollsProgressText(long long done, long long target, double elapsedSeconds)
{
    QUORVEL_ASSERT(done >= 0 && target >= 0, "counts of rolls are never negative");
    std::string text = std::to_string(done) + " / " + std::to_string(target) + " rolls";
    // Both must be above zero, as each ends up as a divisor: the time in the rate, the rate in the
    // time left.
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        char part[48];
        std::snprintf(part, sizeof part, ", %.0f rolls/s", rate);
        text += part;
        // Also keeps the time passed to clockText positive; 100 of 400 rolls in 50 s is 2 rolls/s,
        // so 300 / 2 = 150 s, shown as 2:30.
        if (target > done)
            text += ", " + clockText(static_cast<double>(target - done) / rate) + " left";
    }
    return text;
}
