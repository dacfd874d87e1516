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

class Ledger {
public:
    // A new run, or the one the checkpoint file records, which must be
    // this command's run; a command without --seed takes the checkpoint's.
    // False with the exit status and a line for the user when it is not
    // (2) or cannot be read (1).
    bool open(Options& options, int& status, std::string& message);
    bool resumed() const { return wasResumed; }
    const Checkpoint& record() const { return current; }

    // Chunks whose rolls are complete and whose faces are written.
    void complete(long long chunk, const RollSums& sums);
    bool allDone() const { return current.done.size() == current.run.plan.chunkCount(); }

    // Time for a checkpoint: every few seconds, as the options say.
    bool due() const;
    // Writes the checkpoint (when the command names one) after making the
    // faces written so far durable. False, with the reason, when either
    // fails.
    bool save(FacesSink* faces, std::string* error);
    // The run is complete and reported: its checkpoint has served.
    void discard();

private:
    Checkpoint current;
    std::string path;
    std::chrono::steady_clock::duration every{};
    std::chrono::steady_clock::time_point lastSave{};
    bool wasResumed = false;
};

// The lines that close an interrupted run on stderr: what was done, and
// how to go on.
std::string interruptedNote(const char* runner, long long rolled, const Options& options,
                            const Ledger& ledger);

// "\r1234 / 5000 rolls (25%)" on stderr.
void showProgress(long long done, long long total);
