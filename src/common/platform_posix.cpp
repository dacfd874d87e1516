// The platform calls on Linux.
#include "common/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

// Thin wrappers over Linux system calls, which leave errno as the failing call set it for the
// caller to read. Descriptors are opened close-on-exec, so a program started by exec does not hold
// them. Renames and removals go on to flush the containing folder, while reads and writes at an
// offset leave the file position alone.
int openFile(const std::string& path, int flags, int mode)
{
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int openFileNonBlocking(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int openOwnFile(const std::string& path, int flags, int mode)
{
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

bool lockFile(int fd)
{
    // flock, not fcntl: its lock belongs to this open of the file, so a read
    // of the same file elsewhere in the process cannot drop it.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A signal only interrupts the attempt, so it is repeated; a lock held elsewhere ends it
        // at once with EWOULDBLOCK.
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

// A rename or a removal is kept by the folder: flushed, it survives a crash.
static void syncFolderOf(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "f.txt" has an empty parent, which stands for the working folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // some file systems cannot flush a folder; the rename stands
        ::close(fd);
    }
}

bool replaceFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // This flushes the new name, not the contents: call syncFile on the file before the rename, or
    // a crash could leave the name on incomplete data.
    syncFolderOf(to);
    return true;
}

bool removeFile(const std::string& path)
{
    // A file that is already gone counts as removed, and no folder needs flushing for it.
    if (::unlink(path.c_str()) != 0)
        return errno == ENOENT;
    syncFolderOf(path);
    return true;
}

long long writeAt(int fd, const char* data, std::size_t size, long long offset)
{
    // May write fewer bytes than asked; the caller goes on from offset plus the result.
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

long long readAt(int fd, char* data, std::size_t size, long long offset)
{
    return ::pread(fd, data, size, static_cast<off_t>(offset));
}

long long fileSize(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool resizeFile(int fd, long long size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void keepMode(int fd, unsigned mode)
{
    ::fchmod(fd, mode & 07777);
}

bool sameFile(const std::string&, const struct stat& info, int fd)
{
    struct stat other;
    // Inode numbers are unique only within one device, so both must match.
    return ::fstat(fd, &other) == 0 && info.st_dev == other.st_dev && info.st_ino == other.st_ino;
}

long long modifiedNanoseconds(const struct stat& info)
{
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

int processId()
{
    return static_cast<int>(::getpid());
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    // The counts are in pages: 500 resident pages of 4096 bytes give 2048000. An unreadable statm
    // leaves 0.
    return resident * ::sysconf(_SC_PAGESIZE);
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

bool makeFolder(const std::string& path)
{
    // EEXIST also comes back when a plain file has that name, which is why makeSettingsFolder
    // checks for a folder at the end.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}
