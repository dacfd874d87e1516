/*
 * Writes faces into the part file through MPI-IO at the byte offset their first roll gives, so
 * processes can write in any order. The handle keeps its first write or sync error and reports
 * failure from then on. On process 0 the end object closes that handle before syncing the part
 * file, or removes the file when the run stops short.
 */
#include "mpi/faces_file.h"

#include "base/faces.h"

#include <cstdio>

namespace {

std::string errorText(int code)
{
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

MpiFacesFile::~MpiFacesFile()
{
    if (opened)
        MPI_File_close(&file);
}

bool MpiFacesFile::open(const std::string& part, std::string* error)
{
    const int code =
        MPI_File_open(MPI_COMM_SELF, part.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &file);
    opened = code == MPI_SUCCESS;
    return opened || failed(code, error);
}

bool MpiFacesFile::write(long long firstRoll, const std::string& lines)
{
    MPI_Status status;
    return check(MPI_File_write_at(file, static_cast<MPI_Offset>(faceLineBytes * firstRoll), lines.data(),
                                   static_cast<int>(lines.size()), MPI_CHAR, &status));
}

bool MpiFacesFile::sync()
{
    return check(MPI_File_sync(file));
}

bool MpiFacesFile::finish(std::string* error)
{
    if (!opened)
        return true;
    // Cleared before the close, so that the destructor does not close the handle again.
    opened = false;
    // An earlier write or sync error fails this check too, even when the close itself succeeds.
    return check(MPI_File_close(&file)) || failed(lastError, error);
}

std::string MpiFacesFile::reason() const
{
    return errorText(lastError);
}

bool MpiFacesFile::check(int code)
{
    if (code != MPI_SUCCESS && lastError == MPI_SUCCESS)
        lastError = code;
    return lastError == MPI_SUCCESS;
}

bool MpiFacesFile::failed(int code, std::string* error)
{
    lastError = code;
    if (error)
        *error = errorText(code);
    return false;
}

bool MpiFacesEnd::flush(std::string* error)
{
    std::string why;
    if (own.finish(&why) && part.sync())
        return true;
    // An empty why means the handle closed well and the sync failed, so part has the reason.
    if (error)
        *error = why.empty() ? part.reason() : why;
    return false;
}

bool MpiFacesEnd::stopShort(std::string*)
{
    own.finish(nullptr);
    std::remove(PartFacesFile::partPath(facesPath).c_str());
    return true;
}
