// Save Results, which says in the results pane how many faces from how
// many runs it wrote, and the save dialogue every command that saves a file goes
// through.
#pragma once

#include <functional>
#include <optional>
#include <string>

class Fl_Widget;

void saveResults(Fl_Widget* widget, void* data);
// Writes faceLog to `path`, one face a line; false with the reason when it fails.
bool writeFaceLog(const std::string& path, std::string* error);
// The save dialogue: the chooser, the overwrite question (No: the chooser
// again), then `write`; a failed write is reported with the file and reason.
// The path written, or nothing when cancelled or failed.
using FileWriter = std::function<bool(const std::string& path, std::string* error)>;
std::optional<std::string> saveThroughChooser(const char* title, const char* proposedName,
                                              const FileWriter& write);
