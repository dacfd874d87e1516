// Interrupts, and the faces file of a run: written in place of the named
// file only when the run is complete.
#pragma once

#include "common/files.h"

#include <atomic>
#include <string>

// The first SIGINT or SIGTERM sets interruptedBy: no new roll starts, the
// rolls in flight end and are reported. A second one ends the process at
// once, removing an unfinished faces file that no checkpoint will resume.
extern std::atomic<int> interruptedBy;
void catchInterrupts();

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
};

// The faces in roll order from first to last. A regular file, new or one
// to replace, is written beside itself and renamed over it at the end, so
// that a failed or interrupted run never leaves a prefix in its place; a
// pipe, a terminal or another device is written as the rolls come.
class FacesOutput : public FacesSink {
public:
    ~FacesOutput() override { abandon(); }
    bool open(const std::string& path, std::string* error);
    bool write(long long firstRoll, const std::string& lines) override;
    bool sync() override { return true; }
    bool finish(std::string* error) override;
    std::string reason() const override;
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
    static std::string partPath(const std::string& path) { return path + ".part"; }
    // The named file must be a regular file or not exist yet. A new run
    // makes the part file for `rolls` rolls; a resumed one needs the one
    // its stopped run left, of that size.
    bool open(const std::string& path, long long rolls, bool resume, std::string* error);
    bool write(long long firstRoll, const std::string& lines) override;
    bool sync() override;
    bool finish(std::string* error) override;
    std::string reason() const override;

private:
    std::string target;
    int fd = -1;
    int writeError = 0;
};

// Checks, for a run that can be resumed, that `path` can be written as a
// part file (and makes or checks the part file itself, as PartFacesFile::
// open does) without keeping it open. For a process that writes it through
// other means.
bool preparePartFile(const std::string& path, long long rolls, bool resume, std::string* error);
