// The run settings file, and the token rules it shares with the view's
// camera file.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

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

// What reading a settings file at start found, which decides what the close
// does with it: a file read, or missing, is written then; one that is there
// but could not be read is left as it is, as it may hold settings the
// person wants back once it can be read again.
enum class SettingsFileState { read, missing, unreadable };

// nullopt when the file is missing, or is there but could not be read (a
// pipe, a device, a folder, an open or a read that failed: said in one line
// on stderr); *state, when given, says which.
std::optional<RunSettings> readRunSettingsFile(const std::string& path,
                                               SettingsFileState* state = nullptr);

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
// Hands a settings file, past any byte-order mark, to `read`. A missing file
// is passed over without a word; one that is there but is not a regular
// file, cannot be opened or fails a read is said once on stderr, naming it
// and that it is left as it is.
SettingsFileState readSettingsFile(const std::string& path,
                                   const std::function<void(std::istream& in)>& read);
bool writeRunSettingsFile(const std::string& path, const RunSettings& settings,
                          std::string* error = nullptr);
