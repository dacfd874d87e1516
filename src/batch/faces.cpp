/*
 * Takes a run's faces to their file in one of two ways. FacesOutput needs them in roll order,
 * gathers them in a buffer and passes them to a stream or to a temporary file that finish()
 * commits. PartFacesFile puts lines at the offset of their first roll in a locked part file, so
 * chunks may come in any order, and on a resume it first checks the lines already there against
 * the checkpoint. Both need a successful open() before write(), and finish() closes the output and
 * settles whether the run's faces are in place.
 */
#include "batch/faces.h"

#include "base/faces.h"
#include "batch/options.h"
#include "batch/process.h"
#include "common/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns false whatever happens, so that a caller can end with "fd >= 0 || failWith(error,
// errno)" and have the reason filled in on the failing side alone.
bool failWith(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return false;
}

}  // namespace

// False, with the figures, when the file system that holds `file` has
// plainly too little room for `bytes` more. Unknown room is room enough.
static bool roomFor(const std::string& file, long long bytes, std::string* error)
{
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::absolute(file, code).parent_path();
    const std::filesystem::space_info space = std::filesystem::space(folder, code);
    // A need of zero or less is ruled out before the cast, since -2 turned unsigned would look
    // larger than any disk.
    if (code || bytes <= 0 || static_cast<std::uintmax_t>(bytes) <= space.available)
        return true;
    if (error)
        *error = "it needs " + std::to_string(bytes) +
                 " bytes for the faces (two a roll), and its file system has " +
                 std::to_string(space.available) + " free";
    return false;
}

bool FacesOutput::open(const std::string& path, long long rolls, std::string* error)
{
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    // Standard output or error itself (/dev/stdout, say), even when it is
    // a regular file, is written where it stands: the report follows.
    for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        if (exists && sameFile(path, info, standard)) {
            streaming = true;
            // A duplicate, so that closing streamFd later leaves the process's own descriptor open
            // for the report.
            streamFd = ::dup(standard);
            return streamFd >= 0 || failWith(error, errno);
        }
    }
    // A path that does not exist yet is not streamed: it goes on to the temporary file, as a
    // regular file does.
    streaming = exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (streaming) {
        streamFd = openFile(path, O_WRONLY);
        return streamFd >= 0 || failWith(error, errno);
    }
    if (!roomFor(linkTarget(path), faceLineBytes * rolls, error))
        return false;
    return beginTemporary(file, path, error);
}

// Touches the output only once 512 bytes are gathered, the lines of 256 rolls, so an error shows
// in the call that fills the buffer or in finish(). The roll number is ignored: lines go out in
// the order they come.
bool FacesOutput::write(long long, const std::string& lines)
{
    buffer += lines;
    return buffer.size() < chunk || flush();
}

bool FacesOutput::finish(std::string* error)
{
    if (!flush()) {
        if (error)
            *error = reason();
        // The reason is taken before this, while the failed output is still as the error left it.
        abandon();
        return false;
    }
    if (!streaming) {
        // Forgotten only once renamed: a second signal during the commit
        // still removes it.
        const bool committed = file.commit(error);
        forgetTemporary();
        return committed;
    }
    const bool closed = ::close(streamFd) == 0;
    streamFd = -1;
    if (!closed && error)
        *error = std::strerror(errno);
    return closed;
}

void FacesOutput::abandon()
{
    file.abandon();
    forgetTemporary();
    if (streamFd >= 0)
        ::close(streamFd);
    // Marks the descriptor as closed: the destructor calls abandon() again, and by then the number
    // could belong to another file.
    streamFd = -1;
}

std::string FacesOutput::reason() const
{
    return streaming ? std::strerror(streamError != 0 ? streamError : EIO) : file.reason();
}

bool FacesOutput::flush()
{
    bool ok = true;
    if (!streaming) {
        ok = file.write(buffer.data(), buffer.size());
    } else if (!writeAll(streamFd, buffer.data(), buffer.size())) {
        ok = false;
        streamError = errno;
    }
    // Emptied after a failure too: part of the block may already be out, and sending it again
    // would repeat lines.
    buffer.clear();
    return ok;
}

// ---------------------------------------------------------------------------

std::string PartFacesFile::partPath(const std::string& path)
{
    return besideName(linkTarget(path), ".part");
}

namespace {

// Whether the part file's lines of the chunks the checkpoint has done are
// faces that add up to its counts, a point's and all of them: a checkpoint
// whose faces were lost or made up is not resumed. Empty when they are,
// else why not.
std::string doneFacesDiffer(int fd, const Checkpoint& record)
{
    const ChunkPlan& plan = record.run.plan;
    const bool sweep = !record.points.empty();
    std::vector<FaceCounts> points(sweep ? record.points.size() : 0);
    FaceCounts all{};
    std::string problem;
    std::vector<char> block(1 << 20);
    record.done.forEachRange([&](long long first, long long last) {
        // Ranges include their last chunk, so the end is that chunk's first roll plus its own
        // length, which allows for a chunk of another size.
        long long roll = plan.firstRoll(first);
        const long long end = plan.firstRoll(last) + plan.rollsIn(last);
        while (problem.empty() && roll < end) {
            const long long wanted =
                std::min<long long>(end - roll, block.size() / faceLineBytes) * faceLineBytes;
            const long long got =
                readAt(fd, block.data(), static_cast<std::size_t>(wanted), faceLineBytes * roll);
            if (got < 0 && errno == EINTR)
                continue;
            // Less than one whole line is an error or the end of the file. A longer short read is
            // fine: of 7 bytes, three lines are checked, roll moves on by 3, and the next read
            // starts again at the odd byte.
            if (got < faceLineBytes) {
                problem = got < 0 ? std::strerror(errno) : "it ends early";
                return;
            }
            for (long long at = 0; at + faceLineBytes <= got; at += faceLineBytes, ++roll) {
                const char face = block[static_cast<std::size_t>(at)];
                const std::string_view end(&block[static_cast<std::size_t>(at) + 1],
                                           faceLineEnd.size());
                if (!isFace(face) || end != faceLineEnd) {
                    problem = "line " + std::to_string(roll + 1) + " is not a face";
                    return;
                }
                ++all[faceIndex(face)];
                // Points lie one after another in the file: with 1000 rolls a point, roll 2500
                // belongs to point 2.
                if (sweep)
                    ++points[static_cast<std::size_t>(roll / plan.rollsAPoint())][faceIndex(face)];
            }
        }
    });
    if (!problem.empty())
        return problem;
    bool same = all == record.sums.counts;
    for (std::size_t point = 0; point < points.size(); ++point)
        same = same && points[point] == record.points[point].counts;
    return same ? "" : "its faces do not add up to the checkpoint's counts";
}

}  // namespace

bool PartFacesFile::open(const std::string& path, const Checkpoint& record, bool resume,
                         std::string* error, int* status)
{
    const std::string part = partPath(path);
    const long long rolls = record.run.plan.rolls;
    // Each refusal leaves through here, so the descriptor is given up with it. Until `made` is
    // set, giveUp() has no file name to remove, and a stopped run's part file stays.
    auto fail = [&](int code, const std::string& why) {
        if (error)
            *error = why;
        if (status)
            *status = code;
        giveUp();
        return false;
    };
    const std::string stopped = "the faces of the stopped run, '" + part + "', ";
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return fail(usageStatus, "cannot write '" + path + "': " +
                                     (S_ISDIR(info.st_mode)
                                          ? std::string(std::strerror(EISDIR))
                                          : "this run writes its faces in place, so to a regular "
                                            "file only"));
    std::error_code code;
    // Looks at the name itself without following it, so a link that leads nowhere still counts as
    // there.
    const std::filesystem::file_status name = std::filesystem::symlink_status(part, code);
    const bool there = std::filesystem::exists(name);
    if (resume && !there)
        return fail(1, stopped + "are missing");
    if (std::filesystem::is_symlink(name)) {
        if (resume)
            return fail(usageStatus, stopped + "are a symbolic link, not the file the run wrote");
        // The run's own file is made afresh, never written through a link.
        ::unlink(part.c_str());
    } else if (there && !std::filesystem::is_regular_file(name)) {
        return fail(usageStatus, "cannot write '" + part + "': it is not a regular file, and the "
                                 "faces of this run are kept there");
    }
    const long long size = faceLineBytes * rolls;
    std::string why;
    if (!resume && !roomFor(part, size, &why))
        return fail(1, "cannot write '" + part + "': " + why);
    // The run that held the file may have given it the faces' name as this
    // one opened it: the lock must be on the file that has the part's name.
    bool locked = false;
    // Opens, locks, then compares the file now under the name with the one held. If another run
    // renamed its part file between the open and the lock, the two differ, and the descriptor is
    // closed and the new name tried, up to 100 times.
    for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
        fd = openOwnFile(part, O_RDWR | (resume ? 0 : O_CREAT));
        if (fd < 0)
            return fail(1, resume && errno == ENOENT
                               ? stopped + "are missing"
                               : "cannot write '" + part + "': " + std::strerror(errno));
        if (!lockFile(fd)) {
            // Kept at once, because building the message may change errno.
            const int lockError = errno;
            if (lockError == EWOULDBLOCK || lockError == EAGAIN)
                return fail(usageStatus, "'" + part + "' is being written by another run; wait "
                                         "for it to end or stop it");
            // Any other error means that the lock could not be had at all; the run warns and goes
            // on without it.
            warnUnlocked(part, lockError);
        }
        struct stat named;
        locked = ::stat(part.c_str(), &named) == 0 && sameFile(part, named, fd);
        if (!locked) {
            ::close(fd);
            fd = -1;
        }
    }
    if (!locked)
        return fail(1, "cannot write '" + part + "': it keeps being replaced");
    if (resume) {
        if (fileSize(fd) != size)
            return fail(usageStatus, stopped + "are not of this run's size");
        why = doneFacesDiffer(fd, record);
        if (!why.empty())
            return fail(usageStatus, stopped + "do not match its checkpoint: " + why);
        // Room is asked for the rolls still to come: with 1000 rolls of which 400 are done, 1200
        // bytes.
        if (!roomFor(part, size - faceLineBytes * record.sums.rolls, &why))
            return fail(1, "cannot write '" + part + "': " + why);
    } else {
        // Set only now that the file is held, so that a failure from here on removes it and an
        // earlier one does not.
        made = part;
        // Cut to nothing before it is given its full size, so that no line of an earlier run stays
        // in it.
        if (!resizeFile(fd, 0) || !resizeFile(fd, size))
            return fail(1, "cannot write '" + part + "': " + std::strerror(errno));
    }
    target = linkTarget(path);
    return true;
}

void PartFacesFile::giveUp()
{
    closeAndRemove(fd, made);
}

PartFacesFile::~PartFacesFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool PartFacesFile::write(long long firstRoll, const std::string& lines)
{
    // The first error sticks: later writes fail at once, and reason() keeps telling of the one
    // that began it.
    if (writeError != 0)
        return false;
    std::size_t done = 0;
    while (done < lines.size()) {
        // The offset counts the bytes already written, so a short write goes on where it stopped:
        // from roll 500 with 300 bytes done, at byte 1300.
        const long long n = writeAt(fd, lines.data() + done, lines.size() - done,
                                    faceLineBytes * firstRoll + static_cast<long long>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            writeError = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PartFacesFile::sync()
{
    if (writeError == 0 && !syncFile(fd))
        writeError = errno;
    return writeError == 0;
}

bool PartFacesFile::finish(std::string* error)
{
    // The faces must be on the disk before the rename, or the final name could stand for lines
    // that a crash then loses. When this or the close fails, the part file keeps its name.
    bool ok = sync();
    if (::close(fd) != 0 && ok) {
        writeError = errno;
        ok = false;
    }
    fd = -1;
    made.clear();  // the run's now, whatever becomes of it
    if (ok && !replaceFile(besideName(target, ".part"), target)) {
        writeError = errno;
        ok = false;
    }
    if (!ok && error)
        *error = reason();
    return ok;
}

std::string PartFacesFile::reason() const
{
    return std::strerror(writeError != 0 ? writeError : EIO);
}
