// The faces file of a run: written in place of the named file only when
// the run is complete.
#pragma once

#include "batch/checkpoint.h"
#include "common/files.h"

#include <cerrno>
#include <string>

// Where a run's faces go, two bytes a roll ("f\n").
class FacesSink {
public:
    virtual ~FacesSink() = default;
    // The lines of the rolls from `firstRoll` on. False once a write has
    // failed; reason() says why.
    virtual bool write(long long firstRoll, const std::string& lines) = 0;
    // Everything written so far is on the disk, as a checkpoint will say.
    virtual bool sync() = 0;
    // The run is over: the faces take the file's name. False, with the
    // reason, when they cannot.
    virtual bool finish(std::string* error) = 0;
    virtual std::string reason() const = 0;
    // The write that failed went to a pipe whose reader has gone.
    virtual bool readerGone() const { return false; }
    // The run never began (its checkpoint could not be written): removes
    // what opening made, leaving what was there before.
    virtual void giveUp() = 0;
};

// The faces in roll order from first to last. A regular file, new or one
// to replace, is written beside itself and renamed over it at the end, so
// that a failed or interrupted run never leaves a prefix in its place; a
// pipe, a terminal or another device is written as the rolls come.
class FacesOutput : public FacesSink {
public:
    ~FacesOutput() override { abandon(); }
    // False, with the reason, when `path` cannot be written or its disk
    // plainly has no room for the faces of `rolls` rolls.
    bool open(const std::string& path, long long rolls, std::string* error);
    bool write(long long firstRoll, const std::string& lines) override;
    bool sync() override { return true; }
    bool finish(std::string* error) override;
    std::string reason() const override;
    bool readerGone() const override { return streaming && streamError == EPIPE; }
    void giveUp() override { abandon(); }
    void abandon();

private:
    // Small enough that a failed write stops a run within a second or so.
    static constexpr std::size_t chunk = 512;
    bool flush();

    AtomicFile file;
    bool streaming = false;
    int streamFd = -1;
    int streamError = 0;
    std::string buffer;
};

// The faces of a run that can be resumed: each chunk's lines at their place
// in "FILE.part", which stays for the next command when the run stops, and
// takes the name FILE when the run is complete.
class PartFacesFile : public FacesSink {
public:
    ~PartFacesFile() override;
    // Beside the file that FILE leads to through symbolic links, as the
    // faces of a run without a checkpoint are written.
    static std::string partPath(const std::string& path);
    // Opens the part file of the faces file `path` for the run `record`
    // is of, and holds it for this run alone. A new run makes it afresh
    // (never through a link) for the run's rolls, when the disk has room for
    // them; a resumed one (`resume`) needs the one its stopped run left, of
    // that size, whose lines of the chunks done are faces adding up to the
    // checkpoint's counts. False, with a line naming the file and the
    // reason and the exit status (2 when another run holds the file or it
    // is not this run's, else 1), when not.
    bool open(const std::string& path, const Checkpoint& record, bool resume,
              std::string* error, int* status);
    bool write(long long firstRoll, const std::string& lines) override;
    bool sync() override;
    bool finish(std::string* error) override;
    std::string reason() const override;
    void giveUp() override;

private:
    std::string target;
    std::string made;  // the part file while it is new and the run's alone
    int fd = -1;
    int writeError = 0;
};
