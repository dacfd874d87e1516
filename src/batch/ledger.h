// What a run has done so far: the chunks complete and their sums, started
// afresh or read back from the command's checkpoint, and written to it every
// so often.
#pragma once

#include "batch/checkpoint.h"
#include "batch/faces.h"
#include "batch/options.h"

#include <chrono>
#include <string>
#include <vector>

RunIdentity runIdentity(const Options& options);

// A checkpoint belongs to one run at a time: the run holds a lock on a
// file beside it ("CHECKPOINT.lock") from before it reads the checkpoint
// until it ends. The system drops the lock of a process that ends in any
// way, so a lock left by a killed run never stops a resume.
class CheckpointLock {
public:
    CheckpointLock() = default;
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;
    ~CheckpointLock() { release(); }
    static std::string lockPath(const std::string& checkpoint);
    // 0 when taken; else the exit status, 2 when another run holds it, 1
    // when the lock file cannot be made, with a line for the user.
    int take(const std::string& checkpoint, std::string& message);
    void release();

private:
    std::string path;
    int fd = -1;
};

class Ledger {
public:
    // A new run, or the one the checkpoint file records, which must be
    // this command's run; a command without --seed takes the checkpoint's.
    // The checkpoint is locked for this run first. False with the exit
    // status and a line for the user when it is not this run's or another
    // run holds it (2), or it cannot be read (1).
    bool open(Options& options, int& status, std::string& message);
    bool resumed() const { return wasResumed; }
    const Checkpoint& record() const { return current; }

    // A fit's next stage: the run has `points` points now, the new ones
    // with no rolls.
    void grow(long long points);
    // Chunks whose rolls are complete and whose faces are written.
    void complete(long long chunk, const RollSums& sums);
    bool allDone() const { return current.done.size() == current.run.plan.chunkCount(); }

    // Time for a checkpoint: every few seconds, as the options say.
    bool due() const;
    // Writes the checkpoint (when the command names one) after making the
    // faces written so far durable. False, with the reason, when either
    // fails.
    bool save(FacesSink* faces, std::string* error);
    // The run is complete: its checkpoint has served. Removed before the
    // faces take their name, so that no checkpoint outlives the part file
    // it names; save() again puts it back if they cannot.
    void discard();
    // The run ends before it rolled: the checkpoint's lock is given up (for
    // a process that ends without unwinding).
    void giveUp() { lock.release(); }

private:
    bool openRun(Options& options, int& status, std::string& message);

    Checkpoint current;
    std::string path;
    CheckpointLock lock;
    std::chrono::steady_clock::duration every{};
    std::chrono::steady_clock::time_point lastSave{};
    bool wasResumed = false;
};

// The lines that close an interrupted run on stderr: what was done, and
// how to go on.
std::string interruptedNote(const char* runner, long long rolled, const Options& options,
                            const Ledger& ledger);

// "\r1234 / 5000 rolls (25 %), 612 rolls/s, 0:06 left" on stderr, over the
// line before: `done` of `total`, `rolledHere` of them by this command
// since `start`.
void showProgress(long long done, long long total, long long rolledHere,
                  std::chrono::steady_clock::time_point start);
