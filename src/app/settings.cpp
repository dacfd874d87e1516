/*
 * Turns setting text typed by the user or read from a file into limited numbers and back, and
 * reads and replaces whole files on disk. Run settings pass through readToken in groups of three,
 * and applyRecord limits each recognised value, so a RunSettings built here holds values within
 * the header's limits. Every write ends in AtomicFile: begin makes a temporary file, write fills
 * it, and commit renames it over the target. The string form of writeFileAtomically is a thin
 * layer over the callback form, which drives that sequence. Errors travel as errno codes until
 * fail or reason turns them into words.
 */
#include "app/settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Numbers from text

double leadingDouble(const char* text)
{
    return std::strtod(text, nullptr);
}

int leadingInt(const char* text)
{
    // Reading as long long first lets the clamp see values too big for int: "99999999999" comes
    // out as 2147483647. Text without a number gives 0.
    long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Tells a real 0 from text that holds no number, since strtoll and strtod return 0 for both. They
// leave `end` at the start of the text when nothing was converted.
static bool startsWithNumber(const char* text, bool integer)
{
    char* end = nullptr;
    if (integer)
        std::strtoll(text, &end, 10);
    else
        std::strtod(text, &end);
    return end != text;
}

// NaN fails the comparison and would come out as 9 or -9, so callers that parse text test for NaN
// first. Infinity becomes 9 with its sign.
float clampPosition(float v)
{
    if (std::fabs(v) <= positionLimit)
        return v;
    return std::copysign(positionLimit, v);
}

float parsePositionText(const char* text)
{
    float value = static_cast<float>(leadingDouble(text));
    if (std::isnan(value))
        return 0.0f;
    return clampPosition(value);
}

int parseRollsText(const char* text)
{
    // Text with no digits reads as 0 and therefore becomes 1, the least count allowed.
    return std::clamp(leadingInt(text), minRolls, maxRolls);
}

std::string formatPosition(int digits, float value)
{
    const double p = std::pow(10.0, digits);
    const float scaled = static_cast<float>(static_cast<double>(value) * p);
    const double rounded = std::roundf(scaled) / p;
    char text[64];
    std::snprintf(text, sizeof text, "%f", rounded);
    // Negative zero keeps its sign character too, so "-0" shows as -0.00
    // rather than losing a decimal.
    const std::size_t keep = static_cast<std::size_t>(digits) + (std::signbit(value) ? 3 : 2);
    return std::string(text).substr(0, keep);
}

// ---------------------------------------------------------------------------
// Settings files: tokens, byte-order mark, regular files only

bool readToken(std::istream& in, std::string& token)
{
    // The whitespace character that ends a token is consumed with it. Reaching the end of the
    // input straight after a token still returns true; the next call returns false.
    token.clear();
    int c = in.get();
    while (c != EOF && std::isspace(c))
        c = in.get();
    if (c == EOF)
        return false;
    bool tooLong = false;
    for (; c != EOF && !std::isspace(c); c = in.get()) {
        if (token.size() < maxTokenLength)
            token += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (tooLong)
        token.clear();  // still one token, but matches no key and no number
    return true;
}

void skipByteOrderMark(std::istream& in)
{
    static const char mark[] = "\xEF\xBB\xBF";
    for (int i = 0; i < 3; ++i) {
        // peek returns a byte as 0 to 255 while char may be signed, so without the cast the mark's
        // bytes might not compare equal.
        if (in.peek() != static_cast<unsigned char>(mark[i])) {
            // Only a whole mark is skipped; a partial one is put back.
            while (i-- > 0)
                in.unget();
            return;
        }
        in.get();
    }
}

bool openSettingsFile(const std::string& path, std::ifstream& in)
{
    std::error_code error;
    // The type is checked before the open, because merely opening a pipe for reading can block.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return false;  // missing: the defaults, without a word
    if (status.type() != std::filesystem::file_type::regular) {
        // A pipe would block the start-up, a device could be endless.
        std::fprintf(stderr, "quorvel: %s is not a regular file; it is not read\n", path.c_str());
        return false;
    }
    in.open(path, std::ios::binary);
    if (!in)
        return false;
    skipByteOrderMark(in);
    return true;
}

// ---------------------------------------------------------------------------
// Run settings file

static void applyRecord(RunSettings& s, const std::string& key, const std::string& value)
{
    const char* v = value.c_str();
    // A key that comes twice takes its last value, and an unreadable last value puts back the
    // default rather than the earlier value. For NUMTIMES, "0" is limited to 1 but "abc" gives 10.
    const RunSettings defaults;
    if (key == "SIGDIGIT") {
        s.sigDigits = startsWithNumber(v, true)
                          ? std::clamp(leadingInt(v), minDigits, maxDigits)
                          : defaults.sigDigits;
    } else if (key == "NUMTIMES") {
        s.numRolls = startsWithNumber(v, true) ? std::clamp(leadingInt(v), minRolls, maxRolls)
                                               : defaults.numRolls;
    } else if (key == "ZACTIVE") {
        // Only the leading integer counts, so "2" switches the plane on and "0.9" leaves it off.
        s.zActive = startsWithNumber(v, true) ? leadingInt(v) != 0 : defaults.zActive;
    } else {
        float* target = key == "XPOS"   ? &s.xPos
                        : key == "YPOS" ? &s.yPos
                        : key == "ZPOS" ? &s.zPos
                                        : nullptr;
        if (!target)
            return;
        float parsed = static_cast<float>(leadingDouble(v));
        *target = startsWithNumber(v, false) && !std::isnan(parsed) ? clampPosition(parsed)
                                                                    : 0.0f;
    }
}

static RunSettings readRunSettings(std::istream& in)
{
    RunSettings settings;
    std::string key, separator, value;
    // The && order reads key, separator and value in turn, and a record cut short by the end of
    // the input is dropped. The separator is not compared with anything; it only has to be a token
    // of its own.
    while (readToken(in, key) && readToken(in, separator) && readToken(in, value))
        applyRecord(settings, key, value);
    return settings;
}

RunSettings parseRunSettings(const std::string& text)
{
    std::istringstream in(text);
    skipByteOrderMark(in);
    return readRunSettings(in);
}

std::string formatRunSettings(const RunSettings& s)
{
    // Large enough even for the largest floats, which %f writes with 39 digits before the point.
    // The spaces around each colon are what lets readToken split the records again.
    char text[256];
    std::snprintf(text, sizeof text,
                  "SIGDIGIT : %d\nNUMTIMES : %d\nXPOS : %f\nYPOS : %f\nZPOS : %f\nZACTIVE : %d",
                  s.sigDigits, s.numRolls, static_cast<double>(s.xPos),
                  static_cast<double>(s.yPos), static_cast<double>(s.zPos), s.zActive ? 1 : 0);
    return text;
}

std::optional<RunSettings> readRunSettingsFile(const std::string& path)
{
    std::ifstream in;
    if (!openSettingsFile(path, in))
        return std::nullopt;
    // An existing file with no usable records gives the defaults, not nullopt.
    return readRunSettings(in);
}

void reportUnsavedSettings(const std::string& path, const std::string& error)
{
    std::error_code ignored;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ignored))
        return;  // no folder to keep settings in: nothing to say
    std::fprintf(stderr, "quorvel: %s was not saved: %s\n", path.c_str(), error.c_str());
}

bool writeRunSettingsFile(const std::string& path, const RunSettings& settings,
                          std::string* error)
{
    return writeFileAtomically(path, formatRunSettings(settings), error);
}

// ---------------------------------------------------------------------------
// Files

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(error, errno);
        return std::nullopt;
    }
    struct stat info;
    std::optional<std::string> text;
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        fail(error, errno);
    } else if (S_ISDIR(info.st_mode)) {
        fail(error, EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = "not a regular file";
    } else {
        // Makes the result present before reading, so an empty file gives an empty string rather
        // than nothing.
        text.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                text->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                fail(error, errno);
                // Text read before the error is discarded, so a caller does not get part of a
                // file.
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

bool writeAll(int fd, const char* data, std::size_t left)
{
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // After a short write the rest is sent from where it stopped: if 4 of 10 bytes went out,
        // the next call starts at byte 4 with 6 left.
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

// Where writing to `path` really goes: through every symbolic link, even
// one to a file that does not exist yet.
static std::string finalTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    // The bound ends the walk when links form a circle.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(target, error))
            break;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        // A relative link is taken from the folder of the link itself: /a/link pointing to b/file
        // leads to /a/b/file.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.string();
}

// A new file beside `target`, created with the mode new files get (0666
// less the umask), under a name no other file has.
static int createTemporary(const std::string& target, std::string& temp)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id keeps names of different processes apart, and the atomic counter those of
        // threads and attempts within this one. Staying beside the target keeps both on one file
        // system, which rename needs.
        temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // O_EXCL makes the open fail if the name exists, so an existing file is not truncated.
        // Only that failure leads to another attempt; others return at once with errno set.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool AtomicFile::begin(const std::string& path, std::string* error)
{
    // Drops a file still in progress, so one object can be used for several files in turn.
    abandon();
    // A link is followed: its target is replaced, in the target's folder.
    target = finalTarget(path);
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
    // The mask keeps the permission bits and drops the file type. fchmod is needed because the
    // umask limits the mode given to open.
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777);  // a replaced file keeps its mode
    writeError = 0;
    return true;
}

bool AtomicFile::write(const char* data, std::size_t size)
{
    // The first failure is kept and blocks later writes, so commit and reason report the original
    // cause.
    if (fd < 0 || writeError != 0)
        return false;
    if (!writeAll(fd, data, size)) {
        writeError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string* error)
{
    if (fd < 0)
        return fail(error, EBADF);
    // An earlier write error skips both the sync and the rename, yet the descriptor is still
    // closed and the temporary file removed.
    int code = writeError;
    // Syncing comes before the rename so that the target's name is not given to data that has yet
    // to reach the disk.
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    fd = -1;
    if (code == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        temp.clear();
        return fail(error, code);
    }
    // With the name cleared and fd at -1, the destructor's abandon has nothing left to do.
    temp.clear();
    return true;
}

// May be called repeatedly. It leaves writeError alone, so reason still gives the cause
// afterwards.
void AtomicFile::abandon()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temp.empty())
        ::unlink(temp.c_str());
    temp.clear();
}

std::string AtomicFile::reason() const
{
    // EIO stands in when no write failed, as when the content callback itself returns false.
    return std::strerror(writeError != 0 ? writeError : EIO);
}

bool writeFileAtomically(const std::string& path,
                         const std::function<bool(const ChunkSink& sink)>& content,
                         std::string* error)
{
    AtomicFile file;
    if (!file.begin(path, error))
        return false;
    // If the callback ignores a failed write and returns true, commit still fails on the stored
    // error. If it throws, the destructor removes the temporary file.
    if (!content([&file](const char* data, std::size_t size) { return file.write(data, size); })) {
        const std::string why = file.reason();
        file.abandon();
        if (error)
            *error = why;
        return false;
    }
    return file.commit(error);
}
