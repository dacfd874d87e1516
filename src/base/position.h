// How far the die's cube may sit from its centre of mass along each axis,
// in millimetres: what a user may type, what a roll is scaled by, what a
// fit searches and what the view draws at its edge. Here, below the
// physics and the inputs alike, so that all of them take the one number.
#pragma once

constexpr float positionLimit = 9.0f;
