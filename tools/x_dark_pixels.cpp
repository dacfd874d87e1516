// Counts the dark pixels in a rectangle of an X11 window, as it is shown:
// x_dark_pixels WINDOW-ID X Y WIDTH HEIGHT prints the count of pixels whose
// red, green and blue are all below 64. Used by the end-to-end tests to see
// what a window draws (pips on the die's faces, lines of text).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: x_dark_pixels WINDOW-ID X Y WIDTH HEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_dark_pixels: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const unsigned w = std::strtoul(argv[4], nullptr, 0), h = std::strtoul(argv[5], nullptr, 0);
    XImage* image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "x_dark_pixels: cannot read the window\n");
        XCloseDisplay(display);
        return 1;
    }
    long dark = 0;
    for (unsigned j = 0; j < h; ++j) {
        for (unsigned i = 0; i < w; ++i) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(i), static_cast<int>(j));
            const unsigned long r = (pixel & image->red_mask) >> 16;
            const unsigned long g = (pixel & image->green_mask) >> 8;
            const unsigned long b = pixel & image->blue_mask;
            if (r < 64 && g < 64 && b < 64)
                ++dark;
        }
    }
    std::printf("%ld\n", dark);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
