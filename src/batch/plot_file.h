// A plot's file: PLplot's errors taken over so that it never ends the
// process, its drivers asked for before a run rolls (plotUnavailable, in
// plot.h), and a page drawn into a temporary file that takes the plot's
// name only when whole.
#pragma once

#include <functional>
#include <string>

class plstream;

// Draws a white page of `widthInches` x `heightInches` with `draw` into
// `path` (its format as plotFormat reads it), `dpi` pixels an inch for a
// PNG, PLplot's millimetres true ones on the page: beside the file first, put in its
// place only when PLplot reported no error, the file ends as its format
// must and it is on the disk; so a plot only ever replaces a regular file,
// and never with a part of one. False, with the reason, otherwise.
bool drawPlotFile(const std::string& path, double widthInches, double heightInches, int dpi,
                  std::string* error, const std::function<void(plstream&)>& draw);
