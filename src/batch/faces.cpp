#include "batch/faces.h"

#include "common/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onInterrupt(int signal)
{
#ifdef _WIN32
    // The C runtime puts the default handler back before calling this one.
    std::signal(signal, onInterrupt);
#endif
    int none = 0;
    if (interruptedBy.compare_exchange_strong(none, signal))
        return;
    if (haveTemporary.load())
        ::unlink(temporaryToRemove);
    ::_exit(128 + signal);
}

}  // namespace

#ifdef _WIN32

// Ctrl+C and Ctrl+Break in a console.
void catchInterrupts()
{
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

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;  // a FIFO waiting for its reader keeps waiting
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away is a write error to report, not a silent end.
    ::signal(SIGPIPE, SIG_IGN);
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

namespace {

bool failWith(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return false;
}

}  // namespace

bool FacesOutput::open(const std::string& path, std::string* error)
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
    const SignalsHeld held;
    if (!file.begin(path, error))
        return false;
    std::snprintf(temporaryToRemove, sizeof temporaryToRemove, "%s", file.temporaryPath().c_str());
    haveTemporary = true;
    return true;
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
        haveTemporary = false;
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
    haveTemporary = false;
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

static int openPartFile(const std::string& path, long long rolls, bool resume, std::string* error)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (error)
            *error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR)
                                           : "a run that can be resumed writes its faces to a "
                                             "regular file only";
        return -1;
    }
    const std::string part = PartFacesFile::partPath(path);
    const int fd = openFile(part, O_RDWR | (resume ? 0 : O_CREAT | O_TRUNC));
    if (fd < 0) {
        if (error)
            *error = resume && errno == ENOENT
                         ? "the faces of the stopped run, '" + part + "', are missing"
                         : std::string(std::strerror(errno));
        return -1;
    }
    const long long size = 2 * rolls;
    bool ok = true;
    if (resume) {
        ok = fileSize(fd) == size;
        if (!ok && error)
            *error = "the faces of the stopped run, '" + part + "', are not of this run's size";
    } else if (!resizeFile(fd, size)) {
        ok = failWith(error, errno);
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool preparePartFile(const std::string& path, long long rolls, bool resume, std::string* error)
{
    const int fd = openPartFile(path, rolls, resume, error);
    return fd >= 0 && ::close(fd) == 0;
}

PartFacesFile::~PartFacesFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool PartFacesFile::open(const std::string& path, long long rolls, bool resume, std::string* error)
{
    target = path;
    fd = openPartFile(path, rolls, resume, error);
    return fd >= 0;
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
    if (ok && !replaceFile(partPath(target), target)) {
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
