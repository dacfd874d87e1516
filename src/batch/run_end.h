// The end of a run, the same for quorvel-batch and quorvel-batch-mpi: the
// faces made durable and named, or the checkpoint written for the same
// command to resume; then the report, the note of an interrupted run, the
// plot, and the exit status.
#pragma once

#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/options.h"
#include "batch/report.h"
#include "sim/chunks.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a command's threads or processes rolled, gathered for its end.
struct Rolled {
    long long rolls = 0;   // by this command, chunks cut short included
    // Chunks cut short by an interrupt, with their points: they count in
    // the report, not in the checkpoint.
    std::vector<std::pair<long long, RollSums>> cutShort;
    double seconds = 0.0;  // this command's wall time
    std::string workers;   // who rolled, for the report: "4 thread(s)"
    int signal = 0;        // the interrupt that stopped the run, or 0
    bool failed = false;   // some thread or process could not go on
    std::string failure;   // why, when this process knows
};

// How a runner's faces end. quorvel-batch writes one sink and names it;
// under MPI every process writes through a handle of its own and process 0,
// which holds the part file, names it.
class FacesEnd {
public:
    virtual ~FacesEnd() = default;
    // What a checkpoint makes durable before it counts the faces.
    virtual FacesSink* sink() = 0;
    // Everything written is on the disk. False, with the reason.
    virtual bool flush(std::string* error) = 0;
    // The faces take their name. False, with the reason.
    virtual bool name(std::string* error) = 0;
    // The run was interrupted before its last roll and no checkpoint will
    // resume it: what becomes of the faces written so far. False, with the
    // reason, when what should be kept cannot be.
    virtual bool stopShort(std::string* error) = 0;
    // The run failed and no checkpoint will resume it: nothing of its
    // faces is kept.
    virtual void giveUp() = 0;
};

// The faces of a run written in roll order by one process (--faces):
// a run stopped short keeps those of the rolls made, in place.
class SinkEnd : public FacesEnd {
public:
    explicit SinkEnd(FacesSink& faces) : faces(faces) {}
    FacesSink* sink() override { return &faces; }
    bool flush(std::string* error) override;
    bool name(std::string* error) override { return faces.finish(error); }
    bool stopShort(std::string* error) override { return flush(error) && name(error); }
    void giveUp() override { faces.giveUp(); }

private:
    FacesSink& faces;
};

// Ends the run whose rolling is over: `faces` is null without --faces.
// Prints what the user needs on stderr (each line begins with `runner`)
// and returns the exit status.
int endRun(const char* runner, const Options& options, Ledger& ledger, FacesEnd* faces,
           const Rolled& rolled);

// The end of a run or a fit (`what`: "run", "fit") that a thread or a
// process could not go on with: the checkpoint written for the same
// command to resume, or the faces given up without one, and the line that
// says why. Returns the exit status.
int endFailed(const char* runner, const char* what, const Options& options, Ledger& ledger,
              FacesEnd* faces, const Rolled& rolled);

// The outputs of a run or a fit whose rolls are where they belong, the same
// for both: the report in its forms (`deliver`), or the note of an
// interrupt with the `rollsMade`, then the plot (`plot`, with --plot).
// Nothing once all are written, for the caller to finish; otherwise the
// exit status.
std::optional<int> endOutputs(const char* runner, const char* what, const Options& options,
                              const Ledger& ledger, bool complete, const Rolled& rolled,
                              long long rollsMade,
                              const std::function<Delivery(std::string* error)>& deliver,
                              const std::function<bool(std::string* error)>& plot);

// A finished run whose report or plot could not be written: the line that
// says so (`message`) and, when it keeps a checkpoint, that the same
// command writes its outputs without rolling again. Returns the exit
// status.
int outputFailed(const char* runner, const Options& options, const std::string& message);
