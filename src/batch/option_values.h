// The values of the batch runners' options read from their text: numbers,
// a position, a sweep and a real die's counts. Each says why when the text
// is not of its form, in words the usage error takes as they are.
#pragma once

#include "sim/fit.h"
#include "sim/sweep.h"

#include <optional>
#include <string>

// A whole number and nothing else; nothing when it is not one or does not
// fit.
std::optional<long long> wholeNumber(const char* text);
// A number with or without a fraction or an exponent, and nothing else.
std::optional<double> decimalNumber(const std::string& text);
// X,Y,Z into `position`, each within the position range. False, with the
// line that says why ("--position: ..."), otherwise.
bool readPosition(const std::string& text, float position[3], std::string* error);
// AXIS=FROM:TO:STEPS[,AXIS=FROM:TO:STEPS]; FROM and TO are within the
// position range like every position, and FROM > TO steps downwards.
// Nothing, with the reason, for text in any other form.
std::optional<Sweep> parseSweep(const std::string& text, std::string* error);
// C1,...,C6: six whole numbers, at least one of them not 0.
std::optional<FaceCounts> parseFitCounts(const std::string& text, std::string* error);
