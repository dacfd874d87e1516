// The batch runner's command-line habits: how options and values are
// written, what goes to standard output and standard error, and the words
// of the progress line.
#include <gtest/gtest.h>

#include "batch_support.h"
#include "mount_support.h"

#include "common/progress_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

Outcome runBatch(const std::string& arguments)
{
    return runCommand(std::string(QUORVEL_BATCH) + " " + arguments);
}

// A report without its timings, a fit's too.
std::string timeless(const std::string& report)
{
    return std::regex_replace(withoutTimings(report), std::regex("\"seconds\": [0-9.]+"), "");
}

long long lines(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\n');
}

// "--name=value" is "--name value", and "--" ends the options: the runner
// takes nothing else, so what follows it is refused in one line.
TEST(BatchCommandLineTest, EqualsFormAndTheEndOfOptions)
{
    const std::string spaced = "--rolls 5 --position 1,0,0 --seed 3 --format csv";
    const Outcome plain = runBatch(spaced);
    ASSERT_EQ(plain.status, 0) << plain.err;
    struct Case {
        std::string arguments;
        int status;
        std::string err;  // a part of the one line on stderr; empty: none
    };
    const Case cases[] = {
        {"--rolls=5 --position=1,0,0 --seed=3 --format=csv", 0, ""},
        {"--rolls=5 --position 1,0,0 --seed=3 --format csv", 0, ""},
        {spaced + " --", 0, ""},
        {"-- " + spaced, 2, "unexpected argument '--rolls'"},
        {spaced + " -- --seed 4", 2, "unexpected argument '--seed'"},
        {spaced + " -- report.txt", 2, "unexpected argument 'report.txt'"},
        {spaced + " --quiet=yes", 2, "--quiet takes no value, got 'yes'"},
        {spaced + " --faces=", 2, "--faces needs a file name"},
        {spaced + " --seed=x", 2, "--seed takes a whole number"},
        {"--rolls=5 --position=1,0,0 --sed=3", 2, "unknown option '--sed'"},
        // A fit's --rolls has its own range, --fit given either way.
        {"--fit=1,1,1,1,1,1 --rolls=0", 2, "with --fit, --rolls is each position's rolls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runBatch(c.arguments);
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.status == 0) {
            EXPECT_EQ(o.out, plain.out);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(lines(o.err), 1) << o.err;
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        }
    }
}

// "-" is standard output for the outputs and standard input for the faces
// a fit reads, never a file named "-"; two outputs cannot both be it, and a
// checkpoint, which is read back, cannot be it at all.
TEST(BatchCommandLineTest, DashIsStandardOutputOrInput)
{
    Scratch scratch;
    const std::string run = "--rolls 5 --position 1,0,0 --seed 3 --format csv";
    const std::string faces = scratch.dir + "/faces.txt";
    const Outcome report = runBatch(run + " --faces " + faces);
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string rolledFaces = readFile(faces);
    ASSERT_EQ(lines(rolledFaces), 5);
    const std::string trace = "--rolls 5 --position 1,0,0 --seed 3 --trace 2";
    const std::string fit = "--rolls 1 --seed 1 --format csv --fit-faces ";
    const Outcome traced = runBatch(trace);
    const Outcome fitted = runBatch(fit + faces);
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    std::filesystem::remove(faces);
    struct Case {
        std::string input;  // sent to standard input; empty: none
        std::string arguments;
        int status;
        std::string out;  // all of standard output, or a part of the one line on stderr
        std::vector<std::string> files = {};  // made besides, by name
    };
    // An option's last value is the one that counts: "-" given before a
    // file's name takes nothing.
    const std::string plain = "--rolls 5 --position 1,0,0 --seed 3";
    const Case cases[] = {
        {"", run + " --faces -", 0, rolledFaces + report.out},
        {"", run + " --report -", 0, report.out},
        {"", run + " --report=-", 0, report.out},
        {"", trace + " --report -", 0, traced.out},
        {rolledFaces, fit + "-", 0, fitted.out},
        {"", run + " --faces - --report -", 2,
         "--faces and --report are both - (standard output)"},
        {"", run + " --report - --faces=-", 2,
         "--report and --faces are both - (standard output)"},
        {"", run + " --checkpoint -", 2, "--checkpoint - is not standard input or output here"},
        {"7\n", fit + "-", 2, "standard input is not a faces file to fit"},
        {"", plain + " --json - --json a2.json --csv -", 0, report.out, {"a2.json"}},
        {"", run + " --json - --json x.json", 0, report.out, {"x.json"}},
        {"", run + " --json x.json --json - --report -", 2,
         "--json and --report are both - (standard output)"},
        {"", run + " --faces - --checkpoint c.ck", 2,
         "--faces - is where standard output goes, and the report with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string input =
            c.input.empty() ? "" : "printf '" + std::regex_replace(c.input, std::regex("\n"), "\\n") + "' | ";
        const Outcome o = runCommand("cd " + scratch.dir + " && " + input + QUORVEL_BATCH + " " +
                                     c.arguments + " --quiet");
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.status == 0) {
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(lines(o.err), 1) << o.err;
            EXPECT_NE(o.err.find(c.out), std::string::npos) << o.err;
        }
        EXPECT_EQ(scratch.names(), c.files) << "a file named - was made";
        for (const std::string& name : c.files)
            std::filesystem::remove(scratch.dir + "/" + name);
    }
}

// --json, --csv and --text write the one run in every form: each file is
// what --format would print for the run, and the run's figures are the
// same in all of them, a drawn seed too.
TEST(BatchCommandLineTest, EveryFormOfOneRunAgrees)
{
    const std::string fit = "--fit 3,3,3,3,3,3 --rolls 1";
    const std::string runs[] = {
        "--rolls 12 --position 3,0,0 --seed 4",
        "--rolls 12 --position 3,0,0",  // its seed drawn: the same in every form
        "--rolls 3 --sweep x=-2:2:3 --seed 4",
        fit + " --seed 2",
        fit,
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        Scratch scratch;
        const std::string json = scratch.dir + "/r.json", csv = scratch.dir + "/r.csv",
                          text = scratch.dir + "/r.txt";
        const Outcome o = runBatch(run + " --quiet --format json --json " + json + " --csv " + csv +
                                   " --text " + text);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(readFile(json), o.out);
        const long long seed = jsonNumber(o.out, "seed");
        ASSERT_GE(seed, 0) << o.out;
        const std::string again =
            run.find("--seed") == std::string::npos ? run + " --seed " + std::to_string(seed) : run;
        EXPECT_EQ(readFile(csv), runBatch(again + " --format csv").out);
        EXPECT_EQ(timeless(readFile(text)), timeless(runBatch(again).out));
        EXPECT_EQ(timeless(readFile(json)), timeless(runBatch(again + " --format json").out));
        // Given alone, the forms take the report's place on standard output.
        const Outcome alone = runBatch(again + " --quiet --csv " + csv);
        EXPECT_EQ(alone.out, "");
        EXPECT_EQ(readFile(csv), runBatch(again + " --format csv").out);
    }
}

// A run that fails, before rolling or while it rolls, writes none of its
// forms, and leaves no temporary file of them; so does one whose forms
// cannot all be written: one on a full disk keeps the others from
// replacing theirs.
TEST(BatchCommandLineTest, AFailedRunWritesNoForm)
{
    const std::string forms = " --json r.json --csv r.csv --text r.txt";
    TmpfsMount full("16k");
    if (full.mounted)
        full.fill();
    struct Case {
        std::string arguments;
        int status;
        std::string err;
    };
    std::vector<Case> cases = {
        {"--rolls 2000 --position 0,0,0 --faces /dev/full" + forms, 1, "/dev/full"},
        {"--rolls 5 --position 0,0,0 --report no/r.txt" + forms, 1, "no/r.txt"},
        {"--rolls 5 --position 0,0,0 --csv r.json --json r.json", 2, "are the same file"},
        {"--fit-faces missing.txt" + forms, 1, "missing.txt"},
        {"--rolls 5 --position 0,0,0 --trace 1 --seed 1" + forms, 2, "--trace goes with"},
    };
    if (full.mounted) {
        for (const char* last : {"--text", "--csv", "--report"})
            cases.push_back({"--rolls 5 --position 0,0,0 --seed 1" + forms + " --report r.out " +
                                 last + " " + full.dir + "/r",
                             1, "'" + full.dir + "/r': No space left on device"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Scratch scratch;
        const Outcome o =
            runCommand("cd " + scratch.dir + " && " + QUORVEL_BATCH + " " + c.arguments);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        EXPECT_EQ(lines(o.err), 1) << o.err;
        EXPECT_EQ(scratch.names(), std::vector<std::string>{});
    }
    if (full.mounted) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(full.dir),
                                std::filesystem::directory_iterator()),
                  1);  // its filler only
    }
}

// --quiet leaves standard error to errors: a fit's stages are not told.
TEST(BatchCommandLineTest, QuietLeavesStandardErrorEmpty)
{
    const std::string fit = "--fit 5,5,5,5,5,5 --rolls 1 --seed 1 --format json";
    const Outcome told = runBatch(fit);
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_NE(told.err.find("stage 1 of 3"), std::string::npos) << told.err;
    for (const std::string& arguments :
         {fit + " --quiet", std::string("--quiet --rolls 5 --position 1,0,0 --seed 3")}) {
        SCOPED_TRACE(arguments);
        const Outcome quiet = runBatch(arguments);
        EXPECT_EQ(quiet.status, 0);
        EXPECT_EQ(quiet.err, "");
        EXPECT_NE(quiet.out, "");
    }
}

// The progress line says what the desktop program's title says, with the
// share done; the rate is of this command's rolls, a resumed run's earlier
// ones not counted.
TEST(BatchCommandLineTest, TheProgressLineGivesTheRateAndTheTimeLeft)
{
    struct Case {
        long long done, target, rolledHere;
        double seconds;
        const char* line;
    };
    const Case cases[] = {
        {9709, 20000, 9709, 9709 / 4450.0, "9709 / 20000 rolls (49 %), 4450 rolls/s, 0:02 left"},
        {15000, 20000, 5000, 1.0, "15000 / 20000 rolls (75 %), 5000 rolls/s, 0:01 left"},
        {0, 100, 0, 0.0, "0 / 100 rolls (0 %)"},
        {5000, 20000, 0, 2.0, "5000 / 20000 rolls (25 %)"},
        {100, 100, 100, 2.0, "100 / 100 rolls (100 %), 50 rolls/s"},
        {10, 3610, 10, 10.0, "10 / 3610 rolls (0 %), 1 rolls/s, 1:00:00 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rollsProgressLine(c.done, c.target, c.rolledHere, c.seconds), c.line);
}

// The numbers of `pattern`'s first group in `text`.
std::set<std::string> matches(const std::string& text, const std::string& pattern)
{
    std::set<std::string> found;
    const std::regex re(pattern);
    for (std::sregex_iterator i(text.begin(), text.end(), re), end; i != end; ++i)
        found.insert((*i)[1]);
    return found;
}

// Every member name in `value`, at any depth.
void collectKeys(const JsonValue& value, std::set<std::string>& names)
{
    for (const std::string& key : value.keys) {
        names.insert(key);
        collectKeys(value[key], names);
    }
    for (const JsonValue& item : value.items)
        collectKeys(item, names);
}

// Every CSV column and JSON member a run, a sweep and a fit write, as they
// write them, is named in --help and in the manual page: a face's columns
// (count_3, ci_low_3) by their stem, the objects keyed by face not at all.
TEST(BatchCommandLineTest, HelpAndTheManualPageNameEveryField)
{
    std::set<std::string> names;
    for (const std::string run : {"--rolls 6 --position 9,0,0", "--rolls 3 --sweep x=-9:9:2",
                                  "--fit 3,1,0,2,0,4 --rolls 1"}) {
        const Outcome csv = runBatch(run + " --seed 2 --quiet --format csv");
        ASSERT_EQ(csv.status, 0) << csv.err;
        for (const std::string& column : csvTable(csv.out).columns)
            names.insert(column);
        const std::optional<JsonValue> json =
            JsonReader::read(runBatch(run + " --seed 2 --quiet --format json").out);
        ASSERT_TRUE(json) << run;
        collectKeys(*json, names);
    }
    // The manual page's words without roff's escapes.
    std::string manual = readFile(QUORVEL_BATCH_MANUAL);
    for (const auto& [roff, plain] : {std::pair{"\\%", ""}, std::pair{"\\&", ""},
                                      std::pair{"\\(dq", "\""}, std::pair{"\\-", "-"}}) {
        for (std::size_t at = manual.find(roff); at != std::string::npos;
             at = manual.find(roff, at + std::strlen(plain)))
            manual.replace(at, std::strlen(roff), plain);
    }
    const std::string help = runBatch("--help").out;
    std::set<std::string> stems;
    for (const std::string& name : names) {
        if (!std::regex_match(name, std::regex("[1-6]")))
            stems.insert(std::regex_replace(name, std::regex("_[1-6]$"), "_"));
    }
    int checked = 0;
    for (const std::string& name : stems) {
        const std::regex word("(^|[^a-z_])" + name + "([^a-z_]|$)");
        EXPECT_TRUE(std::regex_search(help, word)) << name << " is not in --help";
        EXPECT_TRUE(std::regex_search(manual, word)) << name << " is not in the manual page";
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// --help and the manual page list the same exit statuses and options.
TEST(BatchCommandLineTest, HelpAndTheManualPageAgree)
{
    const Outcome help = runBatch("--help");
    ASSERT_EQ(help.status, 0);
    const std::size_t at = help.out.find("\nExit status:\n");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string helpStatuses = help.out.substr(at);
    const std::string manual = readFile(QUORVEL_BATCH_MANUAL);
    const std::size_t from = manual.find(".SH EXIT STATUS");
    ASSERT_NE(from, std::string::npos);
    const std::string manualStatuses = manual.substr(from, manual.find(".SH ", from + 1) - from);
    std::set<std::string> listed = matches(helpStatuses, "\n  (\\d+) ");
    const std::set<std::string> also = matches(helpStatuses, "\\((\\d+): ");
    listed.insert(also.begin(), also.end());
    EXPECT_EQ(listed, (std::set<std::string>{"0", "1", "2", "130", "141", "143"}));
    std::set<std::string> manualListed = matches(manualStatuses, "\n\\.BR? (\\d+)");
    const std::set<std::string> manualAlso = matches(manualStatuses, "\", \" (\\d+)\n");
    manualListed.insert(manualAlso.begin(), manualAlso.end());
    EXPECT_EQ(manualListed, listed);

    const std::set<std::string> helpOptions = matches(help.out, "\n  --([a-z-]+)");
    std::set<std::string> manualOptions = matches(manual, "\n\\.T[PQ]\n\\.B[IR]? [^\n]*?\\\\-\\\\-([a-z\\\\-]+)");
    std::set<std::string> plain;
    for (std::string name : manualOptions) {
        name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
        plain.insert(name);
    }
    for (const std::string& option : helpOptions)
        EXPECT_EQ(plain.count(option), 1u) << "--" << option << " is not in the manual page";
}

// One option as --help or the manual page gives it: its names, what its
// value is called ("" for a flag), and the words of its description.
struct OptionEntry {
    std::vector<std::string> names;
    std::string argument;
    std::string words;
};

// The words of a text, lower case, with the marks between them dropped:
// "1 to 40, e.g. 3.5x2.5" is "1 to 40 e.g 3.5x2.5".
std::vector<std::string> wordsOf(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string> words;
    const std::regex word("[a-z0-9][a-z0-9.'/%-]*[a-z0-9%]|[a-z0-9]");
    for (std::sregex_iterator i(lower.begin(), lower.end(), word), end; i != end; ++i)
        words.push_back(i->str());
    return words;
}

// The options of --help, in order: a name at the line's start, its help
// in the column beside or below it.
std::vector<OptionEntry> helpOptions(const std::string& help)
{
    const std::size_t from = help.find("\n  --");
    const std::size_t to = help.find("\nReport fields");
    std::istringstream lines(help.substr(from + 1, to - from));
    std::vector<OptionEntry> options;
    const std::regex head("  (--[a-z-]+)(?: ([^ ]+))?(?: +(.*))?");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, head))
            options.push_back({{m[1]}, m[2], m[3]});
        else if (!options.empty())
            options.back().words += " " + line;
    }
    return options;
}

// A roff text as it reads: escapes taken out, and the words of a font
// macro (.B, .BR, .BI, ...) joined as the page shows them.
std::string roffPlain(const std::string& roff)
{
    std::string text;
    std::istringstream lines(roff);
    const std::regex argument("\"([^\"]*)\"|([^ ]+)");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".", 0) == 0) {
            const std::size_t space = line.find(' ');
            const std::string macro = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            // Two-font macros alternate their arguments without a space.
            const std::string joint = macro.size() == 3 ? "" : " ";
            std::string joined;
            for (std::sregex_iterator i(rest.begin(), rest.end(), argument), end; i != end; ++i)
                joined += (joined.empty() ? "" : joint) + ((*i)[1].matched ? (*i)[1] : (*i)[2]).str();
            line = joined;
        }
        text += line + "\n";
    }
    for (const auto& [roffText, plainText] :
         {std::pair{"\\fB", ""}, std::pair{"\\fI", ""}, std::pair{"\\fR", ""},
          std::pair{"\\fP", ""}, std::pair{"\\%", ""}, std::pair{"\\&", ""},
          std::pair{"\\(dq", "\""}, std::pair{"\\(aq", "'"}, std::pair{"\\(mu", "x"},
          std::pair{"\\ ", " "}, std::pair{"\\-", "-"}}) {
        for (std::size_t at = text.find(roffText); at != std::string::npos;
             at = text.find(roffText, at + std::strlen(plainText)))
            text.replace(at, std::strlen(roffText), plainText);
    }
    return text;
}

// The entries of the manual page's OPTIONS section, in order: a .TP
// entry's heading lines (more after .TQ) and its text up to the next entry
// or the closing paragraph.
std::vector<OptionEntry> manualOptions(const std::string& manual)
{
    const std::size_t from = manual.find(".SH OPTIONS\n");
    const std::size_t to = manual.find("\n.PP\n", from);
    std::istringstream lines(manual.substr(from, to - from));
    std::vector<OptionEntry> options;
    bool heading = false;
    const std::regex head("(-[a-z-]+)(?: (.+))?");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (line == ".TP" || line == ".TQ") {
            if (line == ".TP")
                options.emplace_back();
            heading = true;
            continue;
        }
        if (options.empty())
            continue;
        OptionEntry& entry = options.back();
        if (!heading) {
            entry.words += roffPlain(line);
            continue;
        }
        heading = false;
        // "-h, --help" names one option twice.
        std::string title = roffPlain(line);
        title.erase(title.find_last_not_of('\n') + 1);
        if (title.rfind("-h, ", 0) == 0)
            title.erase(0, 4);
        if (!std::regex_match(title, m, head)) {
            ADD_FAILURE() << "an OPTIONS entry that names no option: " << title;
            continue;
        }
        entry.names.push_back(m[1]);
        entry.argument = m[2];
        entry.words += title + "\n";
    }
    return options;
}

// The option table is the one source of the options: the manual page has
// an entry for each, in the table's order, with its value's name, and says
// every word that --help says of it (but the small words a sentence is
// built with), so that a range, a default or a limit changed in the table
// and not on the page is caught. The page may say more.
TEST(BatchCommandLineTest, HelpAndTheManualPageAgreeOnEveryOption)
{
    const Outcome help = runBatch("--help");
    ASSERT_EQ(help.status, 0);
    const std::vector<OptionEntry> helped = helpOptions(help.out);
    const std::vector<OptionEntry> manual = manualOptions(readFile(QUORVEL_BATCH_MANUAL));
    std::vector<std::string> helpNames, manualNames;
    for (const OptionEntry& entry : helped)
        helpNames.push_back(entry.names[0]);
    for (const OptionEntry& entry : manual)
        manualNames.insert(manualNames.end(), entry.names.begin(), entry.names.end());
    ASSERT_EQ(manualNames, helpNames);
    ASSERT_GT(helped.size(), 20u);
    const std::set<std::string> small = {"a",   "an",   "the", "of",    "to",    "or",    "and",
                                         "as",  "at",   "on",  "in",    "by",    "it",    "its",
                                         "is",  "are",  "be",  "for",   "than",  "their", "them",
                                         "there", "this", "with", "e.g", "same"};
    for (const OptionEntry& option : helped) {
        SCOPED_TRACE(option.names[0]);
        const auto entry = std::find_if(manual.begin(), manual.end(), [&](const OptionEntry& e) {
            return std::find(e.names.begin(), e.names.end(), option.names[0]) != e.names.end();
        });
        std::string argument = entry->argument;
        argument.erase(std::remove(argument.begin(), argument.end(), ' '), argument.end());
        EXPECT_EQ(argument, option.argument);
        const std::vector<std::string> said = wordsOf(entry->words);
        const std::set<std::string> page(said.begin(), said.end());
        for (const std::string& word : wordsOf(option.words)) {
            if (!small.count(word)) {
                EXPECT_EQ(page.count(word), 1u) << "'" << word << "' of --help is not on the page";
            }
        }
    }
}

}  // namespace
