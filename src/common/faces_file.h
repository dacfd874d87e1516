// A faces file read for its counts: one face, 1 to 6, a line, as the batch
// runner's --faces writes it or a person types it in an editor. The desktop
// program's Load Faces File and the batch runners' --fit-faces read it here
// alike, with the same checks and the same words.
#pragma once

#include "common/input_text.h"

#include <array>
#include <cstdint>
#include <string>

// How much a faces file may hold: a face counted more often than a fit
// takes (as --fit and the window's fields limit it) is refused, not cut; a
// file larger than `fileBytes` (when not 0) is refused before it is read.
struct FacesFileLimits {
    std::uint64_t faceCount = maxRolls;
    std::uint64_t fileBytes = 0;
};

struct FacesFileRead {
    enum class Problem {
        none,
        cannotOpen,  // missing, or the open failed
        cannotRead,  // a read failed on the way
        notFile,     // a folder, a device, a FIFO...: refused without opening it
        tooLarge,    // beyond FacesFileLimits::fileBytes
        notFaces,    // a line that is no face, a blank line between faces, no faces...
    };
    Problem problem = Problem::none;
    // A count a face, face 1 first; all 0 unless the file was read.
    std::array<std::uint64_t, 6> counts{};
    // Why not, for a sentence about the file: the system's reason when it
    // cannot be opened or read ("No such file or directory"), otherwise
    // what is wrong with it ("line 3 is not a face 1 to 6: '7'"), with the
    // file's bytes quoted printably.
    std::string error;

    bool ok() const { return problem == Problem::none; }
};

// Counts the faces of the file at `path`: a blank last line, Windows line
// ends and a UTF-8 byte-order mark at the start are taken. The file is read
// in pieces of bounded size, and refused as soon as a line is longer than a
// face and its line end (only the first bytes of a bad line are kept, to
// quote), so that no file, however long, fills the memory.
FacesFileRead readFacesFile(const std::string& path, const FacesFileLimits& limits = {});
// The same for faces sent down an open descriptor (standard input), read
// to its end whatever it is.
FacesFileRead readFacesStream(int fd, const FacesFileLimits& limits = {});
