// Writes small JPEG files for the face image tests.
#pragma once

#include "jpeg_writer.h"

#include <cstdio>
#include <string>
#include <vector>

// A light picture with a dark square in its top-left quarter, like a pip.
// components: 1 (greyscale) or 3 (RGB).
inline bool writeTestJpeg(const std::string& path, int width, int height, int components)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool pip = x > width / 8 && x < width * 3 / 8 && y > height / 8 && y < height * 3 / 8;
            for (int c = 0; c < components; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * components + c] = pip ? 10 : 240;
        }
    }
    return writeJpeg(path, width, height, components, pixels);
}

// Rewrites the frame size a JPEG file declares, leaving its data as it is.
inline bool declareJpegSize(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    std::vector<unsigned char> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<unsigned char>(c));
    bool patched = false;
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            bytes[i + 6] = static_cast<unsigned char>(height & 0xFF);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width & 0xFF);
            patched = true;
            break;
        }
    }
    std::rewind(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0 && patched;
}
