// Face images of the position view, checked and repacked before they reach
// OpenGL; no display needed.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Larger face images are refused before they are decoded.
constexpr int maxTextureSide = 4096;

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size a JPEG file declares in its frame header, read without decoding;
// nullopt when the file is missing or is not a JPEG.
std::optional<ImageSize> readJpegSize(const std::string& path);
bool isAcceptableTextureSize(const ImageSize& size);

// Tightly packed RGB rows (3 bytes a pixel, no padding) from decoded pixels
// of 1 to 4 channels (grey, grey+alpha, RGB, RGBA) whose rows are
// `rowBytes` apart (0: width × channels). Empty when the layout is unknown.
std::vector<unsigned char> packRgb(const unsigned char* pixels, int width, int height,
                                   int channels, int rowBytes);
