// The display-free half of the application shell: the run settings file, the
// rules for positions and roll counts typed by the user, and safe file writes.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

constexpr float positionLimit = 9.0f;
constexpr int minRolls = 1;
constexpr int maxRolls = 1000000000;
constexpr int minDigits = 1;
constexpr int maxDigits = 4;

struct RunSettings {
    int sigDigits = 2;
    int numRolls = 10;
    float xPos = 0.0f;
    float yPos = 0.0f;
    float zPos = 0.0f;
    bool zActive = false;
};

// Reads records of three tokens (key, separator, value) wherever the line
// breaks fall. Starts from the defaults: a missing record keeps its default,
// a value out of range is limited, a value that is not a number (or is NaN)
// keeps the default, an unknown key is skipped.
RunSettings parseRunSettings(const std::string& text);
// Six records, "\n" between them and none after the last.
std::string formatRunSettings(const RunSettings& settings);

// nullopt when the file cannot be opened, or is not a regular file (a pipe,
// a device, a folder: said in one line on stderr).
std::optional<RunSettings> readRunSettingsFile(const std::string& path);

// One line on stderr for a settings file that could not be written at close,
// unless its folder does not exist (then there is nowhere to keep it).
void reportUnsavedSettings(const std::string& path, const std::string& error);

// Tokens of the settings files: runs of characters between whitespace. A
// token longer than this is read past without being kept, and comes out
// empty, so that it matches no key and no number.
constexpr std::size_t maxTokenLength = 4096;
// False at the end of the input.
bool readToken(std::istream& in, std::string& token);
// Skips a UTF-8 byte-order mark at the start, which some editors write.
void skipByteOrderMark(std::istream& in);
// Opens a settings file for reading, past any byte-order mark. False when it
// is missing or cannot be opened (silently), or is not a regular file (with
// one line on stderr).
bool openSettingsFile(const std::string& path, std::ifstream& in);
bool writeRunSettingsFile(const std::string& path, const RunSettings& settings,
                          std::string* error = nullptr);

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
// The whole of a regular file; nothing, with the reason in *error when
// given, for a file that cannot be opened or read, a folder, or anything
// else that is not a regular file. Never throws.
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

std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);

// |v| <= 9 gives v, otherwise 9 with the sign of v.
float clampPosition(float v);
// The value with `digits` decimals, as shown in the position inputs.
std::string formatPosition(int digits, float value);

// The leading decimal number of a text, as atof reads it (0 when none).
double leadingDouble(const char* text);
// The leading integer of a text, as atoi reads it, saturated at the int limits.
int leadingInt(const char* text);

// A typed position: its leading number, limited to -9..9; NaN gives 0.
float parsePositionText(const char* text);
// A typed roll count: its leading integer, limited to 1..1000000000.
int parseRollsText(const char* text);
