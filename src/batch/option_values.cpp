#include "batch/option_values.h"

#include "common/input_text.h"
#include "sim/chunks.h"
#include "sim/run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// "-9 to 9 mm": the offsets a coordinate may have, for the messages.
std::string positionRangeText()
{
    char text[48];
    std::snprintf(text, sizeof text, "%g to %g mm", -static_cast<double>(positionLimit),
                  static_cast<double>(positionLimit));
    return text;
}

// A coordinate: a position's, or a sweep's FROM or TO. One past the range
// is refused rather than moved to its end, which would roll another
// position than the one asked for under the one asked for's name.
enum class Coordinate { fine, notANumber, outOfRange };
Coordinate coordinate(const std::string& text, float& value)
{
    const std::optional<double> number = decimalNumber(text);
    if (!number)
        return Coordinate::notANumber;
    if (std::fabs(*number) > static_cast<double>(positionLimit))
        return Coordinate::outOfRange;
    value = static_cast<float>(*number);
    return Coordinate::fine;
}

}  // namespace

std::optional<long long> wholeNumber(const char* text)
{
    if (!*text)
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (*end || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<double> decimalNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end || std::isnan(value))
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
    const std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1)};
    for (int i = 0; i < 3; ++i) {
        const Coordinate read = coordinate(parts[i], position[i]);
        if (read == Coordinate::notANumber)
            return fail("--position: '" + parts[i] + "' is not a number");
        if (read == Coordinate::outOfRange)
            return fail("--position: '" + parts[i] + "' is outside " + positionRangeText());
    }
    return true;
}

std::optional<Sweep> parseSweep(const std::string& text, std::string* error)
{
    auto fail = [error](const std::string& why) -> std::optional<Sweep> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Sweep sweep;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        SweepAxis axis;
        const std::string names = "xyz";
        if (part.size() < 2 || part[1] != '=' || names.find(part[0]) == std::string::npos)
            return fail("'" + part + "' is not AXIS=FROM:TO:STEPS with AXIS x, y or z");
        axis.axis = static_cast<int>(names.find(part[0]));
        const std::string range = part.substr(2);
        const std::size_t first = range.find(':');
        const std::size_t second = first == std::string::npos ? first : range.find(':', first + 1);
        if (second == std::string::npos || range.find(':', second + 1) != std::string::npos)
            return fail("'" + part + "' is not AXIS=FROM:TO:STEPS");
        const Coordinate from = coordinate(range.substr(0, first), axis.from);
        const Coordinate to = coordinate(range.substr(first + 1, second - first - 1), axis.to);
        if (from == Coordinate::notANumber || to == Coordinate::notANumber)
            return fail("'" + part + "': FROM and TO must be numbers");
        if (from == Coordinate::outOfRange || to == Coordinate::outOfRange)
            return fail("'" + part + "': FROM and TO must be within " + positionRangeText());
        const std::string steps = range.substr(second + 1);
        char* end = nullptr;
        errno = 0;
        axis.steps = std::strtoll(steps.c_str(), &end, 10);
        if (steps.empty() || *end || axis.steps < 1 || errno == ERANGE)
            return fail("'" + part + "': STEPS must be a whole number from 1");
        for (const SweepAxis& other : sweep.axes) {
            if (other.axis == axis.axis)
                return fail("the axis " + std::string(1, part[0]) + " is swept twice");
        }
        sweep.axes.push_back(axis);
    }
    if (sweep.axes.size() > 2)
        return fail("one or two axes may be swept, not three");
    // Multiplied in floating point, which cannot overflow here.
    double points = 1;
    for (const SweepAxis& axis : sweep.axes)
        points *= static_cast<double>(axis.steps);
    if (points > static_cast<double>(maxSweepPoints)) {
        char count[32];
        std::snprintf(count, sizeof count, "%.0f", points);
        return fail("a sweep has at most " + std::to_string(maxSweepPoints) +
                    " points (the STEPS multiplied), not " + count);
    }
    return sweep;
}

std::optional<FaceCounts> parseFitCounts(const std::string& text, std::string* error)
{
    FaceCounts counts{};
    std::size_t start = 0;
    for (std::size_t face = 0; face < 6; ++face) {
        const std::size_t comma = text.find(',', start);
        if ((comma == std::string::npos) != (face == 5)) {
            *error = "six counts C1,...,C6 are needed, one a face, got '" + text + "'";
            return std::nullopt;
        }
        const std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::optional<long long> count = wholeNumber(part.c_str());
        if (!count || *count < 0 || *count > maxRolls ||
            part.find_first_not_of("0123456789") != std::string::npos) {
            *error = "the count of face " + std::to_string(face + 1) +
                     " must be a whole number from 0 to " + std::to_string(maxRolls) +
                     ", got '" + part + "'";
            return std::nullopt;
        }
        counts[face] = static_cast<std::uint64_t>(*count);
        start = comma + 1;
    }
    if (totalRolls(counts) == 0) {
        *error = "the counts are all 0: there is nothing to fit";
        return std::nullopt;
    }
    return counts;
}

