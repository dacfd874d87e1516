// Where a die's weight lies, in words a person reads the right way round.
// The inputs are the cube's offset from the centre of mass; the weight is
// on the other side: a cube moved towards -Y leaves the centre of mass
// towards the cube's +Y face (face 1), and the opposite face, 6, comes up
// more.
#pragma once

#include "sim/sim.h"

#include <array>
#include <string>

// The face on each side of each body axis: +X 4, -X 3, +Y 1, -Y 6, +Z 5,
// -Z 2 (opposite faces add up to seven).
int faceOnSide(int axis, bool positive);

struct HeavySide {
    // The faces the centre of mass leans to, strongest first; 0 past the
    // last. `little[i]` when face i leans much less than the first.
    std::array<int, 3> faces{};
    std::array<bool, 3> little{};
    // How far the centre of mass is from the cube's centre, millimetres.
    float mm = 0.0f;
    // The faces expected to come up most: opposite the first face and any
    // that lean nearly as much; 0 past the last. None when balanced.
    std::array<int, 3> upFaces{};

    bool balanced() const { return faces[0] == 0; }
};

HeavySide heavySide(const RollPosition& offset);

// "heavy towards face 1 (the face opposite 6), a little towards face 5, by
// about 2.5 mm", or "balanced: the weight is at the cube's centre".
std::string heavySideText(const RollPosition& offset);
// "face 6 comes up most", "faces 4 and 1 come up most"; "" when balanced.
std::string upFacesText(const RollPosition& offset);
// The two in one: "heavy towards face 1 (the face opposite 6), by about 2.3
// mm, so face 6 comes up most", or the balanced words alone.
std::string heavySideSentence(const RollPosition& offset);
