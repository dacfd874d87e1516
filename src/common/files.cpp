// Whole-file reads and writes that never leave a truncated file behind.
#include "common/files.h"

#include "base/assert.h"
#include "common/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Returns false in every case so that callers can report and return in one statement. The code
// arrives by value, which lets them pass errno before a later call changes it.
static bool fail(std::string* error, int code)
{
    if (error)
        *error = std::strerror(code);
    return false;
}

std::optional<std::string> readWholeFile(const std::string& path, std::string* error)
{
    // Not blocking: a FIFO put in the file's place must not stall the caller
    // at the open. Only a regular file is read.
    const int fd = openFileNonBlocking(path);
    if (fd < 0) {
        fail(error, errno);
        return std::nullopt;
    }
    struct stat info;
    std::optional<std::string> text;
    // The kind is asked of the open descriptor, not of the path, so the file that was checked is
    // the file that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        fail(error, errno);
    } else if (S_ISDIR(info.st_mode)) {
        fail(error, EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = "not a regular file";
    } else {
        // From here an empty file yields an empty string, which callers can tell from the nullopt
        // of a failure.
        text.emplace();
        char buffer[65536];
        for (;;) {
            const auto got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                text->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                fail(error, errno);
                // What was read before the error is dropped, so a caller never takes part of a
                // file for the whole.
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

std::string notRegularFileWords(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // status follows links, so a link to a folder is reported as a folder.
    const fs::file_type type = fs::status(path, error).type();
    if (error || type == fs::file_type::regular || type == fs::file_type::not_found)
        return "";
    const char* kind = type == fs::file_type::directory ? "a folder"
                       : type == fs::file_type::character || type == fs::file_type::block
                           ? "a device"
                       : type == fs::file_type::fifo   ? "a FIFO"
                       : type == fs::file_type::socket ? "a socket"
                                                       : nullptr;
    return kind ? std::string(kind) + ", not a regular file" : "not a regular file";
}

bool writeAll(int fd, const char* data, std::size_t left)
{
    // A short write moves data and left on by what was taken and the loop goes on with the rest; 3
    // GiB needs at least three calls. On failure errno is still the one write set, which
    // AtomicFile::write relies on.
    while (left > 0) {
        // At most 1 GiB a call: Windows' write takes an unsigned count.
        const std::size_t piece = std::min<std::size_t>(left, std::size_t{1} << 30);
        const auto written = ::write(fd, data, static_cast<unsigned>(piece));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error)
{
    return writeFileAtomically(
        path, [&text](const ChunkSink& sink) { return sink(text.data(), text.size()); }, error);
}

std::string linkTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    // The limit ends a circle of links, which would otherwise be followed forever.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // This looks at the link itself, not at what it points to, so a link to a missing file is
        // still followed to the place where the file would be made.
        if (!fs::is_symlink(target, error))
            break;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        // A relative target counts from the link's own folder, not from the working directory:
        // "/a/link" pointing to "b/f" gives "/a/b/f".
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

std::string besideName(const std::string& path, const std::string& suffix)
{
    constexpr std::size_t longestName = 255;
    // Room for at least a character of the name and the hash mark ("~" and 8 digits).
    QUORVEL_ASSERT(suffix.size() + 10 <= longestName, "a suffix short enough to add to a name");
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(start);
    if (name.size() + suffix.size() <= longestName)
        return path + suffix;
    // FNV-1a of the whole name, as 8 hex digits after a "~".
    std::uint32_t hash = 2166136261u;
    // Bytes are taken as unsigned so the hash doesn't depend on whether char is signed, and the
    // product wraps at 32 bits by definition.
    for (const unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
    // With a 260-byte name and the suffix ".part", 255 - 5 - 9 keeps 241 bytes, and 241 + 9 + 5 is
    // exactly 255. The folder part of the path isn't counted.
    const std::size_t keep = longestName - suffix.size() - std::strlen(mark);
    return path.substr(0, start) + name.substr(0, keep) + mark + suffix;
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    struct stat first, second;
    // When both exist their identity decides, which also catches hard links whose paths differ. If
    // either is missing, or b cannot be opened, the resolved paths are compared instead.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        // Asked of the open file, as Windows' stat has no file numbers.
        const int fd = openFileNonBlocking(b);
        if (fd >= 0) {
            const bool same = sameFile(a, first, fd);
            ::close(fd);
            return same;
        }
    }
    auto place = [](const std::string& path) {
        std::error_code error;
        const fs::path whole = fs::absolute(linkTarget(path), error).lexically_normal();
        // Resolves links in the part of the path that exists and keeps the rest as written, so a
        // file yet to be made can be compared too.
        const fs::path real = fs::weakly_canonical(whole, error);
        return error ? whole : real;
    };
    return place(a) == place(b);
}

// A new file beside `target`, created with the mode new files get (0666
// less the umask), under a name no other file has, never through a link.
static int createTemporary(const std::string& target, std::string& temp)
{
    // Shared by all threads, so each attempt in this process gets its own number until the counter
    // wraps; the process id keeps other running processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = besideName(target, ".tmp-" + std::to_string(processId()) + "-" +
                                      std::to_string(counter++));
        const int fd = openOwnFile(temp, O_WRONLY | O_CREAT | O_EXCL);
        // Only a name already taken is worth another try. Any other error, such as a missing
        // folder, would meet the next name as well and is returned at once with its errno.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool AtomicFile::begin(const std::string& path, std::string* error)
{
    // Lets one object be used again: a file still being written from an earlier begin is closed
    // and removed first.
    abandon();
    // A link is followed: its target is replaced, in the target's folder.
    target = linkTarget(path);
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        // A device, a pipe or a folder is never replaced by a plain file.
        if (error)
            *error = S_ISDIR(old.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
        return false;
    }
    fd = createTemporary(target, temp);
    if (fd < 0)
        return fail(error, errno);
    if (replacing)
        keepMode(fd, old.st_mode);  // a replaced file keeps its mode
    writeError = 0;
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size)
{
    QUORVEL_ASSERT(data || size == 0, "the bytes to write");
    // The first failure sticks. Later pieces are refused, so the file cannot go on with a gap in
    // it.
    if (fd < 0 || writeError != 0)
        return false;
    if (!writeAll(fd, data, size)) {
        // writeError must be nonzero after a failure, since zero means that all went well to the
        // code that reads it.
        writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool AtomicFile::finish(std::string* error)
{
    // After a successful finish temp stays set, so the call that commit makes again passes
    // straight through.
    if (fd < 0)
        return !temp.empty() || fail(error, EBADF);  // finished already, or never begun
    int code = writeError;
    // The sync comes before the close and before commit's rename, so the target's name is not
    // given to data that has yet to reach the disk. The descriptor is closed even after an error,
    // and the first error is the one reported.
    if (code == 0 && !syncFile(fd))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    fd = -1;
    if (code != 0) {
        ::unlink(temp.c_str());
        temp.clear();
        return fail(error, code);
    }
    return true;
}

bool AtomicFile::commit(std::string* error)
{
    if (!finish(error))
        return false;
    if (!replaceFile(temp, target)) {
        // Saved before unlink, which may set errno itself.
        const int code = errno;
        ::unlink(temp.c_str());
        temp.clear();
        return fail(error, code);
    }
    // Forgotten once the rename is done, so that the destructor's abandon has nothing left to
    // remove.
    temp.clear();
    return true;
}

void AtomicFile::abandon()
{
    closeAndRemove(fd, temp);
}

void closeAndRemove(int& fd, std::string& path)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!path.empty())
        ::unlink(path.c_str());
    path.clear();
}

std::string AtomicFile::reason() const
{
    // EIO stands in when no write failed, as when the content callback gives up by itself.
    return std::strerror(writeError != 0 ? writeError : EIO);
}

bool writeFileAtomically(const std::string& path,
                         const std::function<bool(const ChunkSink& sink)>& content,
                         std::string* error)
{
    QUORVEL_ASSERT(content, "what to write");
    AtomicFile file;
    if (!file.begin(path, error))
        return false;
    // A callback that ignores a failed sink and returns true still doesn't replace the target:
    // finish, called by commit, finds writeError set and removes the temporary file.
    if (!content([&file](const char* data, std::size_t size) { return file.write(data, size); })) {
        const std::string why = file.reason();
        file.abandon();
        if (error)
            *error = why;
        return false;
    }
    return file.commit(error);
}
