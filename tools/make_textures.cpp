// Draws the six face images of the position view (a light face with one to
// six pips) and writes them as JPEGs into the folder given on the command
// line, normally assets/textures.
#include "jpeg_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int side = 128;

struct Pip {
    float x, y;
};

std::vector<Pip> pipsFor(int face)
{
    const float lo = 0.25f, mid = 0.5f, hi = 0.75f;
    switch (face) {
    case 1: return {{mid, mid}};
    case 2: return {{lo, lo}, {hi, hi}};
    case 3: return {{lo, lo}, {mid, mid}, {hi, hi}};
    case 4: return {{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}};
    case 5: return {{lo, lo}, {hi, lo}, {mid, mid}, {lo, hi}, {hi, hi}};
    default: return {{lo, lo}, {hi, lo}, {lo, mid}, {hi, mid}, {lo, hi}, {hi, hi}};
    }
}

std::vector<unsigned char> drawFace(int face)
{
    std::vector<unsigned char> rgb(side * side * 3);
    const std::vector<Pip> pips = pipsFor(face);
    const float radius = face == 1 ? 0.13f : 0.09f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float u = (x + 0.5f) / side, v = (y + 0.5f) / side;
            const bool edge = u < 0.04f || u > 0.96f || v < 0.04f || v > 0.96f;
            unsigned char r = 245, g = 240, b = 225;  // ivory
            if (edge) {
                r = 120; g = 110; b = 100;
            }
            for (const Pip& p : pips) {
                const float du = u - p.x, dv = v - p.y;
                if (du * du + dv * dv < radius * radius) {
                    // The single pip is red, the others black, as on many dice.
                    r = face == 1 ? 200 : 20;
                    g = 20;
                    b = 20;
                }
            }
            unsigned char* out = &rgb[(y * side + x) * 3];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "assets/textures";
    const char* names[] = {"one", "two", "three", "four", "five", "six"};
    for (int face = 1; face <= 6; ++face) {
        const std::string path = folder + "/" + names[face - 1] + "_side.jpg";
        if (!writeJpeg(path, side, side, 3, drawFace(face))) {
            std::fprintf(stderr, "make_textures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
