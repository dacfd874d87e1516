// A face as every program writes it, '1' to '6', and as it is counted, 0 to
// 5; and a line of a faces file, the face and its line end. Here, below
// the rolls and the file readers alike, so that the writers, the readers
// and the counters all agree by taking it from one place.
#pragma once

#include <cstddef>
#include <string_view>

constexpr bool isFace(char c)
{
    return c >= '1' && c <= '6';
}

// '1' -> 0 ... '6' -> 5, the place of the face's count.
constexpr std::size_t faceIndex(char face)
{
    return static_cast<std::size_t>(face - '1');
}

// 0 -> '1' ... 5 -> '6'.
constexpr char faceAt(std::size_t index)
{
    return static_cast<char>('1' + index);
}

// A run's faces file is "f\n" a roll, so that roll i is at byte
// i x faceLineBytes whatever came before it; the desktop program's saved
// results end their lines as the system does (platform.h's lineEnd).
constexpr std::string_view faceLineEnd = "\n";
constexpr long long faceLineBytes = 1 + static_cast<long long>(faceLineEnd.size());

// Appends the line of `face` to `out` (a string or a vector of char).
template <typename Bytes>
void appendFaceLine(Bytes& out, char face, std::string_view end = faceLineEnd)
{
    out.push_back(face);
    out.insert(out.end(), end.begin(), end.end());
}
