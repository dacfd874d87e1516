// The run settings file, and the token rules it shares with the view's
// camera file.
#pragma once

#include <cstddef>
#include <fstream>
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
