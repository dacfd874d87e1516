/*
 * Finds a JPEG's declared size by walking its marker segments, tests a size against the texture
 * limit, and rewrites decoded pixels as tight RGB. The functions keep no state between calls. The
 * size reader turns end of input into -1 at the lowest level, so that a missing, cut off or
 * foreign file ends in nullopt.
 */
#include "common/texture.h"

#include <fstream>

static int readByte(std::istream& in)
{
    int c = in.get();
    return in ? c : -1;
}

// JPEG stores words high byte first: 0x04 then 0x38 gives 1080. Real words lie in 0 to 65535, so
// -1 can't be mistaken for one.
static int readWord(std::istream& in)
{
    int hi = readByte(in);
    int lo = readByte(in);
    return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
}

static bool isFrameHeader(int marker)
{
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
           marker != 0xCC;
}

std::optional<ImageSize> readJpegSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that did not open fails here too, since its first read gives -1.
    if (readByte(in) != 0xFF || readByte(in) != 0xD8)
        return std::nullopt;
    for (;;) {
        int c = readByte(in);
        if (c != 0xFF)
            return std::nullopt;
        int marker = readByte(in);
        // A marker code may be preceded by extra 0xFF fill bytes; the first other byte is the
        // code.
        while (marker == 0xFF)
            marker = readByte(in);
        if (marker < 0 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;  // end of image or scan data before any frame header
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        const int length = readWord(in);
        // The length counts its own two bytes. A smaller one would move the seek below backwards,
        // and -1 means the input ended.
        if (length < 2)
            return std::nullopt;
        if (isFrameHeader(marker)) {
            readByte(in);  // sample precision
            // The frame header gives height before width, the reverse of ImageSize.
            const int height = readWord(in);
            const int width = readWord(in);
            if (height < 0 || width < 0)
                return std::nullopt;
            return ImageSize{width, height};
        }
        // Two bytes of the segment are already read. A seek beyond the end is caught by the next
        // read, which gives -1.
        in.seekg(length - 2, std::ios::cur);
    }
}

bool isAcceptableTextureSize(const ImageSize& size)
{
    return size.width > 0 && size.height > 0 && size.width <= maxTextureSide &&
           size.height <= maxTextureSide;
}

std::vector<unsigned char> packRgb(const unsigned char* pixels, int width, int height,
                                   int channels, int rowBytes)
{
    std::vector<unsigned char> rgb;
    if (!pixels || width <= 0 || height <= 0 || channels < 1 || channels > 4)
        return rgb;
    if (rowBytes == 0)
        rowBytes = width * channels;
    // Rows may be padded but not overlap: 5 RGB pixels need 15 bytes, so 16 is accepted and the
    // last byte of each row is never read, while 14 gives an empty result.
    if (rowBytes < width * channels)
        return rgb;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    unsigned char* out = rgb.data();
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + x * channels;
            // With 1 or 2 channels the first is repeated as red, green and blue. Alpha, the 2nd or
            // 4th channel, is dropped.
            const bool grey = channels < 3;
            *out++ = p[0];
            *out++ = grey ? p[0] : p[1];
            *out++ = grey ? p[0] : p[2];
        }
    }
    return rgb;
}
