/*
 * Writes and parses the results pane's roll lines; both functions must keep one format.
 */
#include "sim/result_line.h"

#include "base/faces.h"

#include <cstdio>

void appendResultLine(std::string& lines, long long roll, char face)
{
    lines += "Sim ";
    lines += std::to_string(roll);
    lines += ": ";
    lines += face;
    lines += '\n';
}

std::optional<long long> rollOfResultLine(const std::string& line)
{
    long long roll = 0;
    char face = 0;
    // %n stores the length read but isn't counted in sscanf's 2; comparing it refuses trailing
    // text, even a newline.
    int used = 0;
    if (std::sscanf(line.c_str(), "Sim %lld: %c%n", &roll, &face, &used) != 2 ||
        static_cast<std::size_t>(used) != line.size() || roll < 1 || !isFace(face))
        return std::nullopt;
    return roll;
}
