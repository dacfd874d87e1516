// The command line read: "--name value" and "--name=value" found in the
// table, "--" ending the options, then the options checked together; and
// what every run takes from it (its seed, its points).
#include "batch/options.h"

#include "batch/option_table.h"
#include "common/platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// "--name=value" is "--name" and its value, as "--name value" is.
struct Argument {
    std::string name;
    std::optional<std::string> value;  // given after "="
};

Argument splitArgument(const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    if (std::strncmp(argument, "--", 2) != 0 || !equals)
        return {argument, std::nullopt};
    return {std::string(argument, equals), std::string(equals + 1)};
}

}  // namespace

// The places to roll at, in the order the report's points follow: the one --position without a
// sweep, otherwise the sweep's points, with --position supplying the axes not swept.
std::vector<RollPosition> pointPositions(const Options& options)
{
    const RollPosition base{options.position[0], options.position[1], options.position[2]};
    return options.sweep.empty() ? std::vector<RollPosition>{base} : options.sweep.positions(base);
}

void drawSeed(Options& options)
{
    if (options.seedGiven)
        return;
    std::uint32_t seed = 0;
    if (!systemRandom(&seed, sizeof seed)) {
        // No random source at all: the clock's nanoseconds and the process
        // id, mixed into every bit (splitmix64's finaliser), still part two
        // runs started together.
        std::uint64_t mixed =
            static_cast<std::uint64_t>(
                std::chrono::system_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(processId()) << 32);
        mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ULL;
        mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebULL;
        seed = static_cast<std::uint32_t>(mixed ^ (mixed >> 31));
    }
    options.seed = seed;
}

// Now, in UTC to the second: "2026-12-30T05:01:02Z".
static std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // Read before any thread starts, so std::gmtime's one buffer is ours.
    if (const std::tm* utc = std::gmtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

Options parseOptions(const Runner& runner, int argc, char** argv, Voice voice)
{
    // "--" ends the options: nothing after it is one. The runners take no
    // other arguments, so whatever follows it is refused.
    const int optionsEnd = static_cast<int>(
        std::find_if(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--") == 0; }) -
        argv);
    // A value may not begin with "--", so every "--fit" on the line is the
    // option, before or after --rolls.
    const bool fits = std::any_of(argv + 1, argv + optionsEnd, [](const char* argument) {
        const std::string name = splitArgument(argument).name;
        return name == "--fit" || name == "--fit-faces";
    });
    const CommandLine line(runner, voice == Voice::speaks, fits);
    Options options;
    options.program = runner.name;
    options.command.assign(argv + 1, argv + argc);
    options.started = utcNow();
    std::vector<const Option*> given;
    for (int i = 1; i < optionsEnd; ++i) {
        const Argument argument = splitArgument(argv[i]);
        const Option* option = &findOption(line, argument.name);
        const char* value = nullptr;
        if (argument.value) {
            if (!option->placeholder)
                line.usageError(std::string(option->name) + " takes no value, got '" +
                                *argument.value + "'");
            value = argument.value->c_str();
        } else if (option->placeholder) {
            // A value that begins with "--" is the next option, not a value.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
                line.usageError(std::string(option->name) + " needs a value");
            value = argv[++i];
        }
        given.push_back(option);
        option->apply(line, options, *option, value);
    }
    if (optionsEnd + 1 < argc)
        line.usageError(std::string("unexpected argument '") + argv[optionsEnd + 1] +
                        "': this program takes options only");
    checkTogether(line, options, given);
    return options;
}
