/*
 * Checks how settings, positions, roll counts and faces files are read, limited, shown and
 * written, and where the program looks for its files. Many tests walk a table that pairs an input
 * with the expected result and name the case when it fails. The text functions are called
 * directly; tests that touch the disk work in a temporary folder or on a small mounted tmpfs, and
 * so meet real pipes, links, devices and permissions. Steps that need rights the run does not have
 * are skipped with a message. The umask and the captured stderr belong to the whole process, so
 * the test that changes them also puts them back.
 */
#include "common/camera.h"
#include "common/faces_file.h"
#include "common/files.h"
#include "common/input_text.h"
#include "common/locations.h"
#include "common/settings.h"

#include "mount_support.h"
#include "position_cases.h"
#include "user_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Serves both as the expected output and as an input of the reading table. The spaces around each
// colon matter, because the reader splits on blanks, and the last record ends without a newline.
const char* const defaultsFile =
    "SIGDIGIT : 2\nNUMTIMES : 10\nXPOS : 0.000000\nYPOS : 0.000000\nZPOS : 0.000000\nZACTIVE : 0";

TEST(RunSettingsTest, DefaultsAreWrittenByteForByte)
{
    // Compared with a literal and not with a second call of the formatter, so a change in the
    // order of the records, the spacing or the decimals shows here.
    EXPECT_EQ(formatRunSettings(RunSettings()), defaultsFile);
}

TEST(RunSettingsTest, WrittenValuesUseSixDecimalsAndTheLivePlane)
{
    RunSettings s;
    s.sigDigits = 3;
    s.numRolls = 500;
    s.xPos = 1.25f;
    s.yPos = -2.0f;
    s.zPos = 0.5f;
    s.zActive = true;
    EXPECT_EQ(formatRunSettings(s), "SIGDIGIT : 3\nNUMTIMES : 500\nXPOS : 1.250000\n"
                                    "YPOS : -2.000000\nZPOS : 0.500000\nZACTIVE : 1");
    // The sign is part of the text, for zero too: -0.0f compares equal to 0 but is written as
    // -0.000000.
    s.xPos = -3.25f;
    s.yPos = -0.0f;
    const std::string text = formatRunSettings(s);
    EXPECT_NE(text.find("XPOS : -3.250000\n"), std::string::npos);
    EXPECT_NE(text.find("YPOS : -0.000000\n"), std::string::npos);
}

// Compares field by field with EXPECT, so one run reports each field that differs. The floats are
// compared within a few units in the last place, which also takes -0 and 0 as equal. `what` names
// the table row, since failures of different rows are reported from these same lines.
void expectSettings(const RunSettings& s, int digits, int rolls, float x, float y, float z,
                    bool zActive, const std::string& what)
{
    EXPECT_EQ(s.sigDigits, digits) << what;
    EXPECT_EQ(s.numRolls, rolls) << what;
    EXPECT_FLOAT_EQ(s.xPos, x) << what;
    EXPECT_FLOAT_EQ(s.yPos, y) << what;
    EXPECT_FLOAT_EQ(s.zPos, z) << what;
    EXPECT_EQ(s.zActive, zActive) << what;
}

// The reader takes blank-separated tokens in threes: a key, a token it does not look at, and a
// value. In "SIGDIGIT: 3 NUMTIMES : 77 XPOS : 1" the threes are therefore "SIGDIGIT: 3 NUMTIMES",
// ": 77 XPOS" and an incomplete ": 1"; no key is known and the defaults stay. Line ends count as
// blanks, so several records may share a line.
TEST(RunSettingsTest, ReadingTable)
{
    struct Case {
        const char* what;
        const char* text;
        int digits, rolls;
        float x, y, z;
        bool zActive;
    };
    // A number out of range goes to the nearer limit, while text that is no number leaves the
    // default: SIGDIGIT 9 gives 4 and 0 gives 1, but "many" leaves 2. The ranges are 1 to 4
    // digits, 1 to 1000000000 rolls and -9 to 9 for a position; nan counts as no number, infinity
    // as one beyond the limit. Two bytes of a byte-order mark are not dropped: they spoil the
    // first key, so SIGDIGIT stays 2 while NUMTIMES is still read.
    const Case cases[] = {
        {"defaults file", defaultsFile, 2, 10, 0, 0, 0, false},
        {"empty file keeps the defaults", "", 2, 10, 0, 0, 0, false},
        {"values read back", "XPOS : 1.500000\nYPOS : -8.25\nZPOS : 3", 2, 10, 1.5f, -8.25f, 3,
         false},
        {"ZACTIVE 1", "ZACTIVE : 1", 2, 10, 0, 0, 0, true},
        {"ZACTIVE 0", "ZACTIVE : 0", 2, 10, 0, 0, 0, false},
        {"ZACTIVE not a number", "ZACTIVE : yes", 2, 10, 0, 0, 0, false},
        {"other order, one line, blank lines",
         "\n\nZACTIVE : 1 XPOS : 2.5\n\n\tNUMTIMES : 42 SIGDIGIT : 4\n\n", 4, 42, 2.5f, 0, 0,
         true},
        {"colon attached shifts every triple", "SIGDIGIT: 3\nNUMTIMES : 77\nXPOS : 1", 2, 10, 0,
         0, 0, false},
        {"unknown key skipped", "COLOR : red\nNUMTIMES : 5", 2, 5, 0, 0, 0, false},
        {"later record wins", "NUMTIMES : 5\nNUMTIMES : 6", 2, 6, 0, 0, 0, false},
        {"broken last record ignored", "NUMTIMES : 5\nXPOS :", 2, 5, 0, 0, 0, false},
        {"separator not examined", "NUMTIMES = 12", 2, 12, 0, 0, 0, false},
        {"keys are case sensitive", "numtimes : 12", 2, 10, 0, 0, 0, false},
        {"digits limited", "SIGDIGIT : 9", 4, 10, 0, 0, 0, false},
        {"digits limited below", "SIGDIGIT : -3", 1, 10, 0, 0, 0, false},
        {"digits zero", "SIGDIGIT : 0", 1, 10, 0, 0, 0, false},
        {"digits not a number", "SIGDIGIT : many", 2, 10, 0, 0, 0, false},
        {"rolls limited", "NUMTIMES : 5000000000", 2, 1000000000, 0, 0, 0, false},
        {"rolls zero", "NUMTIMES : 0", 2, 1, 0, 0, 0, false},
        {"rolls negative", "NUMTIMES : -7", 2, 1, 0, 0, 0, false},
        {"rolls leading number", "NUMTIMES : 2.9", 2, 2, 0, 0, 0, false},
        {"positions limited", "XPOS : 12.5 YPOS : -1e6 ZPOS : 1e40", 2, 10, 9, -9, 9, false},
        {"position nan keeps default", "XPOS : nan YPOS : -nan ZPOS : 4", 2, 10, 0, 0, 4, false},
        {"position infinity limited", "XPOS : inf YPOS : -infinity", 2, 10, 9, -9, 0, false},
        {"position leading number", "XPOS : 5mm", 2, 10, 5, 0, 0, false},
        {"byte-order mark before the first record", "\xEF\xBB\xBFSIGDIGIT : 3\nNUMTIMES : 8", 3,
         8, 0, 0, 0, false},
        {"part of a mark stays part of the first key", "\xEF\xBBSIGDIGIT : 3\nNUMTIMES : 8", 2,
         8, 0, 0, 0, false},
    };
    for (const Case& c : cases)
        expectSettings(parseRunSettings(c.text), c.digits, c.rolls, c.x, c.y, c.z, c.zActive,
                       c.what);
}

TEST(RunSettingsTest, WrittenFileReadsBackTheSame)
{
    // These values lie on the limits or just inside them, so the limiting on reading must leave
    // them alone. None needs more than the six decimals that are written; a position with finer
    // digits would come back rounded.
    RunSettings s;
    s.sigDigits = 1;
    s.numRolls = 1000000000;
    s.xPos = -9.0f;
    s.yPos = 8.999999f;
    s.zPos = 0.123456f;
    s.zActive = true;
    const RunSettings back = parseRunSettings(formatRunSettings(s));
    expectSettings(back, 1, 1000000000, -9.0f, 8.999999f, 0.123456f, true, "round trip");
}

// Gives each test a new folder of its own, as GoogleTest builds a fresh fixture object per test.
// Files under the same name in different tests cannot meet.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quorvel-test-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    // Runs after a failed ASSERT too. Some tests change the folder's mode, and entries can be
    // removed only from a folder its owner may write and search, so the mode is put back before
    // the removal.
    void TearDown() override
    {
        ::chmod(dir.c_str(), 0700);
        // Links are removed as links: the tests leave some that lead to /dev/zero or
        // /proc/self/mem, and their targets are not touched.
        fs::remove_all(dir);
    }
    std::string dir;
};

TEST_F(TempDir, SettingsFileRoundTripAndMissingFile)
{
    const std::string path = dir + "/settings.txt";
    // A missing file gives no settings at all, not the defaults, so the caller can tell the two
    // apart.
    EXPECT_FALSE(readRunSettingsFile(path).has_value());
    RunSettings s;
    s.numRolls = 500;
    ASSERT_TRUE(writeRunSettingsFile(path, s));
    EXPECT_EQ(readWholeFile(path).value(), formatRunSettings(s));
    EXPECT_EQ(readRunSettingsFile(path)->numRolls, 500);
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Whatever stands at the path, reading it whole or as a faces file gives
// the text or the reason, and never throws or waits: a faces file that is
// not a regular file is refused by its kind, before it is opened.
TEST_F(TempDir, ReadingAWholeFileGivesItsTextOrTheReason)
{
    std::ofstream(dir + "/guide.txt") << "a guide\n";
    fs::create_directory(dir + "/folder");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_symlink("/proc/self/mem", dir + "/unreadable");  // regular, but reading fails
    fs::create_symlink("/dev/zero", dir + "/endless");
    using Problem = FacesFileRead::Problem;
    // One path goes through both readers, whose answers differ. Without a text, `reason` is what
    // the whole-file reader says; `faces` and `facesError` belong to the faces reader, which names
    // the kind of thing it found. A folder is "Is a directory" to the first and "it is a folder,
    // not a regular file" to the second.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* reason;
        Problem faces;
        const char* facesError;
    };
    const Case cases[] = {
        {"guide.txt", "a guide\n", "", Problem::notFaces,
         "line 1 is not a face 1 to 6: 'a guide'"},
        {"missing.txt", std::nullopt, "No such file or directory", Problem::cannotOpen,
         "No such file or directory"},
        {"folder", std::nullopt, "Is a directory", Problem::notFile,
         "it is a folder, not a regular file"},
        {"fifo", std::nullopt, "not a regular file", Problem::notFile,
         "it is a FIFO, not a regular file"},
        {"endless", std::nullopt, "not a regular file", Problem::notFile,
         "it is a device, not a regular file"},
        {"unreadable", std::nullopt, "Input/output error", Problem::cannotRead,
         "Input/output error"},
    };
    for (const Case& c : cases) {
        // New for each case: a successful read is expected to leave it empty, and a reason from
        // the case before would show up as a failure.
        std::string error;
        EXPECT_EQ(readWholeFile(dir + "/" + c.name, &error), c.text) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
        const FacesFileRead faces = readFacesFile(dir + "/" + c.name);
        EXPECT_EQ(faces.problem, c.faces) << c.name;
        EXPECT_EQ(faces.error, c.facesError) << c.name;
    }
}

// Only a regular file is read: a pipe would block the start-up and a device
// could be endless. A token too long to be anything is passed over whole.
TEST_F(TempDir, SettingsAreReadOnlyFromRegularFilesAndLongTokensAreSkipped)
{
    const std::string path = dir + "/settings.txt";
    struct Case {
        const char* what;
        // Must return void, since a failing ASSERT inside it returns from the lambda. It ends only
        // the lambda, not the test around it.
        std::function<void()> make;
        // Empty when the file must give no settings at all; 10 is the default, for a file that is
        // read but sets no usable roll count.
        std::optional<int> rolls;
    };
    // One character past the limit; the last case below uses exactly maxTokenLength characters,
    // which are kept and then limited to 1000000000 rolls.
    const std::string longToken(maxTokenLength + 1, '7');
    // A token too long to keep still holds its place in the three. If the long key vanished, the
    // rest would be read as ": 5 NUMTIMES" and an incomplete ": 9", and the rolls would stay 10
    // instead of becoming 9.
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, std::nullopt},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path); },
         std::nullopt},
        {"a folder", [&] { fs::create_directory(path); }, std::nullopt},
        {"a value too long to keep",
         [&] { std::ofstream(path) << "NUMTIMES : " << longToken << "\nSIGDIGIT : 3"; }, 10},
        {"a key too long to keep, then a record",
         [&] { std::ofstream(path) << longToken << " : 5 NUMTIMES : 9"; }, 9},
        {"the longest token kept",
         [&] { std::ofstream(path) << "NUMTIMES : " << std::string(maxTokenLength, '7'); },
         1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a pipe, a link or a folder here, and opening it for
        // writing would block, fail or write to the link's target.
        fs::remove_all(path);
        c.make();
        const std::optional<RunSettings> read = readRunSettingsFile(path);
        // Has to stop the test: once both are known to agree, the read below may take the value
        // out of `rolls` whenever there are settings.
        ASSERT_EQ(read.has_value(), c.rolls.has_value());
        if (read) {
            EXPECT_EQ(read->numRolls, *c.rolls);
        }
    }
    // The table looks only at the rolls, so the record behind the long value is checked here. The
    // last case left a regular file, which can simply be overwritten.
    std::ofstream(path, std::ios::trunc) << "NUMTIMES : " << longToken << "\nSIGDIGIT : 3";
    EXPECT_EQ(readRunSettingsFile(path)->sigDigits, 3) << "the records after it are read";
}

// A write goes where the name leads: a link's target is replaced and the
// link kept; a device, a pipe or a folder is refused and left alone.
TEST_F(TempDir, WritesFollowLinksAndRefuseWhatIsNotARegularFile)
{
    const std::string path = dir + "/out.txt";
    fs::create_directory(dir + "/real");
    struct Case {
        const char* what;
        std::function<bool()> make;  // false: cannot be made here
        // Names the file behind the links, since reading back through `path` would not tell a
        // followed link from a replaced one.
        std::string writtenTo;       // empty: refused
        const char* reason;
    };
    const Case cases[] = {
        {"a link to a file",
         [&] {
             std::ofstream(dir + "/real/target.txt") << "old";
             // A relative target is resolved from the folder the link stands in, here `dir`, and
             // not from the working directory of the test.
             fs::create_symlink("real/target.txt", path);
             return true;
         },
         dir + "/real/target.txt", ""},
        {"a link to a link to nothing yet",
         [&] {
             // Two steps lead from out.txt to real/middle and on to real/new.txt, the first
             // relative and the second absolute. The final file does not exist, so the write has
             // to create it at the end of the chain.
             fs::create_symlink(dir + "/real/new.txt", dir + "/real/middle");
             fs::create_symlink("real/middle", path);
             return true;
         },
         dir + "/real/new.txt", ""},
        {"a pipe", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, "",
         "it is not a regular file"},
        {"a device like null",
         [&] { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, "",
         "it is not a regular file"},
        {"a folder", [&] { return fs::create_directory(path); }, "", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        fs::remove_all(dir + "/real");
        fs::create_directory(dir + "/real");
        // Making a device node normally takes root's rights, so for an ordinary user this case is
        // passed over with a note and the others still run.
        if (!c.make()) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
        // symlink_status looks at the link itself; status would follow it, and a link replaced by
        // a plain file would then go unnoticed.
        const fs::file_type before = fs::symlink_status(path).type();
        std::string error;
        const bool written = writeFileAtomically(path, "new", &error);
        EXPECT_EQ(written, !c.writtenTo.empty());
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(fs::symlink_status(path).type(), before) << "what stood there is still there";
        if (written) {
            EXPECT_EQ(readWholeFile(c.writtenTo).value_or(""), "new");
        }
        // No temporary file is left anywhere.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// New files get the mode the umask allows; a replaced file keeps its own.
TEST_F(TempDir, WrittenFilesTakeTheUmaskOrKeepTheirMode)
{
    const std::string fresh = dir + "/fresh.txt", kept = dir + "/kept.txt";
    // Mode 0600 differs from the 0640 that the umask below gives a new file, so a replacement that
    // took the umask's mode instead of the old file's would show.
    std::ofstream(kept) << "old";
    ::chmod(kept.c_str(), 0600);
    // The umask holds for the whole process. It is put back before the result is asserted, because
    // an ASSERT that returned first would leave it changed for later tests. A new file asked for
    // with 0666 gets 0666 without the bits of 027, which is 0640.
    const mode_t previous = ::umask(027);
    const bool ok = writeFileAtomically(fresh, "new") && writeFileAtomically(kept, "new");
    ::umask(previous);
    ASSERT_TRUE(ok);
    // The word struct is needed, as a function has the same name. The mask 07777 used below drops
    // the bits for the kind of file and keeps the permissions and the special bits.
    struct stat info;
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(TempDir, AFailedWriteKeepsTheOldFile)
{
    const std::string path = dir + "/settings.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    // Mode 0500 takes away the right to add or rename entries in the folder, though the old file
    // itself stays writable. Root passes such checks and the write would succeed, so there is
    // nothing to test.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    ::chmod(dir.c_str(), 0500);
    std::string error;
    EXPECT_FALSE(writeFileAtomically(path, "new contents", &error));
    EXPECT_FALSE(error.empty());
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(readWholeFile(path).value(), "old contents");
}

TEST_F(TempDir, BadSettingsFilesGiveSettingsInRange)
{
    struct Case {
        const char* what;
        std::string text;
        int rolls;
    };
    // The multiplier is odd, so the bytes run through all 256 values before they repeat, NUL,
    // blanks and colons among them. The sequence is fixed, so a failure can be repeated.
    std::string garbage;
    for (int i = 0; i < 20000; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    // The NUL case needs its length, as a string built from the bare literal would end after
    // NUMTIMES. Its 14 bytes are the 13 characters and the closing NUL. The NUL inside becomes
    // part of the key, which is then unknown, and the rolls stay 10.
    const Case cases[] = {
        {"binary garbage", garbage, 10},
        {"garbage after a record", "NUMTIMES : 77 " + garbage, 77},
        {"only separators", std::string(5000, ':') + " : : : \n : \t :", 10},
        {"NUL bytes", std::string("NUMTIMES\0 : 5", 14), 10},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/settings.txt";
        std::ofstream(path, std::ios::binary) << c.text;
        const std::optional<RunSettings> s = readRunSettingsFile(path);
        ASSERT_TRUE(s.has_value()) << c.what;
        EXPECT_GE(s->sigDigits, 1) << c.what;
        EXPECT_LE(s->sigDigits, 4) << c.what;
        EXPECT_EQ(s->numRolls, c.rolls) << c.what;
        // A comparison with nan is false, so this refuses a position that is nan as well as one
        // out of range.
        for (float v : {s->xPos, s->yPos, s->zPos})
            EXPECT_TRUE(std::fabs(v) <= 9.0f) << c.what;
    }
}

TEST_F(TempDir, HundredMegabyteSettingsFileIsReadWithoutHarm)
{
    const std::string path = dir + "/settings.txt";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string record = "NUMTIMES : 7\n";
        // A block holds 8192 records of 13 bytes, 106496 bytes in all, and 985 of them pass the
        // 100 MB mark. Writing by blocks keeps the test's own memory small.
        std::string block;
        for (int i = 0; i < 8192; ++i)
            block += record;
        for (std::size_t written = 0; written < 100u << 20; written += block.size())
            out << block;
        // Later records win, so reading 9 and not 7 shows that the reader got to the very end. The
        // inner scope closes the stream, which flushes this record before the file is read.
        out << "NUMTIMES : 9";
    }
    EXPECT_EQ(readRunSettingsFile(path)->numRolls, 9);
    // One token of 100 MB: no record at all.
    {
        // Digits without a blank form a single token, so there is neither a key nor a value and
        // the rolls stay at the default.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    EXPECT_EQ(readRunSettingsFile(path)->numRolls, 10);
}

// A settings file that is there but cannot be read gives the defaults, is
// said once, and is read as unreadable, so that the close leaves it as it
// is; a missing file is passed over without a word. Both readers alike.
TEST_F(TempDir, SettingsFilesThatCannotBeReadAreSaidOnceAndLeftAsTheyAre)
{
    ::chmod(dir.c_str(), 0711);  // another user may look inside
    const std::string path = dir + "/settings.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        SettingsFileState state;
        const char* said;  // after the file's name
        // Preset, so that only the case that needs another user's file spells it out.
        bool anotherUsers = false;
    };
    const Case cases[] = {
        {"missing", [] {}, SettingsFileState::missing, ""},
        {"a file", [&] { std::ofstream(path) << "NUMTIMES : 7"; }, SettingsFileState::read, ""},
        {"another user's file", [&] { std::ofstream(path) << "NUMTIMES : 7"; },
         SettingsFileState::unreadable, "cannot be read (Permission denied)", true},
        {"a file whose read fails", [&] { fs::create_symlink("/proc/self/mem", path); },
         SettingsFileState::unreadable, "cannot be read (Input/output error)"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         SettingsFileState::unreadable, "is not a regular file"},
        {"a folder", [&] { fs::create_directory(path); }, SettingsFileState::unreadable,
         "is not a regular file"},
    };
    const std::pair<const char*, std::function<SettingsFileState()>> readers[] = {
        {"run settings",
         [&] {
             // Starts as `read`, so a reader that forgot to set it would pass only where that
             // state is expected.
             SettingsFileState state = SettingsFileState::read;
             const std::optional<RunSettings> read = readRunSettingsFile(path, &state);
             // Settings come back in the state `read` alone; for a missing or an unreadable file
             // the caller gets none and has to use the defaults itself.
             EXPECT_EQ(read.has_value(), state == SettingsFileState::read);
             if (read) {
                 EXPECT_EQ(read->numRolls, 7);
             }
             return state;
         }},
        {"camera",
         [&] {
             SettingsFileState state = SettingsFileState::read;
             readCameraFile(path, Camera(), &state);
             return state;
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(std::string(c.what) + ", " + reader);
            // Made afresh for each reader and not just for each case, so the second never sees
            // what the first may have done to the file.
            fs::remove_all(path);
            c.make();
            testing::internal::CaptureStderr();
            std::optional<AnotherUsersFile> another;
            if (c.anotherUsers)
                another.emplace(path);
            if (another && !another->unreadable) {
                // The capture has to end on this way out too: GoogleTest allows one capture of
                // stderr at a time, and the next turn starts a new one.
                another.reset();
                testing::internal::GetCapturedStderr();
                std::printf("skipped: %s cannot be made here\n", c.what);
                continue;
            }
            const SettingsFileState state = read();
            another.reset();
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(state, c.state);
            // The whole output is compared with one line, so a message said twice fails as surely
            // as a wrong one. An empty `said` means that nothing may be printed.
            const std::string line = std::string("quorvel: ") + path + " " + c.said +
                                     ": the defaults are used, and the file is left as it is\n";
            EXPECT_EQ(said, *c.said ? line : "");
        }
    }
}

// A faces file's counts, or why it is refused: each text written to a file
// and read back as the batch runners and the desktop program read it.
TEST_F(TempDir, FacesFilesAreCountedOrRefusedSayingWhy)
{
    using Problem = FacesFileRead::Problem;
    using Counts = std::array<std::uint64_t, 6>;
    // `counts` holds face 1 at index 0 up to face 6 at index 5. `limits` comes last with a
    // default, so only the cases about limits give it: first the most rolls of one face, then the
    // most bytes.
    struct Case {
        std::string text;
        Problem problem;
        Counts counts;
        std::string error;
        FacesFileLimits limits = {};
    };
    // Exactly as many bytes as an error quotes: a line of these is shown whole, and one byte more
    // adds the dots. The bytes are counted before they are made printable, so 20 NULs take 40
    // characters in the message.
    const std::string twenty = "12345678901234567890";
    std::string twentyNuls;
    for (int i = 0; i < 20; ++i)
        twentyNuls += "\\0";
    // One \r before the line end is dropped and a second is part of the line. Blank lines may end
    // a file, but one with anything after it is refused, before the text behind it is judged. In
    // the limits, 0 bytes means no limit on the size: {2, 0} takes a file of six bytes. A size
    // equal to the limit passes, so "1\n2" fits in 3 bytes and "1\n2\n" does not. The size is
    // judged before the contents, as the 2000001 nines show.
    const Case cases[] = {
        {"1\n2\n6\n6\n", Problem::none, {1, 1, 0, 0, 0, 2}, ""},
        {"3\r\n4\r\n", Problem::none, {0, 0, 1, 1, 0, 0}, ""},
        {"5", Problem::none, {0, 0, 0, 0, 1, 0}, ""},
        {"2\n\n\r\n", Problem::none, {0, 1, 0, 0, 0, 0}, ""},
        // Saved by Notepad: a byte-order mark, then Windows line ends.
        {"\xEF\xBB\xBF" "1\r\n2\r\n", Problem::none, {1, 1, 0, 0, 0, 0}, ""},
        {"\xEF\xBB\xBF", Problem::notFaces, {}, "it holds no faces"},
        {"\xEF\xBB" "1\n", Problem::notFaces, {}, "line 1 is not a face 1 to 6: '\\xef\\xbb1'"},
        {"1\n\xEF\xBB\xBF" "2\n", Problem::notFaces, {},
         "line 2 is not a face 1 to 6: '\\xef\\xbb\\xbf2'"},
        {"1\n7\n", Problem::notFaces, {}, "line 2 is not a face 1 to 6: '7'"},
        {"1\n\n2\n", Problem::notFaces, {}, "line 2 is blank"},
        {"1\n\n" + twenty + twenty, Problem::notFaces, {}, "line 2 is blank"},
        {"1\n 2\n", Problem::notFaces, {}, "line 2 is not a face 1 to 6: ' 2'"},
        {"", Problem::notFaces, {}, "it holds no faces"},
        {"\n", Problem::notFaces, {}, "it holds no faces"},
        // Quoted printably, never raw to a terminal.
        {"1\n\x1b[2J\r\n", Problem::notFaces, {}, "line 2 is not a face 1 to 6: '\\x1b[2J'"},
        {"4\r\r\n", Problem::notFaces, {}, "line 1 is not a face 1 to 6: '4\\r'"},
        {std::string("1\n\0\n", 4), Problem::notFaces, {}, "line 2 is not a face 1 to 6: '\\0'"},
        {"6\tx\\\xC3\xA9\n", Problem::notFaces, {},
         "line 1 is not a face 1 to 6: '6\\tx\\\\\\xc3\\xa9'"},
        // Long lines: their first 20 bytes.
        {twenty + "\r\n", Problem::notFaces, {}, "line 1 is not a face 1 to 6: '" + twenty + "'"},
        {twenty + "1\n", Problem::notFaces, {}, "line 1 is not a face 1 to 6: '" + twenty + "...'"},
        {"2\n" + std::string(3000000, '\0'), Problem::notFaces, {},
         "line 2 is not a face 1 to 6: '" + twentyNuls + "...'"},
        // The limits, small here.
        {"1\n2\n1\n", Problem::none, {2, 1, 0, 0, 0, 0}, "", {2, 0}},
        {"1\n2\n1\n1\n", Problem::notFaces, {},
         "face 1 comes up more than 2 times by line 4: a fit takes at most 2 rolls of a face",
         {2, 0}},
        {"1\n2", Problem::none, {1, 1, 0, 0, 0, 0}, "", {maxRolls, 3}},
        {"1\n2\n", Problem::tooLarge, {}, "it is larger than 3 bytes", {maxRolls, 3}},
        {std::string(2000001, '9'), Problem::tooLarge, {}, "it is larger than 2 MB", {maxRolls, 2000000}},
    };
    const std::string path = dir + "/faces.txt";
    for (const Case& c : cases) {
        // Cut short because some cases hold millions of bytes, which would flood the message of a
        // failure.
        SCOPED_TRACE(c.text.substr(0, 40));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const FacesFileRead read = readFacesFile(path, c.limits);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.error, c.error);
        // A refused file gives zeros, even with good faces ahead of the bad line: "1\n7\n" must
        // not leave a count for face 1.
        EXPECT_EQ(read.counts, c.counts);
    }
}

// The bytes this process has read so far, as the kernel counts them; -1
// when it does not say.
long long bytesRead()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = -1;
    // Each line is a name with its colon attached and a number. rchar counts what read calls
    // returned, wherever it came from, so the zeros of a hole count although no disk is touched.
    // If the file cannot be opened, the loop does not run.
    while (in >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// A file of one endless line is refused at its start: never read whole,
// into a memory it could fill.
TEST_F(TempDir, AFacesFileIsReadInPieces)
{
    // 4 GB of NUL bytes, on the disk as a hole.
    const std::string zeros = dir + "/zeros.txt";
    // resize_file needs a file that exists. The 4ull matters as well: 4 shifted by 30 is 2 to the
    // 32nd, too large for an int.
    std::ofstream(zeros).close();
    fs::resize_file(zeros, 4ull << 30);
    const long long before = bytesRead();
    const FacesFileRead read = readFacesFile(zeros);
    const long long after = bytesRead();
    EXPECT_EQ(read.problem, FacesFileRead::Problem::notFaces);
    EXPECT_EQ(read.error.rfind("line 1 is not a face 1 to 6: '\\0\\0", 0), 0u) << read.error;
    // One MB is far below the 4 GB of the file, and leaves room for the reader's buffer and for
    // the reading of the counter itself.
    if (before >= 0) {
        EXPECT_LT(after - before, 1 << 20);
    }
}

TEST(FullDiskTest, AFailedWriteOnAFullDiskKeepsTheOldFileAndLeavesNoPart)
{
    TmpfsMount disk("64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = disk.dir + "/settings.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    std::string error;
    // 1 MB is sixteen times what the 64k file system holds, so the write runs out of space part
    // way. The old contents and the count of one entry below show that the unfinished part went
    // elsewhere and was removed.
    EXPECT_FALSE(writeFileAtomically(path, std::string(1 << 20, 'x'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(readWholeFile(path).value(), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.dir), fs::directory_iterator()), 1);
}

TEST(FullDiskTest, AReadOnlyFolderIsReportedAndKeepsItsFile)
{
    TmpfsMount disk("64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = disk.dir + "/settings.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old contents"));
    // Done after the old file is in place. Unlike a folder's mode, a read-only file system refuses
    // root too, so this test needs no exception for it.
    ASSERT_TRUE(disk.makeReadOnly());
    std::string error;
    EXPECT_FALSE(writeFileAtomically(path, "new", &error));
    EXPECT_EQ(error, "Read-only file system");
    EXPECT_EQ(readWholeFile(path).value(), "old contents");
}

TEST_F(TempDir, WritingIntoAMissingFolderFailsWithAReason)
{
    std::string error;
    // The folders on the way are not created by a write; makeSettingsFolder is what makes missing
    // ones for the settings.
    EXPECT_FALSE(writeFileAtomically(dir + "/no/such/folder/file.txt", "x", &error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(PositionTest, ClampKeepsValuesInsideTheDie)
{
    // Compared exactly: the limits belong to the range and come back unchanged, and a value just
    // past them becomes the limit itself, not something close to it.
    EXPECT_EQ(clampPosition(9.0f), 9.0f);
    EXPECT_EQ(clampPosition(-9.0f), -9.0f);
    EXPECT_EQ(clampPosition(9.05f), 9.0f);
    EXPECT_EQ(clampPosition(-9.05f), -9.0f);
    EXPECT_EQ(clampPosition(3.5f), 3.5f);
    EXPECT_EQ(clampPosition(INFINITY), 9.0f);
    EXPECT_EQ(clampPosition(-INFINITY), -9.0f);
}

TEST(PositionTest, FormatTable)
{
    struct Case {
        int digits;
        float value;
        const char* text;
    };
    // Halves round as the decimal text suggests, not as the stored float would. The float nearest
    // to 2.675 is about 2.67499995, which printf would show as 2.67, yet 2.68 is expected; 1.005
    // gives 1.01 in the same way. A negative value that rounds to zero keeps its sign.
    const Case cases[] = {
        {1, 8.96f, "9.0"},   {3, 9.0f, "9.000"},    {4, 0.1f, "0.1000"}, {1, -0.05f, "-0.1"},
        {2, 2.675f, "2.68"}, {2, 0.0f, "0.00"},     {2, 1.005f, "1.01"}, {2, -0.004f, "-0.00"},
        {2, 1.5f, "1.50"},   {2, -3.14159f, "-3.14"}, {2, 9.0f, "9.00"}, {2, -9.0f, "-9.00"},
        {1, 2.345f, "2.3"},  {4, 2.345f, "2.3450"}, {2, -0.0f, "-0.00"}, {4, -9.0f, "-9.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPosition(c.digits, c.value), c.text) << c.digits << " " << c.value;
}

TEST(PositionTest, TypedTextTable)
{
    for (const TypedPositionCase& c : typedPositionCases) {
        // The value is limited but not rounded to what is shown, so the two are checked apart.
        // Text without a number gives 0 here, as does nan, which could not pass the exact
        // comparison if it were kept.
        const float v = parsePositionText(c.typed);
        EXPECT_EQ(v, c.stored) << c.typed;
        EXPECT_EQ(formatPosition(2, v), c.shown) << c.typed;
    }
}

TEST(PositionTest, TypedRollsTable)
{
    struct Case {
        const char* typed;
        int rolls;
    };
    // Numbers too large for an int must stop at the limit and not wrap: 5000000000 cut to 32 bits
    // would be 705032704, a plausible count that nobody typed. Text without a number gives 1, the
    // lower limit.
    const Case cases[] = {{"0", 1},         {"-7", 1},          {"2.9", 2},
                          {"007", 7},       {"5000000000", maxRolls}, {"abc", 1},
                          {"1000000000", maxRolls}, {"999999999", 999999999},
                          {"99999999999999999999999", maxRolls}, {"-99999999999999999999", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(parseRollsText(c.typed), c.rolls) << c.typed;
}

TEST(PositionTest, VeryLongNumbersAreReadWithoutHarm)
{
    const std::string digits(10 * 1024 * 1024, '7');
    EXPECT_EQ(parsePositionText(digits.c_str()), 9.0f);
    EXPECT_EQ(parseRollsText(digits.c_str()), maxRolls);
    // leadingInt stops at the range of int, not at that of the rolls, so a huge negative number
    // gives INT_MIN here and becomes 1 only in parseRollsText.
    EXPECT_EQ(leadingInt(("-" + digits).c_str()), INT_MIN);
}

}  // namespace

namespace {

// Where the files are found: ./assets/ wins; otherwise the installed data
// beside the executable and the settings in the configuration folder, which
// must be an absolute path.
TEST(LocationsTest, AssetsHereOrInstalledFilesAndTheConfigurationFolder)
{
    // A null `configHome` or `home` stands for a variable that is not set, which is not the same
    // input as an empty one. An empty `settingsFolder` is the expected result where no folder can
    // be named.
    struct Case {
        const char* what;
        AssetsAt assets;
        const char* executable;
        const char* configHome;
        const char* home;
        const char* settingsFolder;
        const char* dataFolder;
    };
    constexpr AssetsAt here = AssetsAt::here, installed = AssetsAt::installed;
    // The data folder follows the executable: /tmp/x/usr/bin/quorvel loses its name and bin, and
    // share/quorvel is added to /tmp/x/usr. An empty or relative configuration folder counts as
    // unset and the home folder is tried next; if that is missing or relative too, there is no
    // settings folder.
    const Case cases[] = {
        {"repository", here, "/opt/q/bin/quorvel", "/cfg", "/home/u", "", "./assets"},
        {"XDG set", installed, "/usr/bin/quorvel", "/cfg", "/home/u", "/cfg/quorvel",
         "/usr/share/quorvel"},
        {"XDG unset", installed, "/usr/bin/quorvel", nullptr, "/home/u", "/home/u/.config/quorvel",
         "/usr/share/quorvel"},
        {"XDG empty", installed, "/usr/bin/quorvel", "", "/home/u", "/home/u/.config/quorvel",
         "/usr/share/quorvel"},
        {"XDG relative", installed, "/usr/bin/quorvel", "cfg", "/home/u", "/home/u/.config/quorvel",
         "/usr/share/quorvel"},
        {"relocated", installed, "/tmp/x/usr/bin/quorvel", nullptr, "/home/u",
         "/home/u/.config/quorvel", "/tmp/x/usr/share/quorvel"},
        {"no home", installed, "/usr/bin/quorvel", nullptr, nullptr, "", "/usr/share/quorvel"},
        {"relative home", installed, "/usr/bin/quorvel", nullptr, "home/u", "",
         "/usr/share/quorvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileLocations files = locateFiles(c.assets, c.executable, c.configHome, c.home);
        const std::string folder = c.settingsFolder;
        EXPECT_EQ(files.settingsFolder, folder);
        const std::string data = c.dataFolder;
        EXPECT_EQ(files.help, data + "/README.txt");
        EXPECT_EQ(files.faceImages, data + "/textures");
        // Has to come before the test for an empty folder: with the assets here the settings
        // folder is empty as well, but the files still have names under ./assets.
        if (c.assets == AssetsAt::here) {
            EXPECT_EQ(files.runSettings, "./assets/settings.txt");
            EXPECT_EQ(files.viewSettings, "./assets/gsettings.txt");
        } else if (folder.empty()) {
            EXPECT_EQ(files.runSettings, "");
            EXPECT_EQ(files.viewSettings, "");
        } else {
            EXPECT_EQ(files.runSettings, folder + "/settings.txt");
            EXPECT_EQ(files.viewSettings, folder + "/gsettings.txt");
        }
    }
}

// An executable whose path cannot be known still finds an absolute data
// folder: never one relative to wherever the program was started.
TEST(LocationsTest, AnUnknownExecutableUsesTheInstalledDataFolder)
{
    // An empty path leaves nothing to derive the data folder from. Only the leading slash and the
    // last name are checked, not which folder it is.
    const FileLocations files = locateFiles(AssetsAt::installed, "", nullptr, "/home/u");
    EXPECT_EQ(files.help.front(), '/') << files.help;
    EXPECT_EQ(files.faceImages.front(), '/') << files.faceImages;
    EXPECT_EQ(fs::path(files.faceImages).filename(), "textures");
}

// The configuration folder and the missing ones above it are made for their
// owner only; one that exists is fine; a file in the way is refused.
TEST(LocationsTest, TheSettingsFolderIsMadeForItsOwner)
{
    // The suite uses TEST, and GoogleTest does not let one suite mix that with a fixture, so this
    // test makes its own folder and removes it at the end.
    char pattern[] = "/tmp/quorvel-loc-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string folder = root + "/config/quorvel";
    std::string error;
    ASSERT_TRUE(makeSettingsFolder(folder, &error)) << error;
    // Both levels were missing and are checked, since a folder made on the way could otherwise get
    // a wider mode than the last one.
    for (const std::string& made : {root + "/config", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(makeSettingsFolder(folder, &error));
    std::ofstream(root + "/file") << "x";
    // Here the file stands where a parent folder should be; the call after it puts the file in the
    // place of the settings folder itself. Something that already exists is accepted only if it is
    // a folder.
    EXPECT_FALSE(makeSettingsFolder(root + "/file/quorvel", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(makeSettingsFolder(root + "/file", &error));
    fs::remove_all(root);
}

}  // namespace
