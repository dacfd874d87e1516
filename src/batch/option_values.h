// The values of the batch runners' options read from their text: whole
// numbers, a position and a real die's counts. Each says why when the text
// is not of its form, in words the usage error takes as they are.
#pragma once

#include "sim/fit.h"

#include <optional>
#include <string>

// A whole number and nothing else; nothing when it is not one or does not
// fit.
std::optional<long long> wholeNumber(const char* text);
// X,Y,Z into `position`, each within the position range. False, with the
// line that says why ("--position: ..."), otherwise.
bool readPosition(const std::string& text, float position[3], std::string* error);
// C1,...,C6: six whole numbers, at least one of them not 0.
std::optional<FaceCounts> parseFitCounts(const std::string& text, std::string* error);
