// --help: the usage lines, what the runner does, every option's lines from
// the table, the report's fields and the exit statuses.
#include "batch/option_table.h"

#include "batch/report.h"
#include "common/input_text.h"
#include "sim/chunks.h"
#include "sim/run.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// An option's lines in the help: its name and placeholder, then its help
// text in a column of its own.
std::string optionLines(const Option& option)
{
    // The help text starts after 21 characters, and the lines it continues on are indented by the
    // same number, so this one constant keeps both aligned.
    constexpr std::size_t helpColumn = 21;
    std::string lines = std::string("  ") + option.name;
    // A flag has no placeholder: appending the null pointer to a string would be undefined
    // behaviour, so it is tested first.
    if (option.placeholder)
        lines += std::string(" ") + option.placeholder;
    // A name too long for its column has its help on the lines below.
    if (lines.size() >= helpColumn)
        lines += "\n";
    // Pads with spaces up to the column. "  --rolls N" has 11 characters and grows to 21. "
    // --checkpoint-every S" has 22, so it got a newline, and the 23 characters grow by 21 to 44,
    // which puts the help at the column of the next line. The two leading spaces mean back() never
    // meets an empty string.
    lines.resize(lines.back() == '\n' ? lines.size() + helpColumn : helpColumn, ' ');
    std::string help = option.help;
    // Works on a copy, since the table's rows are const. Only the first mark is replaced, so a
    // help text can name its range once; a text without the mark stays as it is.
    if (const std::size_t at = help.find(rangeMark); at != std::string::npos)
        help.replace(at, std::strlen(rangeMark), rangeText(option.range));
    // Each newline inside the help is followed by the column's spaces. A help text therefore
    // carries no newline at its end: the return adds the last one, and a second would leave a line
    // of blanks.
    for (char c : help) {
        lines += c;
        if (c == '\n')
            lines += std::string(helpColumn, ' ');
    }
    return lines + "\n";
}

}  // namespace

// Builds the help afresh for the given runner: runner.processes picks the command shown, the forms
// listed and the option rows included. The --help row in the table prints the result.
std::string usageText(const Runner& runner)
{
    // The numbers come from the constants the program is built with, so the help follows when they
    // change. minRolls and maxRolls pass through %d and must stay int; a wider type needs another
    // conversion here.
    char limits[256];
    std::snprintf(limits, sizeof limits,
                  "(each within -%g..%g) N times (%d..%d) and reports how often each\n",
                  static_cast<double>(positionLimit), static_cast<double>(positionLimit), minRolls,
                  maxRolls);
    // How the runner is started, which for an MPI job includes mpirun. It heads the forms that
    // roll; the --help line further down uses the bare runner.name, as asking for help needs no
    // mpirun.
    const std::string run =
        runner.processes == Processes::mpiJob ? "mpirun -np R quorvel-batch-mpi" : "quorvel-batch";
    // Continuation lines stand under the first option: 7 characters for "Usage: ", the command,
    // and one space. For quorvel-batch that is 7 + 13 + 1 = 21 spaces.
    const std::string indent(run.size() + 8, ' ');
    // Shared by the position and sweep forms. The fit form spells out its own list because --faces
    // does not go with a fit: its row in the table lacks withFitUse.
    const std::string runOptions = indent + "[--threads T] [--chunk N] [--faces FILE]\n" + indent +
                                   "[--format text|json|csv] [--report FILE]\n" + indent +
                                   "[--json FILE] [--csv FILE] [--text FILE] [--quiet]\n" + indent +
                                   "[--checkpoint FILE [--checkpoint-every S]]\n";
    const std::string plot = indent + "[--plot FILE [--plot-size WxH] [--plot-dpi N]]\n";
    std::string text = "Usage: " + run + " --rolls N --position X,Y,Z [--seed S]\n" + plot +
                       runOptions;
    // The seven spaces stand in for "Usage: ", so every form's command begins in the same column.
    text += "       " + run + " --rolls N --sweep SPEC\n" + plot + indent +
            "[--position X,Y,Z] [--seed S]\n" + runOptions;
    text += "       " + run + " --fit C1,...,C6 | --fit-faces FILE [--rolls N]\n" + indent +
            "[--seed S] [--threads T] [--chunk N]\n" + plot + indent +
            "[--format text|json|csv] [--report FILE]\n" + indent +
            "[--json FILE] [--csv FILE] [--text FILE] [--quiet]\n" + indent +
            "[--checkpoint FILE [--checkpoint-every S]]\n";
    // Tracing and benchmarking are single-process uses. This condition has to agree with the
    // singleProcessUse flags of --trace and --bench, which decide whether their option lines
    // appear below.
    if (runner.processes == Processes::one) {
        text += "       quorvel-batch --rolls N --position X,Y,Z --seed S --trace ROLL\n" + indent +
                "[--format text|json|csv] [--report FILE]\n";
        text += "       quorvel-batch --bench [--rolls N] [--threads T]\n";
    }
    text += std::string("       ") + runner.name + " --help | --version\n\n";
    text += "Rolls a die whose cube is moved off its centre of mass by X, Y, Z millimetres\n";
    // Falls in the middle of a sentence: limits ends with "reports how often each" and a newline,
    // and the next text goes on with "face came up". Reword the three pieces together.
    text += limits;
    text += "face came up, with a chi-square test against a fair die; or, given a real\n"
            "die's counts, finds the cube offsets that explain them and the side the\n"
            "die is heavy on.\n";
#ifdef _WIN32
    text += "This Windows build draws no plots (--plot), and runs beyond one machine\n"
            "(quorvel-batch-mpi) are made with the Linux build.\n";
#endif
    if (runner.processes == Processes::mpiJob)
        text += "Every process of the MPI job rolls chunks of the run on T threads (default:\n"
                "the machine's hardware threads shared among its processes, at most the CPUs\n"
                "the process may run on); the faces and every figure but the timings are\n"
                "those of quorvel-batch.\n";
    text += "\n";
    // The same test as in findOption, so the help lists just the options this runner accepts. In
    // an MPI job --trace and --bench drop out.
    for (const Option& option : optionTable()) {
        if (!option.singleProcess() || runner.processes == Processes::one)
            text += optionLines(option);
    }
    // Every column and member the reports write, in their order, for a
    // reader to find without the manual page.
    text += "\nReport fields (none is an empty field in CSV, null in JSON):\n"
            "  run CSV     one row a face: face,count,frequency,ci_low,ci_high,x,y,z,\n"
            "              rolls,chi_square,p_value,seed,rolls_to_tell,\n"
            "              rolls_to_tell_low,rolls_to_tell_high,version,engine\n"
            "  sweep CSV   one row a point: x,y,z,rolls,count_1..count_6, freq_F,\n"
            "              ci_low_F,ci_high_F for each face F, chi_square,p_value,\n"
            "              most_frequent,unsettled,seed,rolls_to_tell,points_rolled,\n"
            "              rolls_to_tell_low,rolls_to_tell_high,version,engine\n"
            "  fit CSV     one row a position searched: x,y,z,stage,rolls,\n"
            "              count_1..count_6,log_likelihood,g,p_value,in_region,seed,\n"
            "              cell_mm,version,engine\n"
            "  run JSON    rolls, seed, position_mm, counts and frequencies (keyed\n"
            "              \"1\"..\"6\"), chi_square, p_value, rolls_to_tell (estimate,\n"
            "              low, high), unsettled, mean_steps, seconds,\n"
            "              rolls_per_second, interrupted, counts_by_face,\n"
            "              frequencies_by_face, ci_low, ci_high (arrays in face\n"
            "              order), provenance\n"
            "  sweep JSON  a list of run objects, one a point, each with points_rolled\n"
            "              and its sweep's seconds and rolls_per_second in provenance\n"
            "  fit JSON    counts, rolls, frequencies, chi_square, p_value, verdict,\n"
            "              seed, rolls_a_position, stage, stages, positions_searched,\n"
            "              rolls_simulated, complete, interrupted, seconds, best\n"
            "              (position_mm, rolls, counts, frequencies, log_likelihood,\n"
            "              g, p_value, rolls_to_tell, counts_by_face,\n"
            "              frequencies_by_face), region (positions, low_mm, high_mm,\n"
            "              size_mm, contains_centre), heavy_side, counts_by_face,\n"
            "              frequencies_by_face, positions (the fit CSV's rows, with\n"
            "              in_region true or false, counts_by_face and\n"
            "              frequencies_by_face), provenance\n"
            "  provenance  program, version, engine, seed, threads (processes too\n"
            "              in an MPI job), command, started, seconds\n";
    // What a script sees of the run, as run_end and main return it.
    char statuses[1024];
    // The text is cut at 1023 characters if it outgrows the buffer, so enlarge statuses when
    // adding lines. The arguments follow the order of the four %d. The signal statuses are 128
    // plus the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. The
    // spacing after each %d counts on one digit for usageStatus and three for the others.
    std::snprintf(statuses, sizeof statuses,
                  "\nExit status:\n"
                  "  0    the run (the fit, the trace, the benchmark) completed and its\n"
                  "       outputs were written; --help and --version\n"
                  "  1    the run failed: an output could not be written, no thread could\n"
                  "       be started, memory ran out\n"
                  "  %d    usage error: an unknown option, a missing or out-of-range\n"
                  "       value, options that do not go together, outputs that are one\n"
                  "       file, a --fit-faces input that is not a faces file, a\n"
                  "       checkpoint of another run\n"
                  "  %d  interrupted by SIGINT (%d: SIGTERM); the report of the rolls\n"
                  "       made was written\n"
                  "  %d  standard output's reader went away (a pipe into head)\n",
                  usageStatus, 128 + SIGINT, 128 + SIGTERM, readerGoneStatus);
    return text + statuses;
}
