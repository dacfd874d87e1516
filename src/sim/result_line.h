// A roll's line in the desktop program's results pane, "Sim 17: 4": the
// run writes it and the window that watches a roll reads it back, here
// side by side so that the two never drift apart.
#pragma once

#include <optional>
#include <string>

// Appends roll `roll`'s line (counted from 1), "\n" included.
void appendResultLine(std::string& lines, long long roll, char face);

// The roll that a results line names ("Sim 17: 4" names 17); nothing for
// any other line.
std::optional<long long> rollOfResultLine(const std::string& line);
