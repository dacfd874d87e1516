// The run settings file and the token rules both settings files share.
#include "common/settings.h"

#include "common/files.h"
#include "common/input_text.h"
#include "common/platform.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// True means a token was taken, even if it comes back empty for being too long; false means only
// white space was left.
bool readToken(std::istream& in, std::string& token)
{
    token.clear();
    int c = in.get();
    while (c != EOF && std::isspace(c))
        c = in.get();
    if (c == EOF)
        return false;
    bool tooLong = false;
    for (; c != EOF && !std::isspace(c); c = in.get()) {
        // Characters past the limit are still consumed but not stored: memory stays bounded and
        // the next call starts at the next token, not in the middle of this one.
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
        // peek() gives 0 to 255 or EOF, while a plain char may be negative, hence the cast. If the
        // third byte differs, i is 2 and the loop puts two bytes back.
        if (in.peek() != static_cast<unsigned char>(mark[i])) {
            // Only a whole mark is skipped; a partial one is put back.
            while (i-- > 0)
                in.unget();
            return;
        }
        in.get();
    }
}

SettingsFileState readSettingsFile(const std::string& path,
                                   const std::function<void(std::istream& in)>& read)
{
    namespace fs = std::filesystem;
    const auto leftAsItIs = [&path](const std::string& why) {
        std::fprintf(stderr, "quorvel: %s %s: the defaults are used, and the file is left as it is\n",
                     path.c_str(), why.c_str());
        return SettingsFileState::unreadable;
    };
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before `error`, which may be set for a missing file too; in the other order a first
    // start would print a warning.
    if (status.type() == fs::file_type::not_found)
        return SettingsFileState::missing;  // the defaults, without a word
    if (error)
        return leftAsItIs("cannot be read (" + error.message() + ")");
    if (status.type() != fs::file_type::regular) {
        // A pipe would block the start-up, a device could be endless.
        return leftAsItIs("is not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return leftAsItIs("cannot be read (" + std::string(std::strerror(errno)) + ")");
    // A failed read throws, with its reason; the records before it are not
    // used either.
    in.exceptions(std::ios::badbit);
    try {
        skipByteOrderMark(in);
        read(in);
    } catch (const std::ios_base::failure& failure) {
        return leftAsItIs("cannot be read (" + failure.code().message() + ")");
    }
    return SettingsFileState::read;
}

// ---------------------------------------------------------------------------
// Run settings file

namespace {

// A value that does not start with a number, or is NaN, gives the key's
// default; one out of range is limited.
int integerOr(const char* v, int low, int high, int fallback)
{
    // For a roll count, "0" gives 1, "5000000000" gives 1000000000, and "abc" gives the fallback.
    return startsWithNumber(v, NumberKind::integer) ? std::clamp(leadingInt(v), low, high)
                                                    : fallback;
}

float positionOr(const char* v, float fallback)
{
    // "-12.5" gives -9. The text "nan" counts as a number for strtod, so it needs the separate
    // check to reach the fallback.
    const float parsed = static_cast<float>(leadingDouble(v));
    return startsWithNumber(v, NumberKind::decimal) && !std::isnan(parsed) ? clampPosition(parsed)
                                                                           : fallback;
}

// One row a key, in the file's order: how its value is read and written.
struct RunSettingsRecord {
    const char* key;
    // Gets the raw token and must cope with any text, the empty one of an overlong token included.
    void (*read)(RunSettings& s, const char* value);
    // Gives the value alone, which must be a single token without white space, or the reader would
    // lose its place in the file.
    std::string (*write)(const RunSettings& s);
};

// Fallbacks come from here and not from the settings being filled, so a later bad duplicate of a
// key resets it to its default.
const RunSettings defaults;

// Reading and writing both go through this table, so a new setting needs one row here. Positions
// are written with six decimals, and any non-zero ZACTIVE is read as true and written back as 1.
const RunSettingsRecord runSettingsRecords[] = {
    {"SIGDIGIT",
     [](RunSettings& s, const char* v) { s.sigDigits = integerOr(v, minDigits, maxDigits, defaults.sigDigits); },
     [](const RunSettings& s) { return std::to_string(s.sigDigits); }},
    {"NUMTIMES",
     [](RunSettings& s, const char* v) { s.numRolls = integerOr(v, minRolls, maxRolls, defaults.numRolls); },
     [](const RunSettings& s) { return std::to_string(s.numRolls); }},
    {"XPOS", [](RunSettings& s, const char* v) { s.xPos = positionOr(v, defaults.xPos); },
     [](const RunSettings& s) { return std::to_string(s.xPos); }},
    {"YPOS", [](RunSettings& s, const char* v) { s.yPos = positionOr(v, defaults.yPos); },
     [](const RunSettings& s) { return std::to_string(s.yPos); }},
    {"ZPOS", [](RunSettings& s, const char* v) { s.zPos = positionOr(v, defaults.zPos); },
     [](const RunSettings& s) { return std::to_string(s.zPos); }},
    {"ZACTIVE",
     [](RunSettings& s, const char* v) { s.zActive = integerOr(v, INT_MIN, INT_MAX, defaults.zActive) != 0; },
     [](const RunSettings& s) { return std::string(s.zActive ? "1" : "0"); }},
};

// An unknown key matches no row and is ignored; when a key is repeated, the last record wins.
void applyRecord(RunSettings& s, const std::string& key, const std::string& value)
{
    for (const RunSettingsRecord& record : runSettingsRecords) {
        if (key == record.key)
            record.read(s, value.c_str());
    }
}

}  // namespace

static RunSettings readRunSettings(std::istream& in)
{
    RunSettings settings;
    std::string key, separator, value;
    // Takes tokens three at a time without checking the separator, so "XPOS 1.5 YPOS" gives XPOS
    // the value "YPOS" and thus its default. An incomplete record at the end is dropped, and keys
    // that never appear keep their defaults.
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
    std::string text;
    for (const RunSettingsRecord& record : runSettingsRecords) {
        if (!text.empty())
            text += '\n';
        // The spaces around the colon are needed: readToken splits at white space only, and
        // "XPOS:1" would be one token.
        text += std::string(record.key) + " : " + record.write(s);
    }
    return text;
}

std::optional<RunSettings> readRunSettingsFile(const std::string& path, SettingsFileState* state)
{
    RunSettings settings;
    // `settings` is assigned only once the whole file has been read, so a read that throws leaves
    // nothing half applied.
    const SettingsFileState found =
        readSettingsFile(path, [&settings](std::istream& in) { settings = readRunSettings(in); });
    // A missing and an unreadable file both return nullopt; only `state` tells them apart, and it
    // may be null.
    if (state)
        *state = found;
    if (found != SettingsFileState::read)
        return std::nullopt;
    return settings;
}

void reportUnsavedSettings(const std::string& path, const std::string& error)
{
    std::error_code ignored;
    // An empty path has an empty parent, which is no folder, so it stays silent too.
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ignored))
        return;  // no folder to keep settings in: nothing to say
    std::fprintf(stderr, "quorvel: %s was not saved: %s\n", path.c_str(), error.c_str());
}

bool writeRunSettingsFile(const std::string& path, const RunSettings& settings,
                          std::string* error)
{
    // Line ends are converted last, on the finished text. The reader opens files in binary mode
    // but counts "\r" as white space, so it accepts either kind.
    return writeFileAtomically(path, withLineEnds(formatRunSettings(settings)), error);
}
