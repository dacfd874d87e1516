/*
 * Turns the text of a sweep into axes, and the axes into the positions a run visits. parseSweep
 * checks each comma-separated part and fills a SweepAxis from it. Sweep::positions then reads a
 * point's number as digits, one an axis, and SweepAxis::value turns each digit into a coordinate.
 * Sweep::text writes the axes back in the form parseSweep reads.
 */
#include "batch/sweep.h"

#include "common/input_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

float SweepAxis::value(long long step) const
{
    // A single step has no interval to divide, and steps - 1 would be 0 below.
    if (steps < 2)
        return from;
    const double t = static_cast<double>(step) / static_cast<double>(steps - 1);
    // For -9 to 9 in 5 steps, step 1 has t = 0.25 and gives -9 + 18 * 0.25 = -4.5.
    return static_cast<float>(from + (static_cast<double>(to) - from) * t);
}

long long Sweep::pointCount() const
{
    // Without axes the product stays 1, so positions() gives `base` alone.
    long long points = 1;
    for (const SweepAxis& axis : axes)
        points *= axis.steps;
    return points;
}

std::vector<RollPosition> Sweep::positions(const RollPosition& base) const
{
    std::vector<RollPosition> points;
    points.reserve(static_cast<std::size_t>(pointCount()));
    for (long long point = 0; point < pointCount(); ++point) {
        float at[3] = {base.x, base.y, base.z};
        long long rest = point;
        // The last axis takes the lowest digit and so changes fastest: with 5 steps of x and then
        // 4 of y, point 6 is y step 6 % 4 = 2 and x step 6 / 4 = 1.
        for (auto axis = axes.rbegin(); axis != axes.rend(); ++axis) {
            at[axis->axis] = axis->value(rest % axis->steps);
            rest /= axis->steps;
        }
        points.push_back({at[0], at[1], at[2]});
    }
    return points;
}

static std::string numberText(float value)
{
    // Nine significant digits are enough for a float to read back as the same value.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string Sweep::text() const
{
    std::string text;
    for (const SweepAxis& axis : axes) {
        if (!text.empty())
            text += ",";
        text += std::string(1, "xyz"[axis.axis]) + "=" + numberText(axis.from) + ":" +
                numberText(axis.to) + ":" + std::to_string(axis.steps);
    }
    return text;
}

static bool parseNumber(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Text left after the number, as in "3mm", refuses it, and so does NaN, which strtod accepts
    // by name.
    if (*end || std::isnan(v))
        return false;
    value = clampPosition(static_cast<float>(v));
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
    // The <= lets an empty text or a trailing comma yield one more, empty part, which the form
    // check refuses. The last part moves `start` past the size to end the loop.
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
        // Without a first colon `second` is npos too, so this one test covers zero, one and more
        // than two colons.
        if (second == std::string::npos || range.find(':', second + 1) != std::string::npos)
            return fail("'" + part + "' is not AXIS=FROM:TO:STEPS");
        if (!parseNumber(range.substr(0, first), axis.from) ||
            !parseNumber(range.substr(first + 1, second - first - 1), axis.to))
            return fail("'" + part + "': FROM and TO must be numbers");
        const std::string steps = range.substr(second + 1);
        char* end = nullptr;
        axis.steps = std::strtoll(steps.c_str(), &end, 10);
        if (steps.empty() || *end || axis.steps < 1 || axis.steps > maxRolls)
            return fail("'" + part + "': STEPS must be a whole number from 1");
        for (const SweepAxis& other : sweep.axes) {
            if (other.axis == axis.axis)
                return fail("the axis " + std::string(1, part[0]) + " is swept twice");
        }
        sweep.axes.push_back(axis);
    }
    // Repeated axes were refused in the loop, so more than two here means all three.
    if (sweep.axes.size() > 2)
        return fail("one or two axes may be swept, not three");
    return sweep;
}
