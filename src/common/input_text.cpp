// The rules for what the user types into the position and roll inputs.
#include "common/input_text.h"

#include "base/assert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Typed text becomes a limited value by taking its leading number with strtod or strtoll, which
// ignores whatever follows, and then clamping it; formatPosition goes the other way, rounding a
// position and cutting its printed text.
double leadingDouble(const char* text)
{
    QUORVEL_ASSERT(text, "a text to read, if an empty one");
    return std::strtod(text, nullptr);
}

int leadingInt(const char* text)
{
    QUORVEL_ASSERT(text, "a text to read, if an empty one");
    // Clamped while still a long long, since narrowing first would lose the high bits:
    // "3000000000" gives 2147483647.
    long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool startsWithNumber(const char* text, NumberKind kind)
{
    QUORVEL_ASSERT(text, "a text to read, if an empty one");
    char* end = nullptr;
    if (kind == NumberKind::integer)
        std::strtoll(text, &end, 10);
    else
        std::strtod(text, &end);
    return end != text;
}

float clampPosition(float v)
{
    if (std::fabs(v) <= positionLimit)
        return v;
    return std::copysign(positionLimit, v);
}

float parsePositionText(const char* text)
{
    float value = static_cast<float>(leadingDouble(text));
    // Tested before the clamp, because NaN fails the comparison there and would come out as 9 or
    // -9.
    if (std::isnan(value))
        return 0.0f;
    return clampPosition(value);
}

int parseRollsText(const char* text)
{
    return std::clamp(leadingInt(text), minRolls, maxRolls);
}

std::string formatPosition(int digits, float value)
{
    QUORVEL_ASSERT(digits >= minDigits && digits <= maxDigits, "digits the inputs may show");
    const double p = std::pow(10.0, digits);
    // Narrowing to float decides near halves: 0.35 is held slightly low, yet scales to 3.5 and
    // shows as 0.4 with one digit.
    const float scaled = static_cast<float>(static_cast<double>(value) * p);
    const double rounded = std::roundf(scaled) / p;
    char text[64];
    std::snprintf(text, sizeof text, "%f", rounded);
    // Negative zero keeps its sign character too, so "-0" shows as -0.00
    // rather than losing a decimal.
    const std::size_t keep = static_cast<std::size_t>(digits) + (std::signbit(value) ? 3 : 2);
    // Room for one digit before the point, so the rounded value must stay below 10 in size.
    return std::string(text).substr(0, keep);
}
