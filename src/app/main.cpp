/*
 * Prints the version or the usage text, or else starts the desktop program and stays in the
 * toolkit's event loop, ending with status 1 when the start fails.
 */
#include "app/lifecycle.h"
#include "app/state.h"
#include "app/toolkit_dialogs.h"

#include <FL/Fl.H>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Taken only as the sole argument, and answered before start-up opens a display, so neither
    // option needs one.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("quorvel " QUORVEL_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
#ifdef _WIN32
        std::puts("Usage: quorvel [--help | --version]\n\n"
                  "The desktop program: rolls a loaded die many times and shows the faces.\n"
                  "Its guide is under Help in the program, and in assets\\README.txt.");
#else
        std::puts("Usage: quorvel [-display HOST:N] [other X toolkit options]\n"
                  "       quorvel --help | --version\n\n"
                  "The desktop program: rolls a loaded die many times and shows the faces.\n"
                  "Its guide is under Help in the program, and in quorvel(1).");
#endif
        return 0;
    }
    // Must be set before start-up, which reports through these dialogs when a worker thread cannot
    // be started.
    app.dialogs = &toolkitDialogs();
    if (!startProgram(argc, argv))
        return 1;
    // The loop does not end by itself: the main window's close box asks
    // first, and the close command ends the process.
    return Fl::run();
}
