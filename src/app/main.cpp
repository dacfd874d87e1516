#include "app/app.h"

#include <FL/Fl.H>

int main(int argc, char** argv)
{
    if (!startProgram(argc, argv))
        return 1;
    // The loop does not end by itself: the main window's close box asks
    // first, and the close command ends the process.
    return Fl::run();
}
