// The batch runners' options as one table, shared by the files that parse
// them (options.cpp), check them together (option_checks.cpp) and write the
// help (option_help.cpp); the table itself is in option_table.cpp.
#pragma once

#include "batch/options.h"

#include <string>
#include <vector>

// What --bench rolls when --rolls is not given, as the help says.
constexpr long long benchRolls = 2000;

// The runner whose command line is read, and whether this process speaks
// for it: every message of the reading goes through here.
class CommandLine {
public:
    CommandLine(const Runner& runner, bool speaks, bool fits)
        : runner(runner), speaks(speaks), fits(fits)
    {
    }

    // One line on stderr, then the process ends with usageStatus (through
    // std::exit, so exit handlers run).
    [[noreturn]] void usageError(const std::string& message) const
    {
        if (speaks)
            std::fprintf(stderr, "%s: %s (see --help)\n", runner.name, message.c_str());
        std::exit(usageStatus);
    }

    const Runner& runner;
    const bool speaks;
    // --fit or --fit-faces is on the line, wherever: a fit's --rolls has
    // its own range.
    const bool fits;
};

// The whole numbers an option accepts, both ends included.
struct Range {
    long long low = 0;
    long long high = 0;
};

// Its lines in the help stand "{range}" for the numbers it accepts.
constexpr const char* rangeMark = "{range}";
// "1 to 256".
std::string rangeText(const Range& range);
// "0.05", "86400": seconds and inches as the help and the messages give them.
std::string secondsText(double seconds);

// One command-line option: the table drives both the parsing and the
// option lines of the help.
// How an option may be used, flags of Option::uses.
enum OptionUse : unsigned {
    requiredUse = 1,       // unless --bench is given
    withBenchUse = 2,      // allowed together with --bench
    singleProcessUse = 4,  // quorvel-batch's only
    withTraceUse = 8,      // allowed together with --trace
    withFitUse = 16,       // allowed together with --fit and --fit-faces
};

struct Option {
    const char* name;
    const char* placeholder;  // what the help calls its value; nullptr for a flag
    // Its lines in the help; rangeMark stands for the accepted numbers.
    std::string help;
    // Stores the value (nullptr for a flag) in the options, or ends the
    // program with a usage error.
    void (*apply)(const CommandLine&, Options&, const Option&, const char* value);
    Range range{};
    unsigned uses = 0;  // OptionUse flags
    // Why quorvel-batch-mpi refuses a single-process option, for its usage
    // error; nullptr: the option is unknown there.
    const char* jobRefusal = nullptr;
    bool required() const { return uses & requiredUse; }
    bool withBench() const { return uses & withBenchUse; }
    bool withTrace() const { return uses & withTraceUse; }
    bool withFit() const { return uses & withFitUse; }
    bool singleProcess() const { return uses & singleProcessUse; }
};

// Every option, in the order of the help. The table lives as long as the
// program, so a pointer into it names an option.
struct OptionTable {
    const Option* first;
    const Option* last;
    const Option* begin() const { return first; }
    const Option* end() const { return last; }
};
OptionTable optionTable();
// The option `name` as `line`'s runner knows it, or a usage error.
const Option& findOption(const CommandLine& line, std::string name);
// The whole --help of `runner`.
std::string usageText(const Runner& runner);
// Every option given has been applied: refuses those that do not go
// together and fills in the defaults that depend on others.
void checkTogether(const CommandLine& line, Options& options, const std::vector<const Option*>& given);
