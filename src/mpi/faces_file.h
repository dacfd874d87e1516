// The faces file of a quorvel-batch-mpi run: its part file, written by
// every process with MPI-IO at the places of its rolls, and named by
// process 0 when the run is complete.
#pragma once

#include "batch/faces.h"
#include "batch/run_end.h"

#include <mpi.h>

#include <string>

// This process's handle on the part file. Each process opens it on its
// own, so that each can make its own writes durable before it reports
// them.
class MpiFacesFile : public FacesSink {
public:
    MpiFacesFile() = default;
    MpiFacesFile(const MpiFacesFile&) = delete;
    MpiFacesFile& operator=(const MpiFacesFile&) = delete;
    ~MpiFacesFile() override;
    bool open(const std::string& part, std::string* error);
    bool write(long long firstRoll, const std::string& lines) override;
    bool sync() override;
    // Closes the file; process 0 then gives it its name.
    bool finish(std::string* error) override;
    std::string reason() const override;
    // Process 0's PartFacesFile made the file, and gives it up.
    void giveUp() override {}

private:
    bool check(int code);
    bool failed(int code, std::string* error);

    MPI_File file = MPI_FILE_NULL;
    bool opened = false;
    int lastError = MPI_SUCCESS;
};

// The end of the faces on process 0: every process has closed its handle
// (`own` is process 0's); `part`, which process 0 holds, takes the name.
class MpiFacesEnd : public FacesEnd {
public:
    MpiFacesEnd(MpiFacesFile& own, PartFacesFile& part, const std::string& facesPath)
        : own(own), part(part), facesPath(facesPath)
    {
    }
    FacesSink* sink() override { return &own; }
    bool flush(std::string* error) override;
    bool name(std::string* error) override { return part.finish(error); }
    // The processes wrote their chunks in no order: nothing of a run
    // stopped short is kept without a checkpoint to resume it.
    bool stopShort(std::string* error) override;
    void giveUp() override { stopShort(nullptr); }

private:
    MpiFacesFile& own;
    PartFacesFile& part;
    const std::string facesPath;
};
