// Start-up and close.
#pragma once

class Fl_Widget;

// Start-up up to the event loop: settings, windows, toolkit lock, workers.
// False (after telling the user) when the display or a worker is unavailable.
bool startProgram(int argc, char** argv);
// The close command: asks, then stores the settings, stops the workers,
// destroys the widgets and exits with status 0.
void closeProgram(Fl_Widget* widget, void* data);
// Everything the close command does after the question, except the exit.
void shutDownProgram();
// The window's class, by which a desktop groups its windows.
constexpr const char* windowClass = "Quorvel";
