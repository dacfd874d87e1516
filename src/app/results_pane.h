// The results pane's text: the result lines under the pane's cap, and the
// lines it shows besides them.
#pragma once

#include <string>

// Lines the results pane shows besides the results: the count of the lines
// dropped from its top, the note after a run with unsettled rolls, and
// what Save Results wrote.
std::string hiddenLinesNote(long long hidden);
std::string unsettledNote(long long unsettled, long steps);
std::string savedResultsNote(long long faces, long long runs, const std::string& path);
// Whole lines, each with its line end, added at the end of the results
// pane; result lines beyond its cap are dropped from the top and counted
// in a first line of their own. Under the toolkit lock.
void publishToPane(const std::string& lines);
// Empties the pane. Under the toolkit lock.
void clearResultsPane();
