/*
 * Turns the cube's offset from the centre of mass into words about which faces are heavy and which
 * come up. heavySide does the reckoning: it negates the offset, ranks the three axes by lean and
 * fills zero-terminated face lists. The text functions each call it afresh and only format its
 * answer, so they share its thresholds and hold no state. heavySideSentence joins the other two
 * texts.
 */
#include "sim/heavy_side.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Offsets this small are shown as 0.0 mm: the die is called balanced.
constexpr float balancedMm = 0.05f;
// A side is named when it leans at least this much of the strongest one,
// and named as nearly as strong from the second fraction on.
constexpr float namedShare = 0.25f;
constexpr float strongShare = 0.75f;

// The zeros must all come last, since the count of non-zero entries is used as the length: {4, 1,
// 5} gives "4, 1 and 5", {4, 1, 0} gives "4 and 1".
std::string faceList(const std::array<int, 3>& faces)
{
    std::string out;
    int count = 0;
    for (int face : faces)
        count += face != 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += i + 1 == count ? " and " : ", ";
        out += std::to_string(faces[static_cast<std::size_t>(i)]);
    }
    return out;
}

}  // namespace

int faceOnSide(int axis, bool positive)
{
    static constexpr int positiveFaces[3] = {4, 1, 5};
    const int face = positiveFaces[axis];
    return positive ? face : 7 - face;
}

HeavySide heavySide(const RollPosition& offset)
{
    HeavySide side;
    // The centre of mass from the cube's centre.
    const float weight[3] = {-offset.x, -offset.y, -offset.z};
    side.mm = std::sqrt(weight[0] * weight[0] + weight[1] * weight[1] + weight[2] * weight[2]);
    // Negated so that a NaN length also returns here, with the faces still 0, which is what
    // balanced() tests.
    if (!(side.mm >= balancedMm))
        return side;
    int order[3] = {0, 1, 2};
    // Stable, so that equal leans keep the order X, Y, Z.
    std::stable_sort(order, order + 3, [&](int a, int b) {
        return std::fabs(weight[a]) > std::fabs(weight[b]);
    });
    const float strongest = std::fabs(weight[order[0]]);
    std::size_t named = 0, up = 0;
    for (int axis : order) {
        const float lean = std::fabs(weight[axis]);
        // Leans only fall from here on, so the first too small ends the list. The strongest always
        // passes: at 0.05 mm in all it is at least 0.05 / sqrt(3), about 0.029, above 0.025.
        if (lean < namedShare * strongest || lean < balancedMm / 2)
            break;
        const int face = faceOnSide(axis, weight[axis] > 0.0f);
        side.faces[named] = face;
        // With leans 2.0, 1.6 and 0.6 the bounds are 0.5 and 1.5: all three are named, and only
        // the third is little.
        side.little[named] = lean < strongShare * strongest;
        if (!side.little[named])
            side.upFaces[up++] = 7 - face;
        ++named;
    }
    return side;
}

std::string heavySideText(const RollPosition& offset)
{
    const HeavySide side = heavySide(offset);
    if (side.balanced())
        return "balanced: the weight is at the cube's centre";
    std::array<int, 3> strong{}, little{};
    std::size_t strongCount = 0, littleCount = 0;
    for (std::size_t i = 0; i < side.faces.size() && side.faces[i] != 0; ++i)
        (side.little[i] ? little[littleCount++] : strong[strongCount++]) = side.faces[i];
    std::string out = strongCount == 1
                          ? "heavy towards face " + std::to_string(strong[0]) +
                                " (the face opposite " + std::to_string(7 - strong[0]) + ")"
                          : "heavy towards faces " + faceList(strong);
    if (littleCount > 0)
        out += std::string(littleCount == 1 ? ", a little towards face " : ", a little towards faces ") +
               faceList(little);
    char distance[48];
    std::snprintf(distance, sizeof distance, ", by about %.1f mm", static_cast<double>(side.mm));
    return out + distance;
}

std::string upFacesText(const RollPosition& offset)
{
    const HeavySide side = heavySide(offset);
    if (side.balanced())
        return "";
    const bool one = side.upFaces[1] == 0;
    return (one ? "face " : "faces ") + faceList(side.upFaces) +
           (one ? " comes up most" : " come up most");
}

std::string heavySideSentence(const RollPosition& offset)
{
    const std::string up = upFacesText(offset);
    return heavySideText(offset) + (up.empty() ? "" : ", so " + up);
}
