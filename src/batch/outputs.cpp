#include "batch/outputs.h"

#include "batch/faces.h"
#include "batch/ledger.h"
#include "batch/plot.h"
#include "batch/process.h"
#include "common/files.h"
#include "common/platform.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Output {
    std::string what;  // as the user knows it: "--faces 'f.txt'"
    std::string path;
};

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Devices are no one's file: a run may send two outputs to /dev/null.
bool isDevice(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}

// Empty when a file can be made where `path` is to be written, tried
// with a temporary file there; else why not. A device or a pipe is written
// as it is.
std::string folderRefuses(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return "";
    AtomicFile probe;
    std::string why;
    const bool made = beginTemporary(probe, path, &why);
    probe.abandon();
    forgetTemporary();
    return made ? "" : why;
}

// The first of the outputs that cannot be written in its folder.
std::string unwritable(const std::vector<Output>& outputs)
{
    for (const Output& output : outputs) {
        const std::string why = folderRefuses(output.path);
        if (!why.empty())
            return "cannot write " + output.what + ": " + why;
    }
    return "";
}

std::string sameFiles(const Options& options, const std::vector<Output>& outputs)
{
    // The report on standard output would be lost with a file that one of
    // them replaces; faces without a checkpoint are written where standard
    // output stands, and the report follows them.
    if (options.reportPath.empty()) {
        for (const Output& output : outputs) {
            struct stat info;
            const bool streamed = output.path == options.facesPath && options.checkpointPath.empty();
            if (!streamed && ::stat(output.path.c_str(), &info) == 0 &&
                sameFile(output.path, info, STDOUT_FILENO))
                return output.what + " is where standard output goes, and the report with it";
        }
    }
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        if (!options.fitFacesPath.empty() && !isDevice(outputs[a].path) &&
            namesSameFile(outputs[a].path, options.fitFacesPath))
            return outputs[a].what + " is the faces file the fit reads, --fit-faces " +
                   quoted(options.fitFacesPath);
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (!isDevice(outputs[a].path) && namesSameFile(outputs[a].path, outputs[b].path))
                return outputs[a].what + " and " + outputs[b].what + " are the same file";
        }
    }
    return "";
}

}  // namespace

std::string outputsRefused(const Options& options, int* status)
{
    *status = 0;
    std::vector<Output> outputs;
    if (!options.facesPath.empty())
        outputs.push_back({"--faces " + (options.takesStandardOutput("--faces")
                                             ? std::string(standardStreamName)
                                             : quoted(options.facesPath)),
                           options.facesPath});
    if (!options.checkpointPath.empty()) {
        if (!options.facesPath.empty()) {
            const std::string part = PartFacesFile::partPath(options.facesPath);
            outputs.push_back({"the faces' part file " + quoted(part), part});
        }
        outputs.push_back({"--checkpoint " + quoted(options.checkpointPath), options.checkpointPath});
        const std::string lock = CheckpointLock::lockPath(options.checkpointPath);
        outputs.push_back({"the checkpoint's lock file " + quoted(lock), lock});
    }
    for (const auto& [option, path] :
         {std::pair{"--plot", &options.plotPath}, std::pair{"--report", &options.reportPath},
          std::pair{"--json", &options.jsonPath}, std::pair{"--csv", &options.csvPath},
          std::pair{"--text", &options.textPath}}) {
        if (path->empty() || *path == standardStreamName)
            continue;
        struct stat info;
        if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            *status = usageStatus;
            return std::string(option) + " " + quoted(*path) +
                   " is not a regular file: it may only replace one, or make a new one";
        }
        outputs.push_back({option + (" " + quoted(*path)), *path});
    }
    std::string refusal = sameFiles(options, outputs);
    if (refusal.empty() && !options.plotPath.empty()) {
        refusal = plotUnavailable(options.plotPath);
        if (!refusal.empty())
            refusal = "--plot " + quoted(options.plotPath) + ": " + refusal;
    }
    if (!refusal.empty()) {
        *status = usageStatus;
        return refusal;
    }
    refusal = unwritable(outputs);
    if (!refusal.empty())
        *status = 1;
    return refusal;
}
