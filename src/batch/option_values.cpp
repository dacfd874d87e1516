/*
 * Turns option text into values, refusing a malformed one instead of guessing. The two list
 * readers cut their text at commas and hand each part to a shared reader, stopping at the first
 * bad part with a message that quotes it.
 */
#include "batch/option_values.h"

#include "common/input_text.h"
#include "sim/chunks.h"
#include "sim/run.h"
#include "sim/sweep.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<long long> wholeNumber(const char* text)
{
    // Without this, strtoll would stop at once on the terminator and "" would pass as 0.
    if (!*text)
        return std::nullopt;
    // strtoll sets errno only on failure, so an old ERANGE would refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end || errno == ERANGE)
        return std::nullopt;
    return value;
}

bool readPosition(const std::string& text, float position[3], std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::size_t first = text.find(',');
    std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos)
        return fail("--position takes three numbers X,Y,Z, got '" + text + "'");
    // For "1,-2,3" the commas are at 1 and 4, so the middle part is 4 - 1 - 1 = 2 characters,
    // "-2".
    const std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1)};
    for (int i = 0; i < 3; ++i) {
        // Written straight into the caller's array, so a later part's failure can leave earlier
        // coordinates changed.
        const Coordinate read = readCoordinate(parts[i], position[i]);
        if (read == Coordinate::notANumber)
            return fail("--position: '" + parts[i] + "' is not a number");
        if (read == Coordinate::outOfRange)
            return fail("--position: '" + parts[i] + "' is outside " + positionRangeText());
    }
    return true;
}

// Unlike readPosition, `error` must not be null here.
std::optional<FaceCounts> parseFitCounts(const std::string& text, std::string* error)
{
    FaceCounts counts{};
    std::size_t start = 0;
    for (std::size_t face = 0; face < 6; ++face) {
        const std::size_t comma = text.find(',', start);
        // Only the sixth part may lack a comma after it: "1,2,3" stops at face 2, a seventh count
        // at face 5.
        if ((comma == std::string::npos) != (face == 5)) {
            *error = "six counts C1,...,C6 are needed, one a face, got '" + text + "'";
            return std::nullopt;
        }
        const std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::optional<long long> count = readFitCount(part, maxRolls);
        if (!count || *count > maxRolls) {
            *error = "the count of face " + std::to_string(face + 1) +
                     " must be a whole number from 0 to " + std::to_string(maxRolls) +
                     ", got '" + part + "'";
            return std::nullopt;
        }
        counts[face] = static_cast<std::uint64_t>(*count);
        // After the last face `comma` is npos and this wraps to 0, but the loop ends before it is
        // used.
        start = comma + 1;
    }
    if (totalRolls(counts) == 0) {
        *error = "the counts are all 0: there is nothing to fit";
        return std::nullopt;
    }
    return counts;
}

