// Writes the program's die icon as PNG files, one a size, for the desktop's
// icon theme: make_icons FOLDER SIZE... writes FOLDER/SIZExSIZE/quorvel.png.
#include "app/icon.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// libpng reports a failure by a long jump back here.
static bool writeRows(png_structp png, png_infop info, std::FILE* file, const unsigned char* rgba,
                      int size)
{
    // Set before the first libpng call below: a failure in one of them resumes here with a nonzero
    // value, and the caller still frees the structs and closes the file.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed at four bytes a pixel: at size 16, row 3 starts at byte 3 * 16 * 4 = 192.
    for (int y = 0; y < size; ++y)
        png_write_row(png, rgba + static_cast<std::size_t>(y) * size * 4);
    png_write_end(png, nullptr);
    return true;
}

static bool writePng(const std::string& path, int size)
{
    const std::vector<unsigned char> rgba = dieIconPixels(size);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either struct could not be created, info is null and nothing is written, but the clean-up
    // below still runs.
    const bool written = info && writeRows(png, info, file, rgba.data(), size);
    png_destroy_write_struct(&png, &info);
    // Closing comes first so that it happens even after a failed write; a close that cannot flush
    // buffered data also counts as failure.
    return std::fclose(file) == 0 && written;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        // Text that does not start with a number gives 0, which the size test below rejects before
        // drawing.
        const int size = std::atoi(argv[i]);
        const std::string folder =
            std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
        std::filesystem::create_directories(folder);
        if (size <= 0 || !writePng(folder + "/quorvel.png", size)) {
            std::fprintf(stderr, "make_icons: cannot write the %s px icon in %s\n", argv[i],
                         folder.c_str());
            return 1;
        }
    }
    return 0;
}
