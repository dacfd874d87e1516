#include "batch/ledger.h"

#include "common/progress_text.h"
#include "batch/process.h"

#include "base/assert.h"

#include "common/files.h"
#include "sim/fit.h"
#include "common/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

RunIdentity runIdentity(const Options& options)
{
    RunIdentity run;
    run.seed = options.seed;
    for (int axis = 0; axis < 3; ++axis)
        run.position[axis] = options.position[axis];
    run.plan = {options.totalRolls(), options.chunkRolls,
                options.sweep.empty() ? 0 : options.rolls};
    run.sweep = options.sweep.text();
    if (options.fitCounts) {
        // Its first stage's points; its checkpoint holds as many as it has.
        run.plan = FitSearch(*options.fitCounts, options.rolls).plan(options.chunkRolls);
        run.fit = *options.fitCounts;
    }
    run.faces = !options.facesPath.empty();
    return run;
}

std::string CheckpointLock::lockPath(const std::string& checkpoint)
{
    return besideName(linkTarget(checkpoint), ".lock");
}

int CheckpointLock::take(const std::string& checkpoint, std::string& message)
{
    release();
    path = lockPath(checkpoint);
    // The run that held the lock removes its file as it ends: a lock taken
    // on a file that no longer has the name is taken again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = openOwnFile(path, O_RDWR | O_CREAT);
        if (fd < 0) {
            message = "cannot make the lock file '" + path + "' of the checkpoint: " +
                      std::strerror(errno);
            return 1;
        }
        if (!lockFile(fd)) {
            const int code = errno;
            if (code == EWOULDBLOCK || code == EAGAIN) {
                ::close(fd);
                fd = -1;
                message = "the checkpoint '" + checkpoint + "' is in use by another run (it holds '" +
                          path + "'); wait for that run to end, or stop it";
                return usageStatus;
            }
            warnUnlocked(path, code);
        }
        struct stat named;
        if (::stat(path.c_str(), &named) == 0 && sameFile(path, named, fd)) {
            removeLockAtAbruptEnd(path);
            return 0;
        }
        ::close(fd);
        fd = -1;
    }
    message = "cannot lock '" + path + "': it keeps being replaced";
    return 1;
}

void CheckpointLock::release()
{
    if (fd < 0)
        return;
    removeLockAtAbruptEnd("");
    // Removed while still held, so no other run can take a lock on it and
    // keep it; where an open file cannot be removed (Windows), just after.
    const bool removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    fd = -1;
    if (!removed)
        ::unlink(path.c_str());
}

bool Ledger::open(Options& options, int& status, std::string& message)
{
    if (openRun(options, status, message))
        return true;
    lock.release();
    return false;
}

bool Ledger::openRun(Options& options, int& status, std::string& message)
{
    current = Checkpoint();
    current.run = runIdentity(options);
    if (current.run.plan.pointRolls > 0)
        current.points.resize(static_cast<std::size_t>(current.run.plan.pointCount()));
    path = options.checkpointPath;
    every = options.checkpointEvery();
    lastSave = std::chrono::steady_clock::now();
    if (path.empty())
        return true;
    status = lock.take(path, message);
    if (status != 0)
        return false;
    // A checkpoint that is a link is followed, as a faces file is; a link to
    // nothing is a new run, whose checkpoint is written where it points.
    if (::access(path.c_str(), F_OK) != 0)
        return true;
    std::string error;
    const std::optional<std::string> text = readWholeFile(path, &error);
    if (!text) {
        status = 1;
        message = "cannot read the checkpoint '" + path + "': " + error;
        return false;
    }
    const std::optional<Checkpoint> saved = parseCheckpoint(*text, &error);
    if (!saved) {
        status = usageStatus;
        message = "the checkpoint '" + path + "' cannot be resumed: " + error;
        return false;
    }
    if (!options.seedGiven) {
        // "The same command" without a seed means the run it started.
        options.seed = saved->run.seed;
        current.run.seed = saved->run.seed;
    }
    const std::string difference = runDifference(saved->run, current.run);
    if (!difference.empty()) {
        status = usageStatus;
        message = "the checkpoint '" + path + "' is of another run: " + difference;
        return false;
    }
    current = *saved;
    wasResumed = true;
    return true;
}

void Ledger::grow(long long points)
{
    QUORVEL_ASSERT(points >= current.run.plan.pointCount(), "a run's points are never taken away");
    current.run.plan.rolls = points * current.run.plan.rollsAPoint();
    current.points.resize(static_cast<std::size_t>(points));
}

void Ledger::complete(long long chunk, const RollSums& sums)
{
    current.complete(chunk, sums);
}

bool Ledger::due() const
{
    return !path.empty() && std::chrono::steady_clock::now() - lastSave >= every;
}

bool Ledger::save(FacesSink* faces, std::string* error)
{
    if (path.empty())
        return true;
    lastSave = std::chrono::steady_clock::now();
    if (faces && !faces->sync()) {
        if (error)
            *error = "the faces could not be saved: " + faces->reason();
        return false;
    }
    std::string why;
    if (!writeRunFile(path, checkpointText(current), &why)) {
        if (error)
            *error = "cannot write the checkpoint '" + path + "': " + why;
        return false;
    }
    return true;
}

void Ledger::discard()
{
    if (!path.empty())
        removeFile(linkTarget(path));
}

std::string interruptedNote(const char* runner, long long rolled, const Options& options,
                            const Ledger& ledger)
{
    // A fit's rolls are those of its points so far: later stages add more.
    const long long total =
        options.fitting() ? ledger.record().run.plan.rolls : options.totalRolls();
    std::string note = std::string(runner) + ": interrupted after " + std::to_string(rolled) +
                       " of " + std::to_string(total) + " rolls" +
                       (options.fitting() ? " planned so far" : "");
    if (options.checkpointPath.empty())
        return note + "\n";
    return note + "; the checkpoint '" + options.checkpointPath + "' holds " +
           std::to_string(ledger.record().sums.rolls) +
           " of them: run the same command again to resume\n";
}

void showProgress(long long done, long long total, long long rolledHere,
                  std::chrono::steady_clock::time_point start)
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Erased to the line's end: the rate and the time left may shrink.
    std::fprintf(stderr, "\r%s\033[K", rollsProgressLine(done, total, rolledHere, seconds).c_str());
    std::fflush(stderr);
}
