#include "batch/process.h"

#include "base/assert.h"
#include "common/platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <unistd.h>
#ifndef _WIN32
#include <pthread.h>
#endif

// Lock-free atomics: safe in a signal handler, and seen by every thread.
std::atomic<int> interruptedBy{0};

namespace {

// The report's forms are written side by side before any replaces its
// file: one temporary file for each.
constexpr int maxTemporaries = 4;
char temporariesToRemove[maxTemporaries][4096];
std::atomic<int> temporaries{0};
char lockToRemove[4096];
std::atomic<bool> haveLock{false};
std::atomic<bool> interruptEndsAtOnce{true};  // but while rolls are made
const char* runnerName = "";
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// What an abrupt end leaves behind is removed: the unfinished temporary
// file, and the checkpoint's lock file (the lock itself goes with the
// process).
void removeTemporary()
{
    const int made = temporaries.load();
    for (int t = 0; t < made; ++t)
        ::unlink(temporariesToRemove[t]);
    if (haveLock.load())
        ::unlink(lockToRemove);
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
    const int made = temporaries.load();
    QUORVEL_ASSERT(made < maxTemporaries, "room for another temporary file");
    if (!file.begin(path, error))
        return false;
    if (made < maxTemporaries) {
        std::snprintf(temporariesToRemove[made], sizeof temporariesToRemove[made], "%s",
                      file.temporaryPath().c_str());
        temporaries = made + 1;
    }
    return true;
}

void forgetTemporary()
{
    temporaries = 0;
}

void removeLockAtAbruptEnd(const std::string& path)
{
    const SignalsHeld held;
    std::snprintf(lockToRemove, sizeof lockToRemove, "%s", path.c_str());
    haveLock = !path.empty();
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
