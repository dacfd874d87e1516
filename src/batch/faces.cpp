#include "batch/faces.h"

#include "batch/options.h"
#include "common/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <thread>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <pthread.h>
#endif

// Lock-free atomics: safe in a signal handler, and seen by every thread.
std::atomic<int> interruptedBy{0};

namespace {

char temporaryToRemove[4096];
std::atomic<bool> haveTemporary{false};
std::atomic<bool> interruptEndsAtOnce{true};  // but while rolls are made
const char* runnerName = "";
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void removeTemporary()
{
    if (haveTemporary.load())
        ::unlink(temporaryToRemove);
}

void onInterrupt(int signal)
{
#ifdef _WIN32
    // The C runtime puts the default handler back before calling this one.
    std::signal(signal, onInterrupt);
#endif
    int none = 0;
    if (!interruptEndsAtOnce.load() && interruptedBy.compare_exchange_strong(none, signal))
        return;
    removeTemporary();
    ::_exit(128 + signal);
}

// The new-handler, called by operator new and by the physics' allocator
// when memory runs out, on whichever thread asked: nothing here allocates,
// and the first thread to come ends the process while any other waits.
void onMemoryExhausted()
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    removeTemporary();
    char line[256];
    std::snprintf(line, sizeof line, "%s: out of memory\n", runnerName);
    const auto written = ::write(STDERR_FILENO, line, std::strlen(line));
    static_cast<void>(written);  // nothing more to do if even this fails
    ::_exit(1);
}

}  // namespace

void rollingUnderway(bool underway)
{
    interruptEndsAtOnce = !underway;
}

#ifdef _WIN32

// Ctrl+C and Ctrl+Break in a console.
void catchInterrupts(const char* runner)
{
    runnerName = runner;
    std::set_new_handler(onMemoryExhausted);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGBREAK, onInterrupt);
}

namespace {

// Windows delivers a console's interrupt on a thread of its own, so there
// is no signal mask to hold; a second interrupt during the making of a
// temporary file at worst leaves that file behind.
class SignalsHeld {
public:
    SignalsHeld() {}
};

}  // namespace

#else

void catchInterrupts(const char* runner)
{
    runnerName = runner;
    std::set_new_handler(onMemoryExhausted);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;  // a FIFO waiting for its reader keeps waiting
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away is a write error to report, not a silent end;
    // so is a file grown past the size limit (EFBIG), like a full disk.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Signals wait while a temporary file is made and its name recorded, so
// that a second one always finds the name it must remove.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGINT);
        sigaddset(&both, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &both, &previous);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

}  // namespace

#endif

bool beginTemporary(AtomicFile& file, const std::string& path, std::string* error)
{
    const SignalsHeld held;
    if (!file.begin(path, error))
        return false;
    std::snprintf(temporaryToRemove, sizeof temporaryToRemove, "%s", file.temporaryPath().c_str());
    haveTemporary = true;
    return true;
}

void forgetTemporary()
{
    haveTemporary = false;
}

bool writeRunFile(const std::string& path, const std::string& text, std::string* error)
{
    AtomicFile file;
    bool written = beginTemporary(file, path, error);
    if (written && !file.write(text.data(), text.size())) {
        if (error)
            *error = file.reason();
        written = false;
    }
    written = written && file.commit(error);
    file.abandon();
    forgetTemporary();
    return written;
}

void warnUnlocked(const std::string& path, int error)
{
    std::fprintf(stderr,
                 "%s: warning: '%s' cannot be locked (%s): nothing keeps another run from it\n",
                 runnerName, path.c_str(), std::strerror(error));
}

namespace {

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
            streamFd = ::dup(standard);
            return streamFd >= 0 || failWith(error, errno);
        }
    }
    streaming = exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (streaming) {
        streamFd = openFile(path, O_WRONLY);
        return streamFd >= 0 || failWith(error, errno);
    }
    if (!roomFor(linkTarget(path), 2 * rolls, error))
        return false;
    return beginTemporary(file, path, error);
}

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
        long long roll = plan.firstRoll(first);
        const long long end = plan.firstRoll(last) + plan.rollsIn(last);
        while (problem.empty() && roll < end) {
            const long long wanted = std::min<long long>(end - roll, block.size() / 2) * 2;
            const long long got = readAt(fd, block.data(), static_cast<std::size_t>(wanted), 2 * roll);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 2) {
                problem = got < 0 ? std::strerror(errno) : "it ends early";
                return;
            }
            for (long long at = 0; at + 1 < got; at += 2, ++roll) {
                const char face = block[static_cast<std::size_t>(at)];
                if (face < '1' || face > '6' || block[static_cast<std::size_t>(at) + 1] != '\n') {
                    problem = "line " + std::to_string(roll + 1) + " is not a face";
                    return;
                }
                ++all[static_cast<std::size_t>(face - '1')];
                if (sweep)
                    ++points[static_cast<std::size_t>(roll / plan.rollsAPoint())]
                             [static_cast<std::size_t>(face - '1')];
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
    const long long size = 2 * rolls;
    std::string why;
    if (!resume && !roomFor(part, size, &why))
        return fail(1, "cannot write '" + part + "': " + why);
    // The run that held the file may have given it the faces' name as this
    // one opened it: the lock must be on the file that has the part's name.
    bool locked = false;
    for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
        fd = openOwnFile(part, O_RDWR | (resume ? 0 : O_CREAT));
        if (fd < 0)
            return fail(1, resume && errno == ENOENT
                               ? stopped + "are missing"
                               : "cannot write '" + part + "': " + std::strerror(errno));
        if (!lockFile(fd)) {
            const int lockError = errno;
            if (lockError == EWOULDBLOCK || lockError == EAGAIN)
                return fail(usageStatus, "'" + part + "' is being written by another run; wait "
                                         "for it to end or stop it");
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
        if (!roomFor(part, size - 2 * record.sums.rolls, &why))
            return fail(1, "cannot write '" + part + "': " + why);
    } else {
        made = part;
        if (!resizeFile(fd, 0) || !resizeFile(fd, size))
            return fail(1, "cannot write '" + part + "': " + std::strerror(errno));
    }
    target = linkTarget(path);
    return true;
}

void PartFacesFile::giveUp()
{
    // Closed first: Windows removes no file that is open.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!made.empty())
        ::unlink(made.c_str());
    made.clear();
}

PartFacesFile::~PartFacesFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool PartFacesFile::write(long long firstRoll, const std::string& lines)
{
    if (writeError != 0)
        return false;
    std::size_t done = 0;
    while (done < lines.size()) {
        const long long n = writeAt(fd, lines.data() + done, lines.size() - done,
                                    2 * firstRoll + static_cast<long long>(done));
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
