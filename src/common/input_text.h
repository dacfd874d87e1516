// What the user types into the position and roll inputs, and how positions
// are shown: the limits and the rules shared by the inputs, the settings
// file and the batch runner.
#pragma once

#include "base/position.h"

#include <string>

constexpr int minRolls = 1;
constexpr int maxRolls = 1000000000;
constexpr int minDigits = 1;
constexpr int maxDigits = 4;

// |v| <= 9 gives v, otherwise 9 with the sign of v.
float clampPosition(float v);
// The value with `digits` decimals, as shown in the position inputs.
std::string formatPosition(int digits, float value);

// The leading decimal number of a text, as atof reads it (0 when none).
double leadingDouble(const char* text);
// The leading integer of a text, as atoi reads it, saturated at the int limits.
int leadingInt(const char* text);
// Whether the text starts with a number (after white space) that strtoll
// (NumberKind::integer) or strtod (NumberKind::decimal) would read.
enum class NumberKind { integer, decimal };
bool startsWithNumber(const char* text, NumberKind kind);

// A typed position: its leading number, limited to -9..9; NaN gives 0.
float parsePositionText(const char* text);
// A typed roll count: its leading integer, limited to 1..1000000000.
int parseRollsText(const char* text);
