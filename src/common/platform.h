// The few calls that differ between Linux and Windows, behind one set of
// names: platform_posix.cpp is built on Linux, platform_windows.cpp on
// Windows. File descriptors are the C library's on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The line end of text files, as the system's text streams write them:
// "\r\n" on Windows. The settings files and saved results use it; the batch
// runner's data files are "\n" everywhere.
#ifdef _WIN32
inline constexpr std::string_view lineEnd = "\r\n";
#else
inline constexpr std::string_view lineEnd = "\n";
#endif
// `text` with every "\n" written as lineEnd.
inline std::string withLineEnds(const std::string& text)
{
    if (lineEnd == "\n")
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

// open(2) with `flags` (O_RDONLY, O_CREAT...), never inherited by child
// processes and, on Windows, in binary mode: the bytes written are the
// bytes in the file, "\n" included. -1 with errno on failure.
int openFile(const std::string& path, int flags, int mode = 0666);
// Opens for reading without waiting on a FIFO that has no writer.
int openFileNonBlocking(const std::string& path);
// openFile, but a symbolic link in the last place of `path` is not followed:
// the open fails (ELOOP) instead. For the files a run makes for itself.
int openOwnFile(const std::string& path, int flags, int mode = 0666);
// Takes a lock on the open file that no other open of it (in this process
// or another) can take while this one holds it, without waiting: false with
// errno EWOULDBLOCK when another holds it. Released when `fd` is closed,
// or when the process ends however it ends.
bool lockFile(int fd);
// Everything written to `fd` reaches the disk; false with errno if not.
bool syncFile(int fd);
// Renames `from` to `to`, replacing any file there, as one step; the
// rename itself is on the disk when it returns (the folder is flushed).
bool replaceFile(const std::string& from, const std::string& to);
// Removes the file and makes its removal durable; true when it is gone.
bool removeFile(const std::string& path);
// Writes at `offset` without moving the file's position, so threads may
// write different stretches at once; the bytes written, or -1 with errno.
long long writeAt(int fd, const char* data, std::size_t size, long long offset);
// Reads at `offset` the same way: the bytes read (0 at the end), or -1.
long long readAt(int fd, char* data, std::size_t size, long long offset);
// The size of the open file, -1 with errno on failure; and a change of it,
// false with errno on failure. Sizes beyond 2 GiB included.
long long fileSize(int fd);
bool resizeFile(int fd, long long size);
// Gives the file open as `fd` the permission bits of `mode` (a replaced
// file keeps its mode); Windows files have no such bits.
void keepMode(int fd, unsigned mode);
// Whether `info`, from stat() of a path, and the open `fd` are one file.
bool sameFile(const std::string& path, const struct stat& info, int fd);
// When the file was last modified, as precisely as the system keeps it.
long long modifiedNanoseconds(const struct stat& info);
// The process's id, for names no other process picks.
int processId();
// Fills `bytes` from the system's random source (getrandom or /dev/urandom;
// BCryptGenRandom on Windows); false when it gives none.
bool systemRandom(void* bytes, std::size_t size);
// The processors this process may run on, at least 1: those its affinity
// allows (taskset, a scheduler's cpuset, mpirun's binding), else all the
// machine's hardware threads.
int usableProcessors();
// The memory the process holds, in bytes; 0 when unknown.
long residentBytes();
// The running program's own path; empty when unknown.
std::string executablePath();
// Makes the folder `path` (its parent must exist), readable by its owner
// only where the system has such permissions; true if it was made or
// already there, else false with errno.
bool makeFolder(const std::string& path);
