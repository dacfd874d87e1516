// The die's six faces: where each lies on the cube and the image painted
// on it, read from its file once and again only when the file changes.
// Shared by every picture of the die.
#pragma once

#include "common/platform.h"

#include <array>
#include <string>
#include <sys/stat.h>
#include <vector>

// A face image as tightly packed RGB, or empty when it is missing, broken
// or too large to be worth decoding: that face is then drawn plain.
struct FaceImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// What a face image file is on the disk; any replacement or change of the
// file gives another identity.
struct FileIdentity {
    bool exists = false;
    int error = 0;  // why not, when not
    struct stat info {};
    bool operator==(const FileIdentity& o) const
    {
        return exists == o.exists && error == o.error &&
               (!exists || (info.st_dev == o.info.st_dev && info.st_ino == o.info.st_ino &&
                            info.st_mode == o.info.st_mode && info.st_size == o.info.st_size &&
                            modifiedNanoseconds(info) == modifiedNanoseconds(o.info)));
    }
};

// Each face image is read and decoded once, and again only when its file
// changes: not at every redraw, and never from a pipe or a device, which
// could stall the drawing.
struct CachedFace {
    bool loaded = false;
    FileIdentity identity;
    FaceImage image;
};

struct FaceImageCache {
    std::array<CachedFace, 6> faces;
};


// The image of face `index` (0 for one .. 5 for six) in `folder`, read
// again only when its file has changed since the last call; empty when it
// cannot be used, said once on stderr with the reason.
const FaceImage& faceImage(FaceImageCache& cache, const std::string& folder, int index);

struct Corner {
    float s, t, x, y, z;
};

struct Face {
    int image;  // 0 for one .. 5 for six
    Corner corners[4];
};

// The cube's faces, corners at ±1, each with its image and texture
// coordinates. Opposite faces add up to seven, matching the top-face
// reading: one at +y, four at +x, five at +z.
extern const Face dieFaces[6];
