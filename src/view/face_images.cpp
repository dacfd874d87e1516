/*
 * Looks up the pixels of one side of the die in the caller's cache and decodes the file again only
 * when its identity on disk differs from the one recorded. Every call to faceImage stats the path
 * first; a match returns at once, a mismatch resets the slot and runs the checks in order:
 * presence, regular file, declared size, decoding, packing. A failure at any step leaves empty
 * pixels in the slot, which callers draw as a plain face.
 */
#include "view/face_images.h"

#include "base/assert.h"
#include "common/texture.h"

#include <FL/Fl_JPEG_Image.H>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// The face image files in their folder, in the order one to six.
static const char* const faceImageNames[6] = {
    "one_side.jpg", "two_side.jpg", "three_side.jpg", "four_side.jpg", "five_side.jpg", "six_side.jpg",
};

// Each row is an image index, then corners as s, t, x, y, z. Indices on opposite sides add up to
// 5: the first row is image 4 at z = 1, the second image 1 at z = -1, so five faces two.
const Face dieFaces[6] = {
    {4, {{1, 0, 1, 1, 1}, {0, 0, -1, 1, 1}, {0, 1, -1, -1, 1}, {1, 1, 1, -1, 1}}},
    {1, {{1, 0, -1, 1, -1}, {0, 0, 1, 1, -1}, {0, 1, 1, -1, -1}, {1, 1, -1, -1, -1}}},
    {0, {{1, 0, -1, 1, -1}, {0, 0, -1, 1, 1}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, -1}}},
    {5, {{1, 0, -1, -1, -1}, {0, 0, 1, -1, -1}, {0, 1, 1, -1, 1}, {1, 1, -1, -1, 1}}},
    {2, {{1, 0, -1, 1, -1}, {0, 0, -1, -1, -1}, {0, 1, -1, -1, 1}, {1, 1, -1, 1, 1}}},
    {3, {{1, 0, 1, 1, 1}, {0, 0, 1, -1, 1}, {0, 1, 1, -1, -1}, {1, 1, 1, 1, -1}}},
};


namespace {

// The image of a face file; empty, with the reason in `why`, when it
// cannot be used.
FaceImage loadFaceImage(const char* path, std::string& why)
{
    FaceImage face;
    const std::optional<ImageSize> size = readJpegSize(path);
    if (!size) {
        why = "it is not a JPEG image";
        return face;
    }
    // Checked before the decoder runs, so an oversized picture costs no pixel memory.
    if (!isAcceptableTextureSize(*size)) {
        why = "it declares " + std::to_string(size->width) + " x " + std::to_string(size->height) +
              " pixels, more than " + std::to_string(maxTextureSide) + " a side";
        return face;
    }
    Fl_JPEG_Image image(path);
    if (image.w() <= 0 || image.h() <= 0 || image.count() < 1 || !image.data() ||
        !image.data()[0]) {
        why = "it cannot be decoded";
        return face;
    }
    face.rgb = packRgb(reinterpret_cast<const unsigned char*>(image.data()[0]), image.w(),
                       image.h(), image.d(), image.ld());
    if (face.rgb.empty()) {
        why = "its pixels are of a kind not drawn (" + std::to_string(image.d()) +
              " bytes a pixel)";
        return face;
    }
    // Set only once the pixels are packed, so a rejected image stays 0 x 0.
    face.width = image.w();
    face.height = image.h();
    return face;
}


FileIdentity identityOf(const char* path)
{
    FileIdentity id;
    id.exists = ::stat(path, &id.info) == 0;
    // A missing file is no fault; a name that is there but leads nowhere
    // (a link to nothing, or to itself) is.
    if (!id.exists) {
        // Saved first, as is_symlink may overwrite errno. stat follows links and is_symlink does
        // not: a dangling link keeps its ENOENT, a plain absence becomes 0.
        const int error = errno;
        std::error_code code;
        id.error = error != ENOENT || std::filesystem::is_symlink(path, code) ? error : 0;
    }
    return id;
}


}  // namespace

const FaceImage& faceImage(FaceImageCache& cache, const std::string& folder, int index)
{
    QUORVEL_ASSERT(index >= 0 && index < 6, "an image index is 0 to 5");
    const std::string file = (std::filesystem::path(folder) / faceImageNames[index]).string();
    const char* path = file.c_str();
    CachedFace& cached = cache.faces[index];
    const FileIdentity now = identityOf(path);
    if (cached.loaded && cached.identity == now)
        return cached.image;
    // Recorded before the checks, so a failed file is neither retried nor reported again until its
    // identity changes.
    cached = CachedFace{true, now, FaceImage()};
    if (!now.exists) {
        // Missing: drawn plain, as it always was.
        if (now.error != 0)
            std::fprintf(stderr, "quorvel: %s cannot be read: %s; that face is drawn plain\n",
                         path, std::strerror(now.error));
        return cached.image;
    }
    if (!S_ISREG(now.info.st_mode)) {
        std::fprintf(stderr, "quorvel: %s is not a regular file; that face is drawn plain\n", path);
        return cached.image;
    }
    std::string why;
    cached.image = loadFaceImage(path, why);
    if (cached.image.rgb.empty())
        std::fprintf(stderr,
                     "quorvel: %s cannot be used as a face image: %s; that face is drawn plain\n",
                     path, why.c_str());
    return cached.image;
}

