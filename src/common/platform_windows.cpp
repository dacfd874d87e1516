// The platform calls on Windows, through the C runtime's POSIX-like calls
// where they are enough and the Windows API where they are not.
#include "common/platform.h"

#include <algorithm>
#include <cerrno>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#include <bcrypt.h>
#include <psapi.h>
#include <thread>

int openFile(const std::string& path, int flags, int mode)
{
    return ::_open(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

int openFileNonBlocking(const std::string& path)
{
    // Windows has no FIFOs in the file system to wait on.
    return openFile(path, _O_RDONLY);
}

int openOwnFile(const std::string& path, int flags, int mode)
{
    // Links are rare on Windows and need rights to make; a plain open.
    return openFile(path, flags, mode);
}

bool lockFile(int fd)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    OVERLAPPED at{};
    // One byte far past any data: Windows' locks keep others from the bytes
    // they cover, and no one reads or writes there.
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (handle != INVALID_HANDLE_VALUE &&
        ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
    errno = handle != INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_LOCK_VIOLATION
                ? EWOULDBLOCK
                : ENOLCK;
    return false;
}

bool syncFile(int fd)
{
    return ::_commit(fd) == 0;
}

// errno for the Windows error of the last call that failed.
static void setErrnoFromWindows()
{
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}

bool replaceFile(const std::string& from, const std::string& to)
{
    // The C runtime's rename refuses to replace an existing file.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setErrnoFromWindows();
    return false;
}

bool removeFile(const std::string& path)
{
    return ::_unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The Windows handle of `fd` and a position `offset` bytes in, for a read
// or write there that leaves the file's own position alone; false (EBADF)
// for a descriptor without a handle.
static bool handleAt(int fd, long long offset, HANDLE& handle, OVERLAPPED& at)
{
    handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    at = OVERLAPPED{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffULL);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    return true;
}

// At most 1 GiB a call: the count is a DWORD.
static DWORD pieceOf(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

long long writeAt(int fd, const char* data, std::size_t size, long long offset)
{
    HANDLE handle;
    OVERLAPPED at;
    DWORD written = 0;
    if (!handleAt(fd, offset, handle, at))
        return -1;
    if (!::WriteFile(handle, data, pieceOf(size), &written, &at)) {
        setErrnoFromWindows();
        return -1;
    }
    return written;
}

long long readAt(int fd, char* data, std::size_t size, long long offset)
{
    HANDLE handle;
    OVERLAPPED at;
    DWORD got = 0;
    if (!handleAt(fd, offset, handle, at))
        return -1;
    if (!::ReadFile(handle, data, pieceOf(size), &got, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        setErrnoFromWindows();
        return -1;
    }
    return got;
}

long long fileSize(int fd)
{
    return ::_filelengthi64(fd);
}

bool resizeFile(int fd, long long size)
{
    errno = ::_chsize_s(fd, size);
    return errno == 0;
}

void keepMode(int, unsigned) {}

// The volume and index that name a file on Windows (stat() gives no inode
// there); false for what has none, such as a console or a pipe.
static bool fileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
}

bool sameFile(const std::string& path, const struct stat&, int fd)
{
    const HANDLE byPath =
        ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION a, b;
    const bool same = fileIdentity(byPath, a) &&
                      fileIdentity(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    if (byPath != INVALID_HANDLE_VALUE)
        ::CloseHandle(byPath);
    return same;
}

long long modifiedNanoseconds(const struct stat& info)
{
    return static_cast<long long>(info.st_mtime) * 1000000000LL;
}

int processId()
{
    return ::_getpid();
}

bool systemRandom(void* bytes, std::size_t size)
{
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes),
                                            static_cast<ULONG>(size),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

int usableProcessors()
{
    DWORD_PTR process = 0, system = 0;
    // Both masks are 0 for a process whose threads span processor groups.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long>(counters.WorkingSetSize);
}

std::string executablePath()
{
    char path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

bool makeFolder(const std::string& path)
{
    return ::_mkdir(path.c_str()) == 0 || errno == EEXIST;
}
