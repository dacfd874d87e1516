#include "app/app.h"

#include <FL/Fl.H>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("quorvel " QUORVEL_VERSION);
        return 0;
    }
    if (!startProgram(argc, argv))
        return 1;
    // The loop does not end by itself: the main window's close box asks
    // first, and the close command ends the process.
    return Fl::run();
}
