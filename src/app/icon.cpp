// The program's icon, a die showing five, drawn at the sizes a desktop asks
// for, so that no image file has to be found at run time.
#include "app/icon.h"

#include "base/assert.h"

#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Rgba {
    unsigned char r, g, b, a;
};

// Coverage of a pixel by a shape, from 4 × 4 samples: smooth edges at 16 px.
template <typename Inside> float coverage(int px, int py, Inside inside)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx)
            hits += inside(px + (sx + 0.5f) / 4.0f, py + (sy + 0.5f) / 4.0f) ? 1 : 0;
    }
    return hits / 16.0f;
}

void blend(Rgba& pixel, Rgba colour, float amount)
{
    auto mix = [amount](unsigned char under, unsigned char over) {
        return static_cast<unsigned char>(std::lround(under + (over - under) * amount));
    };
    pixel = {mix(pixel.r, colour.r), mix(pixel.g, colour.g), mix(pixel.b, colour.b),
             static_cast<unsigned char>(std::max<float>(pixel.a, 255.0f * amount))};
}

}  // namespace

std::vector<unsigned char> dieIconPixels(int size)
{
    QUORVEL_ASSERT(size > 0, "an icon of some size");
    const float s = static_cast<float>(size);
    const float margin = s * 0.06f, radius = s * 0.18f, pip = s * 0.095f;
    auto inBody = [&](float x, float y) {
        // A rounded square: the distance to the inner square is at most the radius.
        const float lo = margin + radius, hi = s - margin - radius;
        const float dx = std::max({lo - x, 0.0f, x - hi});
        const float dy = std::max({lo - y, 0.0f, y - hi});
        return dx * dx + dy * dy <= radius * radius;
    };
    const std::array<std::array<float, 2>, 5> pips = {
        {{0.28f, 0.28f}, {0.72f, 0.28f}, {0.5f, 0.5f}, {0.28f, 0.72f}, {0.72f, 0.72f}}};
    auto inPip = [&](float x, float y) {
        for (const auto& p : pips) {
            const float dx = x - p[0] * s, dy = y - p[1] * s;
            if (dx * dx + dy * dy <= pip * pip)
                return true;
        }
        return false;
    };
    std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba pixel{0, 0, 0, 0};
            blend(pixel, {40, 40, 48, 255}, coverage(x, y, inBody));  // the outline
            blend(pixel, {250, 250, 245, 255}, coverage(x, y, [&](float fx, float fy) {
                      const float inset = std::max(1.0f, s / 24.0f);
                      return inBody(fx - inset, fy) && inBody(fx + inset, fy) &&
                             inBody(fx, fy - inset) && inBody(fx, fy + inset);
                  }));
            blend(pixel, {30, 30, 36, 255}, coverage(x, y, inPip));
            unsigned char* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out[0] = pixel.r;
            out[1] = pixel.g;
            out[2] = pixel.b;
            out[3] = pixel.a;
        }
    }
    return rgba;
}

void setWindowIcons()
{
    // Kept for the life of the program: every window shows them.
    static const int sizes[] = {16, 32, 48, 64};
    static std::vector<unsigned char> pixels[4];
    static const Fl_RGB_Image* images[4] = {};
    if (images[0])
        return;
    for (int i = 0; i < 4; ++i) {
        pixels[i] = dieIconPixels(sizes[i]);
        images[i] = new Fl_RGB_Image(pixels[i].data(), sizes[i], sizes[i], 4);
    }
    Fl_Window::default_icons(images, 4);
}
