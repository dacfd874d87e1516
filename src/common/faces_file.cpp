// Counting a faces file's faces, piece by piece.
#include "common/faces_file.h"

#include "base/faces.h"
#include "common/files.h"
#include "common/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t pieceBytes = 65536;
// A bad line is quoted up to this many bytes, then "...".
constexpr std::size_t quotedBytes = 20;
// Bytes of a line kept: enough to quote it and, past a "\r" before its
// end, to know that it goes on beyond the quote.
constexpr std::size_t keptBytes = quotedBytes + 2;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t markBytes = sizeof byteOrderMark - 1;

// A file's bytes as a message may show them: a carriage return, a NUL or
// an escape sent raw would garble the terminal or cut the text short.
std::string printable(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

std::string sizeWords(std::uint64_t bytes)
{
    constexpr std::uint64_t megabyte = 1000000;
    return bytes % megabyte == 0 ? std::to_string(bytes / megabyte) + " MB"
                                 : std::to_string(bytes) + " bytes";
}

// The faces of a text given piece by piece, holding no more than the first
// bytes of its current line.
class FaceCounter {
public:
    explicit FaceCounter(std::uint64_t faceLimit) : limit(faceLimit) {}

    // False once the text is refused: nothing after it need be read.
    bool take(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (!pastMark) {
                if (c == byteOrderMark[markSeen]) {
                    pastMark = ++markSeen == markBytes;
                    continue;
                }
                endMark();
            }
            if (c == '\n') {
                if (!endLine())
                    return false;
            } else if (line.size() < keptBytes) {
                line += c;
            } else {
                return refuse(lineFault());  // longer than any face: said at once
            }
        }
        return true;
    }

    // The end of the text: false when it is refused.
    bool finish()
    {
        if (!pastMark)
            endMark();
        if (!line.empty() && !endLine())
            return false;
        for (const std::uint64_t count : tally) {
            if (count > 0)
                return true;
        }
        return refuse("it holds no faces");
    }

    const std::array<std::uint64_t, 6>& counts() const { return tally; }
    const std::string& error() const { return why; }

private:
    // Only a whole mark is skipped: the bytes of part of one are the line's.
    void endMark()
    {
        line.assign(byteOrderMark, markSeen);
        pastMark = true;
    }

    bool refuse(const std::string& reason)
    {
        why = reason;
        return false;
    }

    // What is wrong with the current line, which is not blank and no face.
    std::string lineFault() const
    {
        if (blank != 0)
            return "line " + std::to_string(blank) + " is blank";
        const std::string quote = line.size() > quotedBytes
                                      ? printable(line.substr(0, quotedBytes)) + "..."
                                      : printable(line);
        return "line " + std::to_string(number) + " is not a face 1 to 6: '" + quote + "'";
    }

    bool endLine()
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            blank = blank != 0 ? blank : number;
            ++number;
            return true;
        }
        if (blank != 0 || line.size() != 1 || !isFace(line[0]))
            return refuse(lineFault());
        std::uint64_t& count = tally[faceIndex(line[0])];
        if (count >= limit)
            return refuse("face " + line + " comes up more than " + std::to_string(limit) +
                          " times by line " + std::to_string(number) + ": a fit takes at most " +
                          std::to_string(limit) + " rolls of a face");
        ++count;
        ++number;
        line.clear();
        return true;
    }

    std::array<std::uint64_t, 6> tally{};
    const std::uint64_t limit;
    std::string line;          // the current line's first keptBytes bytes
    long long number = 1;      // the current line's
    long long blank = 0;       // the first blank line: only blank lines may follow it
    std::size_t markSeen = 0;  // bytes of a byte-order mark at the start
    bool pastMark = false;
    std::string why;
};

FacesFileRead refused(FacesFileRead::Problem problem, const std::string& why)
{
    FacesFileRead read;
    read.problem = problem;
    read.error = why;
    return read;
}

// A stream (standard input) is read as it comes: it has no size to look at
// first, and it is whatever the user sent.
enum class Source { file, stream };

FacesFileRead countOpenFile(int fd, const FacesFileLimits& limits, Source source)
{
    using Problem = FacesFileRead::Problem;
    const auto tooLarge = [&limits](std::uint64_t bytes) {
        return limits.fileBytes != 0 && bytes > limits.fileBytes;
    };
    if (source == Source::file) {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return refused(Problem::cannotRead, std::strerror(errno));
        if (!S_ISREG(info.st_mode))  // put in the file's place since it was looked at
            return refused(Problem::notFile, "it is not a regular file");
        const long long size = fileSize(fd);
        if (size > 0 && tooLarge(static_cast<std::uint64_t>(size)))
            return refused(Problem::tooLarge, "it is larger than " + sizeWords(limits.fileBytes));
    }
    FaceCounter counter(limits.faceCount);
    std::vector<char> piece(pieceBytes);
    std::uint64_t total = 0;
    for (;;) {
        const auto got = ::read(fd, piece.data(), static_cast<unsigned>(piece.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused(Problem::cannotRead, std::strerror(errno));
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (tooLarge(total))  // it grew while it was read
            return refused(Problem::tooLarge, "it is larger than " + sizeWords(limits.fileBytes));
        if (!counter.take(piece.data(), static_cast<std::size_t>(got)))
            return refused(Problem::notFaces, counter.error());
    }
    if (!counter.finish())
        return refused(Problem::notFaces, counter.error());
    FacesFileRead read;
    read.counts = counter.counts();
    return read;
}

}  // namespace

FacesFileRead readFacesFile(const std::string& path, const FacesFileLimits& limits)
{
    // By its kind before it is opened: opening a FIFO waits for a writer,
    // and a device such as /dev/zero never ends.
    const std::string kind = notRegularFileWords(path);
    if (!kind.empty())
        return refused(FacesFileRead::Problem::notFile, "it is " + kind);
    const int fd = openFileNonBlocking(path);
    if (fd < 0)
        return refused(FacesFileRead::Problem::cannotOpen, std::strerror(errno));
    const FacesFileRead read = countOpenFile(fd, limits, Source::file);
    ::close(fd);
    return read;
}

FacesFileRead readFacesStream(int fd, const FacesFileLimits& limits)
{
    return countOpenFile(fd, limits, Source::stream);
}
