// Files read whole and written whole: a write goes to a temporary file that
// replaces the target only when it is complete.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Writes to a temporary file beside the target and renames it over the
// target, so a failed write never leaves a truncated file behind. A
// symbolic link is followed and its target replaced; a target that is not a
// regular file (a device, a pipe, a folder) is refused. A new file gets
// 0666 less the umask, a replaced one keeps its mode.
// On failure returns false and, when given, sets *error to the reason.
bool writeFileAtomically(const std::string& path, const std::string& text,
                         std::string* error = nullptr);
// The same for content too large to hold as one text: `content` is called
// once with a sink that takes the text piece by piece and returns false
// when a write fails.
using ChunkSink = std::function<bool(const char* data, std::size_t size)>;
bool writeFileAtomically(const std::string& path,
                         const std::function<bool(const ChunkSink& sink)>& content,
                         std::string* error = nullptr);
// All of `size` bytes to `fd`, through short writes and interruptions;
// false (errno says why) when a write fails.
bool writeAll(int fd, const char* data, std::size_t size);

// A file written in place of `path` as writeFileAtomically does, a piece at
// a time: nothing is replaced until commit(), and a file given up on (or
// destroyed before commit) leaves the old one as it was.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { abandon(); }

    // False, with the reason, when the target is not a regular file or no
    // file can be made beside it.
    bool begin(const std::string& path, std::string* error);
    // False once a write has failed; reason() says why.
    bool write(const char* data, std::size_t size);
    // The temporary file made durable and closed, ready to replace the
    // target: files that must replace theirs together are all finished
    // before the first is committed. False (the file gone) when it fails.
    bool finish(std::string* error);
    // Finishes the file, when not yet, and puts it in the target's place.
    bool commit(std::string* error);
    void abandon();
    std::string reason() const;
    // The file being written, until commit or abandon.
    const std::string& temporaryPath() const { return temp; }

private:
    int fd = -1;
    int writeError = 0;
    std::string target;
    std::string temp;
};

// A file this process made and no longer wants: `fd` closed when open (first:
// Windows removes no file that is open), then `path` removed when it names
// one; both are forgotten.
void closeAndRemove(int& fd, std::string& path);

// Where writing to `path` really goes: through every symbolic link, even
// one to a file that does not exist yet.
std::string linkTarget(const std::string& path);
// The name of a file beside `path` made by adding `suffix` to its name
// ("f.txt" and ".part": "f.txt.part"). A name that would be longer than a
// file system allows (255 bytes) is shortened first, the same way every
// time, and keeps a hash of the whole name so that two long names do not
// meet.
std::string besideName(const std::string& path, const std::string& suffix);
// Whether two paths name one file: the same file already (through links,
// hard or symbolic), or the same place for a file yet to be made.
bool namesSameFile(const std::string& a, const std::string& b);

// What stands at `path` when it is there but is not a regular file, in
// words that follow "it is": "a folder, not a regular file", "a device, not
// a regular file", "a FIFO, ...". Empty for a regular file, for nothing
// there, or when it cannot be looked at (opening it then says why). Asked
// without opening it, as opening a FIFO waits for a writer.
std::string notRegularFileWords(const std::string& path);

// The whole of a regular file; nothing, with the reason in *error when
// given, for a file that cannot be opened or read, a folder, or anything
// else that is not a regular file. Never throws.
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
